#pragma once

#include <QString>

#include <atomic>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// Decodes one audio stream of a file with the FFmpeg libraries and converts it
// to interleaved 32-bit float frames at the output's rate and channel count.
// Used on one thread; only `interrupted` may change from another.
class AudioDecoder {
public:
    AudioDecoder();
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Opens the file and the decoder of the audio stream at the container index
    // `streamIndex`, or of the file's main audio stream for a negative index.
    // `interrupted` turning true ends a slow open or read. False with the reason
    // in lastError, "<file name>: <reason>".
    bool open(const QString& fileName, int streamIndex, const std::atomic<bool>* interrupted);
    QString lastError() const { return m_lastError; }

    // The stream's length in microseconds (the file's when the stream has none); -1 unknown.
    qint64 duration() const { return m_duration; }
    int sampleRate() const;
    int channels() const;

    // What decode() delivers; call before it.
    void setOutputFormat(int sampleRate, int channels);
    // Decodes the next frames of the stream into `samples` (replaced). False at
    // the end of the stream, after the resampler's last frames; a damaged packet
    // is skipped, a read error ends the stream.
    bool decode(std::vector<float>& samples, int* frames);

private:
    bool prepareResampler(const AVFrame* frame);
    bool convert(const AVFrame* frame, std::vector<float>& samples, int* frames);
    void close();

    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    SwrContext* m_resampler = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int m_streamIndex = -1;
    qint64 m_duration = -1;
    int m_outputRate = 0;
    int m_outputChannels = 0;
    // The input the resampler was set up for; a stream may change it midway.
    int m_resamplerRate = 0;
    int m_resamplerFormat = -1;
    int m_resamplerChannels = 0;
    bool m_inputEnded = false;
    bool m_decoderEnded = false;
    QString m_lastError;
};
