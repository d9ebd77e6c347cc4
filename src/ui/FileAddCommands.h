#pragma once

#include "ui/MainWindow.h"

#include <QObject>
#include <QStringList>

class DesktopSession;

// Every way files enter the list: "Add Files" (the open-files dialog), "Add
// Folder" and "Add Folder with Sub-Folders" (the folder dialog), files and
// folders dropped on the window, and the paths given on the command line. The
// engine's adder probes and lists them while the progress dialog shows; at the
// end the log window opens when a file could not be added.
class FileAddCommands : public QObject {
    Q_OBJECT
public:
    FileAddCommands(MainWindow& window, DesktopSession& session);
    ~FileAddCommands() override;

    void setDialogs(const MainWindow::Dialogs& dialogs);

    void addFiles();
    void addFolder(bool withSubFolders);
    // Dropped files and folders, in their order; ignored while another add runs.
    void addPaths(const QStringList& paths);
    // The same for paths named on the command line: named files skip the extension gate.
    void addNamedPaths(const QStringList& paths);

    // The open-files dialog's filters: "Audio Files", "Video Files", "All
    // Supported", then one per extension ("MP3 Files (*.mp3)").
    static QStringList openDialogFilters();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applySettings();
    void addGivenPaths(const QStringList& paths, bool named);
    void operationFinished(int addedCount, int failedCount, bool saveSettings);

    MainWindow& m_window;
    DesktopSession& m_session;
    MainWindow::Dialogs m_dialogs;
    int m_refusedPaths = 0; // dropped or given paths that name nothing, in the add under way
};
