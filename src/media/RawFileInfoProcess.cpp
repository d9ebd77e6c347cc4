/*
 * Runs ffprobe on one file through a ConsoleRunner so that it prints the file's format and streams
 * as ini text. start() clears the runner's console output and this object's state, builds the
 * argument list and a readable command line, then launches the process. Each way a run ends goes
 * through processTerminate(), or through the run() check in start(), and both clear m_busy and
 * emit finished(). m_busy makes a run report only once.
 */
#include "media/RawFileInfoProcess.h"

#include <QFileInfo>
#include <QMetaObject>

RawFileInfoProcess::RawFileInfoProcess(const QString& ffprobePath, QObject* parent)
    : QObject(parent), m_runner(this) {
    m_runner.applicationName = ffprobePath;
    // The user waits for the answer with the dialog open; at idle priority any
    // other work on the machine would keep the dialog empty.
    m_runner.idlePriority = false;
    connect(&m_runner, &ConsoleRunner::onTerminate, this, &RawFileInfoProcess::processTerminate);
}

// The path is made absolute and kept as one argument at index 1, which start() reads back for the
// command line; "-v error" leaves only real errors in the output.
QStringList RawFileInfoProcess::probeArguments(const QString& fileName) {
    return {QStringLiteral("-i"),           QFileInfo(fileName).absoluteFilePath(), QStringLiteral("-v"),
            QStringLiteral("error"),        QStringLiteral("-print_format"),        QStringLiteral("ini"),
            QStringLiteral("-show_format"), QStringLiteral("-show_streams")};
}

void RawFileInfoProcess::start(const QString& fileName) {
    m_runner.consoleOutput.clear();
    m_busy = true;
    m_fileName = fileName;
    m_errorText.clear();
    m_runner.arguments = probeArguments(fileName);
    // Built from the same path as argument 1, so the shown command and the argument list name the
    // same file.
    m_runner.commandLine =
        QStringLiteral("\"%1\" -i \"%2\" -v error -print_format ini -show_format -show_streams")
            .arg(m_runner.applicationName, m_runner.arguments.at(1));
    // With no ffprobe path the process is never started; the queued call runs processTerminate()
    // from the event loop with the start-failure code, and it picks the "not found" text.
    if (m_runner.applicationName.trimmed().isEmpty()) {
        // Reported after Start returns, as every other end is.
        QMetaObject::invokeMethod(
            this, [this] { processTerminate(&m_runner, ConsoleRunner::StartFailedExitCode); },
            Qt::QueuedConnection);
        return;
    }
    // A failed launch is reported at once: m_errorText takes the runner's text and finished() is
    // emitted before start() returns.
    if (!m_runner.run()) {
        m_errorText = m_runner.errorString();
        m_busy = false;
        emit finished();
    }
}

void RawFileInfoProcess::stop() {
    m_runner.terminate();
}

// A runner still in its waiting state counts as busy even after m_busy was cleared.
bool RawFileInfoProcess::isBusy() const {
    return m_busy || m_runner.state() == ConsoleRunner::State::Waiting;
}

// The first matching case sets the text: a missing path, then a start error, then a non-zero exit;
// exit code 0 with no start error leaves the text empty.
void RawFileInfoProcess::processTerminate(ConsoleRunner*, quint32 exitCode) {
    // Ignores a report when no run is pending, so one run never emits finished() twice.
    if (!m_busy)
        return;
    if (m_runner.applicationName.trimmed().isEmpty())
        m_errorText = QStringLiteral("Unable to run ffprobe: it was not found");
    else if (!m_runner.startError().isEmpty())
        m_errorText =
            QStringLiteral("Unable to run %1: %2").arg(m_runner.applicationName, m_runner.startError());
    else if (exitCode != 0)
        m_errorText = QStringLiteral("Exit Code: ") + QString::number(exitCode);
    else
        m_errorText.clear();
    m_busy = false;
    emit finished();
}
