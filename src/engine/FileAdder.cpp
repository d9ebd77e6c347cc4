#include "engine/FileAdder.h"

#include "base/FileNames.h"
#include "base/Log.h"
#include "base/TemporaryOutput.h"
#include "base/TextFormat.h"
#include "engine/FileListModel.h"
#include "engine/LogModel.h"
#include "engine/WorkerWait.h"
#include "media/FolderLister.h"
#include "media/ProbeWorker.h"
#include "model/Codecs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

const QStringList FileAdder::AudioExtensions = {
    QStringLiteral(".mp3"), QStringLiteral(".wav"), QStringLiteral(".m4a"), QStringLiteral(".flac"),
    QStringLiteral(".ogg"), QStringLiteral(".tta"), QStringLiteral(".mpc"), QStringLiteral(".aac"),
    QStringLiteral(".ac3"), QStringLiteral(".spx"), QStringLiteral(".opus"), QStringLiteral(".shn"),
    QStringLiteral(".wv"), QStringLiteral(".mpc"), QStringLiteral(".ape"), QStringLiteral(".wma"),
    QStringLiteral(".3ga"), QStringLiteral(".thd"), QStringLiteral(".amr"), QStringLiteral(".aac"),
    QStringLiteral(".m4b"), QStringLiteral(".tak"), QStringLiteral(".dts"), QStringLiteral(".aiff"),
    QStringLiteral(".aif"), QStringLiteral(".dtsma"), QStringLiteral(".mpa"), QStringLiteral(".mp2"),
    QStringLiteral(".mka"),
    // Formats the linked FFmpeg reads that users have beside the classic ones.
    QStringLiteral(".oga"), QStringLiteral(".aifc"), QStringLiteral(".caf"), QStringLiteral(".w64"),
    QStringLiteral(".au"), QStringLiteral(".snd"), QStringLiteral(".voc"), QStringLiteral(".8svx"),
    QStringLiteral(".dsf"), QStringLiteral(".dff"), QStringLiteral(".weba"), QStringLiteral(".m4r"),
    QStringLiteral(".ra"), QStringLiteral(".eac3"), QStringLiteral(".ec3")};

const QStringList FileAdder::VideoExtensions = {
    QStringLiteral(".flv"),  QStringLiteral(".m2v"),  QStringLiteral(".avi"),  QStringLiteral(".mkv"),
    QStringLiteral(".mpeg"), QStringLiteral(".mpg"),  QStringLiteral(".mov"),  QStringLiteral(".wmv"),
    QStringLiteral(".mp4"),  QStringLiteral(".m4v"),  QStringLiteral(".dat"),  QStringLiteral(".vob"),
    QStringLiteral(".webm"), QStringLiteral(".m2ts"), QStringLiteral(".rmvb"), QStringLiteral(".mts"),
    QStringLiteral(".mxf"),  QStringLiteral(".ts")};

namespace {

// Only ";" separates; blanks belong to the entries.
QStringList splitTypes(const QString& text) {
    return text.isEmpty() ? QStringList() : text.split(u';');
}

} // namespace

FileAdder::FileAdder(FileListModel& files, LogModel& log, const QString& tempCoverArtFolder, QObject* parent)
    : QObject(parent), m_files(files), m_log(log),
      m_fileInfoReader(std::make_unique<ProbeWorker>(nullptr, tempCoverArtFolder)) {}

FileAdder::~FileAdder() {
    m_fileInfoReader->stop();
}

bool FileAdder::hasMediaExtension(const QString& path) {
    const QString extension = fileExtension(path).toLower();
    return !extension.isEmpty() &&
           (AudioExtensions.contains(extension) || VideoExtensions.contains(extension));
}

bool FileAdder::waitForProbe() {
    return waitForWorker(*m_fileInfoReader, m_progressStopped, 5);
}

FileAdder::AddResult FileAdder::addMediaFile(const QString& path) {
    if (!isNotInIgnoredList(path, splitTypes(m_settings.ignoredTypes)))
        return {AddStatus::Failed, QStringLiteral("This file type is ignored: ") + path};
    const QFileInfo info(path);
    if (isTemporaryOutputName(info.fileName()))
        return {AddStatus::Failed, path + QStringLiteral(" is the unfinished file of a conversion")};
    if (!info.exists() || info.isDir())
        return {AddStatus::Failed,
                QStringLiteral("Cannot find ") + path + QStringLiteral(" to add to the list.")};

    emit busyMessageChanged(path);
    m_fileInfoReader->start(path);
    if (!waitForProbe())
        return {AddStatus::Aborted, QString()};
    if (!m_fileInfoReader->errorText().isEmpty())
        return {AddStatus::Failed, m_fileInfoReader->errorText() + u' ' + path};
    if (m_fileInfoReader->audioStreams().isEmpty())
        return {AddStatus::Failed, QStringLiteral("Cannot find any audio stream in ") + path + u'.'};

    for (const QString& warning : m_fileInfoReader->warnings()) {
        m_log.add(warning, MessageKind::Warning);
        emit fileWarning(path, warning);
    }
    MediaFile file;
    file.filePath = path;
    file.audioStreams = m_fileInfoReader->takeAudioStreams();
    file.coverArtStreams = m_fileInfoReader->takeCoverArtStreams();
    // QString::toUpper follows the locale-independent Unicode rules.
    const QString preferred = m_settings.preferredLanguage.toUpper();
    file.selectedStreamIndex = 0;
    for (int index = 0; index < file.audioStreams.size(); ++index) {
        if (file.audioStreams.at(index).lang.toUpper() == preferred) {
            file.selectedStreamIndex = index;
            break;
        }
    }
    m_files.appendMediaFile(std::move(file));
    return {AddStatus::Added, QString()};
}

void FileAdder::beginOperation(const QString& stateText) {
    m_busy = true;
    m_progressStopped = false;
    m_addedCount = 0;
    m_failedCount = 0;
    m_startTime.start();
    emit busyStarted(stateText, true, QString());
}

void FileAdder::endOperation(bool saveSettings) {
    const qint64 seconds = m_startTime.elapsed() / 1000;
    m_log.add(QStringLiteral("Added ") + QString::number(m_addedCount) + QStringLiteral(" file(s) in ") +
                  formatDuration(seconds),
              MessageKind::Info);
    emit busyEnded();
    m_busy = false;
    emit finished(m_addedCount, m_failedCount, saveSettings);
}

void FileAdder::countResult(const AddResult& result, const QString& path) {
    switch (result.status) {
    case AddStatus::Added:
        ++m_addedCount;
        break;
    case AddStatus::Failed:
        ++m_failedCount;
        m_log.add(result.error, MessageKind::Error);
        emit fileFailed(path, result.error);
        break;
    case AddStatus::Aborted:
        break;
    }
}

void FileAdder::addThroughGate(const QString& path) {
    // Files of other types are skipped silently: neither added nor failed.
    if (hasMediaExtension(path))
        countResult(addMediaFile(path), path);
}

void FileAdder::addFiles(const QStringList& files) {
    if (m_busy)
        return;
    beginOperation(QStringLiteral("Adding files..."));
    if (!files.isEmpty())
        m_lastOpenedDirectory = QFileInfo(files.first()).absolutePath();
    const int count = int(files.size());
    emit busyProgressChanged(count, 0);
    for (int index = 0; index < count; ++index) {
        QCoreApplication::processEvents();
        emit busyProgressChanged(count, index);
        if (m_progressStopped)
            break;
        countResult(addMediaFile(files.at(index)), files.at(index));
    }
    endOperation(true);
}

QStringList FileAdder::listFolder(const QString& folder, const QString& addOnlyTypes, bool recursive) {
    FolderLister lister;
    lister.setFolder(folder);
    lister.setIgnoredTypesText(recursive ? m_settings.ignoredTypes : QString());
    lister.setAddOnlyTypesText(addOnlyTypes);
    lister.setRecursive(recursive);
    if (!m_settings.outputFolder.isEmpty()) {
        QStringList excluded{m_settings.outputFolder};
        for (int codec = 0; codec < OutputCodecCount; ++codec)
            excluded.append(QDir(m_settings.outputFolder).filePath(formatName(OutputCodec(codec))));
        lister.setExcludedFolders(excluded);
    }
    lister.start();
    if (!waitForWorker(lister, m_progressStopped, 50)) {
        lister.setStop(true);
        return {};
    }
    for (const FolderLister::Failure& failure : lister.failures()) {
        // Files of other types pass without a word here as they do everywhere.
        if (failure.isFolder || hasMediaExtension(failure.path))
            countResult({AddStatus::Failed, failure.path + QStringLiteral(": ") + failure.reason},
                        failure.path);
    }
    return lister.files();
}

void FileAdder::addFolder(const QString& folder, bool withSubFolders) {
    if (m_busy)
        return;
    m_lastOpenedDirectory = folder;
    QStringList files;
    if (withSubFolders) {
        beginOperation(QStringLiteral("Listing files..."));
        files = listFolder(folder, m_settings.addOnlyTypes);
        if (!m_progressStopped)
            emit busyStarted(QStringLiteral("Adding files..."), true, QString());
    } else {
        beginOperation(QStringLiteral("Adding files..."));
        files = listFolder(folder, QString(), false);
    }
    const int count = int(files.size());
    emit busyProgressChanged(count, 0);
    for (int index = 0; index < count && !m_progressStopped; ++index) {
        emit busyProgressChanged(count, index + 1);
        QCoreApplication::processEvents();
        if (m_progressStopped)
            break;
        addThroughGate(files.at(index));
    }
    endOperation(true);
}

void FileAdder::addPaths(const QStringList& paths) {
    addPathList(paths, false);
}

void FileAdder::addNamedPaths(const QStringList& paths) {
    addPathList(paths, true);
}

void FileAdder::addPathList(const QStringList& paths, bool named) {
    if (m_busy)
        return; // a second drop while adding is ignored
    beginOperation(QStringLiteral("Listing files..."));
    logInfo(QStringLiteral("TMainForm.JvDragDrop1Drop Count ") + QString::number(paths.size()));

    const QString folderAddOnly = m_settings.addOnlyForGivenFolders ? m_settings.addOnlyTypes : QString();
    // A folder's files pass the extension gate; a file the user named goes
    // without it, as a chosen one does, so that it is added or says why not.
    struct Collected {
        QString path;
        bool gated = true;
    };
    QList<Collected> collected;
    const int pathCount = int(paths.size());
    for (int index = 0; index < pathCount; ++index) {
        emit busyProgressChanged(pathCount, index);
        QCoreApplication::processEvents();
        if (m_progressStopped)
            break;
        const QString& path = paths.at(index);
        const QFileInfo info(path);
        if (info.isDir()) {
            emit busyMessageChanged(path);
            const QStringList files = listFolder(path, folderAddOnly);
            if (m_progressStopped)
                break;
            for (const QString& file : files)
                collected.append({file, true});
        } else if (info.exists() || named) {
            emit busyMessageChanged(path);
            collected.append({path, !named});
        }
    }

    if (!m_progressStopped) {
        emit busyStarted(QStringLiteral("Adding files..."), true, QString());
        const int count = int(collected.size());
        emit busyProgressChanged(count, 0);
        for (int index = 0; index < count; ++index) {
            const QString& file = collected.at(index).path;
            emit busyProgressChanged(count, index + 1);
            emit busyMessageChanged(file);
            if (m_progressStopped)
                break;
            const int before = m_addedCount;
            if (collected.at(index).gated)
                addThroughGate(file);
            else
                countResult(addMediaFile(file), file);
            if (m_addedCount > before)
                m_lastOpenedDirectory = QFileInfo(file).absolutePath();
        }
    }
    endOperation(false);
}
