/*
 * Carries out the file list's commands for one file. The constructor ties each of the window's
 * actions to a method. Each method reads the list's selected row, checks it against the session's
 * file model, and passes the file to a dialog or to the system file manager. The dialogs arrive
 * later through setDialogs, so each command checks its dialog pointer and does nothing while that
 * pointer is null.
 */
#include "ui/FileActions.h"

#include "system/FileManager.h"
#include "ui/DesktopSession.h"
#include "ui/FileInfoDialog.h"
#include "ui/FileListView.h"
#include "ui/StreamSelectDialog.h"

#include <QAction>
#include <QFileInfo>
#include <QMessageBox>

FileActions::FileActions(MainWindow& window, DesktopSession& session)
    : QObject(&window), m_window(window), m_session(session) {
    const MainActions& actions = window.actions();
    connectCommand(actions.selectAudioStream, this, &FileActions::selectAudioStream);
    connectCommand(actions.openFileDirectory, this, &FileActions::openFileDirectory);
    connectCommand(actions.fileInfo, this, &FileActions::showFileInfo);
}

// No selection (-1), or a row beyond the model's rows, gives an empty path, which both path-based
// commands take as nothing to do.
QString FileActions::selectedFilePath() const {
    const int row = m_window.fileList()->selectedRow();
    if (row < 0 || row >= m_session.files().rowCount())
        return QString();
    return m_session.files().mediaFiles().at(row).filePath;
}

void FileActions::selectAudioStream() {
    const int row = m_window.fileList()->selectedRow();
    if (row >= 0 && m_dialogs.streamSelect)
        m_dialogs.streamSelect->showForRow(row);
}

void FileActions::openFileDirectory() {
    const QString path = selectedFilePath();
    if (path.isEmpty())
        return;
    // Only the containing folder is checked, so a file missing from a folder that still exists is
    // still passed to the file manager.
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir()) {
        QMessageBox::critical(&m_window, QStringLiteral("Error"),
                              QStringLiteral("Unable to find file directory."));
        return;
    }
    FileManager::showFile(path);
}

void FileActions::showFileInfo() {
    const QString path = selectedFilePath();
    if (!path.isEmpty() && m_dialogs.fileInfo)
        m_dialogs.fileInfo->showFile(path, m_session.paths().ffprobePath);
}
