#pragma once

#include "player/AudioOutput.h"

#include <QString>

#include <atomic>
#include <functional>
#include <thread>

// What a session reports, called on its own threads (the decoding thread, and
// SDL's for audioStarted); each is called at most once.
struct PlaybackEvents {
    std::function<void(qint64 durationUs)> opened;
    std::function<void(const QString& errorText)> openFailed;
    std::function<void()> audioStarted; // the device took the first audio
    std::function<void()> ended;        // every frame went to the device
};

// The playing of one file: a thread of its own opens it, decodes the chosen
// audio stream and feeds the output until the end or until the session is
// destroyed. Nothing of it outlives the destructor.
class PlaybackSession {
public:
    PlaybackSession(const QString& fileName, int streamIndex, int volume, PlaybackEvents events);
    // Interrupts the thread wherever it waits or reads, and joins it.
    ~PlaybackSession();
    PlaybackSession(const PlaybackSession&) = delete;
    PlaybackSession& operator=(const PlaybackSession&) = delete;

    void setPaused(bool paused) { m_output.setPaused(paused); }
    void setVolume(int volume) { m_output.setVolume(volume); }
    // Microseconds of audio the device has taken.
    qint64 position() const;

private:
    void run(const QString& fileName, int streamIndex);

    PlaybackEvents m_events;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_outputRate{0};
    AudioOutput m_output;
    std::thread m_thread;
};
