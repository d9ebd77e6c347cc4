/*
 * Runs one PlaybackSession at a time and turns its events into signals on the engine's thread. The
 * session's events come from the decoding and SDL threads. Each session gets a new number, and
 * every event is posted as a queued call that runs only while that number is still current.
 * finishSession bumps the number, so anything an ended session still had queued is dropped. A
 * timer, started once the file opens, polls the position and emits only when it has changed.
 */
#include "player/PlaybackEngine.h"

#include "player/PlaybackSession.h"

#include <algorithm>

namespace {

// Often enough for a smooth position bar and time label, seldom enough to cost nothing.
constexpr int PositionIntervalMs = 200;

} // namespace

PlaybackEngine::PlaybackEngine(QObject* parent) : QObject(parent) {
    m_positionTimer.setInterval(PositionIntervalMs);
    connect(&m_positionTimer, &QTimer::timeout, this, &PlaybackEngine::reportPosition);
}

PlaybackEngine::~PlaybackEngine() {
    // No signals from a half-destroyed object: the session just ends.
    m_session.reset();
}

void PlaybackEngine::post(quint64 session, std::function<void()> handler) {
    QMetaObject::invokeMethod(
        this,
        [this, session, handler = std::move(handler)] {
            if (m_session && session == m_sessionNumber)
                handler();
        },
        Qt::QueuedConnection);
}

void PlaybackEngine::tryOpen(const QString& fileName, int streamIndex) {
    stop();
    m_lastError.clear();
    m_opened = false;
    m_paused = false;
    m_reportedPosition = -1;
    // Pre-incremented, so the new session never shares a number with the one stop() just ended: a
    // session numbered 3 becomes 4 in finishSession, and the new one gets 5.
    const quint64 session = ++m_sessionNumber;

    PlaybackEvents events;
    events.opened = [this, session](qint64 duration) {
        post(session, [this, duration] {
            m_opened = true;
            m_positionTimer.start();
            emit fileOpened(duration);
        });
    };
    // A failed open ends the session like stop() does, but emits openFailed instead of Stop.
    // Resetting the session joins a thread that returns right after raising this event.
    events.openFailed = [this, session](const QString& errorText) {
        post(session, [this, errorText] {
            m_lastError = errorText;
            finishSession();
            emit openFailed(errorText);
        });
    };
    events.audioStarted = [this, session] { post(session, [this] { emit stateChanged(State::Play); }); };
    events.ended = [this, session] {
        post(session, [this, session] {
            // One last report, so the shown position matches the end before End arrives.
            reportPosition();
            emit stateChanged(State::End);
            // A receiver of End may have stopped or opened the next file already.
            if (session == m_sessionNumber)
                stop();
        });
    };
    // The session's thread starts in this constructor and may raise events at once; they are
    // queued, so none runs before tryOpen returns.
    m_session = std::make_unique<PlaybackSession>(fileName, streamIndex, m_volume, std::move(events));
}

void PlaybackEngine::togglePause() {
    if (!m_session || !m_opened)
        return;
    m_paused = !m_paused;
    m_session->setPaused(m_paused);
    emit stateChanged(m_paused ? State::Pause : State::Resume);
}

void PlaybackEngine::stop() {
    if (!m_session)
        return;
    finishSession();
    emit stateChanged(State::Stop);
}

void PlaybackEngine::finishSession() {
    m_positionTimer.stop();
    m_session.reset();
    ++m_sessionNumber; // what the ended session still posted is dropped
    m_opened = false;
    m_paused = false;
}

void PlaybackEngine::setVolume(int volume) {
    // Kept even without a session, so the next tryOpen passes it on.
    m_volume = std::clamp(volume, 0, MaxVolume);
    if (m_session)
        m_session->setVolume(m_volume);
}

qint64 PlaybackEngine::position() const {
    return m_session ? m_session->position() : 0;
}

void PlaybackEngine::reportPosition() {
    const qint64 now = position();
    // tryOpen sets -1, which is never a real position, so the first tick after opening always
    // emits, even at 0.
    if (now != m_reportedPosition) {
        m_reportedPosition = now;
        emit positionChanged(now);
    }
}
