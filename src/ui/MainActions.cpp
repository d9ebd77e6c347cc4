/*
 * Builds every main-window command as a QAction owned by the given parent, with a caption, an
 * optional shortcut and an optional theme icon. The struct only holds the pointers, so the
 * parent's lifetime governs the actions. Menus, toolbar and command helpers pick up these same
 * objects, so a change to a caption, shortcut or icon here shows everywhere the action appears.
 */
#include "ui/MainActions.h"

#include "ui/ThemeIcons.h"

#include <QAction>
#include <QKeySequence>

namespace {

QAction* makeAction(QObject* parent, const QString& text, const QKeySequence& shortcut = QKeySequence(),
                    const QString& iconName = QString()) {
    auto* action = new QAction(text, parent);
    // An empty QKeySequence leaves the action with no shortcut.
    action->setShortcut(shortcut);
    // Without an icon name no icon is set, so, for example, Exit and About show text only.
    if (!iconName.isEmpty())
        action->setIcon(ThemeIcons::icon(iconName));
    return action;
}

} // namespace

// Shortcuts are fixed here and must not repeat a key; for example, Ctrl+S is Settings, Ctrl+O
// opens the output folder and Ctrl+X exits. Actions without a shortcut pass an empty QKeySequence
// only to reach the icon argument.
MainActions::MainActions(QObject* parent)
    : addFiles(makeAction(parent, QStringLiteral("Add Files"), QKeySequence(Qt::CTRL | Qt::Key_E),
                          QStringLiteral("document-open"))),
      addFolder(makeAction(parent, QStringLiteral("Add Folder"), QKeySequence(Qt::CTRL | Qt::Key_F),
                           QStringLiteral("folder-open"))),
      addFolderWithSubFolders(makeAction(parent, QStringLiteral("Add Folder with Sub-Folders"),
                                         QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F))),
      exit(makeAction(parent, QStringLiteral("Exit"), QKeySequence(Qt::CTRL | Qt::Key_X))),
      deleteSelected(makeAction(parent, QStringLiteral("Delete Selected"), QKeySequence(Qt::Key_Delete))),
      deleteAll(makeAction(parent, QStringLiteral("Delete All"), QKeySequence(Qt::SHIFT | Qt::Key_Delete),
                           QStringLiteral("edit-clear-all"))),
      selectAll(makeAction(parent, QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A))),
      settings(makeAction(parent, QStringLiteral("Settings"), QKeySequence(Qt::CTRL | Qt::Key_S),
                          QStringLiteral("preferences-system"))),
      openOutputFolder(
          makeAction(parent, QStringLiteral("Open Output Folder"), QKeySequence(Qt::CTRL | Qt::Key_O))),
      donate(makeAction(parent, QStringLiteral("Donate"), QKeySequence(Qt::CTRL | Qt::Key_D),
                        QStringLiteral("emblem-favorite"))),
      sendMail(
          makeAction(parent, QStringLiteral("Send mail to developers"), QKeySequence(Qt::CTRL | Qt::Key_M))),
      checkForUpdates(makeAction(parent, QStringLiteral("Check for updates..."))),
      changeLog(makeAction(parent, QStringLiteral("Change log"))),
      about(makeAction(parent, QStringLiteral("About"), QKeySequence(Qt::Key_F1))),
      deleteFiles(
          makeAction(parent, QStringLiteral("Delete"), QKeySequence(), QStringLiteral("edit-delete"))),
      outputFolder(
          makeAction(parent, QStringLiteral("Output Folder"), QKeySequence(), QStringLiteral("folder"))),
      showLog(makeAction(parent, QStringLiteral("Program Log"), QKeySequence(),
                         QStringLiteral("text-x-generic"))),
      convert(makeAction(parent, QStringLiteral("Convert"), QKeySequence(),
                         QStringLiteral("media-playback-start"))),
      stop(makeAction(parent, QStringLiteral("Stop"), QKeySequence(), QStringLiteral("media-playback-stop"))),
      selectAudioStream(makeAction(parent, QStringLiteral("Select Audio Stream"))),
      openFileDirectory(makeAction(parent, QStringLiteral("Open File Directory"))),
      fileInfo(makeAction(parent, QStringLiteral("File Info"))) {
    // Convert and Stop are both placed in the toolbar. Hiding Stop here means only Convert shows
    // until Stop's visibility is changed.
    stop->setVisible(false);
}
