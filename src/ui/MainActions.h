#pragma once

#include <QAction>
#include <QObject>

// The main window's commands with their captions, shortcuts and icons: the
// items of the File, Edit and Help menus, the toolbar's buttons and the file
// list's right-click menu. The window's helpers carry out the file-list
// commands; the settings, about, update and conversion code connect to theirs.
struct MainActions {
    explicit MainActions(QObject* parent);

    // File
    QAction* addFiles;                // "Add Files", Ctrl+E; also a toolbar button
    QAction* addFolder;               // "Add Folder", Ctrl+F; also in the toolbar's "Add Folder" menu
    QAction* addFolderWithSubFolders; // "Add Folder with Sub-Folders", Ctrl+Shift+F; the same
    QAction* exit;                    // "Exit", Ctrl+X: ends the program without the close handling

    // Edit
    QAction* deleteSelected;   // "Delete Selected", Del
    QAction* deleteAll;        // "Delete All", Shift+Del; also a toolbar button
    QAction* selectAll;        // "Select All", Ctrl+A
    QAction* settings;         // "Settings", Ctrl+S; also a toolbar button
    QAction* openOutputFolder; // "Open Output Folder", Ctrl+O

    // Help
    QAction* donate;          // "Donate", Ctrl+D; also a toolbar button
    QAction* sendMail;        // "Send mail to developers", Ctrl+M
    QAction* checkForUpdates; // "Check for updates..."
    QAction* changeLog;       // "Change log"
    QAction* about;           // "About", F1

    // Toolbar and list menu
    QAction* deleteFiles; // "Delete": the toolbar button and the list menu's item; deletes the selected files
    QAction* outputFolder; // "Output Folder" (toolbar)
    QAction* showLog;      // the toolbar's log button, a picture without caption
    QAction* convert;      // "Convert", right-aligned
    QAction* stop;         // "Stop", in the place of "Convert" during a run

    // List menu
    QAction* selectAudioStream; // "Select Audio Stream"
    QAction* openFileDirectory; // "Open File Directory"
    QAction* fileInfo;          // "File Info"
};

// Connects a command to its action so that it runs from the event loop after
// the menu item, button or shortcut that started it has returned. Commands wait
// on dialogs and long adds; the caller, a screen reader among them, must not
// wait with them.
template <typename Receiver, typename Function>
void connectCommand(QAction* action, const Receiver* receiver, Function function) {
    QObject::connect(action, &QAction::triggered, receiver, function, Qt::QueuedConnection);
}
