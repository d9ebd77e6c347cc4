/*
 * Runs a run's jobs one after another in one slot: start() takes a job from the owner,
 * startEncode() runs ffmpeg into a temporary file, processRead() turns its status lines into
 * progress, and processTerminate() handles a stop, a failure, or a clean exit. After a clean exit,
 * the cover-art tool may first copy tags and a picture into the file. completeConvertedJob() then
 * moves the file to its destination under the overwrite option. finishJob() reports the outcome
 * and takes the next job until the owner has none or the user stopped, then emits finished. The
 * current job, the temporary path and the stop flag are shared by all these steps, which run as
 * the processes' signals arrive.
 */
#include "engine/EncoderSlot.h"

#include "base/ConsoleRunner.h"
#include "base/FileMove.h"
#include "base/FileNames.h"
#include "base/Log.h"
#include "base/TemporaryOutput.h"
#include "base/TextFormat.h"
#include "engine/EncoderSlotOwner.h"
#include "engine/OutputPath.h"
#include "model/Job.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

namespace {

const QString StoppedText = QStringLiteral("Stopped by user");
const QString DoneText = QStringLiteral("Done");
const QString ArtworkFailedText = QStringLiteral("Artwork write failed");
const QString SkippedText = QStringLiteral("Skipped");

// The console output goes into the log as one compact JSON array, so its quotes and line breaks
// stay inside a single log line.
QString consoleOutputAsJson(const QStringList& lines) {
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(lines)).toJson(QJsonDocument::Compact));
}

// Custom parameters that set or map tags are the user's say over the output's
// tags, which the source's must not then replace. The job's own arguments never
// touch tags.
bool setsTagsItself(const QStringList& arguments) {
    // A prefix match, so a stream-specific form such as "-metadata:s:a:0" also counts;
    // processTerminate then skips copying the source's tags.
    return std::any_of(arguments.cbegin(), arguments.cend(), [](const QString& argument) {
        return argument.startsWith(QStringLiteral("-metadata")) ||
               argument.startsWith(QStringLiteral("-map_metadata"));
    });
}

// Builds only the cover-art runner's commandLine text; the tool gets its arguments as the separate
// list.
QString quoted(const QString& text) {
    return u'"' + text + u'"';
}

} // namespace

// Both runners are children of the slot. Only ffmpeg's lines are read as they come; the cover-art
// tool's output is read from its consoleOutput once it has ended.
EncoderSlot::EncoderSlot(int slotIndex, EncoderSlotOwner& owner, QObject* parent)
    : QObject(parent), m_slotIndex(slotIndex), m_owner(owner), m_process(new ConsoleRunner(this)),
      m_coverArtProcess(new ConsoleRunner(this)) {
    m_coverArtProcess->idlePriority = false;
    connect(m_process, &ConsoleRunner::onRead, this,
            [this](ConsoleRunner*, const QString& line, bool) { processRead(line); });
    connect(m_process, &ConsoleRunner::onTerminate, this,
            [this](ConsoleRunner*, quint32 exitCode) { processTerminate(exitCode); });
    connect(m_coverArtProcess, &ConsoleRunner::onTerminate, this,
            [this](ConsoleRunner*, quint32 exitCode) { coverArtTerminate(exitCode); });
}

// The runners are deleted first, then the temporary file they wrote to, and the usage counter
// last.
EncoderSlot::~EncoderSlot() {
    // Ending the program must not leave a converter running, nor its half-written file.
    delete m_coverArtProcess;
    delete m_process;
    discardTemporaryOutput();
    closeUsageCounter(m_counter);
}

// -1 marks the slot as working on no row.
void EncoderSlot::reset() {
    m_currentFileListIndex = -1;
    m_progress = -1;
}

// The stop flag is cleared before the first job, so a stop from an earlier run does not end this
// one after a single job.
void EncoderSlot::start() {
    closeUsageCounter(m_counter);
    m_stoppedByUser = false;
    m_running = true;
    takeNextJob();
}

// The flag is set first, so that processTerminate and finishJob see it. The cover-art tool waits
// only after ffmpeg has ended, so at most one of the two processes is ended. When neither is
// waiting, for example while a refused job is queued, the flag alone ends the slot once that job
// finishes.
void EncoderSlot::stop() {
    m_stoppedByUser = true;
    if (m_coverArtProcess->state() == ConsoleRunner::State::Waiting) {
        m_coverArtAborted = true;
        // Asked politely: the tool then removes its own work copy.
        m_coverArtProcess->terminate(true);
    } else if (m_process->state() == ConsoleRunner::State::Waiting) {
        m_process->terminate();
    }
}

// A false answer or a null job from the owner ends the slot: it stops running and tells its parent
// through finished.
void EncoderSlot::takeNextJob() {
    const Job* job = nullptr;
    if (m_owner.nextJob(job) && job) {
        m_currentJob = job;
        startEncode();
        return;
    }
    m_currentJob = nullptr;
    m_running = false;
    emit finished(this);
}

// All of the job's state is reset here, because the same slot object runs job after job.
void EncoderSlot::startEncode() {
    const Job& job = *m_currentJob;
    m_currentFileListIndex = job.fileListIndex;
    m_ffmpegProgress = FFmpegProgress();
    m_consoleOutput.clear();
    m_cpuUsage = 0;
    m_coverArtAborted = false;
    // A job made with a refusal never starts ffmpeg; it fails straight away through refuseJob.
    if (!job.refusal.isEmpty()) {
        // Queued, so a run of refused jobs does not nest one call per job.
        QMetaObject::invokeMethod(this, &EncoderSlot::refuseJob, Qt::QueuedConnection);
        return;
    }
    const QString thread = QStringLiteral("Thread %1 ").arg(m_slotIndex);
    logInfo(thread + QStringLiteral("StartEncode() Source file path: ") + job.sourceFilePath);
    logInfo(thread + QStringLiteral("StartEncode() Destination file path: ") + job.destinationFilePath);
    logInfo(thread + QStringLiteral("StartEncode() Command line: ") + job.commandLine);
    m_owner.jobStarted(m_currentFileListIndex);

    // A folder that cannot be made is not handled here: ffmpeg then fails to
    // write and the job ends as an error.
    const QFileInfo destination(job.destinationFilePath);
    // mkpath's result is ignored on purpose (see above).
    QDir().mkpath(destination.absolutePath());

    QStringList arguments = job.arguments;
    // The output is taken to be the last argument equal to the destination path. For example,
    // [..., dest] becomes [..., "-f", muxer, temp], because the two inserts at the same index push
    // muxer and then "-f" in front of the temporary path.
    const qsizetype outputIndex = arguments.lastIndexOf(job.destinationFilePath);
    const QString muxer = ffmpegMuxerOf(fileExtension(job.destinationFilePath));
    if (outputIndex >= 0 && !muxer.isEmpty()) {
        // The temporary name's extension says nothing, so ffmpeg is told the format.
        m_temporaryOutputPath = temporaryOutputPathFor(job.destinationFilePath);
        arguments[outputIndex] = m_temporaryOutputPath;
        arguments.insert(outputIndex, muxer);
        arguments.insert(outputIndex, QStringLiteral("-f"));
    } else {
        m_temporaryOutputPath.clear(); // custom arguments that name the output differently
    }

    m_process->applicationName = m_ffmpegPath;
    m_process->arguments = arguments;
    m_process->commandLine = job.commandLine;
    // A failed start goes through the usual end path, queued so that processTerminate runs after
    // startEncode has returned rather than inside it.
    if (!m_process->run()) {
        logException(QStringLiteral("TEncoder.StartEncode"), m_process->errorString());
        QMetaObject::invokeMethod(
            this, [this] { processTerminate(ConsoleRunner::StartFailedExitCode); }, Qt::QueuedConnection);
    }
}

// Runs only from the queued call in startEncode, with -1 as the exit code because no process ran.
void EncoderSlot::refuseJob() {
    // The encoder was asked when the job was made: ffmpeg would only fail later
    // with a line about its encoder setup.
    const Job& job = *m_currentJob;
    logError(QStringLiteral("Thread %1 StartEncode() ").arg(m_slotIndex) + job.sourceFilePath +
             QStringLiteral(": ") + job.refusal);
    m_owner.jobFailed(m_currentFileListIndex, job.commandLine, job.refusal, -1);
    finishJob(JobOutcome::Failed);
}

// The usage counter opens on the first line that carries a valid pid, and reopens when the pid
// differs from the counter's, which happens after the next job's ffmpeg starts. Each step has its
// own try, so a counter error does not stop the progress; a parse error, though, returns before
// the CPU reading.
void EncoderSlot::processRead(const QString& line) {
    try {
        const qint64 pid = m_process->processId();
        if (pid > 0 && (!m_counter || m_counter->pid != quint32(pid))) {
            closeUsageCounter(m_counter);
            m_counter = openUsageCounter(quint32(pid));
        }
    } catch (const std::exception& e) {
        logException(QStringLiteral("TEncoder.ProcessRead1"), QString::fromUtf8(e.what()));
    }
    m_consoleOutput = line;
    try {
        // Only lines that carry a processed time reach the owner; other lines only replace
        // m_consoleOutput.
        m_ffmpegProgress = FFmpegProgressParser::time(line);
        if (m_ffmpegProgress.timeProcessed >= 0)
            m_owner.jobProgress(m_currentFileListIndex, m_ffmpegProgress);
    } catch (const std::exception& e) {
        logException(QStringLiteral("TEncoder.ProcessRead2"), QString::fromUtf8(e.what()));
        return;
    }
    try {
        if (m_counter)
            m_cpuUsage = readCpuUsage(*m_counter);
    } catch (const std::exception& e) {
        logException(QStringLiteral("TEncoder.ProcessRead1"), QString::fromUtf8(e.what()));
    }
}

// The dump is written first: it puts the command line at the front of consoleOutput and sets
// m_lastDumpPath, and ffmpegFailureReason relies on both.
void EncoderSlot::processTerminate(quint32 exitCode) {
    const Job& job = *m_currentJob;
    const QString thread = QStringLiteral("Thread %1 ").arg(m_slotIndex);
    writeBackendOutputToDisk();
    logInfo(thread + QStringLiteral("ProcessTerminate() ExitCode: ") + QString::number(exitCode));

    // With m_deleteUnfinished, the temporary file is removed. When there was none, because custom
    // arguments named the output, the destination that ffmpeg wrote itself is removed instead.
    // Without it, a temporary file that exists is kept under an unfinished name.
    if (m_stoppedByUser) {
        m_owner.jobMessage(m_currentFileListIndex, StoppedText);
        if (m_deleteUnfinished) {
            discardTemporaryOutput();
            if (m_temporaryOutputPath.isEmpty() && QFileInfo::exists(job.destinationFilePath) &&
                !QFile::remove(job.destinationFilePath))
                logException(QStringLiteral("TEncoder.ProcessTerminate"),
                             QStringLiteral("Cannot delete ") + job.destinationFilePath);
        } else if (!m_temporaryOutputPath.isEmpty() && QFileInfo::exists(m_temporaryOutputPath)) {
            keepUnfinishedOutput();
        }
        finishJob(JobOutcome::Stopped);
        return;
    }

    // A start failure has a start error and gets its own reason; any other non-zero exit takes
    // ffmpeg's last own line as the reason.
    if (exitCode != 0) {
        QString reason;
        if (!m_process->startError().isEmpty()) {
            reason = QStringLiteral("Cannot start ffmpeg \"") + m_ffmpegPath + QStringLiteral("\": ") +
                     m_process->startError();
            logError(thread + QStringLiteral("ProcessTerminate() ") + reason);
        } else {
            reason = ffmpegFailureReason(exitCode);
        }
        m_owner.jobFailed(m_currentFileListIndex, m_process->commandLine, reason, qint32(exitCode));
        logError(thread + QStringLiteral("ProcessTerminate() Command line: ") + m_process->commandLine);
        logInfo(thread + QStringLiteral("ProcessTerminate() Console output: ") +
                consoleOutputAsJson(m_process->consoleOutput));
        discardTemporaryOutput();
        finishJob(JobOutcome::Failed);
        return;
    }

    // The picture is written only when embedding is on and the job's picture file still exists.
    m_writingCoverArt =
        m_embedCoverArt && !job.tempCoverArtFilePath.isEmpty() && QFileInfo::exists(job.tempCoverArtFilePath);
    const bool copyTags = !m_coverArtWriterPath.isEmpty() && !setsTagsItself(job.arguments);
    // The tool works on the temporary file, or on the destination when there is none, and ends
    // asynchronously in coverArtTerminate. A tool that cannot start is handled at once with
    // StartFailedExitCode.
    if (m_writingCoverArt || copyTags) {
        // The source's tags, and the picture, go into the file before it takes the
        // destination's name, in one run of the tool beside the other slots
        // instead of halting them.
        const QString target =
            m_temporaryOutputPath.isEmpty() ? job.destinationFilePath : m_temporaryOutputPath;
        QStringList arguments;
        if (copyTags)
            arguments << QStringLiteral("--tags-from") << job.sourceFilePath;
        arguments << target;
        if (m_writingCoverArt)
            arguments << job.tempCoverArtFilePath;
        m_coverArtProcess->applicationName = m_coverArtWriterPath;
        m_coverArtProcess->arguments = arguments;
        m_coverArtProcess->commandLine = quoted(m_coverArtWriterPath);
        // For example: "tool" --tags-from "source" "target" "picture", where only the flag is left
        // unquoted.
        for (const QString& argument : std::as_const(arguments))
            m_coverArtProcess->commandLine +=
                u' ' + (argument == QStringLiteral("--tags-from") ? argument : quoted(argument));
        m_coverArtProcess->consoleOutput.clear();
        if (m_coverArtProcess->run())
            return;
        coverArtTerminate(ConsoleRunner::StartFailedExitCode);
        return;
    }
    completeConvertedJob(0);
}

// The scan runs from the last line down to index 1, skipping index 0. For [cmd, "x.wav: Invalid
// data", "Conversion failed!"], the reason is "x.wav: Invalid data".
QString EncoderSlot::ffmpegFailureReason(quint32 exitCode) const {
    // ffmpeg says why in its last own line; its status lines and the closing
    // "Conversion failed!" say nothing. The first line is the command line.
    const QStringList& lines = m_process->consoleOutput;
    QString reason;
    for (qsizetype index = lines.size() - 1; index > 0 && reason.isEmpty(); --index) {
        const QString line = lines.at(index).trimmed();
        if (line.isEmpty() || line == QLatin1String("Conversion failed!") ||
            FFmpegProgressParser::isStatusLine(line))
            continue;
        reason = line;
    }
    // The temporary path inside ffmpeg's message is replaced by the destination, so the reason
    // names the file the user knows.
    if (reason.isEmpty())
        reason = QStringLiteral("ffmpeg ended with exit code ") + QString::number(qint32(exitCode));
    else if (!m_temporaryOutputPath.isEmpty())
        reason.replace(m_temporaryOutputPath, m_currentJob->destinationFilePath);
    if (!m_lastDumpPath.isEmpty())
        reason += QStringLiteral(" (ffmpeg's output: ") + m_lastDumpPath + u')';
    return reason;
}

// An abort from stop() overrides whatever code the tool returns. The file is still placed
// afterwards, and finishJob then ends the slot because the stop flag is set.
void EncoderSlot::coverArtTerminate(quint32 exitCode) {
    if (m_coverArtAborted)
        exitCode = ConsoleRunner::AbortedExitCode;
    if (!m_coverArtProcess->startError().isEmpty())
        logWarning(QStringLiteral("Cannot start the cover-art tool \"") + m_coverArtWriterPath +
                   QStringLiteral("\": ") + m_coverArtProcess->startError());
    else if (exitCode != 0 && !m_coverArtProcess->consoleOutput.join(QString()).trimmed().isEmpty())
        logWarning(QStringLiteral("Coverstamp: ") + m_coverArtProcess->consoleOutput.join(u' ').trimmed());
    // The file is complete without its tags, so a failure of a tags-only run is only logged.
    if (!m_writingCoverArt && exitCode != 0) {
        // Only the tags were asked for: the file is complete without them.
        logWarning(QStringLiteral("Tags not copied into ") + m_currentJob->destinationFilePath +
                   QStringLiteral(", coverstamp exit code : ") + QString::number(qint32(exitCode)));
        exitCode = 0;
    }
    completeConvertedJob(exitCode);
}

// Placement comes before the tool's exit code is judged, so a failed picture still leaves the
// converted file at its destination, with CoverArtFailed as the outcome.
void EncoderSlot::completeConvertedJob(quint32 coverArtExitCode) {
    // The converted file stays even when its picture could not be written.
    switch (placeFinishedOutput()) {
    case Placement::Failed: {
        const QString reason = QStringLiteral("Cannot move the converted file: ") + m_placementError;
        m_owner.jobFailed(m_currentFileListIndex, m_process->commandLine, reason, -1);
        logError(QStringLiteral("Thread %1 ProcessTerminate() ").arg(m_slotIndex) + reason);
        discardTemporaryOutput();
        finishJob(JobOutcome::Failed);
        return;
    }
    // The file that appeared during the conversion stays; this job counts as done with the row
    // showing "Skipped".
    case Placement::KeptExisting:
        m_owner.jobMessage(m_currentFileListIndex, SkippedText);
        finishJob(JobOutcome::Done);
        return;
    case Placement::Placed:
        break;
    }
    if (coverArtExitCode != 0) {
        logWarning(QStringLiteral("Coverstamp exit code : ") + QString::number(qint32(coverArtExitCode)));
        m_owner.jobMessage(m_currentFileListIndex, ArtworkFailedText);
        finishJob(JobOutcome::CoverArtFailed);
        return;
    }
    m_owner.jobMessage(m_currentFileListIndex, DoneText);
    finishJob(JobOutcome::Done);
}

// The temporary path is cleared here, after placement has already moved or discarded the file, so
// the next job starts without one.
void EncoderSlot::finishJob(JobOutcome outcome) {
    m_process->consoleOutput.clear();
    m_temporaryOutputPath.clear();
    m_owner.jobFinished(m_currentFileListIndex, outcome);
    // After a stop, the slot ends with the job it had instead of asking the owner for another.
    if (m_stoppedByUser) {
        m_running = false;
        m_currentJob = nullptr;
        emit finished(this);
        return;
    }
    ++m_progress;
    takeNextJob();
}

// The command line is put at the front even when no folder is set, since ffmpegFailureReason skips
// that first line.
void EncoderSlot::writeBackendOutputToDisk() {
    m_lastDumpPath.clear();
    try {
        m_process->consoleOutput.prepend(m_currentJob->commandLine);
        const QString folder = m_owner.backendOutputFolderPath();
        if (folder.isEmpty())
            return; // the owner keeps no dumps
        QDir().mkpath(folder);
        // Jobs ending within the same second each keep their own dump.
        const QString stamp = timeStampText();
        QFile file;
        // NewOnly refuses an existing name, so equal stamps become stamp, stamp_1, stamp_2 and so
        // on. An open that fails while no file exists at that name is a real error, and it is
        // thrown to the catch below.
        for (int n = 0;; ++n) {
            const QString name = n == 0 ? stamp : stamp + u'_' + QString::number(n);
            file.setFileName(QDir(folder).filePath(name + QStringLiteral(".txt")));
            if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                break;
            if (!file.exists())
                throw std::runtime_error(file.errorString().toStdString() + ": " +
                                         file.fileName().toStdString());
        }
        // A UTF-8 byte order mark, followed by CRLF line ends.
        QByteArray content("\xEF\xBB\xBF");
        for (const QString& line : std::as_const(m_process->consoleOutput))
            content += line.toUtf8() + "\r\n";
        if (file.write(content) != content.size() || !file.flush())
            throw std::runtime_error(file.errorString().toStdString() + ": " + file.fileName().toStdString());
        m_lastDumpPath = file.fileName();
    } catch (const std::exception& e) {
        logException(QStringLiteral("WriteBackendOutputToDisk"), QString::fromUtf8(e.what()));
    }
}

// The path itself is left as it is; the callers that need it gone clear it themselves.
void EncoderSlot::discardTemporaryOutput() {
    if (m_temporaryOutputPath.isEmpty() || !QFileInfo::exists(m_temporaryOutputPath))
        return;
    if (!QFile::remove(m_temporaryOutputPath))
        logException(QStringLiteral("TEncoder.ProcessTerminate"),
                     QStringLiteral("Cannot delete ") + m_temporaryOutputPath);
}

// With no temporary file, ffmpeg wrote the destination directly and the file counts as placed.
// Otherwise, where the file goes depends on the overwrite option.
EncoderSlot::Placement EncoderSlot::placeFinishedOutput() {
    const QString destination = m_currentJob->destinationFilePath;
    if (m_temporaryOutputPath.isEmpty()) {
        m_owner.jobOutputPlaced(m_currentFileListIndex, destination); // ffmpeg wrote it itself
        return Placement::Placed;
    }
    QString placed;
    QString error;
    switch (m_overwriteOption) {
    case OverwriteOption::Overwrite: {
        // rename() replaces the old file in one step: the destination is never
        // missing or half-written, whatever happens meanwhile.
        std::error_code failure;
        std::filesystem::rename(QFile::encodeName(m_temporaryOutputPath).toStdString(),
                                QFile::encodeName(destination).toStdString(), failure);
        if (failure)
            error = QString::fromStdString(failure.message()) + QStringLiteral(": ") + destination;
        else
            placed = destination;
        break;
    }
    case OverwriteOption::NewFileName:
        // A file that appeared at the destination during the conversion is
        // somebody's: the new one takes the next free name instead.
        placed = moveToFreeName(m_temporaryOutputPath, destination, &error);
        if (!placed.isEmpty() && placed != destination)
            logWarning(destination +
                       QStringLiteral(" appeared during the conversion; the converted file is ") + placed);
        break;
    case OverwriteOption::Skip:
        // Only TargetExists discards the file; a move error falls through to the failure below
        // with its error text.
        switch (moveWithoutReplacing(m_temporaryOutputPath, destination, &error)) {
        case MoveOutcome::Moved:
            placed = destination;
            break;
        case MoveOutcome::TargetExists:
            logWarning(QStringLiteral("Skipping ") + destination +
                       QStringLiteral(" because it appeared during the conversion; the converted file is "
                                      "discarded"));
            discardTemporaryOutput();
            m_temporaryOutputPath.clear();
            return Placement::KeptExisting;
        case MoveOutcome::Failed:
            break;
        }
        break;
    }
    // An empty result here means the move failed under any of the three options. m_placementError
    // keeps the reason for the job's failure message.
    if (placed.isEmpty()) {
        logException(QStringLiteral("TEncoder.ProcessTerminate"), error);
        m_placementError = error;
        return Placement::Failed;
    }
    m_temporaryOutputPath.clear();
    m_owner.jobOutputPlaced(m_currentFileListIndex, placed);
    return Placement::Placed;
}

// The name is the destination's with ".unfinished" before its extension, and it moves to the next
// free name when that is taken. When the move fails, the file stays at its temporary path and the
// path stays set.
void EncoderSlot::keepUnfinishedOutput() {
    // Kept as the user asked, under a name that says so: nothing may take it
    // for a complete file, neither a later run's "skip" nor the user.
    const QString destination = m_currentJob->destinationFilePath;
    const QString unfinished =
        pathWithoutExtension(destination) + QStringLiteral(".unfinished") + fileExtension(destination);
    QString error;
    const QString kept = moveToFreeName(m_temporaryOutputPath, unfinished, &error);
    if (kept.isEmpty()) {
        logWarning(QStringLiteral("Unfinished file kept as ") + m_temporaryOutputPath + QStringLiteral(": ") +
                   error);
        return;
    }
    logInfo(QStringLiteral("Unfinished file kept as ") + kept);
    m_temporaryOutputPath.clear();
}
