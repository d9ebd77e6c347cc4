#include "engine/JobGenerator.h"

#include "base/FileNames.h"
#include "base/Log.h"
#include "engine/EncoderFit.h"
#include "engine/FFmpegCommandBuilder.h"
#include "engine/OutputPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPair>
#include <QSet>

#include <exception>
#include <optional>
#include <sys/stat.h>

namespace {

// ffmpeg must never read a path as an option or a protocol, so every path it
// gets is absolute.
QString absolutePath(const QString& path) {
    return QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path);
}

// Paths of one run are compared in this form, so that "a//b" and "a/./b" meet.
QString pathKey(const QString& path) {
    return QDir::cleanPath(path);
}

// A file on disk as the system knows it: device and inode. Two path texts
// name the same file when their identities match, through whatever links.
using FileIdentity = QPair<quint64, quint64>;

std::optional<FileIdentity> identityOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino};
}

// The paths one run has handed out, and the files it must never write over:
// its sources, found by identity so that an alias of the output folder
// cannot make a source look like a mere existing output.
class TakenPaths {
public:
    void addSource(const QString& path) {
        m_paths.insert(pathKey(path));
        if (const auto identity = identityOf(path))
            m_sources.insert(*identity);
    }
    void add(const QString& path) { m_paths.insert(pathKey(path)); }
    bool contains(const QString& path) const {
        if (m_paths.contains(pathKey(path)))
            return true;
        const auto identity = identityOf(path);
        return identity && m_sources.contains(*identity);
    }

private:
    QSet<QString> m_paths;
    QSet<FileIdentity> m_sources;
};

// The first "<stem>_<n><ext>" that the run has not taken. Files on disk count
// as taken unless the run replaces existing files: then earlier runs' outputs
// are replaced again instead of piling up new names on every run.
QString nextFreeName(const QString& path, const TakenPaths& taken, bool existingCount) {
    const QString stem = pathWithoutExtension(path);
    const QString extension = fileExtension(path);
    for (qint64 n = 1;; ++n) {
        const QString candidate = stem + u'_' + QString::number(n) + extension;
        if (!taken.contains(candidate) && !(existingCount && QFileInfo::exists(candidate)))
            return candidate;
    }
}

} // namespace

JobGenerator::JobGenerator(QObject* parent) : QObject(parent) {}

JobGenerator::~JobGenerator() {
    stop();
    waitForFinished();
}

void JobGenerator::reset() {
    stop();
    waitForFinished();
    m_jobs.clear();
    m_outputFolder.clear();
    m_outputExt.clear();
    m_sameAsSource = false;
    m_createFolderStruct = true;
}

bool JobGenerator::start() {
    if (running())
        return false;
    m_skippedRows.clear();
    m_progress.store(0);
    {
        QMutexLocker locker(&m_lock);
        m_currentFile.clear();
        m_errorText.clear();
    }
    m_stop.store(false);
    m_worker.start(
        QStringLiteral("TFFmpegCommandLineGenerator"), [this] { run(); }, [this] { emit finished(); });
    return true;
}

void JobGenerator::stop() {
    m_stop.store(true);
}

bool JobGenerator::waitForFinished(int timeoutMs) {
    return m_worker.wait(timeoutMs);
}

QString JobGenerator::currentFile() const {
    QMutexLocker locker(&m_lock);
    return m_currentFile;
}

QString JobGenerator::errorText() const {
    QMutexLocker locker(&m_lock);
    return m_errorText;
}

void JobGenerator::setCurrentFile(const QString& path) {
    QMutexLocker locker(&m_lock);
    m_currentFile = path;
}

void JobGenerator::run() {
    try {
        makeJobs();
    } catch (const std::exception& error) {
        // The jobs made so far stay; the caller learns why the rest is missing.
        const QString text = QString::fromStdString(error.what());
        {
            QMutexLocker locker(&m_lock);
            m_errorText = text;
        }
        logException(QStringLiteral("TFFmpegCommandLineGenerator.IdThreadRun"), text);
    }
}

void JobGenerator::makeJobs() {
    const QString outputFolder = absolutePath(m_outputFolder);
    const QString format = formatName(m_profile.codecId);
    EncoderFitter fitter(m_profile);

    // No job may write over a source of the run or over the output of an earlier job.
    TakenPaths taken;
    for (const MediaFile& file : std::as_const(m_mediaFiles))
        taken.addSource(absolutePath(file.filePath));
    const bool existingCount = m_overwriteOption != OverwriteOption::Overwrite;

    for (qsizetype p = 0; p < m_mediaFiles.size(); ++p) {
        if (m_stop.load())
            break;
        const MediaFile& file = m_mediaFiles[p];
        m_progress.store(int(p + 1), std::memory_order_relaxed);
        setCurrentFile(file.filePath);

        Job job;
        job.fileListIndex = qint32(p);
        job.sourceFilePath = absolutePath(file.filePath);

        QString output = outputFilePath(job.sourceFilePath, outputFolder, m_sameAsSource,
                                        m_createFolderStruct, m_outputExt, format);
        if (taken.contains(output)) {
            const QString renamed = nextFreeName(output, taken, existingCount);
            logInfo(QStringLiteral("TFFmpegCommandLineGenerator.IdThreadRun ") + output +
                    QStringLiteral(" is already used in this run, writing ") + renamed +
                    QStringLiteral(" instead"));
            output = renamed;
        } else if (QFileInfo::exists(output)) {
            if (m_overwriteOption == OverwriteOption::NewFileName) {
                output = nextFreeName(output, taken, true);
            } else if (m_overwriteOption == OverwriteOption::Skip) {
                m_skippedRows.append(qint32(p));
                logInfo(QStringLiteral("Skipping ") + output + QStringLiteral(" because it already exists"));
                continue;
            }
        }
        taken.add(output);

        const AudioStream& stream = file.selectedAudioStream();
        const CoverArt* artwork = file.selectedCoverArt();
        FFmpegCommandInput input;
        input.sourcePath = job.sourceFilePath;
        input.outputPath = output;
        input.streamIndex = stream.streamIndex;
        input.sourceSampleRate = stream.samplingRate;
        input.customParams = m_advancedSettings.customFFmpegParams;
        if (artwork) {
            job.tempCoverArtFilePath =
                artwork->tempFilePath.isEmpty() ? QString() : absolutePath(artwork->tempFilePath);
            if (m_copyCoverArt && canCarryCoverArt(m_profile.codecId) &&
                !job.tempCoverArtFilePath.isEmpty() && QFileInfo::exists(job.tempCoverArtFilePath))
                input.carriedPicturePath = job.tempCoverArtFilePath;
        }
        const EncoderFit fit = fitter.fit(stream, outputSampleRate(m_profile, stream.samplingRate));
        EncodingProfile profile = m_profile;
        profile.bitrate = fit.bitrate;
        input.channelCount = fit.channelCount;
        job.note = fit.note;
        // Own ffmpeg options may well be what makes the file work: ffmpeg judges those.
        if (m_advancedSettings.customFFmpegParams.trimmed().isEmpty())
            job.refusal = fit.refusal;
        const FFmpegCommand command = buildFFmpegCommand(profile, input);
        job.commandLine = command.commandLine;
        job.arguments = command.arguments;
        job.destinationFilePath = output;
        m_jobs.append(job);
    }
}
