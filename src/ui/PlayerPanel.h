#pragma once

#include "model/RowState.h"
#include "player/PlaybackEngine.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>

class FileListModel;
class FileListView;
class LogModel;
class QLabel;
class QSlider;
class QToolButton;

// The preview player below the file list: play, pause and stop for the
// selected file, the elapsed time on a position bar that does not seek, and the
// volume. The row being played shows the playing icon and gets its own icon
// back when the playing ends, however it ends.
class PlayerPanel : public QWidget {
    Q_OBJECT
public:
    // Plays the row selected in `list`, a view of `files`.
    PlayerPanel(FileListModel* files, FileListView* list, LogModel* log, QWidget* parent = nullptr);
    ~PlayerPanel() override;

    // 0..128 (the engine's range); the label shows it as a percentage.
    void setVolume(int volume);
    int volume() const;

    // While a conversion runs the panel is disabled and play does nothing.
    void setConversionRunning(bool running);
    // Stops the playing and waits for it: before a run and at shut-down.
    void stopPlayback();

    PlaybackEngine& engine() { return m_engine; }

signals:
    // A file could not be played; its reason went to the log.
    void logWindowRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void play();
    void applyVolume(int volume);
    void fileOpened(qint64 durationUs);
    void openFailed(const QString& errorText);
    void showPosition(qint64 positionUs);
    void stateChanged(PlaybackEngine::State state);
    void showIdle();
    void setPlayingButtons(bool playing);
    void giveRowItsIcon();

    FileListModel* m_files;
    QPointer<FileListView> m_list;
    LogModel* m_log;
    PlaybackEngine m_engine;
    bool m_conversionRunning = false;

    QPersistentModelIndex m_playingRow;
    RowIcon m_iconBeforePlaying = RowIcon::Ready;
    qint64 m_duration = 0;

    QToolButton* m_playButton;
    QToolButton* m_pauseButton;
    QToolButton* m_stopButton;
    QSlider* m_positionBar;
    QLabel* m_timeLabel;
    QSlider* m_volumeBar;
    QLabel* m_volumeLabel;
};
