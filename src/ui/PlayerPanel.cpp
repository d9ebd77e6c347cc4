/*
 * A row of play, pause and stop buttons, a position bar, a time label and a volume bar, all
 * driving a PlaybackEngine the panel owns. play marks the selected row with the playing icon,
 * remembers the row's previous icon, and asks the engine to open the file. The engine's signals
 * then fill in the duration, move the bar and the time, and switch the buttons. A failed open and
 * the engine's Stop state both go through giveRowItsIcon and showIdle, which restore the row's
 * icon and reset the display. A conversion run disables the whole panel.
 */
#include "ui/PlayerPanel.h"

#include "base/TextFormat.h"
#include "engine/FileListModel.h"
#include "engine/LogModel.h"
#include "ui/FileListView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <limits>

namespace {

// The position bar uses the whole int range, so even a long file moves it in fine steps;
// showPosition scales microseconds into this range.
constexpr int PositionBarMaximum = std::numeric_limits<int>::max();

QToolButton* makeButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& name) {
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    return button;
}

QSlider* makeBar(QWidget* parent, int maximum, const QString& name) {
    auto* bar = new QSlider(Qt::Horizontal, parent);
    bar->setRange(0, maximum);
    bar->setTickPosition(QSlider::NoTicks);
    bar->setAccessibleName(name);
    return bar;
}

// Whole seconds only: integer division drops the fraction, so 90,500,000 microseconds gives 90
// seconds.
QString elapsedText(qint64 microseconds) {
    return formatDuration(microseconds / 1000000);
}

} // namespace

PlayerPanel::PlayerPanel(FileListModel* files, FileListView* list, LogModel* log, QWidget* parent)
    : QWidget(parent), m_files(files), m_list(list), m_log(log) {
    setAccessibleName(QStringLiteral("Preview Player"));
    m_playButton = makeButton(this, QStyle::SP_MediaPlay, QStringLiteral("Play"));
    m_pauseButton = makeButton(this, QStyle::SP_MediaPause, QStringLiteral("Pause"));
    m_stopButton = makeButton(this, QStyle::SP_MediaStop, QStringLiteral("Stop"));
    // The bar shows how far the file has played; dragging it does not seek.
    m_positionBar = makeBar(this, PositionBarMaximum, QStringLiteral("Position"));
    // The labels' texts are their accessible names, so a screen reader reads
    // the time and the volume; the descriptions say which is which.
    m_timeLabel = new QLabel(this);
    m_timeLabel->setAccessibleDescription(QStringLiteral("Time"));
    // The volume bar runs from 0 to the engine's MaxVolume, so its value goes to the engine
    // unchanged.
    m_volumeBar = makeBar(this, PlaybackEngine::MaxVolume, QStringLiteral("Volume"));
    m_volumeBar->setSingleStep(1);
    m_volumeBar->setFixedWidth(110);
    m_volumeLabel = new QLabel(this);
    m_volumeLabel->setAccessibleDescription(QStringLiteral("Volume level"));
    // Wide enough for "100%", so the bar does not move as the text changes.
    m_volumeLabel->setMinimumWidth(m_volumeLabel->fontMetrics().horizontalAdvance(QStringLiteral("100%")));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_playButton);
    layout->addWidget(m_pauseButton);
    layout->addWidget(m_stopButton);
    layout->addWidget(m_positionBar, 1);
    layout->addWidget(m_timeLabel);
    layout->addSpacing(12);
    layout->addWidget(m_volumeBar);
    layout->addWidget(m_volumeLabel);

    connect(m_playButton, &QToolButton::clicked, this, &PlayerPanel::play);
    // Pause goes straight to the engine, which toggles between paused and playing; the buttons
    // follow through stateChanged.
    connect(m_pauseButton, &QToolButton::clicked, &m_engine, &PlaybackEngine::togglePause);
    connect(m_stopButton, &QToolButton::clicked, this, &PlayerPanel::stopPlayback);
    connect(m_volumeBar, &QSlider::valueChanged, this, &PlayerPanel::applyVolume);
    connect(&m_engine, &PlaybackEngine::fileOpened, this, &PlayerPanel::fileOpened);
    connect(&m_engine, &PlaybackEngine::openFailed, this, &PlayerPanel::openFailed);
    connect(&m_engine, &PlaybackEngine::positionChanged, this, &PlayerPanel::showPosition);
    connect(&m_engine, &PlaybackEngine::stateChanged, this, &PlayerPanel::stateChanged);

    m_volumeBar->setValue(100);
    // Also called directly, so the engine and the label are set even if setValue emitted nothing;
    // a repeated call sets the same values again.
    applyVolume(m_volumeBar->value());
    showIdle();
    // The wheel anywhere over the window moves the volume bar while it has the
    // focus. The filter sees every event of the program, so it is there only then.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now == m_volumeBar)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    });
}

PlayerPanel::~PlayerPanel() {
    // The engine's Stop must not reach a half-destroyed panel.
    disconnect(&m_engine, nullptr, this, nullptr);
    m_engine.stop();
}

void PlayerPanel::setVolume(int volume) {
    m_volumeBar->setValue(volume);
}

int PlayerPanel::volume() const {
    return m_volumeBar->value();
}

void PlayerPanel::applyVolume(int volume) {
    m_engine.setVolume(volume);
    // The label shows an integer percentage of the bar's maximum: with a maximum of 128, a value
    // of 100 shows as 10000/128 = 78%, and 128 shows as 100%.
    m_volumeLabel->setText(QStringLiteral("%1%").arg(volume * 100 / m_volumeBar->maximum()));
}

void PlayerPanel::setConversionRunning(bool running) {
    m_conversionRunning = running;
    // Disabling the panel disables all its buttons and bars; the flag also makes play return at
    // once if it is called anyway.
    setEnabled(!running);
}

void PlayerPanel::stopPlayback() {
    m_engine.stop();
}

void PlayerPanel::play() {
    if (m_conversionRunning)
        return;
    // The QPointer becomes null if the list view is destroyed first, and then no row counts as
    // selected.
    const int row = m_list ? m_list->selectedRow() : -1;
    // This also rejects a selected row beyond the model's rows.
    if (row < 0 || row >= m_files->rowCount()) {
        QMessageBox::warning(this, QStringLiteral("Warning"), QStringLiteral("Please select a file first."));
        return;
    }
    m_engine.stop(); // gives the row played before its icon back

    const MediaFile& file = m_files->mediaFiles().at(row);
    // The chosen stream's index is passed only when the selected index lies inside the stream
    // list; otherwise -1 is passed.
    const int streamIndex =
        file.selectedStreamIndex >= 0 && file.selectedStreamIndex < file.audioStreams.size()
            ? file.selectedAudioStream().streamIndex
            : -1;
    // A persistent index, so rows removed above it during playback do not send the icon back to
    // the wrong row.
    m_playingRow = m_files->index(row, 0);
    // The row's current icon is saved before the playing icon replaces it, so giveRowItsIcon can
    // put back exactly what was there.
    m_iconBeforePlaying = m_files->rowState(row).icon;
    m_files->setRowIcon(row, RowIcon::Playing);
    // The engine answers through fileOpened or openFailed; the playing icon is already set, so the
    // failure path has to restore it.
    m_engine.tryOpen(file.filePath, streamIndex);
}

void PlayerPanel::fileOpened(qint64 durationUs) {
    m_duration = durationUs;
    // Shows the total length until positions arrive; a negative duration shows as zero.
    m_timeLabel->setText(elapsedText(std::max<qint64>(durationUs, 0)));
}

void PlayerPanel::openFailed(const QString& errorText) {
    // The error goes to the log, and the signal lets the owner bring up the log window.
    m_log->add(errorText, MessageKind::Error);
    giveRowItsIcon();
    showIdle();
    emit logWindowRequested();
}

void PlayerPanel::showPosition(qint64 positionUs) {
    m_timeLabel->setText(elapsedText(positionUs));
    // A negative position, or an unknown or zero duration, still updates the time text but leaves
    // the bar where it is.
    if (positionUs < 0 || m_duration <= 0)
        return;
    // A two-hour file at the microsecond overflows 64 bits on the way.
    const auto scaled = static_cast<__int128>(positionUs) * PositionBarMaximum / m_duration;
    // E.g. 30 minutes into a two-hour file: 1.8e9 µs × 2147483647 / 7.2e9 µs = 536870911, a
    // quarter of the bar; a position past the duration is clamped to the maximum.
    m_positionBar->setValue(static_cast<int>(std::min<__int128>(scaled, PositionBarMaximum)));
}

void PlayerPanel::stateChanged(PlaybackEngine::State state) {
    switch (state) {
    case PlaybackEngine::State::Play:
    case PlaybackEngine::State::Pause:
    case PlaybackEngine::State::Resume:
        setPlayingButtons(true);
        break;
    case PlaybackEngine::State::Step:
    case PlaybackEngine::State::End: // Stop follows
        break;
    case PlaybackEngine::State::Stop:
        // Stop arrives both after stopPlayback and after End, so the row's icon is restored and
        // the display reset in this one place.
        giveRowItsIcon();
        showIdle();
        break;
    }
}

void PlayerPanel::showIdle() {
    // A zero duration also makes showPosition skip the bar until a new file reports its length.
    m_duration = 0;
    m_positionBar->setValue(0);
    m_timeLabel->setText(QStringLiteral("00:00:00"));
    setPlayingButtons(false);
}

void PlayerPanel::setPlayingButtons(bool playing) {
    // Play is enabled only when idle; pause, stop and the position bar are enabled only while
    // playing or paused.
    m_playButton->setEnabled(!playing);
    m_pauseButton->setEnabled(playing);
    m_stopButton->setEnabled(playing);
    m_positionBar->setEnabled(playing);
}

void PlayerPanel::giveRowItsIcon() {
    // The persistent index follows the row when rows above it go, and turns
    // invalid when the row itself was removed: no other row takes its icon.
    if (m_playingRow.isValid())
        m_files->setRowIcon(m_playingRow.row(), m_iconBeforePlaying);
    // Cleared, so a later Stop with no new play in between changes no row's icon.
    m_playingRow = QPersistentModelIndex();
}

bool PlayerPanel::eventFilter(QObject* watched, QEvent* event) {
    // Only wheel events aimed at a widget in this panel's window count, and only while the volume
    // bar has the focus; other windows keep their wheel.
    if (event->type() == QEvent::Wheel && m_volumeBar->hasFocus() && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window()) {
        // Any non-zero vertical delta moves the volume by exactly one step, whatever its size;
        // returning true keeps the widget under the cursor from scrolling too.
        const int steps = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (steps != 0) {
            m_volumeBar->setValue(m_volumeBar->value() + (steps > 0 ? 1 : -1));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
