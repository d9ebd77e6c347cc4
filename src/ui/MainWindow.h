#pragma once

#include "ui/MainActions.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

class AboutDialog;
class AdvancedSettingsDialog;
class DesktopSession;
class EncodingColumn;
class FileActions;
class FileAddCommands;
class FileInfoDialog;
class FileListView;
class HelpActions;
class ListEditCommands;
class LogWindow;
class NotificationPopup;
class PreviewPlayer;
class ProgressDialog;
class QLabel;
class QMenu;
class QToolBar;
class QVBoxLayout;
class RunCommands;
class RunView;
class SettingsCommands;
class SettingsDialog;
class StartupShutdown;
class StreamSelectDialog;
class UpdateDialog;
struct ProgramPaths;

// The program's main window: the owner of the engine's session, the toolbar,
// the menus, the file list with its summary, the settings column and the status
// bar. Each behaviour lives in a helper of its own (start-up and shut-down,
// adding, editing the list, the single-file commands); the window only lays
// them out and hands them what they need.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // The dialogs the window's commands open; created after the window (see ProgramWindows).
    struct Dialogs {
        ProgressDialog* progress = nullptr;
        LogWindow* log = nullptr;
        StreamSelectDialog* streamSelect = nullptr;
        FileInfoDialog* fileInfo = nullptr;
        NotificationPopup* notification = nullptr;
        SettingsDialog* settings = nullptr;
        AboutDialog* about = nullptr;
        UpdateDialog* update = nullptr;
        AdvancedSettingsDialog* advancedSettings = nullptr;
    };

    // pathsToAdd: the program's arguments, added half a second after the window first shows.
    MainWindow(const ProgramPaths& paths, const QStringList& pathsToAdd = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Connects the commands to the dialogs they open. Called once, before the window shows.
    void setDialogs(const Dialogs& dialogs);
    const Dialogs& dialogs() const { return m_dialogs; }

    DesktopSession& session() { return *m_session; }
    const MainActions& actions() const { return m_actions; }

    // Places for the parts that plug into the window.
    QWidget* settingsColumn() const { return m_settingsColumn; } // 271 pixels wide, right of the list
    QVBoxLayout* belowListArea() const { return m_belowList; }   // under the list and its summary
    QToolBar* toolBar() const { return m_toolBar; }
    QMenu* fileMenu() const { return m_fileMenu; }
    QMenu* editMenu() const { return m_editMenu; }
    QMenu* helpMenu() const { return m_helpMenu; }
    // Puts a menu (a "View" menu, say) into the menu bar before "Help".
    void insertMenuBeforeHelp(QMenu* menu);
    QMenu* fileListMenu() const { return m_fileListMenu; }

    FileListView* fileList() const { return m_fileList; }
    QLabel* summaryLabel() const { return m_summaryLabel; }
    QLabel* statusLabel() const { return m_statusLabel; }
    // "Velmo Audio Converter 1.1.0.<build>", as the status bar and the about box show it.
    QString versionText() const;

    // The window's settings to settings.ini, after the parts have put theirs in (savingSettings).
    void saveSettings();

    FileAddCommands& adding() const { return *m_adding; }
    StartupShutdown& lifecycle() const { return *m_lifecycle; }
    PreviewPlayer& player() const { return *m_player; }
    EncodingColumn& encodingColumn() const { return *m_encodingColumn; }
    RunView* runView() const { return m_runView; }
    // "Convert" and "Stop"; runActiveChanged tells when a run begins and ends.
    RunCommands& runCommands() const { return *m_runCommands; }
    SettingsCommands& settingsCommands() const { return *m_settingsCommands; }
    HelpActions& help() const { return *m_help; }

signals:
    // Start-up has finished after the window first showed: settings are loaded.
    void started();
    // The window's settings are about to be written; parts that keep theirs in
    // settings.ini put their values into the session's main settings now.
    void savingSettings();
    // The window closes (not on "Exit"): parts stop what they do (the player).
    void closing();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void createMenus();
    void createToolBar();
    QWidget* createListArea();
    void updateSummary();

    std::unique_ptr<DesktopSession> m_session;
    MainActions m_actions;
    Dialogs m_dialogs;
    QToolBar* m_toolBar = nullptr;
    QMenu* m_fileMenu = nullptr;
    QMenu* m_editMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    QMenu* m_fileListMenu = nullptr;
    FileListView* m_fileList = nullptr;
    QLabel* m_summaryLabel = nullptr;
    QVBoxLayout* m_belowList = nullptr;
    QWidget* m_settingsColumn = nullptr;
    QLabel* m_statusLabel = nullptr;
    FileAddCommands* m_adding = nullptr;
    ListEditCommands* m_listEditing = nullptr;
    FileActions* m_fileActions = nullptr;
    StartupShutdown* m_lifecycle = nullptr;
    PreviewPlayer* m_player = nullptr;
    EncodingColumn* m_encodingColumn = nullptr;
    RunView* m_runView = nullptr;
    RunCommands* m_runCommands = nullptr;
    SettingsCommands* m_settingsCommands = nullptr;
    HelpActions* m_help = nullptr;
};
