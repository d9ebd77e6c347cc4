#pragma once

#include "ui/MainWindow.h"

#include <QObject>

class DesktopSession;

// Opens the "Settings" window (the toolbar button, Edit > "Settings", Ctrl+S)
// and the "Advanced Settings" window over the main window, which stays
// blocked while either is open, and carries the settings window's
// "After Encode:" choice back to the main window's "When Done:".
class SettingsCommands : public QObject {
    Q_OBJECT
public:
    SettingsCommands(MainWindow& window, DesktopSession& session);

    void setDialogs(const MainWindow::Dialogs& dialogs);

    void showSettings();
    // "Advanced Encoding Settings" of the encoding panel.
    void showAdvancedSettings();

signals:
    // The settings window closed with this "After Encode:" choice; the main
    // window's settings hold it already, the "When Done:" list shows it.
    void postEncodeActionChosen(int action);

private:
    MainWindow& m_window;
    DesktopSession& m_session;
    MainWindow::Dialogs m_dialogs;
};
