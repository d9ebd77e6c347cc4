/*
 * Adds media files to the list by handing candidates to an AddQueue, which probes them while this
 * object waits on the event loop for outcomes. Added files then go into the FileListModel a batch
 * at a time. addFiles, addFolder and the path-list entries each run between beginOperation and
 * endOperation, which reset the counters, drive the busy signals and report the totals through
 * finished. Folders are first expanded by a FolderLister, and its failures are counted. m_busy
 * turns away a second operation, and the abort flag is checked between paths, batches and
 * outcomes.
 */
#include "engine/FileAdder.h"

#include "base/FileNames.h"
#include "base/Log.h"
#include "base/TextFormat.h"
#include "engine/AddQueue.h"
#include "engine/FileListModel.h"
#include "engine/LogModel.h"
#include "engine/WorkerWait.h"
#include "media/FolderLister.h"
#include "model/Codecs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// hasMediaExtension compares a lower-cased extension that includes its dot, so entries must keep
// this form; the duplicates do not matter to contains.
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

// Outcomes taken at a time: the window answers between two batches.
constexpr int OutcomeBatch = 100;
// How often the window looks for outcomes: quick enough for one file to show at
// once, rare enough to leave the probe's core alone.
constexpr int OutcomePollMs = 5;

} // namespace

FileAdder::FileAdder(FileListModel& files, LogModel& log, const QString& tempCoverArtFolder, QObject* parent)
    : QObject(parent), m_files(files), m_log(log), m_queue(std::make_unique<AddQueue>(tempCoverArtFolder)) {}

// Stops the queue's work before the member destructors release the queue.
FileAdder::~FileAdder() {
    m_queue->stop();
}

// A path without an extension gives an empty text and is rejected.
bool FileAdder::hasMediaExtension(const QString& path) {
    const QString extension = fileExtension(path).toLower();
    return !extension.isEmpty() &&
           (AudioExtensions.contains(extension) || VideoExtensions.contains(extension));
}

// The wait may end once the queue holds outcomes or has stopped running, or when the abort flag is
// set; the callers treat a false result as no outcome. The queue is checked every OutcomePollMs.
bool FileAdder::waitForOutcomes() {
    return waitOnEventLoop(
        *m_queue, &AddQueue::finished, [this] { return m_queue->hasOutcomes() || !m_queue->running(); },
        m_progressStopped, OutcomePollMs);
}

// Only an Added outcome moves its file into `added`, which leaves outcome.file moved from. Its
// warnings go to the log and to fileWarning first.
FileAdder::AddResult FileAdder::accept(AddOutcome& outcome, QList<MediaFile>& added) {
    switch (outcome.status) {
    case AddOutcome::Status::Skipped:
        return {AddStatus::Skipped, QString()};
    case AddOutcome::Status::Failed:
        return {AddStatus::Failed, outcome.error};
    case AddOutcome::Status::Added:
        break;
    }
    for (const QString& warning : std::as_const(outcome.warnings)) {
        m_log.add(warning, MessageKind::Warning);
        emit fileWarning(outcome.path, warning);
    }
    added.append(std::move(outcome.file));
    return {AddStatus::Added, QString()};
}

// The single candidate has its flag false, as in addFiles. When no outcome arrives, the queue is
// stopped and the result is Aborted. This method neither counts the result nor emits fileFailed;
// that is left to the caller.
FileAdder::AddResult FileAdder::addMediaFile(const QString& path) {
    emit busyMessageChanged(path);
    m_queue->start({{path, false}}, {m_settings.ignoredTypes, m_settings.preferredLanguage});
    QList<AddOutcome> outcomes;
    if (waitForOutcomes())
        outcomes = m_queue->take(1);
    if (outcomes.isEmpty()) {
        m_queue->stop();
        return {AddStatus::Aborted, QString()};
    }
    QList<MediaFile> added;
    const AddResult result = accept(outcomes.first(), added);
    m_files.appendMediaFiles(std::move(added));
    return result;
}

// The zero progress step is emitted even for an empty list, so the dialog is reset before the
// early return. Each batch goes into the model in a single insertion, and processEvents lets the
// abort button and repaints get through between batches. The queue is stopped however the loop
// ends.
void FileAdder::addCandidates(QList<AddCandidate> candidates, bool rememberFolderOfAdded) {
    const int count = int(candidates.size());
    emit busyProgressChanged(count, 0);
    if (count == 0 || m_progressStopped)
        return;
    m_queue->start(std::move(candidates), {m_settings.ignoredTypes, m_settings.preferredLanguage});
    int handled = 0;
    while (handled < count && !m_progressStopped) {
        if (!waitForOutcomes())
            break;
        QList<AddOutcome> outcomes = m_queue->take(OutcomeBatch);
        // handled counts only outcomes taken before an abort, so the loop condition cannot
        // otherwise stop a queue that went quiet.
        if (outcomes.isEmpty())
            break; // the queue ended without a word about the rest; nothing more will come
        QList<MediaFile> added;
        QString lastPath;
        for (AddOutcome& outcome : outcomes) {
            // An abort from a progress slot keeps the files handled before it.
            if (m_progressStopped) {
                // The outcome never enters the list, so its temporary cover-art files are deleted
                // here.
                outcome.file.deleteCoverArtTempFiles();
                continue;
            }
            ++handled;
            lastPath = outcome.path;
            const AddResult result = accept(outcome, added);
            countResult(result, outcome.path);
            // Only addPathList asks for this, so the last added file's folder becomes the last
            // opened directory.
            if (rememberFolderOfAdded && result.status == AddStatus::Added)
                m_lastOpenedDirectory = QFileInfo(outcome.path).absolutePath();
            emit busyProgressChanged(count, handled);
        }
        m_files.appendMediaFiles(std::move(added));
        if (!lastPath.isEmpty())
            emit busyMessageChanged(lastPath);
        QCoreApplication::processEvents();
    }
    m_queue->stop();
}

// Clears the abort flag and counters left by the previous operation; the dialog is always
// abortable.
void FileAdder::beginOperation(const QString& stateText) {
    m_busy = true;
    m_progressStopped = false;
    m_addedCount = 0;
    m_failedCount = 0;
    m_startTime.start();
    emit busyStarted(stateText, true, QString());
}

// The elapsed milliseconds are cut to whole seconds for the log line. m_busy is cleared before
// finished, so a slot on finished can start a new operation.
void FileAdder::endOperation(bool saveSettings) {
    const qint64 seconds = m_startTime.elapsed() / 1000;
    m_log.add(QStringLiteral("Added ") + QString::number(m_addedCount) + QStringLiteral(" file(s) in ") +
                  formatDuration(seconds),
              MessageKind::Info);
    emit busyEnded();
    m_busy = false;
    emit finished(m_addedCount, m_failedCount, saveSettings);
}

// Only Failed writes to the log and emits a signal; Skipped and Aborted change no counter.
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
    case AddStatus::Skipped:
    case AddStatus::Aborted:
        break;
    }
}

// The first file's folder becomes the last opened directory, and the operation ends by asking for
// the settings to be saved.
void FileAdder::addFiles(const QStringList& files) {
    if (m_busy)
        return;
    beginOperation(QStringLiteral("Adding files..."));
    if (!files.isEmpty())
        m_lastOpenedDirectory = QFileInfo(files.first()).absolutePath();
    QList<AddCandidate> candidates;
    candidates.reserve(files.size());
    for (const QString& file : files)
        candidates.append({file, false});
    addCandidates(std::move(candidates), false);
    endOperation(true);
}

// Ignored types apply only to recursive walks. The output folder and each codec's format folder
// under it are excluded; for example, an output folder of "/out" adds "/out" plus one
// "/out/<format name>" per codec. When the wait for the lister fails, the lister is told to stop
// and nothing is returned.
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

// The walk with sub-folders uses the add-only types and switches the dialog text after listing,
// unless an abort came. The plain folder walk is not recursive and has no add-only filter. Its
// candidates get the flag true.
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
    QList<AddCandidate> candidates;
    candidates.reserve(files.size());
    for (const QString& file : std::as_const(files))
        candidates.append({file, true});
    addCandidates(std::move(candidates), false);
    endOperation(true);
}

void FileAdder::addPaths(const QStringList& paths) {
    addPathList(paths, false);
}

void FileAdder::addNamedPaths(const QStringList& paths) {
    addPathList(paths, true);
}

// Progress is emitted before each path, so the last step shown is pathCount - 1 until adding
// starts. Folders get the add-only filter only when addOnlyForGivenFolders is set. A missing path
// is skipped unless it was named, in which case it reaches the queue and fails there. The settings
// are not saved at the end.
void FileAdder::addPathList(const QStringList& paths, bool named) {
    if (m_busy)
        return; // a second drop while adding is ignored
    beginOperation(QStringLiteral("Listing files..."));
    logInfo(QStringLiteral("TMainForm.JvDragDrop1Drop Count ") + QString::number(paths.size()));

    const QString folderAddOnly = m_settings.addOnlyForGivenFolders ? m_settings.addOnlyTypes : QString();
    QList<AddCandidate> collected;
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
            // A file the user named goes without the extension gate, as a chosen
            // one does, so that it is added or says why not.
            emit busyMessageChanged(path);
            collected.append({path, !named});
        }
    }

    if (!m_progressStopped) {
        emit busyStarted(QStringLiteral("Adding files..."), true, QString());
        addCandidates(std::move(collected), true);
    }
    endOperation(false);
}
