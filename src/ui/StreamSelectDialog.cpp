/*
 * Lets the user pick which audio stream of one file-list row is used. showForRow fills the combo
 * box from the row's streams and shows the dialog; accept writes the chosen index back to the
 * model. The row is kept in m_row between those two calls, so accept checks it against the model
 * again before writing.
 */
#include "ui/StreamSelectDialog.h"

#include "engine/FileListModel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

StreamSelectDialog::StreamSelectDialog(FileListModel& files, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_files(files),
      m_streams(new QComboBox(this)) {
    setWindowTitle(QStringLiteral("Select Audio Stream"));
    setAccessibleName(QStringLiteral("Select Audio Stream"));
    // Application-modal: the program's other windows take no input while it is open, yet show()
    // returns at once.
    setWindowModality(Qt::ApplicationModal);

    auto* label = new QLabel(QStringLiteral("Select Audio Strem:"), this);
    label->setBuddy(m_streams);
    m_streams->setAccessibleName(QStringLiteral("Select Audio Strem:"));
    m_streams->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    ok->setAccessibleName(QStringLiteral("OK"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_streams, 1);
    layout->addWidget(buttons);
    resize(645, 74);
}

StreamSelectDialog::~StreamSelectDialog() = default;

// Example: lang "eng", codec "mp3", samplingRate 44100 and bitrate 319488 give "ENG, mp3, 44100
// Hz, 312 kbps", since 319488 / 1024 = 312 in integer division.
QString StreamSelectDialog::entryText(const AudioStream& stream) {
    // One pass, so that a "%" in a tag stays as it is.
    return QStringLiteral("%1, %2, %3 Hz, %4 kbps")
        .arg(stream.lang.toUpper(), stream.codec, QString::number(stream.samplingRate),
             QString::number(stream.bitrate / 1024));
}

void StreamSelectDialog::showForRow(int row) {
    // An out-of-range row is ignored: the dialog stays hidden and m_row keeps its old value.
    if (row < 0 || row >= m_files.rowCount())
        return;
    m_row = row;
    const MediaFile& file = m_files.mediaFiles().at(row);
    m_streams->clear();
    for (const AudioStream& stream : file.audioStreams)
        m_streams->addItem(entryText(stream));
    // The row's current choice is preselected, so "OK" without a change keeps it.
    m_streams->setCurrentIndex(file.selectedStreamIndex);
    show();
    // Raising and activating bring an already open dialog to the front when it is shown again for
    // another row.
    raise();
    activateWindow();
}

void StreamSelectDialog::accept() {
    // The list may have changed while the dialog was open (a drop adds rows).
    if (m_row >= 0 && m_row < m_files.rowCount() && m_streams->currentIndex() >= 0)
        m_files.setSelectedAudioStream(m_row, m_streams->currentIndex());
    QDialog::accept();
}
