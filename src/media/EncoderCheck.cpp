/*
 * Answers whether an FFmpeg encoder opens with given settings by building a codec context the way
 * ffmpeg would hand it over. The layout is parsed and, when it is named but not listed, replaced
 * by a listed one. The rate moves to the nearest listed rate, and the first listed sample format
 * is used. A bit rate or a quality goes in, and avcodec_open2 decides. The file also names
 * ffmpeg's default layout for a channel count and tells named layouts from bare counts.
 */
#include "media/EncoderCheck.h"

#include <QScopeGuard>

#include <cstdlib>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

namespace {

QString layoutName(const AVChannelLayout& layout) {
    char name[64] = {};
    return av_channel_layout_describe(&layout, name, sizeof name) > 0 ? QString::fromUtf8(name) : QString();
}

// A listed rate nearest to the asked one, as ffmpeg's resampler would pick it.
int listedSampleRate(const AVCodec& codec, int rate) {
    // An encoder without a rate list takes any rate.
    if (!codec.supported_samplerates)
        return rate;
    int nearest = 0;
    for (const int* listed = codec.supported_samplerates; *listed; ++listed) {
        if (*listed == rate)
            return rate;
        // The strict "<" keeps the earlier of two equally near rates. For a list of 44100 and
        // 48000 and an asked 32000, 44100 is 12100 away against 16000, so 44100 is chosen.
        if (nearest == 0 || std::abs(*listed - rate) < std::abs(nearest - rate))
            nearest = *listed;
    }
    return nearest;
}

// ffmpeg converts a named layout the encoder does not list into one it lists,
// keeping the channel count where it can; a bare channel count goes through as it is.
void useListedLayout(const AVCodec& codec, AVChannelLayout& layout) {
    // A bare count such as "6 channels" has unspecified order and is left as it is; so is any
    // layout for an encoder without a layout list.
    if (!codec.ch_layouts || layout.order == AV_CHANNEL_ORDER_UNSPEC)
        return;
    const AVChannelLayout* sameCount = nullptr;
    // The list ends at an entry with zero channels.
    for (const AVChannelLayout* listed = codec.ch_layouts; listed->nb_channels; ++listed) {
        if (av_channel_layout_compare(listed, &layout) == 0)
            return;
        if (!sameCount && listed->nb_channels == layout.nb_channels)
            sameCount = listed;
    }
    av_channel_layout_uninit(&layout);
    // When no listed layout has the same channel count, the first listed one is used.
    av_channel_layout_copy(&layout, sameCount ? sameCount : codec.ch_layouts);
}

} // namespace

EncoderAnswer askEncoder(const EncoderSettings& settings) {
    const AVCodec* codec = avcodec_find_encoder_by_name(settings.encoder.toUtf8().constData());
    if (!codec)
        return EncoderAnswer::Unknown;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return EncoderAnswer::Unknown;
    // Frees the context on every return below, including after a refused open.
    const auto freeContext = qScopeGuard([&] { avcodec_free_context(&context); });

    if (av_channel_layout_from_string(&context->ch_layout, settings.channelLayout.toUtf8().constData()) < 0)
        return EncoderAnswer::Unknown;
    useListedLayout(*codec, context->ch_layout);
    context->sample_rate = listedSampleRate(*codec, settings.sampleRate);
    context->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    // A zero rate still gets a 1/1 time base rather than a zero denominator.
    context->time_base = AVRational{1, context->sample_rate > 0 ? context->sample_rate : 1};
    if (settings.quality >= 0) {
        context->flags |= AV_CODEC_FLAG_QSCALE;
        // global_quality is in lambda units, hence the FF_QP2LAMBDA factor.
        context->global_quality = int(settings.quality * FF_QP2LAMBDA);
    } else {
        context->bit_rate = settings.bitRate;
        if (settings.constrainedBitRate) {
            context->rc_min_rate = settings.bitRate;
            context->rc_max_rate = settings.bitRate;
            // The buffer holds one second at the target rate.
            context->rc_buffer_size = int(settings.bitRate);
        }
    }
    // The refusal is the answer here; the encoder's own complaint would only
    // fill the terminal.
    static std::once_flag quiet;
    // The log level is process-wide and is set only on the first call.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    return avcodec_open2(context, codec, nullptr) >= 0 ? EncoderAnswer::Accepted : EncoderAnswer::Refused;
}

QString defaultChannelLayout(int channels) {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, channels);
    const QString name = layoutName(layout);
    av_channel_layout_uninit(&layout);
    return name;
}

bool isNamedChannelLayout(const QString& layout) {
    AVChannelLayout parsed;
    if (av_channel_layout_from_string(&parsed, layout.toUtf8().constData()) < 0)
        return false;
    // A string that only counts channels parses to an unspecified order.
    const bool named = parsed.order != AV_CHANNEL_ORDER_UNSPEC;
    av_channel_layout_uninit(&parsed);
    return named;
}
