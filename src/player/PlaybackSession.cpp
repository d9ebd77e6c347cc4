#include "player/PlaybackSession.h"

#include "player/AudioDecoder.h"

#include <QScopeGuard>

#include <pthread.h>

#include <vector>

PlaybackSession::PlaybackSession(const QString& fileName, int streamIndex, int volume, PlaybackEvents events)
    : m_events(std::move(events)) {
    m_output.setVolume(volume);
    m_output.setFirstAudioHandler(m_events.audioStarted);
    m_thread = std::thread([this, fileName, streamIndex] { run(fileName, streamIndex); });
}

PlaybackSession::~PlaybackSession() {
    m_stopping.store(true, std::memory_order_relaxed);
    m_output.interrupt();
    m_thread.join();
}

qint64 PlaybackSession::position() const {
    const int rate = m_outputRate.load(std::memory_order_acquire);
    return rate > 0 ? m_output.playedFrames() * 1000000 / rate : 0;
}

void PlaybackSession::run(const QString& fileName, int streamIndex) {
    pthread_setname_np(pthread_self(), "velmo-playback");
    AudioDecoder decoder;
    if (!decoder.open(fileName, streamIndex, &m_stopping)) {
        if (!m_stopping)
            m_events.openFailed(decoder.lastError());
        return;
    }
    // The device goes with the thread, so no SDL thread outlives the playing.
    const auto closeOutput = qScopeGuard([this] { m_output.close(); });
    QString errorText;
    if (!m_output.open(decoder.sampleRate(), decoder.channels(), &errorText)) {
        if (!m_stopping)
            m_events.openFailed(fileName + QStringLiteral(": ") + errorText);
        return;
    }
    decoder.setOutputFormat(m_output.sampleRate(), m_output.channels());
    m_outputRate.store(m_output.sampleRate(), std::memory_order_release);
    m_events.opened(decoder.duration());

    // The device starts once it has a buffer's worth beyond its first, so the
    // first callbacks play sound rather than silence.
    std::vector<float> samples;
    int frames = 0;
    while (!m_stopping && decoder.decode(samples, &frames)) {
        if (!m_output.write(samples.data(), frames))
            break;
        if (!m_output.started() && m_output.bufferedFrames() >= 2 * m_output.deviceFrames())
            m_output.start();
    }
    if (m_stopping)
        return;
    m_output.start(); // a file shorter than the start-up buffer
    if (m_output.drain())
        m_events.ended();
}
