/*
 * A dialog that shows the log through a LogTableModel in a read-only, single-selection table.
 * Clear and Save are reachable from buttons and the right-click menu; Copy is reachable from the
 * menu. Saving writes one lineText line per entry through QSaveFile and reports a failure both to
 * the program log and in a message box. The message column is resized on every show and resize to
 * fill the width the two fixed columns leave.
 */
#include "ui/LogWindow.h"

#include "base/Log.h"
#include "engine/LogModel.h"
#include "ui/LogTableModel.h"

#include <QAction>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Fixed widths of the date and type columns; sizeMessageColumn subtracts both from the viewport
// width.
constexpr int DateColumnWidth = 125;
constexpr int TypeColumnWidth = 60;

QPushButton* addButton(QHBoxLayout* layout, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setAccessibleName(text);
    // With auto-default off, a focused button does not become the default that Enter presses.
    button->setAutoDefault(false);
    layout->addWidget(button);
    return button;
}

QAction* addMenuAction(QWidget* list, const QString& text) {
    auto* action = new QAction(text, list);
    // Added to the table itself, so Qt::ActionsContextMenu lists it in the right-click menu.
    list->addAction(action);
    return action;
}

} // namespace

LogWindow::LogWindow(LogModel& log, QWidget* parent)
    : QDialog(parent), m_log(log), m_table(new LogTableModel(log, this)), m_list(new QTableView(this)) {
    setWindowTitle(QStringLiteral("Program Log"));
    setAccessibleName(QStringLiteral("Program Log"));
    resize(760, 420);

    m_list->setModel(m_table);
    m_list->setAccessibleName(QStringLiteral("Log"));
    m_list->setShowGrid(false);
    m_list->setWordWrap(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed row height of the font height plus 4 pixels keeps every row one line tall.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 4);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Stretching is off because sizeMessageColumn sets the message column's width by hand.
    m_list->horizontalHeader()->setStretchLastSection(false);
    m_list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_list->setColumnWidth(LogTableModel::DateColumn, DateColumnWidth);
    m_list->setColumnWidth(LogTableModel::TypeColumn, TypeColumnWidth);
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(addMenuAction(m_list, QStringLiteral("Clear Log")), &QAction::triggered, this,
            &LogWindow::clearLog);
    connect(addMenuAction(m_list, QStringLiteral("Copy Selected")), &QAction::triggered, this,
            &LogWindow::copySelected);
    connect(addMenuAction(m_list, QStringLiteral("Save")), &QAction::triggered, this, &LogWindow::save);

    auto* buttons = new QHBoxLayout;
    connect(addButton(buttons, QStringLiteral("Clear Log"), this), &QPushButton::clicked, this,
            &LogWindow::clearLog);
    connect(addButton(buttons, QStringLiteral("Save"), this), &QPushButton::clicked, this, &LogWindow::save);
    buttons->addStretch();
    // Ok only accepts, which hides the dialog; the log itself is untouched.
    connect(addButton(buttons, QStringLiteral("Ok"), this), &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
}

LogWindow::~LogWindow() = default;

void LogWindow::clearLog() {
    m_log.clear();
}

void LogWindow::copySelected() {
    // With single selection this holds at most one index, taken from the message column of the
    // selected row.
    const QModelIndexList rows = m_list->selectionModel()->selectedRows(LogTableModel::MessageColumn);
    if (rows.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(rows.first().data().toString());
}

void LogWindow::save() {
    // An empty log returns before the file dialog opens.
    if (m_log.entries().isEmpty())
        return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save"), QString(),
                                                      QStringLiteral("Text Files (*.txt)"));
    // An empty path means the user cancelled the dialog.
    if (path.isEmpty())
        return;
    QString error;
    if (!saveToFile(path, &error)) {
        logException(QStringLiteral("TLogForm.SaveBtnClick"), error);
        QMessageBox::critical(this, QStringLiteral("Error"), error);
    }
}

bool LogWindow::saveToFile(const QString& path, QString* error) const {
    // Written beside the target and renamed at the end, so a failed save
    // leaves an earlier file of that name as it was.
    QSaveFile file(path);
    // Text mode writes each '\n' as the platform's line ending.
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        for (const LogEntry& entry : m_log.entries())
            file.write((LogTableModel::lineText(entry) + u'\n').toUtf8());
        // commit() moves the written file into place. If either open or commit fails, the function
        // falls through and builds the error text from the file's errorString.
        if (file.commit())
            return true;
    }
    if (error)
        *error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return false;
}

void LogWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    sizeMessageColumn();
}

void LogWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    sizeMessageColumn();
    // Each show scrolls to the last row.
    m_list->scrollToBottom();
}

void LogWindow::sizeMessageColumn() {
    // The message column gets what is left. For example, a 740-pixel viewport gives 740 - 125 - 60
    // - 20 = 535. A 250-pixel viewport gives 45, which the floor of 100 raises.
    const int width = m_list->viewport()->width() - DateColumnWidth - TypeColumnWidth - 20;
    m_list->setColumnWidth(LogTableModel::MessageColumn, qMax(width, 100));
}
