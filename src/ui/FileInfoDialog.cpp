/*
 * Runs ffprobe through a RawFileInfoProcess and shows its report as a two-column list. showFile
 * clears the list and starts a new process, so m_process holds at most one. The finished handler
 * carries the process it came from, which lets showRows ignore a process that has since been
 * replaced. showRows keeps the raw lines for save, which writes them unchanged, and then releases
 * the process; done stops any process still running.
 */
#include "ui/FileInfoDialog.h"

#include "base/Log.h"
#include "media/FileInfoRows.h"
#include "media/RawFileInfoProcess.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

FileInfoDialog::FileInfoDialog(QWidget* parent)
    : QDialog(parent, Qt::Tool), m_list(new QTreeWidget(this)), m_saveButton(new QPushButton(this)) {
    setWindowTitle(QStringLiteral("File Information"));
    setAccessibleName(QStringLiteral("File Information"));
    setWindowModality(Qt::ApplicationModal);
    setSizeGripEnabled(true);

    m_list->setAccessibleName(QStringLiteral("File Information"));
    m_list->setColumnCount(2);
    m_list->setHeaderLabels({QStringLiteral("Key"), QStringLiteral("Value")});
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->header()->setStretchLastSection(false);

    auto* buttons = new QDialogButtonBox(this);
    m_saveButton->setText(QStringLiteral("Save"));
    m_saveButton->setAccessibleName(QStringLiteral("Save"));
    m_saveButton->setAutoDefault(false);
    buttons->addButton(m_saveButton, QDialogButtonBox::ActionRole);
    QPushButton* ok = buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    ok->setAccessibleName(QStringLiteral("Ok"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_saveButton, &QPushButton::clicked, this, &FileInfoDialog::save);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    resize(689, 432);
}

// Stops a probe still running when the dialog is destroyed; a probe that has finished has already
// been released and set to null.
FileInfoDialog::~FileInfoDialog() {
    if (m_process)
        m_process->stop();
}

void FileInfoDialog::showFile(const QString& filePath, const QString& ffprobePath) {
    m_list->clear();
    m_outputLines.clear();
    m_filePath = filePath;
    m_saveButton->setEnabled(false);
    // The replaced process is stopped and freed once control returns to the event loop. If its
    // finished signal still arrives, it names a process other than m_process, and showRows ignores
    // it.
    if (m_process) {
        m_process->stop();
        m_process->deleteLater();
    }
    m_process = new RawFileInfoProcess(ffprobePath, this);
    // The lambda captures this call's process pointer, so showRows can tell which process ended.
    connect(m_process, &RawFileInfoProcess::finished, this,
            [this, process = m_process] { showRows(process); });
    setWindowTitle(QStringLiteral("File Information"));
    show();
    raise();
    activateWindow();
    // ffprobe starts only after the dialog is on screen, so an empty list shows while it runs.
    m_process->start(filePath);
}

bool FileInfoDialog::isReading() const {
    return m_process && m_process->isBusy();
}

void FileInfoDialog::showRows(RawFileInfoProcess* process) {
    if (process != m_process)
        return;
    m_outputLines = process->dataLines();
    // An empty error text counts as success, and fileInfoRowsFromIniLines turns the output lines
    // into rows.
    if (process->errorText().isEmpty()) {
        for (const FileInfoRow& row : fileInfoRowsFromIniLines(m_outputLines))
            addRow(row.key, row.value);
    } else {
        // ffprobe prints why it failed ("Invalid data found when processing input").
        addRow(QStringLiteral("ffprobe cannot read ") + QFileInfo(m_filePath).fileName(), QString());
        addRow(QStringLiteral("     Result"), process->errorText());
        for (const QString& line : std::as_const(m_outputLines))
            if (!line.trimmed().isEmpty())
                addRow(QStringLiteral("     Message"), line.trimmed());
    }
    // Save depends only on there being output lines, so a failed probe that printed something can
    // still be saved.
    m_saveButton->setEnabled(!m_outputLines.isEmpty());
    // Cleared before the release, so done and the destructor do not stop a process that has
    // already ended.
    m_process = nullptr;
    process->deleteLater();
    sizeColumns();
    emit rowsReady();
}

void FileInfoDialog::addRow(const QString& key, const QString& value) {
    auto* item = new QTreeWidgetItem(m_list, {key, value});
    // An empty value marks a heading row, drawn bold in both columns; the failure heading relies
    // on this.
    if (value.isEmpty()) {
        QFont bold = item->font(0);
        bold.setBold(true);
        item->setFont(0, bold);
        item->setFont(1, bold);
    }
}

void FileInfoDialog::save() {
    if (m_outputLines.isEmpty())
        return;
    const QString suggested = QFileInfo(m_filePath).completeBaseName() + QStringLiteral(".txt");
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save"), suggested,
                                                      QStringLiteral("Text Files (*.txt)"));
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        for (const QString& line : std::as_const(m_outputLines))
            file.write((line + u'\n').toUtf8());
        if (file.commit())
            return;
    }
    // Reached when either opening or committing fails; errorString then holds the reason, which is
    // both logged and shown.
    const QString error = QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    logException(QStringLiteral("TFileInfoForm.SaveBtnClick"), error);
    QMessageBox::critical(this, QStringLiteral("Error"), error);
}

void FileInfoDialog::done(int result) {
    // A probe still running is of no use once the dialog is closed.
    if (m_process) {
        m_process->stop();
        m_process->deleteLater();
        m_process = nullptr;
    }
    m_list->clear();
    QDialog::done(result);
}

void FileInfoDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    sizeColumns();
}

void FileInfoDialog::sizeColumns() {
    // The two columns share the viewport width less 20 pixels; a 620-pixel viewport gives two
    // 300-pixel columns.
    const int width = (m_list->viewport()->width() - 20) / 2;
    m_list->setColumnWidth(0, width);
    m_list->setColumnWidth(1, width);
}
