/*
 * Carries out the Edit commands that remove rows from the file list, each only after a Yes/No
 * question, plus Select All. Every command is connected queued, so it runs after the menu item or
 * key that triggered it has returned.
 */
#include "ui/ListEditCommands.h"

#include "ui/DesktopSession.h"
#include "ui/FileListView.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QMessageBox>

ListEditCommands::ListEditCommands(MainWindow& window, DesktopSession& session)
    : QObject(&window), m_window(window), m_session(session) {
    const MainActions& actions = window.actions();
    connectCommand(actions.deleteSelected, this, &ListEditCommands::deleteSelected);
    // The toolbar's and list menu's "Delete" runs the same method as "Delete Selected".
    connectCommand(actions.deleteFiles, this, &ListEditCommands::deleteSelected);
    connectCommand(actions.deleteAll, this, &ListEditCommands::deleteAll);
    connectCommand(actions.selectAll, this, &ListEditCommands::selectAll);
}

bool ListEditCommands::ask(const QString& question) {
    // Only an explicit Yes returns true; No or closing the box counts as no.
    return QMessageBox::question(&m_window, QStringLiteral("Delete"), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ListEditCommands::deleteSelected() {
    const QList<int> rows = m_window.fileList()->selectedRows();
    // An empty selection returns before asking, so no question appears with nothing to delete.
    if (rows.isEmpty() || !ask(QStringLiteral("Delete selected files from the list?")))
        return;
    m_session.files().removeMediaFiles(rows);
}

void ListEditCommands::deleteAll() {
    // An empty list likewise returns without a question.
    if (m_session.files().rowCount() == 0 || !ask(QStringLiteral("Delete all files from the list?")))
        return;
    m_session.files().clear();
}

void ListEditCommands::selectAll() {
    m_window.fileList()->selectAll();
}
