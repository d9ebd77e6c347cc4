#include "player/AudioOutput.h"

#include <SDL.h>

extern "C" {
#include <libavutil/audio_fifo.h>
}

#include <algorithm>
#include <cstring>

namespace {

// SDL's audio start-up and shut-down are counted but not safe to run on two
// threads at once; every output of the process goes through this lock.
std::mutex& sdlAudioLock() {
    static std::mutex lock;
    return lock;
}

// About 45 ms per device buffer: short enough for a prompt start and pause,
// long enough that the device's thread wakes rarely (it wakes once a buffer,
// and those wake-ups were most of the player's processor time).
int deviceBufferFrames(int sampleRate) {
    int frames = 256;
    while (frames < sampleRate / 25)
        frames *= 2;
    return frames;
}

// The buffer holds about half a second, so the decoding thread wakes a few times
// a second and a busy machine has time before the sound breaks up.
constexpr int BufferMilliseconds = 500;

} // namespace

AudioOutput::AudioOutput() = default;

AudioOutput::~AudioOutput() {
    close();
}

bool AudioOutput::open(int sampleRate, int channels, QString* errorText) {
    close();
    if (!openDevice(sampleRate, channels, errorText)) {
        close();
        return false;
    }
    m_capacity = std::max(m_sampleRate * BufferMilliseconds / 1000, 2 * m_deviceFrames);
    m_mixSamples.assign(static_cast<size_t>(m_deviceFrames) * m_channels, 0.0f);
    m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLT, m_channels, m_capacity);
    if (!m_fifo) {
        *errorText = QStringLiteral("out of memory");
        close();
        return false;
    }
    return true;
}

bool AudioOutput::openDevice(int sampleRate, int channels, QString* errorText) {
    const std::lock_guard sdlLock(sdlAudioLock());
    // The program handles its own signals; audio alone installs none, but a
    // later SDL start-up elsewhere in the process must not either.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Velmo Audio Converter");
    SDL_SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, "Preview");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        *errorText = QStringLiteral("no audio output (%1)").arg(QString::fromUtf8(SDL_GetError()));
        return false;
    }
    m_audioInitialised = true;

    SDL_AudioSpec desired{};
    desired.freq = sampleRate > 0 ? sampleRate : 44100;
    desired.format = AUDIO_F32SYS;
    desired.channels = static_cast<Uint8>(std::clamp(channels, 1, 2));
    desired.samples = static_cast<Uint16>(deviceBufferFrames(desired.freq));
    desired.callback = &AudioOutput::fillCallback;
    desired.userdata = this;
    SDL_AudioSpec obtained{};
    // The format stays float (SDL converts for the device if it must); rate and
    // channels follow the device, and the resampler meets them.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained,
                                   SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
    if (m_device == 0) {
        *errorText =
            QStringLiteral("cannot open the audio output (%1)").arg(QString::fromUtf8(SDL_GetError()));
        return false;
    }
    m_sampleRate = obtained.freq;
    m_channels = obtained.channels;
    m_deviceFrames = obtained.samples;
    return true;
}

void AudioOutput::close() {
    if (m_device != 0) {
        // Waits for a callback still running; none runs afterwards.
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_audioInitialised) {
        const std::lock_guard sdlLock(sdlAudioLock());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // The last output of the process takes SDL's remaining state (hints) along.
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0)
            SDL_Quit();
        m_audioInitialised = false;
    }
    // SDL keeps its error text per thread and frees it by itself only for the
    // threads it started.
    SDL_TLSCleanup();
    av_audio_fifo_free(m_fifo);
    m_fifo = nullptr;
    m_started = false;
}

void AudioOutput::start() {
    if (m_device != 0 && !m_started) {
        SDL_PauseAudioDevice(m_device, 0);
        m_started = true;
    }
}

bool AudioOutput::write(const float* samples, int frames) {
    std::unique_lock lock(m_mutex);
    while (frames > 0) {
        // Wait for room; the callback wakes us once the buffer is half empty, so
        // this thread sleeps through several device buffers at a time.
        m_changed.wait(lock, [&] { return m_interrupted || av_audio_fifo_space(m_fifo) > 0; });
        if (m_interrupted)
            return false;
        const int chunk = std::min(frames, av_audio_fifo_space(m_fifo));
        void* data[] = {const_cast<float*>(samples)};
        if (av_audio_fifo_write(m_fifo, data, chunk) < chunk)
            return false;
        samples += static_cast<size_t>(chunk) * m_channels;
        frames -= chunk;
    }
    return true;
}

int AudioOutput::bufferedFrames() const {
    const std::lock_guard lock(m_mutex);
    return m_fifo ? av_audio_fifo_size(m_fifo) : 0;
}

bool AudioOutput::drain() {
    std::unique_lock lock(m_mutex);
    m_inputEnded = true;
    m_changed.wait(lock, [&] { return m_interrupted || m_drained; });
    return !m_interrupted;
}

void AudioOutput::interrupt() {
    {
        const std::lock_guard lock(m_mutex);
        m_interrupted = true;
    }
    m_changed.notify_all();
}

void AudioOutput::setVolume(int volume) {
    m_volume.store(std::clamp(volume, 0, MaxVolume), std::memory_order_relaxed);
}

void AudioOutput::fillCallback(void* self, uint8_t* stream, int length) {
    static_cast<AudioOutput*>(self)->fill(stream, length);
}

void AudioOutput::fill(uint8_t* stream, int length) {
    // Float silence is all zero bits.
    std::memset(stream, 0, static_cast<size_t>(length));
    if (m_paused.load(std::memory_order_relaxed))
        return;

    const int frameBytes = static_cast<int>(sizeof(float)) * m_channels;
    const int wanted = std::min(length / frameBytes, m_deviceFrames);
    int taken = 0;
    bool wake = false;
    {
        const std::lock_guard lock(m_mutex);
        void* data[] = {m_mixSamples.data()};
        taken = std::max(0, av_audio_fifo_read(m_fifo, data, wanted));
        const int left = av_audio_fifo_size(m_fifo);
        if (taken == 0 && m_inputEnded) {
            // The last frames went out with the previous buffer.
            wake = !m_drained;
            m_drained = true;
        } else if (taken > 0 && left <= m_capacity / 2 && left + taken > m_capacity / 2) {
            wake = true;
        }
    }
    if (wake)
        m_changed.notify_all();
    if (taken == 0)
        return;

    SDL_MixAudioFormat(stream, reinterpret_cast<const Uint8*>(m_mixSamples.data()), AUDIO_F32SYS,
                       static_cast<Uint32>(taken * frameBytes), m_volume.load(std::memory_order_relaxed));
    m_playedFrames.fetch_add(taken, std::memory_order_relaxed);
    if (!m_audioBegun) {
        m_audioBegun = true;
        if (m_firstAudio)
            m_firstAudio();
    }
}
