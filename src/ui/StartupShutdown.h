#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

class DesktopSession;
class MainWindow;
struct ProgramPaths;

// The desktop program's start-up and shut-down around the main window. Before
// any window exists: folders, the log file, the machine facts, old logs and
// dumps. When the window first shows: the version in the status bar, the
// stored settings, and half a second later the paths given on the command line.
// On close: the window's settings are saved, every part stops, every ffmpeg
// ends at once. "Exit" ends the program without the close steps.
class StartupShutdown : public QObject {
    Q_OBJECT
public:
    // The steps before the windows exist. False with the message to show as a
    // "Fatal Error" when the data folders cannot be made.
    static bool prepareProgram(ProgramPaths& paths, QString& fatalError);

    StartupShutdown(MainWindow& window, DesktopSession& session, const QStringList& pathsToAdd);
    ~StartupShutdown() override;

    void windowShown();
    void windowClosing();
    // "Exit": leaves the event loop at once; the window's settings are not saved.
    void exitProgram();

    bool hasStarted() const { return m_started; }

private:
    void addCommandLinePaths();
    void showCrashReports();

    MainWindow& m_window;
    DesktopSession& m_session;
    QStringList m_pathsToAdd;
    QTimer m_fileAddDelay;
    bool m_started = false;
};
