/*
 * Wraps libavformat and libavcodec to open a media file, count its streams by kind, report facts
 * about the file and its audio and video streams, and decode one picture at a time from a video
 * stream into a QImage. The private State owns the format context, at most one open decoder tied
 * to codecStream, and the last decoded frame. loadFile must succeed first; otherwise the info and
 * decode calls set m_lastError and return empty values or false. decode sends attached cover
 * pictures and ordinary video down separate paths, and copyToBitmap then converts the held frame
 * to RGB. closeFile, which loadFile and the destructor also run, releases everything and resets
 * the counters to -1.
 */
#include "media/FFmpegDecoder.h"

#include "media/MediaInput.h"

#include <QScopeGuard>

#include <algorithm>
#include <cerrno>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

QString metadataText(const AVDictionary* metadata, const char* key) {
    // A missing key gives an empty string.
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    return entry ? QString::fromUtf8(entry->value) : QString();
}

qint32 metadataNumber(const AVDictionary* metadata, const char* key) {
    bool ok = false;
    // The text is trimmed first, so " 7 " gives 7; text such as "3/12" fails toInt and gives 0, as
    // does a missing key.
    const int value = metadataText(metadata, key).trimmed().toInt(&ok);
    return ok ? value : 0;
}

QString nameWithLongName(const char* name, const char* longName) {
    const QString shortText = QString::fromUtf8(name ? name : "");
    const QString longText = QString::fromUtf8(longName ? longName : "").trimmed();
    // A null or blank long name leaves only the short name; otherwise the result reads "name(long
    // name)".
    if (longText.isEmpty())
        return shortText;
    return shortText + u'(' + QString::fromUtf8(longName) + u')';
}

// Tries the codec descriptor first, then a decoder, and falls back to fixed text.
QString codecText(AVCodecID codecId) {
    if (codecId == AV_CODEC_ID_NONE)
        return QStringLiteral("none");
    if (const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codecId))
        return nameWithLongName(descriptor->name, descriptor->long_name);
    if (const AVCodec* codec = avcodec_find_decoder(codecId))
        return nameWithLongName(codec->name, codec->long_name);
    return QStringLiteral("unknown_codec");
}

qint64 scaledToMicroseconds(int64_t value, AVRational timeBase) {
    // -1 marks an unknown time, or a time base with a zero denominator.
    if (value == AV_NOPTS_VALUE || timeBase.den == 0)
        return -1;
    // Rescales to AV_TIME_BASE units (microseconds): 90000 ticks in 1/90000 give 1000000.
    return av_rescale_q(value, timeBase, AV_TIME_BASE_Q);
}

qint32 clampToInt32(int64_t value) {
    // A 64-bit bit rate of 3000000000 becomes 2147483647 rather than wrapping.
    return static_cast<qint32>(
        std::clamp<int64_t>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

Rational toRational(AVRational value) {
    return Rational{value.num, value.den};
}

float toFloat(AVRational value) {
    // A zero denominator gives 0 instead of dividing.
    return value.den == 0 ? 0.0f : static_cast<float>(av_q2d(value));
}

} // namespace

struct FFmpegDecoder::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    int codecStream = -1;
    // Set once a null packet has been sent: from then on the decoder is only emptied.
    bool codecDraining = false;
    // Set once av_read_frame has failed, so no more packets are read.
    bool endOfFile = false;
    // Remembered so that decode(-1) goes on with the same stream.
    int currentVideoStream = -1;
    AVFrame* picture = nullptr;
    bool hasPicture = false;
    QList<int> deliveredPictures; // attached pictures already handed out

    // Dropping the decoder also forgets its stream and the draining flag, so the next packet
    // decode opens a fresh decoder.
    void closeCodec() {
        avcodec_free_context(&codec);
        codecStream = -1;
        codecDraining = false;
    }
};

FFmpegDecoder::FFmpegDecoder() : m_f(std::make_unique<State>()) {
    quietFFmpegLog();
}

FFmpegDecoder::~FFmpegDecoder() {
    closeFile();
}

bool FFmpegDecoder::avLibLoaded() const {
    // A version's major number sits above bit 16, so AV_VERSION_INT(58, 2, 100) >> 16 is 58; the
    // runtime libraries must match the headers' majors.
    return (avutil_version() >> 16) == LIBAVUTIL_VERSION_MAJOR &&
           (avcodec_version() >> 16) == LIBAVCODEC_VERSION_MAJOR &&
           (avformat_version() >> 16) == LIBAVFORMAT_VERSION_MAJOR &&
           (swscale_version() >> 16) == LIBSWSCALE_VERSION_MAJOR;
}

void FFmpegDecoder::resetCounters() {
    // -1 means no file is loaded; loadFile sets the counts to 0 before counting.
    m_streamCount = -1;
    m_audioStreamCount = -1;
    m_videoStreamCount = -1;
    m_subtitleStreamCount = -1;
    m_firstAudioStreamIndex = -1;
    m_firstVideoStreamIndex = -1;
    m_firstSubtitleStreamIndex = -1;
}

void FFmpegDecoder::closeFile() {
    // Also the first step of loadFile, so nothing of the previous file survives a failed load.
    m_f->closeCodec();
    av_frame_free(&m_f->picture);
    m_f->hasPicture = false;
    m_f->endOfFile = false;
    m_f->currentVideoStream = -1;
    m_f->deliveredPictures.clear();
    avformat_close_input(&m_f->format);
    resetCounters();
}

bool FFmpegDecoder::isLoaded() const {
    return m_f->format != nullptr;
}

bool FFmpegDecoder::loadFile(const QString& fileName, const QString& formatName) {
    closeFile();

    const AVInputFormat* inputFormat = nullptr;
    // An empty format name leaves the format to ffmpeg's probing.
    if (!formatName.isEmpty()) {
        inputFormat = av_find_input_format(formatName.toUtf8().constData());
        if (!inputFormat) {
            m_lastError = QStringLiteral("Unknown input format: %1").arg(formatName);
            return false;
        }
    }

    if (!openMediaInput(&m_f->format, fileName, inputFormat, nullptr, &m_lastError))
        return false;

    if (avformat_find_stream_info(m_f->format, nullptr) < 0) {
        m_lastError = QStringLiteral("%1: could not find codec parameters").arg(fileName);
        // Releases the input that did open, and puts the counters back to -1.
        closeFile();
        return false;
    }

    m_streamCount = static_cast<int>(m_f->format->nb_streams);
    // The first-stream indexes keep the -1 from closeFile for a kind with no stream.
    m_audioStreamCount = m_videoStreamCount = m_subtitleStreamCount = 0;
    for (int i = 0; i < m_streamCount; ++i) {
        switch (m_f->format->streams[i]->codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            // The index is recorded only while the count is still 0: for streams video, audio,
            // audio the first audio index is 1 and the count is 2.
            if (m_audioStreamCount++ == 0)
                m_firstAudioStreamIndex = i;
            break;
        case AVMEDIA_TYPE_VIDEO:
            if (m_videoStreamCount++ == 0)
                m_firstVideoStreamIndex = i;
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            if (m_subtitleStreamCount++ == 0)
                m_firstSubtitleStreamIndex = i;
            break;
        default:
            break;
        }
    }
    return true;
}

FileStreamInfo FFmpegDecoder::fileStreamInfo() {
    FileStreamInfo info;
    if (!isLoaded()) {
        m_lastError = QStringLiteral("file not loaded.");
        return info;
    }
    const AVFormatContext* format = m_f->format;
    info.startTime = format->start_time;
    // The file duration is in AV_TIME_BASE units, -1 when unknown; start_time is passed through as
    // ffmpeg gives it.
    info.duration = format->duration == AV_NOPTS_VALUE ? -1 : format->duration;
    info.bitRate = clampToInt32(format->bit_rate);
    info.year = metadataNumber(format->metadata, "year");
    info.track = metadataNumber(format->metadata, "track");
    info.title = metadataText(format->metadata, "title");
    info.artist = metadataText(format->metadata, "artist");
    info.album = metadataText(format->metadata, "album");
    info.genre = metadataText(format->metadata, "genre");
    info.comment = metadataText(format->metadata, "comment");
    info.copyright = metadataText(format->metadata, "copyright");
    return info;
}

bool FFmpegDecoder::checkStreamIndex(int streamIndex) {
    if (!isLoaded()) {
        m_lastError = QStringLiteral("file not loaded.");
        return false;
    }
    // The index must fall within the streams counted by loadFile.
    if (streamIndex < 0 || streamIndex >= m_streamCount) {
        m_lastError = QStringLiteral("invalid stream index %1.").arg(streamIndex);
        return false;
    }
    return true;
}

bool FFmpegDecoder::isAudioStream(int streamIndex) {
    return checkStreamIndex(streamIndex) &&
           m_f->format->streams[streamIndex]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

bool FFmpegDecoder::isVideoStream(int streamIndex) {
    return checkStreamIndex(streamIndex) &&
           m_f->format->streams[streamIndex]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

// The facts every stream kind reports alike.
template <typename StreamInfo> void fillCommonStreamFields(StreamInfo& info, const AVStream* stream) {
    const AVCodecParameters* parameters = stream->codecpar;
    info.language = metadataText(stream->metadata, "language");
    info.codecName = codecText(parameters->codec_id);
    info.startTime = stream->start_time;
    info.startTimeScaled = scaledToMicroseconds(stream->start_time, stream->time_base);
    info.duration = stream->duration;
    info.durationScaled = scaledToMicroseconds(stream->duration, stream->time_base);
    info.bitRate = clampToInt32(parameters->bit_rate);
}

AVStream* FFmpegDecoder::streamOfKind(int streamIndex, int firstOfKind, int kind, const QString& kindName) {
    // A negative index picks the first stream of the kind; with none, that index is -1 and
    // checkStreamIndex reports it as invalid.
    if (streamIndex < 0)
        streamIndex = firstOfKind;
    if (!checkStreamIndex(streamIndex))
        return nullptr;
    AVStream* stream = m_f->format->streams[streamIndex];
    if (stream->codecpar->codec_type != kind) {
        // kindName completes the message, as in "stream 2 is not an audio stream.".
        m_lastError = QStringLiteral("stream %1 is not %2 stream.").arg(streamIndex).arg(kindName);
        return nullptr;
    }
    return stream;
}

AudioStreamInfo FFmpegDecoder::audioStreamInfo(int streamIndex) {
    const AVStream* stream =
        streamOfKind(streamIndex, m_firstAudioStreamIndex, AVMEDIA_TYPE_AUDIO, QStringLiteral("an audio"));
    if (!stream)
        return {};
    const AVCodecParameters* parameters = stream->codecpar;
    AudioStreamInfo info;
    fillCommonStreamFields(info, stream);
    info.channels = parameters->ch_layout.nb_channels;
    char layout[64] = {};
    if (av_channel_layout_describe(&parameters->ch_layout, layout, sizeof layout) > 0)
        info.channelLayout = QString::fromUtf8(layout);
    info.sampleRate = parameters->sample_rate;
    info.sampleFormat = parameters->format;
    return info;
}

VideoStreamInfo FFmpegDecoder::videoStreamInfo(int streamIndex) {
    AVStream* stream =
        streamOfKind(streamIndex, m_firstVideoStreamIndex, AVMEDIA_TYPE_VIDEO, QStringLiteral("a video"));
    if (!stream)
        return {};
    const AVCodecParameters* parameters = stream->codecpar;
    VideoStreamInfo info;
    fillCommonStreamFields(info, stream);
    info.height = parameters->height;
    info.width = parameters->width;
    // Guessed from both the stream and the codec parameters.
    const AVRational sar = av_guess_sample_aspect_ratio(m_f->format, stream, nullptr);
    AVRational dar{0, 1};
    if (sar.num > 0 && parameters->width > 0 && parameters->height > 0)
        av_reduce(&dar.num, &dar.den, static_cast<int64_t>(parameters->width) * sar.num,
                  static_cast<int64_t>(parameters->height) * sar.den, 1024 * 1024);
    info.sar = toRational(sar);
    info.dar = toRational(dar);
    info.sampleAspectRatio = toFloat(sar);
    info.displayAspectRatio = toFloat(dar);
    info.pixFmt = parameters->format;
    // The frame rate is guessed from the container and the stream.
    info.frameRate = toRational(av_guess_frame_rate(m_f->format, stream, nullptr));
    return info;
}

bool FFmpegDecoder::openVideoDecoder(int streamIndex) {
    // Any earlier decoder is closed first, even when this open fails.
    m_f->closeCodec();
    const AVCodecParameters* parameters = m_f->format->streams[streamIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) {
        m_lastError = QStringLiteral("no decoder for %1.").arg(codecText(parameters->codec_id));
        return false;
    }
    m_f->codec = avcodec_alloc_context3(codec);
    if (!m_f->codec) {
        m_lastError = ffmpegErrorText(AVERROR(ENOMEM));
        return false;
    }
    // The stream's parameters are copied and then the decoder is opened; a failure at either step
    // frees the context.
    int result = avcodec_parameters_to_context(m_f->codec, parameters);
    if (result >= 0)
        result = avcodec_open2(m_f->codec, codec, nullptr);
    if (result < 0) {
        m_lastError = ffmpegErrorText(result);
        m_f->closeCodec();
        return false;
    }
    // Recorded so that decodeFromPackets keeps this decoder while the stream stays the same.
    m_f->codecStream = streamIndex;
    return true;
}

bool FFmpegDecoder::decode(int streamIndex) {
    if (!isLoaded()) {
        m_lastError = QStringLiteral("file not loaded.");
        return false;
    }
    if (streamIndex < 0) {
        // The stream used last comes first, then the file's first video stream.
        streamIndex = m_f->currentVideoStream >= 0 ? m_f->currentVideoStream : m_firstVideoStreamIndex;
        if (streamIndex < 0) {
            m_lastError = QStringLiteral("no video stream.");
            return false;
        }
    } else if (!isVideoStream(streamIndex)) {
        // When the index is invalid, checkStreamIndex has already set the message; this one is set
        // only for a valid stream of another kind.
        if (checkStreamIndex(streamIndex))
            m_lastError = QStringLiteral("stream %1 is not a video stream.").arg(streamIndex);
        return false;
    }
    m_f->currentVideoStream = streamIndex;

    const AVStream* stream = m_f->format->streams[streamIndex];
    // Only a cover stream with a non-empty packet takes the cover path; any other stream is read
    // from packets.
    if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) && stream->attached_pic.size > 0)
        return decodeAttachedPicture(streamIndex);
    return decodeFromPackets(streamIndex);
}

// A cover picture is one packet that the container keeps apart from the others;
// it is decoded from there, so every picture stream yields its own picture
// whatever order the streams come in.
bool FFmpegDecoder::decodeAttachedPicture(int streamIndex) {
    // Each cover stream yields its picture once; a second call reports the end, as a stream read
    // to its end would.
    if (m_f->deliveredPictures.contains(streamIndex)) {
        m_lastError = QStringLiteral("end of file.");
        return false;
    }
    // Marked before decoding, so a picture that fails is not tried again.
    m_f->deliveredPictures.append(streamIndex);
    if (!openVideoDecoder(streamIndex))
        return false;
    AVFrame* frame = av_frame_alloc();
    const auto freeFrame = qScopeGuard([&frame] { av_frame_free(&frame); });
    // The one packet goes in, then a null packet flushes the decoder so that it gives up the frame
    // at once.
    int result = avcodec_send_packet(m_f->codec, &m_f->format->streams[streamIndex]->attached_pic);
    if (result >= 0)
        result = avcodec_send_packet(m_f->codec, nullptr);
    if (result >= 0)
        result = avcodec_receive_frame(m_f->codec, frame);
    // The decoder is closed right away, and codecStream goes back to -1, so a later packet decode
    // opens its own.
    m_f->closeCodec();
    if (result < 0) {
        m_lastError = ffmpegErrorText(result);
        return false;
    }
    // The held frame is allocated once and reused; unref followed by move_ref replaces its old
    // picture.
    if (!m_f->picture)
        m_f->picture = av_frame_alloc();
    av_frame_unref(m_f->picture);
    av_frame_move_ref(m_f->picture, frame);
    m_f->hasPicture = true;
    return true;
}

bool FFmpegDecoder::decodeFromPackets(int streamIndex) {
    // A new decoder is opened only when the stream changes.
    if (m_f->codecStream != streamIndex && !openVideoDecoder(streamIndex))
        return false;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    const auto release = qScopeGuard([&] {
        av_frame_free(&frame);
        av_packet_free(&packet);
    });
    for (;;) {
        // Receiving comes first, because the decoder may still hold frames from packets sent
        // earlier.
        const int received = avcodec_receive_frame(m_f->codec, frame);
        if (received >= 0) {
            if (!m_f->picture)
                m_f->picture = av_frame_alloc();
            av_frame_unref(m_f->picture);
            av_frame_move_ref(m_f->picture, frame);
            m_f->hasPicture = true;
            return true;
        }
        // EOF, or EAGAIN once draining, means the decoder has no more frames to give.
        if (received == AVERROR_EOF || (m_f->codecDraining && received == AVERROR(EAGAIN))) {
            m_lastError = QStringLiteral("end of file.");
            return false;
        }
        // Any other error is one damaged picture: ask again (while draining) or read on.
        if (m_f->codecDraining)
            continue;
        // Any read failure counts as the end of the file: a null packet starts the draining.
        if (m_f->endOfFile || av_read_frame(m_f->format, packet) < 0) {
            m_f->endOfFile = true;
            m_f->codecDraining = true;
            avcodec_send_packet(m_f->codec, nullptr);
            continue;
        }
        const AVStream* stream = m_f->format->streams[packet->stream_index];
        const bool wanted =
            packet->stream_index == streamIndex && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC);
        if (wanted)
            avcodec_send_packet(m_f->codec, packet);
        // Packets of other streams read here are dropped.
        av_packet_unref(packet);
    }
}

bool FFmpegDecoder::copyToBitmap(QImage& bitmap) {
    if (!m_f->hasPicture || !m_f->picture) {
        m_lastError = QStringLiteral("no picture decoded.");
        return false;
    }
    const AVFrame* picture = m_f->picture;
    const int width = picture->width;
    const int height = picture->height;
    // On failure the bitmap becomes a black picture of the frame's size. A negative size is taken
    // as 0, which gives a null image that is not filled.
    const auto failBlack = [&](const QString& reason) {
        m_lastError = reason;
        bitmap = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB888);
        if (!bitmap.isNull())
            bitmap.fill(Qt::black);
        return false;
    };
    // Zero, negative (cast to a huge unsigned value) or overflowing sizes are rejected.
    if (av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(height), 0, nullptr) < 0)
        return failBlack(QStringLiteral("invalid picture size %1x%2.").arg(width).arg(height));

    // The size stays the same; only the pixel format changes, to packed RGB24, which matches
    // Format_RGB888's byte order.
    SwsContext* scaler = sws_getContext(width, height, static_cast<AVPixelFormat>(picture->format), width,
                                        height, AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler)
        return failBlack(QStringLiteral("cannot convert the picture to RGB."));
    const auto freeScaler = qScopeGuard([scaler] { sws_freeContext(scaler); });

    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull())
        return failBlack(ffmpegErrorText(AVERROR(ENOMEM)));
    uint8_t* destination[4] = {image.bits(), nullptr, nullptr, nullptr};
    // QImage rows may be padded, so its bytesPerLine is the stride.
    int destinationStride[4] = {static_cast<int>(image.bytesPerLine()), 0, 0, 0};
    const int rows =
        sws_scale(scaler, picture->data, picture->linesize, 0, height, destination, destinationStride);
    // Success needs every row converted; until then the caller's bitmap is left untouched.
    if (rows != height)
        return failBlack(QStringLiteral("cannot convert the picture to RGB."));
    bitmap = std::move(image);
    return true;
}
