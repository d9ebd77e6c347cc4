/*
 * Decodes one audio stream into interleaved float frames for the preview. open() opens the file
 * through openMediaInput, picks the stream, opens its decoder and makes the demuxer drop every
 * other stream. decode() pulls frames out of the codec and reads a packet only when the codec asks
 * for more. Each frame passes through a resampler, which prepareResampler() rebuilds whenever the
 * input's rate, format or channel count changes. m_inputEnded and m_decoderEnded step the end
 * through flushing the decoder and then the resampler. close() frees everything and resets that
 * state, so open() can be called again.
 */
#include "player/AudioDecoder.h"

#include "media/MediaInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace {

// A non-zero return makes the libraries abort the blocking open or read; only the flag itself is
// read here.
int interruptCallback(void* flag) {
    return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
}

} // namespace

AudioDecoder::AudioDecoder() {
    quietFFmpegLog();
}

AudioDecoder::~AudioDecoder() {
    close();
}

// Each free call takes the pointer's address and sets it to null, so close() can run any number of
// times; m_lastError is kept for the caller.
void AudioDecoder::close() {
    swr_free(&m_resampler);
    av_frame_free(&m_frame);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
    m_streamIndex = -1;
    m_duration = -1;
    m_inputEnded = false;
    m_decoderEnded = false;
}

bool AudioDecoder::open(const QString& fileName, int streamIndex, const std::atomic<bool>* interrupted) {
    close();
    // Frees whatever was set up so far, so a failed open leaves nothing half open.
    const auto fail = [&](const QString& reason) {
        m_lastError = fileName + QStringLiteral(": ") + reason;
        close();
        return false;
    };

    // The callback structure wants a plain pointer; the callback only loads from it. Without a
    // flag no callback is passed at all.
    AVIOInterruptCB interrupt{&interruptCallback, const_cast<std::atomic<bool>*>(interrupted)};
    if (!openMediaInput(&m_format, fileName, nullptr, interrupted ? &interrupt : nullptr, &m_lastError))
        return false;
    if (avformat_find_stream_info(m_format, nullptr) < 0)
        return fail(QStringLiteral("could not find codec parameters"));

    const int streamCount = static_cast<int>(m_format->nb_streams);
    // A negative index asks the libraries for the best audio stream; a given index must exist and
    // be audio, so index 0 being the video of a film fails.
    if (streamIndex < 0) {
        streamIndex = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (streamIndex < 0)
            return fail(QStringLiteral("no audio stream"));
    } else if (streamIndex >= streamCount ||
               m_format->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
        return fail(QStringLiteral("stream %1 is not an audio stream").arg(streamIndex));
    }

    AVStream* stream = m_format->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return fail(QStringLiteral("no decoder for the audio stream (%1)")
                        .arg(QString::fromUtf8(avcodec_get_name(stream->codecpar->codec_id))));
    m_codec = avcodec_alloc_context3(codec);
    if (!m_codec)
        return fail(ffmpegErrorText(AVERROR(ENOMEM)));
    int result = avcodec_parameters_to_context(m_codec, stream->codecpar);
    if (result >= 0)
        result = avcodec_open2(m_codec, codec, nullptr);
    if (result < 0)
        return fail(ffmpegErrorText(result));
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet)
        return fail(ffmpegErrorText(AVERROR(ENOMEM)));

    // The demuxer drops the other streams' packets early: no work spent on a film.
    for (int i = 0; i < streamCount; ++i)
        m_format->streams[i]->discard = i == streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    m_streamIndex = streamIndex;
    // The stream's length is in its own time base: 441000 ticks at 1/44100 become 10000000
    // microseconds. The file's duration is already in microseconds; with neither, the value stays
    // -1 from close().
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        m_duration = av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
    else if (m_format->duration != AV_NOPTS_VALUE && m_format->duration > 0)
        m_duration = m_format->duration;
    return true;
}

int AudioDecoder::sampleRate() const {
    return m_codec ? m_codec->sample_rate : 0;
}

int AudioDecoder::channels() const {
    return m_codec ? m_codec->ch_layout.nb_channels : 0;
}

// Dropping the resampler makes prepareResampler() build one for the new output with the next
// frame.
void AudioDecoder::setOutputFormat(int sampleRate, int channels) {
    m_outputRate = sampleRate;
    m_outputChannels = channels;
    swr_free(&m_resampler);
}

bool AudioDecoder::decode(std::vector<float>& samples, int* frames) {
    *frames = 0;
    while (m_codec) {
        if (!m_decoderEnded) {
            const int received = avcodec_receive_frame(m_codec, m_frame);
            if (received == 0) {
                const bool converted = convert(m_frame, samples, frames);
                av_frame_unref(m_frame);
                if (!converted)
                    return false;
                // The resampler may keep input back and give zero frames; then the loop fetches
                // the next frame.
                if (*frames > 0)
                    return true;
                continue;
            }
            if (received == AVERROR_EOF) {
                m_decoderEnded = true;
                continue;
            }
            if (received != AVERROR(EAGAIN))
                return false; // the decoder cannot go on
            // After the flush packet nothing more can be sent, so a decoder still asking for input
            // ends the stream.
            if (m_inputEnded)
                return false;
            const int read = av_read_frame(m_format, m_packet);
            if (read < 0) {
                // The end of the file, a read error or a stop: let the decoder give
                // out what it holds.
                m_inputEnded = true;
                // A null packet puts the decoder into draining mode, so it hands out its held
                // frames and then reports the end.
                avcodec_send_packet(m_codec, nullptr);
                continue;
            }
            // Packets of other streams are only released.
            if (m_packet->stream_index == m_streamIndex)
                avcodec_send_packet(m_codec, m_packet); // a damaged packet is skipped
            av_packet_unref(m_packet);
            continue;
        }
        // The decoder is empty: what the resampler still holds comes last.
        return m_resampler && convert(nullptr, samples, frames) && *frames > 0;
    }
    // Reached only when no decoder is open.
    return false;
}

// Keeps the resampler while the input is unchanged; otherwise rebuilds it, giving a layout of
// unspecified order the default layout for its channel count.
bool AudioDecoder::prepareResampler(const AVFrame* frame) {
    if (m_resampler && frame->sample_rate == m_resamplerRate && frame->format == m_resamplerFormat &&
        frame->ch_layout.nb_channels == m_resamplerChannels)
        return true;
    swr_free(&m_resampler);
    AVChannelLayout input{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&input, frame->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&input, &frame->ch_layout) < 0)
        return false;
    AVChannelLayout output{};
    av_channel_layout_default(&output, m_outputChannels);
    const int result =
        swr_alloc_set_opts2(&m_resampler, &output, AV_SAMPLE_FMT_FLT, m_outputRate, &input,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    // The copied layout may own memory, so both layouts are released whether or not the set-up
    // worked.
    av_channel_layout_uninit(&input);
    av_channel_layout_uninit(&output);
    if (result < 0 || swr_init(m_resampler) < 0) {
        swr_free(&m_resampler);
        return false;
    }
    // The input is recorded only once the resampler is ready, so a failed set-up is retried with
    // the next frame.
    m_resamplerRate = frame->sample_rate;
    m_resamplerFormat = frame->format;
    m_resamplerChannels = frame->ch_layout.nb_channels;
    return true;
}

// A null frame flushes the frames the resampler still holds.
bool AudioDecoder::convert(const AVFrame* frame, std::vector<float>& samples, int* frames) {
    if (frame && !prepareResampler(frame))
        return false;
    const int inputFrames = frame ? frame->nb_samples : 0;
    // An upper bound on the output frames, including what the resampler holds; the vector gets
    // that many frames of interleaved samples in a single plane.
    const int room = swr_get_out_samples(m_resampler, inputFrames);
    if (room < 0)
        return false;
    samples.resize(static_cast<size_t>(room) * m_outputChannels);
    uint8_t* output[] = {reinterpret_cast<uint8_t*>(samples.data())};
    const auto input = frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr;
    // May give fewer frames than room, so callers use *frames and not the vector's size.
    const int converted = swr_convert(m_resampler, output, room, input, inputFrames);
    if (converted < 0)
        return false;
    *frames = converted;
    return true;
}
