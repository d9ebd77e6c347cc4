#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class PlaybackSession;

// Plays the audio of one file at a time for the preview: decoding on a thread
// of its own, output through SDL. Every call returns at once except stop(),
// which waits for the decoding thread to end; every signal arrives on the
// thread the engine lives on, and none of a file arrives after its stop.
class PlaybackEngine : public QObject {
    Q_OBJECT
public:
    // In the order of the player's state list; audio playing never steps.
    enum class State { Play, Pause, Resume, Step, Stop, End };
    Q_ENUM(State)

    static constexpr int MaxVolume = 128;

    explicit PlaybackEngine(QObject* parent = nullptr);
    // Stops, waiting.
    ~PlaybackEngine() override;

    // Stops what plays, then opens and plays the audio stream at the container
    // index `streamIndex` of the file (its main audio stream for -1). Reports
    // fileOpened and then Play when the sound starts, or openFailed.
    void tryOpen(const QString& fileName, int streamIndex = -1);
    // Pauses when playing, resumes when paused; nothing before the file is open.
    void togglePause();
    // Ends the playing or opening and waits for the decoding thread; reports
    // Stop when something was playing or opening.
    void stop();

    // 0..MaxVolume, clamped; kept for later files.
    void setVolume(int volume);
    int volume() const { return m_volume; }

    bool isActive() const { return m_session != nullptr; } // opening or playing
    bool isPaused() const { return m_paused; }
    // Microseconds played of the current file; 0 when nothing plays.
    qint64 position() const;
    QString lastError() const { return m_lastError; }

signals:
    void fileOpened(qint64 durationUs); // -1 when the length is unknown
    void openFailed(const QString& errorText);
    void positionChanged(qint64 positionUs); // a few times a second while it changes
    void stateChanged(PlaybackEngine::State state);

private:
    // Runs `handler` on the engine's thread unless the session has ended by then.
    void post(quint64 session, std::function<void()> handler);
    void reportPosition();
    void finishSession();

    std::unique_ptr<PlaybackSession> m_session;
    quint64 m_sessionNumber = 0;
    bool m_opened = false;
    bool m_paused = false;
    int m_volume = MaxVolume;
    qint64 m_reportedPosition = -1;
    QString m_lastError;
    QTimer m_positionTimer;
};
