/*
 * Prints a conversion run to the terminal: one line for each finished file, warning and message,
 * and, with live status, one status line redrawn in place from the run's counters, times and load.
 * Every permanent line first erases the status line and then redraws it at once while the run is
 * converting, so the two never mix. The file model gives each row's source path and state text.
 * The run gives output paths, failure reasons and progress.
 */
#include "cli/StatusPrinter.h"

#include "engine/ConversionRun.h"
#include "engine/FileListModel.h"

// Finished files and warnings are always printed. The status signals are connected only with live
// status, and the end of converting erases the status line so none is left behind.
StatusPrinter::StatusPrinter(const FileListModel& files, const ConversionRun& run, bool liveStatus,
                             QObject* parent)
    : QObject(parent), m_files(files), m_run(run), m_liveStatus(liveStatus) {
    connect(&run, &ConversionRun::fileFinished, this, &StatusPrinter::showFinishedFile);
    connect(&run, &ConversionRun::fileWarning, this,
            [this](int, const QString& text) { printLine(QStringLiteral("Warning: ") + text, true); });
    if (m_liveStatus) {
        connect(&run, &ConversionRun::countersChanged, this, [this] { refresh(true); });
        connect(&run, &ConversionRun::timesChanged, this, [this] { refresh(); });
        connect(&run, &ConversionRun::loadChanged, this, [this] { refresh(); });
        connect(&run, &ConversionRun::convertingStateChanged, this, [this](bool converting) {
            if (!converting)
                clearStatus();
        });
    }
}

// Errors go to stderr and all else to stdout. Each line is flushed at once. The forced refresh
// skips the 100 ms limit, so the status reappears under the new line straight away.
void StatusPrinter::printLine(const QString& line, bool isError) {
    clearStatus();
    std::FILE* stream = isError ? stderr : stdout;
    std::fputs(line.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
    if (m_liveStatus && m_run.isConverting())
        refresh(true);
}

void StatusPrinter::finish() {
    clearStatus();
}

// The output path is added only for Done or CoverArtFailed rows that have one.
void StatusPrinter::showFinishedFile(int row, JobOutcome outcome) {
    const QString source = m_files.mediaFiles().at(row).filePath;
    // A failure's reason follows the source; the row's own "Error (<reason>)" would say it twice.
    QString line = (outcome == JobOutcome::Failed ? QStringLiteral("Error") : m_files.rowState(row).text) +
                   QStringLiteral(": ") + source;
    const QString output = m_run.outputPathOf(row);
    if ((outcome == JobOutcome::Done || outcome == JobOutcome::CoverArtFailed) && !output.isEmpty())
        line += QStringLiteral(" -> ") + output;
    const QString reason = m_run.failureReasonOf(row);
    if (outcome == JobOutcome::Failed && !reason.isEmpty())
        line += QStringLiteral(": ") + reason;
    printLine(line);
}

// Without force, redraws at most once per 100 ms, since times and load change often. Counter
// changes force a redraw so that a finished file shows at once.
void StatusPrinter::refresh(bool force) {
    if (!m_liveStatus || !m_run.isConverting())
        return;
    if (!force && m_lastRefresh.isValid() && m_lastRefresh.elapsed() < 100)
        return;
    m_lastRefresh.start();
    const RunProgress& progress = m_run.progress();
    const SlotLoad& load = m_run.load();
    const QString status = progress.progressText() + QStringLiteral(" | ") + progress.timeText() +
                           QStringLiteral(" | ") + load.speedText() + QStringLiteral(" | ") +
                           load.cpuUsageText();
    // Carriage return and "erase to end of line" keep the status on one line.
    std::fputs("\r\033[K", stdout);
    std::fputs(status.toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    m_statusShown = true;
}

void StatusPrinter::clearStatus() {
    if (!m_statusShown)
        return;
    std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
    m_statusShown = false;
}
