#include "ui/ListEditCommands.h"

#include "ui/DesktopSession.h"
#include "ui/FileListView.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QMessageBox>

ListEditCommands::ListEditCommands(MainWindow& window, DesktopSession& session)
    : QObject(&window), m_window(window), m_session(session) {
    const MainActions& actions = window.actions();
    connect(actions.deleteSelected, &QAction::triggered, this, &ListEditCommands::deleteSelected);
    connect(actions.deleteFiles, &QAction::triggered, this, &ListEditCommands::deleteSelected);
    connect(actions.deleteAll, &QAction::triggered, this, &ListEditCommands::deleteAll);
    connect(actions.selectAll, &QAction::triggered, this, &ListEditCommands::selectAll);
}

bool ListEditCommands::ask(const QString& question) {
    return QMessageBox::question(&m_window, QStringLiteral("Delete"), question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void ListEditCommands::deleteSelected() {
    const QList<int> rows = m_window.fileList()->selectedRows();
    if (rows.isEmpty() || !ask(QStringLiteral("Delete selected files from the list?")))
        return;
    m_session.files().removeMediaFiles(rows);
}

void ListEditCommands::deleteAll() {
    if (m_session.files().rowCount() == 0 || !ask(QStringLiteral("Delete all files from the list?")))
        return;
    m_session.files().clear();
}

void ListEditCommands::selectAll() {
    m_window.fileList()->selectAll();
}
