#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct AVAudioFifo;

// One SDL audio device fed from a bounded buffer of interleaved 32-bit float
// frames. The decoding thread writes and waits while the buffer is full; SDL's
// callback thread reads. Pause and volume take effect at the next callback.
class AudioOutput {
public:
    static constexpr int MaxVolume = 128;

    AudioOutput();
    // Closes the device, which waits for a callback still running.
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Starts SDL's audio and opens the default device near the given rate and
    // channel count (the device may choose others: read them back), silent
    // until start(). False with the reason when there is no audio output.
    bool open(int sampleRate, int channels, QString* errorText);
    void close();
    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }

    // Called once on SDL's thread when the device first takes audio.
    void setFirstAudioHandler(std::function<void()> handler) { m_firstAudio = std::move(handler); }
    void start();
    bool started() const { return m_started; }

    // Appends frames, waiting while the buffer is full; false when interrupted.
    bool write(const float* samples, int frames);
    int bufferedFrames() const;
    // The device's buffer size: enough buffered to start without a gap.
    int deviceFrames() const { return m_deviceFrames; }
    // No more frames come; waits until the device has taken every frame.
    // False when interrupted first.
    bool drain();
    // Ends every wait, now and later: the decoding thread is to stop.
    void interrupt();

    void setPaused(bool paused) { m_paused.store(paused, std::memory_order_relaxed); }
    // 0..MaxVolume, clamped.
    void setVolume(int volume);
    // Frames the device has taken since it was opened.
    int64_t playedFrames() const { return m_playedFrames.load(std::memory_order_relaxed); }

private:
    bool openDevice(int sampleRate, int channels, QString* errorText);
    static void fillCallback(void* self, uint8_t* stream, int length);
    void fill(uint8_t* stream, int length);

    uint32_t m_device = 0;
    bool m_audioInitialised = false;
    bool m_started = false;
    int m_sampleRate = 0;
    int m_channels = 0;
    int m_deviceFrames = 0;
    int m_capacity = 0; // frames the buffer holds at the most

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    AVAudioFifo* m_fifo = nullptr;
    bool m_inputEnded = false;
    bool m_drained = false;
    bool m_interrupted = false;

    std::vector<float> m_mixSamples; // used on SDL's thread only
    bool m_audioBegun = false;       // used on SDL's thread only
    std::function<void()> m_firstAudio;
    std::atomic<bool> m_paused{false};
    std::atomic<int> m_volume{MaxVolume};
    std::atomic<int64_t> m_playedFrames{0};
};
