/*
 * Drives one conversion over the file list. start() checks the request, runs the JobGenerator and
 * waits for it, then creates encoder slots. The slots pull jobs in order through nextJob() and
 * report back through the job callbacks. The state goes Idle, Preparing, Converting, and stop()
 * adds Stopping. A run ends in reportRunResult() with runFinished once the progress has counted
 * every job, or in finishStop() with runStopped once no slot is running. A 1 s timer updates the
 * times. A 100 ms timer writes the buffered row progress texts and sums the slot load.
 */
#include "engine/ConversionRun.h"

#include "base/Log.h"
#include "base/TemporaryOutput.h"
#include "base/TextFormat.h"
#include "engine/EncoderSlot.h"
#include "engine/FileListModel.h"
#include "engine/JobGenerator.h"
#include "engine/LogModel.h"
#include "engine/WorkerWait.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <algorithm>

// Times tick each second. The load tick, every 100 ms, also writes the buffered row texts.
ConversionRun::ConversionRun(FileListModel& files, LogModel& log, QObject* parent)
    : QObject(parent), m_files(files), m_log(log), m_jobGenerator(std::make_unique<JobGenerator>()) {
    m_timeTimer.setInterval(1000);
    m_loadTimer.setInterval(100);
    connect(&m_timeTimer, &QTimer::timeout, this, &ConversionRun::onTimeTick);
    connect(&m_loadTimer, &QTimer::timeout, this, &ConversionRun::onLoadTick);
}

ConversionRun::~ConversionRun() {
    // The slots' runners end their ffmpeg processes when they are destroyed.
    terminateAll();
    releaseSlots();
}

void ConversionRun::log(const QString& message, MessageKind kind) {
    m_log.add(message, kind);
}

// ---- starting a run ------------------------------------------------------------

StartResult ConversionRun::checkStart(const RunSettings& settings) {
    // Refusals come in this order: busy (with no message), no files, then an output folder that is
    // empty or cannot be made. mkpath also succeeds for a folder that already exists.
    if (m_state != State::Idle)
        return StartResult::Busy;
    if (m_files.mediaFiles().isEmpty()) {
        emit messageRequested(MessageKind::Error, QStringLiteral("Please add audio files."));
        return StartResult::NoFiles;
    }
    if (settings.outputFolder.isEmpty() || !QDir().mkpath(settings.outputFolder)) {
        logException(QStringLiteral("TMainForm.ConvertBtnClick"),
                     QStringLiteral("Cannot create ") + settings.outputFolder);
        emit messageRequested(MessageKind::Error, QStringLiteral("Unable to find or create output folder."));
        return StartResult::NoOutputFolder;
    }
    return StartResult::Started;
}

StartResult ConversionRun::start(const RunSettings& settings) {
    if (const StartResult refusal = checkStart(settings); refusal != StartResult::Started)
        return refusal;
    m_encodeStartDate = QDateTime::currentDateTime();
    log(QStringLiteral("Starting encoding."), MessageKind::Info);

    m_state = State::Preparing;
    m_stopRequested = false;
    emit busyStarted(QStringLiteral("Please wait..."), false, QStringLiteral("Preparing for encode"));
    emit busyProgressChanged(int(m_files.mediaFiles().size()), 0);

    // The per-row maps are emptied before the generator runs, so no result of an earlier run
    // carries into this one.
    m_skippedRows.clear();
    m_stoppedRows.clear();
    m_outputPaths.clear();
    m_failureReasons.clear();
    m_convertedSeconds.clear();
    m_progressTexts.clear();
    m_jobs.clear();
    // runGenerator fails only when the generator did not start. The jobs then stay empty and the
    // run ends as NothingToDo, unless a stop came in.
    if (runGenerator(settings, true)) {
        m_skippedRows = m_jobGenerator->skippedRows();
        m_jobs = m_jobGenerator->jobs();
        m_rowNotes.clear();
        m_refusedRows.clear();
        // Notes and refusals are kept by file row, for jobStarted, jobFailed and jobFinished to
        // look up.
        for (const Job& job : std::as_const(m_jobs)) {
            if (!job.note.isEmpty())
                m_rowNotes.insert(job.fileListIndex, job.note);
            if (!job.refusal.isEmpty())
                m_refusedRows.insert(job.fileListIndex);
        }
        log(QString::number(m_jobs.size()) + QStringLiteral(" encoding steps."), MessageKind::Info);
    }

    StartResult result = StartResult::Started;
    // stop() during Preparing only sets the flag, so the stop is handled here. The jobs are
    // dropped, busyEnded is emitted at once instead of after the delay, and the state returns to
    // Idle.
    if (m_stopRequested) {
        m_jobs.clear();
        m_state = State::Idle;
        log(QStringLiteral("Encoding stopped by user."), MessageKind::Warning);
        emit busyEnded();
        emit runStopped();
        return StartResult::StoppedEarly;
    }
    // With no jobs, for example when the overwrite option skipped every file, the state goes
    // straight back to Idle. No slots are made and converting never starts.
    if (m_jobs.isEmpty()) {
        const QString text =
            QStringLiteral("No encoding tasks are created. Please check your overwrite options.");
        m_state = State::Idle;
        emit messageRequested(MessageKind::Warning, text);
        log(text, MessageKind::Warning);
        result = StartResult::NothingToDo;
    } else {
        startSlots(settings);
    }

    // The busy display stays half a second, so a quick preparation does not just flicker.
    QTimer::singleShot(500, this, [this] { emit busyEnded(); });
    return result;
}

// A set gathers the destination folders, so a folder that receives many jobs is scanned once.
void ConversionRun::removeStaleTemporaryFiles() {
    QSet<QString> folders;
    for (const Job& job : std::as_const(m_jobs))
        folders.insert(QFileInfo(job.destinationFilePath).absolutePath());
    for (const QString& folder : std::as_const(folders)) {
        for (const QString& path : removeStaleTemporaryOutputs(folder))
            logInfo(QStringLiteral("Removed the unfinished file of an ended conversion: ") + path);
    }
}

void ConversionRun::startSlots(const RunSettings& settings) {
    // A writer killed earlier (power cut, kill -9) left its temporary files in
    // the folders this run writes.
    removeStaleTemporaryFiles();
    // qMax keeps at least one slot even when the thread count is 0 or negative. The previous run's
    // slots are released before the new ones are made.
    const int slotCount = qMax(1, settings.threadCount);
    releaseSlots();
    log(QString::number(slotCount) + QStringLiteral(" thread(s) are active."), MessageKind::Info);
    createSlots(settings, slotCount);

    // Counters are reset and their first values emitted before any slot starts, so views show this
    // run and not the last.
    m_progress.reset(int(m_jobs.size()), m_files.totalListTime());
    m_lastFocusedRow = 0;
    m_nextJobIndex = 0;
    m_load = SlotLoad();

    emit countersChanged(m_progress);
    emit timesChanged(m_progress);
    emit loadChanged(m_load);
    emit rowFocused(m_lastFocusedRow);
    enterConvertingState();

    // Every row goes back to Ready, then skipped rows become Done with "Skipped", before any slot
    // can mark a row Converting.
    for (int row = 0; row < m_files.rowCount(); ++row)
        m_files.setRowState(row, RowIcon::Ready, RowState().text);
    if (!m_skippedRows.isEmpty()) {
        log(QStringLiteral("Skipping ") + QString::number(m_skippedRows.size()) + QStringLiteral(" files."),
            MessageKind::Warning);
        for (int row : std::as_const(m_skippedRows))
            m_files.setRowState(row, RowIcon::Done, QStringLiteral("Skipped"));
    }

    // Slots start last, once jobs, counters and the Converting state are all in place.
    for (const auto& slot : m_slots)
        slot->start();
}

QList<Job> ConversionRun::generateJobs(const RunSettings& settings, QList<int>* skippedRows) {
    if (m_state != State::Idle)
        return {};
    if (!runGenerator(settings, false))
        return {};
    if (skippedRows)
        *skippedRows = m_jobGenerator->skippedRows();
    return m_jobGenerator->jobs();
}

// Returns true whenever the generator started, even when it was stopped or reported an error. An
// error is only logged. With showProgress, a 50 ms timer passes the generator's current file and
// progress to the busy display while it is waited for.
bool ConversionRun::runGenerator(const RunSettings& settings, bool showProgress) {
    JobGenerator& generator = *m_jobGenerator;
    generator.reset();
    generator.setOutputFolder(settings.outputFolder);
    generator.setCreateFolderStruct(settings.createFolderStruct);
    generator.setMediaFiles(m_files.mediaFiles());
    generator.setFFmpegPath(m_ffmpegPath);
    generator.setOutputExt(
        outputExtension(settings.profile.codecId, settings.advancedSettings.aacExtensionIndex));
    generator.setProfile(settings.profile);
    generator.setOverwriteOption(settings.overwriteOption);
    generator.setSkipLong(false);
    generator.setAdvancedSettings(settings.advancedSettings);
    generator.setCopyCoverArt(settings.copyCoverArt);
    if (!generator.start())
        return false;
    const int fileCount = m_files.rowCount();
    QTimer progressTimer;
    if (showProgress) {
        connect(&progressTimer, &QTimer::timeout, this, [&] {
            emit busyMessageChanged(generator.currentFile());
            emit busyProgressChanged(fileCount, generator.progress());
        });
        progressTimer.start(50);
    }
    // When the wait ends without the generator finishing, for example after a stop request, the
    // generator is told to stop and is waited for, so its lists are final before they are read.
    if (!waitForWorker(generator, m_stopRequested, 50)) {
        generator.stop();
        generator.waitForFinished();
    }
    if (!generator.errorText().isEmpty())
        logException(QStringLiteral("TFFmpegCommandLineGenerator.IdThreadRun"), generator.errorText());
    return true;
}

// A slot's finished signal matters only while stopping. That slot may be the last to end, and
// checkStopFinished then completes the stop.
void ConversionRun::createSlots(const RunSettings& settings, int count) {
    m_slots.reserve(count);
    for (int index = 0; index < count; ++index) {
        auto slot = std::make_unique<EncoderSlot>(index, *this);
        slot->setFFmpegPath(m_ffmpegPath);
        slot->setDeleteUnfinished(settings.deleteUnfinished);
        slot->setEmbedCoverArt(settings.copyCoverArt);
        slot->setCoverArtWriterPath(m_coverWriterPath);
        slot->setOverwriteOption(settings.overwriteOption);
        slot->reset();
        connect(slot.get(), &EncoderSlot::finished, this, [this] {
            if (m_state == State::Stopping)
                checkStopFinished();
        });
        m_slots.push_back(std::move(slot));
    }
}

int ConversionRun::runningSlotCount() const {
    return int(
        std::count_if(m_slots.begin(), m_slots.end(), [](const auto& slot) { return slot->running(); }));
}

void ConversionRun::releaseSlots() {
    m_slots.clear();
}

void ConversionRun::enterConvertingState() {
    m_state = State::Converting;
    m_timeTimer.start();
    m_loadTimer.start();
    emit convertingStateChanged(true);
}

// Only Converting falls back to Idle here. Stopping is kept so that checkStopFinished can still
// complete the stop.
void ConversionRun::leaveConvertingState() {
    m_timeTimer.stop();
    m_loadTimer.stop();
    if (m_state == State::Converting)
        m_state = State::Idle;
    emit convertingStateChanged(false);
}

// ---- calls from the slots ------------------------------------------------------

bool ConversionRun::nextJob(const Job*& job) {
    // Hands out jobs in list order through one shared index. Once every job is given out, it
    // returns false with a null job.
    if (m_nextJobIndex >= m_jobs.size()) {
        job = nullptr;
        return false;
    }
    job = &m_jobs.at(m_nextJobIndex++);
    return true;
}

// Each started row is focused. m_lastFocusedRow keeps the furthest row, so jobFinished only moves
// the focus forward.
void ConversionRun::jobStarted(int row) {
    if (row < 0 || row >= m_files.rowCount())
        return;
    m_files.setRowIcon(row, RowIcon::Converting);
    const QString note = m_rowNotes.value(row);
    if (!note.isEmpty())
        log(m_files.mediaFiles().at(row).filePath + QStringLiteral(": ") + note, MessageKind::Warning);
    if (row > m_lastFocusedRow)
        m_lastFocusedRow = row;
    emit rowFocused(row);
}

// Progress is buffered, not shown. The text, such as "42% <kbps> <speed>", reaches the row on the
// next load tick, so frequent ffmpeg status lines cost one model update per row per 100 ms. The
// seconds are kept for checkConvertedLength.
void ConversionRun::jobProgress(int row, const FFmpegProgress& progress) {
    if (row < 0 || row >= m_files.rowCount()) {
        logException(QStringLiteral("TMainForm.UpdateListItemProgress"),
                     QStringLiteral("row %1 is not in the list").arg(row));
        return;
    }
    m_convertedSeconds.insert(row, progress.timeProcessed);
    const qint64 percent = progressPercent(progress.timeProcessed, m_files.rowDuration(row));
    m_progressTexts.insert(row, QString::number(percent) + QStringLiteral("% ") + progress.kbps + u' ' +
                                    progress.speed);
}

void ConversionRun::showProgressTexts() {
    for (auto text = m_progressTexts.cbegin(); text != m_progressTexts.cend(); ++text)
        m_files.setRowText(text.key(), text.value());
    m_progressTexts.clear();
}

// Dropping the buffered text keeps a later load tick from writing stale progress over the final
// text.
void ConversionRun::setFinalRowText(int row, const QString& text) {
    m_progressTexts.remove(row);
    m_files.setRowText(row, text);
}

void ConversionRun::jobMessage(int row, const QString& text) {
    if (row < 0 || row >= m_files.rowCount()) {
        logException(QStringLiteral("TMainForm.UpdateListItemProgressEx"),
                     QStringLiteral("row %1 is not in the list").arg(row));
        return;
    }
    setFinalRowText(row, text);
}

// The reason is kept for the row and logged together with the command line and the exit code.
void ConversionRun::jobFailed(int row, const QString& commandLine, const QString& reason, int exitCode) {
    if (row < 0 || row >= m_files.rowCount())
        return;
    m_progress.fileFailed();
    // A refusal is short and asks the user for other settings: the row shows it.
    setFinalRowText(row, m_refusedRows.contains(row) ? QStringLiteral("Error (") + reason + u')'
                                                     : QStringLiteral("Error"));
    m_failureReasons.insert(row, reason);
    log(QStringLiteral("A file failed."), MessageKind::Info);
    log(QStringLiteral("Command line:") + commandLine, MessageKind::Info);
    log(QStringLiteral("Encoder exit code: ") + QString::number(exitCode), MessageKind::Info);
    log(m_files.mediaFiles().at(row).filePath + QStringLiteral(": ") + reason, MessageKind::Error);
}

void ConversionRun::jobOutputPlaced(int row, const QString& path) {
    m_outputPaths.insert(row, path);
}

// Every call counts the file, even for a row outside the list, but only a valid row gets its icon,
// text and fileFinished. When the progress is complete during Stopping, runFinished is emitted
// here and runStopped follows later from finishStop(), so both signals arrive.
void ConversionRun::jobFinished(int row, JobOutcome outcome) {
    m_progress.fileFinished(m_files.rowDuration(row));
    emit countersChanged(m_progress);
    if (row > m_lastFocusedRow) {
        m_lastFocusedRow = row;
        emit rowFocused(row);
    }
    if (outcome == JobOutcome::Stopped)
        m_stoppedRows.append(row);
    m_progressTexts.remove(row);
    if (row >= 0 && row < m_files.rowCount()) {
        m_files.setRowIcon(row, rowIconOf(outcome));
        // The row keeps saying what was changed to make the file convert.
        const QString note = m_rowNotes.value(row);
        if (outcome == JobOutcome::Done && !note.isEmpty())
            m_files.setRowText(row, m_files.rowState(row).text + QStringLiteral(" (") + note + u')');
        emit fileFinished(row, outcome);
        if (outcome == JobOutcome::Done || outcome == JobOutcome::CoverArtFailed)
            checkConvertedLength(row);
    }
    emit timesChanged(m_progress);

    if (m_progress.isComplete()) {
        const State state = m_state;
        leaveConvertingState();
        if (state == State::Stopping)
            m_state = State::Stopping; // the stop's own closing steps still follow
        const qint64 seconds = m_encodeStartDate.secsTo(QDateTime::currentDateTime());
        log(QStringLiteral("Encoding is done in ") + formatDuration(seconds), MessageKind::Info);
        reportRunResult();
    }
}

void ConversionRun::checkConvertedLength(int row) {
    // A source cut short while it was read (a download still going, a file
    // replaced meanwhile) converts "successfully" into a short file: ffmpeg's
    // last status line tells how much it wrote.
    const QString output = m_outputPaths.value(row);
    const qint64 expectedMs = m_files.rowDuration(row);
    // -1 marks a row that never reported progress. Times 1000 it becomes -1000, which the next
    // check rejects.
    const qint64 convertedMs = qint64(m_convertedSeconds.value(row, -1)) * 1000;
    if (output.isEmpty() || expectedMs <= 0 || convertedMs < 0)
        return;
    const qint64 shortfallMs = expectedMs - convertedMs - 999; // the status line drops the fraction
    // Warns only when the shortfall is over both 2 s and 2 % of the source. For example, expected
    // 300000 ms and converted 290 s give 300000 - 290000 - 999 = 9001; 9001 > 2000 and 9001 * 50 =
    // 450050 > 300000, so it warns. At 299 s the shortfall is 1 and nothing is said.
    if (shortfallMs <= 2000 || shortfallMs * 50 <= expectedMs)
        return;
    const QString text = output + QStringLiteral(" is shorter than its source: ") +
                         formatDuration(convertedMs / 1000) + QStringLiteral(" of ") +
                         formatDuration(expectedMs / 1000) +
                         QStringLiteral(". The source may have changed during the conversion or be damaged.");
    log(text, MessageKind::Warning);
    emit fileWarning(row, text);
}

// The failed count alone picks the message. It is sent with the post-encode action in runFinished.
void ConversionRun::reportRunResult() {
    RunResult result;
    result.failedCount = m_progress.totalFailedCount();
    result.postEncodeAction = m_postEncodeAction;
    if (result.failedCount == 0) {
        log(QStringLiteral("All files are successfully encoded."), MessageKind::Info);
        result.message = QStringLiteral("Convertion is finished successfully.");
    } else {
        const QString count = QString::number(result.failedCount);
        log(count + QStringLiteral(" files failed to convert"), MessageKind::Info);
        result.message = count + QStringLiteral(" files failed to convert. Please see logs.");
    }
    emit runFinished(result);
}

// ---- the timers ----------------------------------------------------------------

void ConversionRun::onTimeTick() {
    m_progress.tick();
    emit timesChanged(m_progress);
}

// Writes the buffered row texts first. Then each slot's running state, CPU usage and speed are
// summed into one load against the machine's ideal thread count.
void ConversionRun::onLoadTick() {
    showProgressTexts();
    QList<SlotReading> readings;
    readings.reserve(qsizetype(m_slots.size()));
    for (const auto& slot : m_slots)
        readings.append({slot->running(), slot->cpuUsage(), slot->ffmpegProgress().speedInt});
    m_load = SlotLoad::sum(readings, QThread::idealThreadCount());
    emit loadChanged(m_load);
}

// ---- stopping ------------------------------------------------------------------

void ConversionRun::stop() {
    // During Preparing only the flag is set, and start() checks it once the generator returns. In
    // Idle or Stopping, a stop does nothing.
    if (m_state == State::Preparing) {
        m_stopRequested = true; // the generator ends before its next file
        return;
    }
    if (m_state != State::Converting)
        return;
    m_state = State::Stopping;
    for (const auto& slot : m_slots)
        slot->stop();
    emit busyStarted(QStringLiteral("Waiting for processes to exit"), false, QString());
    emit busyProgressChanged(0, 0);
    // Slots that were idle already will not report; look once the stops have been delivered.
    QTimer::singleShot(0, this, &ConversionRun::checkStopFinished);
}

// Completes the stop only when no slot is still running. It runs once right after stop() and again
// at each slot's finished signal.
void ConversionRun::checkStopFinished() {
    if (m_state != State::Stopping)
        return;
    for (const auto& slot : m_slots) {
        if (slot->running())
            return;
    }
    finishStop();
}

// Always sets Idle, since it runs only from the Stopping state that checkStopFinished requires.
void ConversionRun::finishStop() {
    emit busyEnded();
    m_timeTimer.stop();
    m_loadTimer.stop();
    m_state = State::Idle;
    emit convertingStateChanged(false);
    log(QStringLiteral("Encoding stopped by user."), MessageKind::Warning);
    emit runStopped();
}

// Asks each slot to stop without waiting and without changing the state.
void ConversionRun::terminateAll() {
    for (const auto& slot : m_slots)
        slot->stop();
}
