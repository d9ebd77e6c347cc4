#include "ui/StartupShutdown.h"

#include "base/CrashReport.h"
#include "base/Log.h"
#include "base/ProgramVersion.h"
#include "system/HardwareInfo.h"
#include "system/ProgramStartup.h"
#include "ui/DesktopSession.h"
#include "ui/FileAddCommands.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

namespace {

// The command-line paths follow the window's first appearance by this much, as dropped paths do.
constexpr int FileAddDelayMs = 500;

} // namespace

bool StartupShutdown::prepareProgram(ProgramPaths& paths, QString& fatalError) {
    if (!ProgramStartup::prepare(paths, fatalError))
        return false;
    logHardwareInfo();
    CrashReport::install(paths.dataFolder, QStringLiteral("velmo-audio-converter"),
                         QStringLiteral(VELMO_VERSION));
    return true;
}

StartupShutdown::StartupShutdown(MainWindow& window, DesktopSession& session, const QStringList& pathsToAdd)
    : QObject(&window), m_window(window), m_session(session), m_pathsToAdd(pathsToAdd) {
    m_fileAddDelay.setSingleShot(true);
    m_fileAddDelay.setInterval(FileAddDelayMs);
    connect(&m_fileAddDelay, &QTimer::timeout, this, &StartupShutdown::addCommandLinePaths);
    connect(m_window.actions().exit, &QAction::triggered, this, &StartupShutdown::exitProgram);
}

StartupShutdown::~StartupShutdown() {
    // Also after "Exit": no ffmpeg outlives the program, and the cover pictures
    // extracted for the list go with it.
    m_session.adder().abort();
    m_session.run().terminateAll();
    m_session.files().clear();
}

void StartupShutdown::windowShown() {
    if (m_started)
        return;
    m_started = true;
    const QString version = programNameAndVersion();
    m_window.statusLabel()->setText(version);
    logInfo(QStringLiteral("Build: ") + version);
    m_session.loadSettings();
    m_fileAddDelay.start();
    emit m_window.started();
    QTimer::singleShot(0, this, &StartupShutdown::showCrashReports);
}

void StartupShutdown::showCrashReports() {
    // Each report of an earlier crash once, so that the user can send it.
    for (const QString& report : CrashReport::pendingReports(m_session.paths().dataFolder)) {
        QMessageBox::warning(
            &m_window, QStringLiteral("Warning"),
            QStringLiteral("Velmo Audio Converter ended unexpectedly. A crash report was saved as\n") +
                report);
        CrashReport::markShown(report);
    }
}

void StartupShutdown::addCommandLinePaths() {
    if (!m_pathsToAdd.isEmpty())
        m_window.adding().addNamedPaths(m_pathsToAdd);
}

void StartupShutdown::windowClosing() {
    m_window.saveSettings();
    emit m_window.closing();
    // An add in progress ends at its next check; a run ends without a question.
    m_session.adder().abort();
    m_session.run().terminateAll();
}

void StartupShutdown::exitProgram() {
    m_session.adder().abort();
    QApplication::exit(0);
}
