#include "engine/EncoderFit.h"

#include "media/EncoderCheck.h"

#include <QStringList>

#include <cstdlib>
#include <functional>
#include <optional>

namespace {

// The encoder ffmpeg runs for the codec; empty for WAV, whose PCM takes anything.
QString encoderName(OutputCodec codec) {
    switch (codec) {
    case OutputCodec::Mp3:
        return QStringLiteral("libmp3lame");
    case OutputCodec::Aac:
        return QStringLiteral("aac");
    case OutputCodec::Ogg:
        return QStringLiteral("libvorbis");
    case OutputCodec::Opus:
        return QStringLiteral("libopus");
    case OutputCodec::Wma:
        return QStringLiteral("wmav2");
    case OutputCodec::Flac:
        return QStringLiteral("flac");
    case OutputCodec::Alac:
        return QStringLiteral("alac");
    case OutputCodec::Wav:
        break;
    }
    return QString();
}

bool runsByBitrate(const EncodingProfile& profile) {
    switch (profile.codecId) {
    case OutputCodec::Opus: // its "VBR" still aims at the bit rate
    case OutputCodec::Wma:
        return true;
    case OutputCodec::Mp3:
    case OutputCodec::Aac:
    case OutputCodec::Ogg:
        return profile.encodeType == EncodeType::Cbr;
    default:
        return false;
    }
}

// The accepted value next to the refused one, between the two given.
int acceptedEdge(int accepted, int refused, const std::function<bool(int)>& accepts) {
    while (std::abs(refused - accepted) > 1) {
        const int middle = accepted + (refused - accepted) / 2;
        (accepts(middle) ? accepted : refused) = middle;
    }
    return accepted;
}

// The bit rates an encoder takes for one rate and layout form one range at
// least an octave wide (the narrowest, libvorbis at 8000 Hz mono, runs from 8
// to 42 kbit/s). So halving or doubling a refused bit rate lands in the range,
// and halving the gap to it finds its edge nearest the request. The request
// itself when it is taken.
std::optional<int> nearestAcceptedBitrate(int requested, const std::function<bool(int)>& accepts) {
    constexpr int highest = 4096;
    if (accepts(requested))
        return requested;
    for (int below = requested / 2; below >= 1; below /= 2) {
        if (accepts(below))
            return acceptedEdge(below, requested, accepts);
    }
    for (int above = requested * 2; above <= highest; above *= 2) {
        if (accepts(above))
            return acceptedEdge(above, requested, accepts);
    }
    return std::nullopt;
}

// A layout without order ("1 channels") reads as its usual name.
QString readableLayout(const QString& layout, int channels) {
    return isNamedChannelLayout(layout) || channels <= 0 ? layout : defaultChannelLayout(channels);
}

} // namespace

EncoderFitter::EncoderFitter(const EncodingProfile& profile)
    : m_profile(profile), m_encoder(encoderName(profile.codecId)) {}

EncoderFit EncoderFitter::fit(const AudioStream& stream, int outputSampleRate) {
    if (m_encoder.isEmpty() || stream.channels <= 0 || outputSampleRate <= 0)
        return {m_profile.bitrate, 0, QString(), QString()};
    const QString layout = m_profile.changeChannel
                               ? defaultChannelLayout(channelCountText(m_profile.channel).toInt())
                           : stream.channelLayout.isEmpty() ? defaultChannelLayout(stream.channels)
                                                            : stream.channelLayout;
    const QString key = layout + u'|' + QString::number(outputSampleRate);
    const auto known = m_answers.constFind(key);
    if (known != m_answers.cend())
        return *known;
    const EncoderFit answer = search(layout, m_profile.changeChannel ? 0 : stream.channels, outputSampleRate);
    m_answers.insert(key, answer);
    return answer;
}

EncoderFit EncoderFitter::search(const QString& layout, int channels, int outputSampleRate) const {
    EncoderSettings settings;
    settings.encoder = m_encoder;
    settings.sampleRate = outputSampleRate;
    settings.constrainedBitRate = m_profile.codecId == OutputCodec::Ogg && m_profile.oggManagedBitrateMode;
    const bool byBitrate = runsByBitrate(m_profile);
    bool numeric = true;
    const int requested = byBitrate ? m_profile.bitrate.toInt(&numeric) : 0;
    if (!byBitrate && m_profile.encodeType == EncodeType::Quality)
        settings.quality = m_profile.quality.toDouble();
    const EncoderFit unchanged{m_profile.bitrate, 0, QString(), QString()};
    if (!numeric || (byBitrate && requested <= 0))
        return unchanged;

    // The layout asked for; then, when the file keeps its channels, the layout
    // ffmpeg gives that many channels; then stereo.
    struct Candidate {
        QString layout;
        int channelCount = 0;
        QString note;
    };
    QList<Candidate> candidates = {{layout, 0, QString()}};
    if (channels > 0) {
        const QString standard = defaultChannelLayout(channels);
        if (standard != layout) {
            candidates.append({standard, channels,
                               isNamedChannelLayout(layout) ? QStringLiteral("Channel layout ") + layout +
                                                                  QStringLiteral(" changed to ") + standard
                                                            : QString()});
        }
        if (channels > 2)
            candidates.append(
                {QStringLiteral("stereo"), 2,
                 QStringLiteral("Channels reduced from ") + layout + QStringLiteral(" to stereo")});
    }

    for (const Candidate& candidate : std::as_const(candidates)) {
        settings.channelLayout = candidate.layout;
        EncoderFit fit{m_profile.bitrate, candidate.channelCount, QString(), QString()};
        QStringList notes;
        if (!candidate.note.isEmpty())
            notes << candidate.note;
        if (byBitrate) {
            const std::optional<int> bitrate = nearestAcceptedBitrate(requested, [&](int kbps) {
                settings.bitRate = qint64(kbps) * 1000;
                return askEncoder(settings) != EncoderAnswer::Refused;
            });
            if (!bitrate)
                continue;
            if (*bitrate != requested) {
                fit.bitrate = QString::number(*bitrate);
                notes << QStringLiteral("Bit rate %1 to %2 kbit/s for %3 Hz %4")
                             .arg(*bitrate < requested ? QStringLiteral("lowered") : QStringLiteral("raised"),
                                  fit.bitrate, QString::number(outputSampleRate),
                                  readableLayout(candidate.layout, channels));
            }
        } else if (askEncoder(settings) == EncoderAnswer::Refused) {
            continue;
        }
        fit.note = notes.join(QStringLiteral("; "));
        return fit;
    }
    // Only a rate or channel count the user chooses (or the file brings) makes
    // this encoder work; ffmpeg would fail with a line about its encoder setup.
    EncoderFit refused = unchanged;
    refused.refusal =
        QStringLiteral("The %1 encoder %2 %3 Hz %4: choose another sample rate or channels")
            .arg(m_encoder,
                 byBitrate ? QStringLiteral("takes no bit rate for") : QStringLiteral("does not take"),
                 QString::number(outputSampleRate), readableLayout(layout, channels));
    return refused;
}
