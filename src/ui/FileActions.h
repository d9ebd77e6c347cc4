#pragma once

#include "ui/MainWindow.h"

#include <QObject>

class DesktopSession;

// The list's commands for one file: "Select Audio Stream", "Open File
// Directory" and "File Info". Each works on the selected row and does nothing
// when no row is selected.
class FileActions : public QObject {
    Q_OBJECT
public:
    FileActions(MainWindow& window, DesktopSession& session);

    void setDialogs(const MainWindow::Dialogs& dialogs) { m_dialogs = dialogs; }

    void selectAudioStream();
    void openFileDirectory();
    void showFileInfo();

private:
    QString selectedFilePath() const;

    MainWindow& m_window;
    DesktopSession& m_session;
    MainWindow::Dialogs m_dialogs;
};
