/*
 * Turns an encoding profile and one file's details into an ffmpeg invocation. Each codec and
 * encode type has a template of words with %NAME% placeholders, split once into a cached table.
 * Each word then becomes a quoted path, an optional picture input, a plain argument, or an
 * expansion filled from values computed once per file. One loop builds both the display text and
 * the argument list, so the two stay in step. optionSampleRate makes the rate decision for both
 * command building and outputSampleRate, so the reported rate matches what ffmpeg is told.
 */
#include "engine/FFmpegCommandBuilder.h"

#include "base/CommandLineSplit.h"
#include "base/Log.h"

#include <array>

namespace {

// The path slots include their quotes because the templates contain them, and a template word is
// compared as a whole. The picture slot has no quotes and becomes "-i <path>" or an empty word.
const QString InputSlot = QStringLiteral("\"%INPUT%\"");
const QString OutputSlot = QStringLiteral("\"%OUTPUT%\"");
const QString PictureInputSlot = QStringLiteral("%ARTWORKINPUT%");

// Opus accepts only these rates; any other requested or source rate falls back to
// HighestLossyRate.
const QStringList OpusSampleRates = {QStringLiteral("48000"), QStringLiteral("24000"),
                                     QStringLiteral("16000"), QStringLiteral("12000"),
                                     QStringLiteral("8000")};
// The highest rate kept for Ogg, Opus and WMA outputs; higher or unsupported rates are lowered to
// it.
constexpr int HighestLossyRate = 48000;

QString samplingOption(const QString& rate) {
    // For rate "44100" this gives "-af aresample=resampler=soxr -ar 44100", which is later split
    // into four arguments.
    return QStringLiteral("-af aresample=resampler=soxr -ar ") + rate;
}

QString resamplingNote(const QString& sourcePath, const char* limitName) {
    return QStringLiteral("TFFmpegCommandLineGenerator.IdThreadRun ") + sourcePath +
           QStringLiteral(" resampling to ") + QLatin1String(limitName);
}

// The rate of the "-ar" option, or empty when the rate stays as it is. The
// notes of a lowered rate go to the log when a source path is given.
QString optionSampleRate(const EncodingProfile& profile, qint32 sourceSampleRate, const QString& sourcePath) {
    const QString maxRate = QString::number(HighestLossyRate);
    // A requested rate is used as typed, except for two cases. An Opus rate outside the list, such
    // as "44100", becomes "48000". A WMA rate above the limit, such as "96000", also becomes
    // "48000". Other codecs get the text unchecked.
    if (profile.changeSampleRate) {
        if (profile.codecId == OutputCodec::Opus) {
            if (OpusSampleRates.contains(profile.sampleRate))
                return profile.sampleRate;
            if (!sourcePath.isEmpty())
                logInfo(resamplingNote(sourcePath, "OGG_MAX_SR"));
            return maxRate;
        }
        if (profile.codecId == OutputCodec::Wma) {
            bool ok = false;
            const int rate = profile.sampleRate.toInt(&ok);
            // WMA rate text that toInt cannot parse aborts the whole build with
            // FFmpegCommandError, from outputSampleRate as well.
            if (!ok)
                throw FFmpegCommandError("sample rate \"" + profile.sampleRate.toStdString() +
                                         "\" is not a number");
            if (rate > HighestLossyRate) {
                if (!sourcePath.isEmpty())
                    logInfo(resamplingNote(sourcePath, "WMA_MAX_SR"));
                return maxRate;
            }
        }
        return profile.sampleRate;
    }
    // With no requested rate, the source rate stays unless the codec limits it. For Ogg or WMA, a
    // source at 96000 gives "48000" and one at 44100 gives nothing. For Opus, a source at 44100
    // gives "48000" because it is not in the list. This path writes no log note.
    switch (profile.codecId) {
    case OutputCodec::Ogg:
    case OutputCodec::Wma:
        return sourceSampleRate > HighestLossyRate ? maxRate : QString();
    case OutputCodec::Opus:
        return OpusSampleRates.contains(QString::number(sourceSampleRate)) ? QString() : maxRate;
    default:
        return QString();
    }
}

// The "-af ... -ar <rate>" option, or empty when the rate stays as it is.
QString sampleRateOption(const EncodingProfile& profile, const FFmpegCommandInput& input) {
    // Passing the source path here makes the lowered-rate notes reach the log during command
    // building.
    const QString rate = optionSampleRate(profile, input.sourceSampleRate, input.sourcePath);
    return rate.isEmpty() ? QString() : samplingOption(rate);
}

// Each lossless encoder names its sample formats differently; WAV changes its
// PCM codec instead, since its default codec takes nothing beyond 16 bits.
QString bitDepthOption(const EncodingProfile& profile) {
    // No option when the depth change is off or Original, so ffmpeg keeps its own default format.
    if (!profile.changeBitDepth || profile.bitDepth == BitDepth::Original)
        return QString();
    // Any depth other than Bits24 takes the 16-bit choice for FLAC, ALAC and WAV.
    const bool deep = profile.bitDepth == BitDepth::Bits24;
    switch (profile.codecId) {
    case OutputCodec::Flac:
        return deep ? QStringLiteral("-sample_fmt s32") : QStringLiteral("-sample_fmt s16");
    case OutputCodec::Alac:
        return deep ? QStringLiteral("-sample_fmt s32p") : QStringLiteral("-sample_fmt s16p");
    case OutputCodec::Wav:
        return deep ? QStringLiteral("-c:a pcm_s24le") : QStringLiteral("-c:a pcm_s16le");
    default:
        return QStringLiteral("-sample_fmt ") + sampleFormatText(profile.bitDepth);
    }
}

QString channelOption(const EncodingProfile& profile, const FFmpegCommandInput& input) {
    // The profile's channel choice wins. Otherwise the source's count is used when above zero, so
    // a source count of 2 gives "-ac 2", and a count of 0 or less gives no option.
    const QString count = profile.changeChannel    ? channelCountText(profile.channel)
                          : input.channelCount > 0 ? QString::number(input.channelCount)
                                                   : QString();
    return count.isEmpty() ? QString() : QStringLiteral("-ac ") + count;
}

// Fills %BITRATE% or %QUALITY% depending on the encode type. The Ogg CBR template writes "-b:a
// %BITRATE%" without the "k", so the unit is added here. With managed mode, bitrate "192" expands
// to "192k -minrate 192k -maxrate 192k ". The Opus quality template is a VBR bitrate, so it takes
// the bitrate. Compression fills %QUALITY%, as in FLAC's "-compression_level %QUALITY%". None
// fills nothing.
void applyRate(QString& text, const EncodingProfile& profile) {
    const QString bitrate = QStringLiteral("%BITRATE%");
    const QString quality = QStringLiteral("%QUALITY%");
    switch (profile.encodeType) {
    case EncodeType::Cbr:
        if (profile.codecId == OutputCodec::Ogg && profile.oggManagedBitrateMode) {
            QString managed = QStringLiteral("%BITRATE%k -minrate %BITRATE%k -maxrate %BITRATE%k ");
            managed.replace(bitrate, profile.bitrate);
            text.replace(bitrate, managed);
        } else if (profile.codecId == OutputCodec::Ogg) {
            text.replace(bitrate, profile.bitrate + u'k');
        } else {
            text.replace(bitrate, profile.bitrate);
        }
        break;
    case EncodeType::Quality:
        if (profile.codecId == OutputCodec::Opus)
            text.replace(bitrate, profile.bitrate);
        else
            text.replace(quality, profile.quality);
        break;
    case EncodeType::Compression:
        text.replace(quality, profile.compression);
        break;
    case EncodeType::None:
        break;
    }
}

// The option values that do not depend on a path, computed once per file.
struct OptionValues {
    // An empty pictureMap makes %ARTWORKMAP% vanish from its word.
    QString pictureMap;
    QString pictureCodec;
    QString streamIndex;
    QString customParams;
    QString channel;
    QString sampleRate;
    QString bitDepth;
};

// Fills the placeholders of one template word (or of the custom parameters) in
// the fixed order; a later step also fills what an earlier one brought in.
QString expandWord(QString word, const OptionValues& values, const EncodingProfile& profile) {
    // Custom parameters are filled before channel, sample rate, bit depth and rate. Those later
    // placeholders typed into the custom parameters are therefore filled too, but map, codec and
    // stream-index placeholders in them are not.
    word.replace(QStringLiteral("%ARTWORKMAP%"), values.pictureMap);
    word.replace(QStringLiteral("%ARTWORKCODEC%"), values.pictureCodec);
    word.replace(QStringLiteral("%STREAMINDEX%"), values.streamIndex);
    word.replace(QStringLiteral("%CUSTOMPARAM%"), values.customParams);
    word.replace(QStringLiteral("%CHANNEL%"), values.channel);
    word.replace(QStringLiteral("%SAMPLERATE%"), values.sampleRate);
    word.replace(QStringLiteral("%BITDEPTH%"), values.bitDepth);
    applyRate(word, profile);
    return word;
}

// Quotes go only into the display text; the argument list gets the bare path.
QString quoted(const QString& path) {
    return u'"' + path + u'"';
}

} // namespace

// Every template starts with a blank, so splitting yields a leading empty word. Double blanks
// yield empty words too. These keep the spacing of the display text but add no argument. All
// encode types other than Quality share the second template of a codec.
QString ffmpegTemplate(OutputCodec codec, EncodeType encodeType) {
    const bool quality = encodeType == EncodeType::Quality;
    switch (codec) {
    case OutputCodec::Mp3:
        return quality
                   ? QStringLiteral(" -y -threads 1 -i \"%INPUT%\" %ARTWORKINPUT% -map 0:%STREAMINDEX% "
                                    "%ARTWORKMAP% -c:a libmp3lame %ARTWORKCODEC% -q:a %QUALITY% %SAMPLERATE% "
                                    "%CHANNEL% %BITDEPTH% %CUSTOMPARAM% \"%OUTPUT%\"")
                   : QStringLiteral(
                         " -y -threads 1 -i \"%INPUT%\" %ARTWORKINPUT% -map 0:%STREAMINDEX% "
                         "%ARTWORKMAP% -c:a libmp3lame %ARTWORKCODEC% -b:a %BITRATE%k %SAMPLERATE% "
                         "%CHANNEL% %BITDEPTH% %CUSTOMPARAM% \"%OUTPUT%\"");
    case OutputCodec::Aac:
        return quality
                   ? QStringLiteral(" -y -threads 1 -i \"%INPUT%\" %ARTWORKINPUT% -map 0:%STREAMINDEX% "
                                    "%ARTWORKMAP% -c:a aac %ARTWORKCODEC% -q:a %QUALITY% %SAMPLERATE% "
                                    "%CHANNEL% %BITDEPTH% -movflags faststart %CUSTOMPARAM% \"%OUTPUT%\"")
                   : QStringLiteral(" -y -threads 1 -i \"%INPUT%\" %ARTWORKINPUT% -map 0:%STREAMINDEX% "
                                    "%ARTWORKMAP% -c:a aac %ARTWORKCODEC% -b:a %BITRATE%k %SAMPLERATE% "
                                    "%CHANNEL% %BITDEPTH% -movflags faststart %CUSTOMPARAM% \"%OUTPUT%\"");
    case OutputCodec::Ogg:
        return quality
                   ? QStringLiteral(" -y -threads 1 -i \"%INPUT%\" %ARTWORKINPUT% -map 0:%STREAMINDEX% "
                                    "%ARTWORKMAP% -c:a libvorbis %ARTWORKCODEC% -q:a %QUALITY%  %SAMPLERATE% "
                                    "%CHANNEL% %BITDEPTH% %CUSTOMPARAM% \"%OUTPUT%\"")
                   : QStringLiteral(" -y -threads 1 -i \"%INPUT%\" %ARTWORKINPUT% -map 0:%STREAMINDEX% "
                                    "%ARTWORKMAP% -c:a libvorbis %ARTWORKCODEC% -b:a %BITRATE% %SAMPLERATE% "
                                    "%CHANNEL% %BITDEPTH% %CUSTOMPARAM% \"%OUTPUT%\"");
    case OutputCodec::Opus:
        return quality
                   ? QStringLiteral(" -y -threads 1 -i \"%INPUT%\" %ARTWORKINPUT% -map 0:%STREAMINDEX% "
                                    "%ARTWORKMAP% -c:a libopus %ARTWORKCODEC% -b:a %BITRATE%k -vbr on "
                                    "-compression_level 10 %SAMPLERATE% %CHANNEL% %BITDEPTH% %CUSTOMPARAM% "
                                    "\"%OUTPUT%\"")
                   : QStringLiteral(" -y -threads 1 -i \"%INPUT%\" %ARTWORKINPUT% -map 0:%STREAMINDEX% "
                                    "%ARTWORKMAP% -c:a libopus %ARTWORKCODEC% -b:a %BITRATE%k -vbr off "
                                    "-compression_level 10 %SAMPLERATE% %CHANNEL% %BITDEPTH% %CUSTOMPARAM% "
                                    "\"%OUTPUT%\"");
    case OutputCodec::Wma:
        return QStringLiteral(
            " -y -threads 1 -i \"%INPUT%\" -map 0:%STREAMINDEX% -c:a wmav2 %ARTWORKCODEC% -b:a "
            "%BITRATE%k %SAMPLERATE% %CHANNEL% %BITDEPTH% %CUSTOMPARAM% \"%OUTPUT%\"");
    case OutputCodec::Flac:
        return QStringLiteral(
            " -y -threads 1 -i \"%INPUT%\" %ARTWORKINPUT% -map 0:%STREAMINDEX% %ARTWORKMAP% -c:a "
            "flac %ARTWORKCODEC% -compression_level %QUALITY% %SAMPLERATE% %CHANNEL% %BITDEPTH% "
            "%CUSTOMPARAM% \"%OUTPUT%\"");
    case OutputCodec::Alac:
        return QStringLiteral(
            " -y -threads 1 -i \"%INPUT%\" %ARTWORKINPUT% -map 0:%STREAMINDEX% %ARTWORKMAP% -c:a "
            "alac %ARTWORKCODEC% %SAMPLERATE% %CHANNEL% %BITDEPTH% %CUSTOMPARAM% \"%OUTPUT%\"");
    case OutputCodec::Wav:
        return QStringLiteral(
            " -y -threads 1 -i \"%INPUT%\" %ARTWORKINPUT% -map 0:%STREAMINDEX% %ARTWORKMAP% "
            "%ARTWORKCODEC% %SAMPLERATE% %ARTWORKMAP% %CHANNEL% %BITDEPTH% %CUSTOMPARAM% "
            "\"%OUTPUT%\"");
    }
    // Reached only for a codec value outside the cases. Its empty template splits into one empty
    // word and produces no argument.
    return QString();
}

namespace {
// The templates split at their blanks, made once: generation runs them for every file.
const QStringList& templateWords(OutputCodec codec, EncodeType encodeType) {
    static const auto table = [] {
        // The count is None's ordinal plus one, so None must remain the last EncodeType and
        // ordinals must run from zero.
        constexpr int encodeTypeCount = ordinal(EncodeType::None) + 1;
        std::array<std::array<QStringList, encodeTypeCount>, OutputCodecCount> words;
        for (int c = 0; c < OutputCodecCount; ++c) {
            for (int m = 0; m < encodeTypeCount; ++m)
                words[c][m] = ffmpegTemplate(OutputCodec(c), EncodeType(m)).split(u' ');
        }
        return words;
    }();
    // at() throws std::out_of_range for an ordinal outside the table instead of reading past it.
    return table.at(ordinal(codec)).at(ordinal(encodeType));
}
} // namespace

// Runs the same decision without logging; an empty result means the source rate stays. For Opus
// with no requested rate and a 44100 source, it returns 48000.
int outputSampleRate(const EncodingProfile& profile, qint32 sourceSampleRate) {
    const QString rate = optionSampleRate(profile, sourceSampleRate, QString());
    return rate.isEmpty() ? sourceSampleRate : rate.toInt();
}

bool canCarryCoverArt(OutputCodec codec) {
    // AAC, Ogg Vorbis and WAV take no picture stream; this ffmpeg's Ogg muxer
    // refuses one in Opus files too. The cover-art tool writes those later.
    return codec == OutputCodec::Mp3 || codec == OutputCodec::Wma || codec == OutputCodec::Flac ||
           codec == OutputCodec::Alac;
}

FFmpegCommand buildFFmpegCommand(const EncodingProfile& profile, const FFmpegCommandInput& input) {
    // A non-empty picture path means the picture travels inside ffmpeg's output rather than being
    // written afterwards.
    const bool carried = !input.carriedPicturePath.isEmpty();
    OptionValues values;
    if (carried) {
        // The picture is stream 0 of the second input, which %ARTWORKINPUT% opens.
        values.pictureMap = QStringLiteral("-map 1:0");
        if (profile.codecId == OutputCodec::Mp3)
            values.pictureCodec = QStringLiteral("-c:v mjpeg");
        else if (profile.codecId == OutputCodec::Flac || profile.codecId == OutputCodec::Alac)
            // Without it FLAC drops the picture and the MP4 muxer refuses it.
            values.pictureCodec = QStringLiteral("-c:v copy -disposition:v attached_pic");
        else
            values.pictureCodec = QStringLiteral("-c:v copy");
    } else {
        // Without a carried picture, -vn keeps any video or picture stream of the source out of
        // the output.
        values.pictureCodec = QStringLiteral("-vn");
    }
    // Selects the source's audio stream in "-map 0:N".
    values.streamIndex = QString::number(input.streamIndex);
    values.customParams = input.customParams;
    values.channel = channelOption(profile, input);
    values.sampleRate = sampleRateOption(profile, input);
    values.bitDepth = bitDepthOption(profile);

    FFmpegCommand command;
    QStringList textWords;
    for (const QString& word : templateWords(profile.codecId, profile.encodeType)) {
        if (word == InputSlot) {
            textWords << quoted(input.sourcePath);
            command.arguments << input.sourcePath;
        } else if (word == OutputSlot) {
            textWords << quoted(input.outputPath);
            command.arguments << input.outputPath;
        } else if (word == PictureInputSlot) {
            if (carried) {
                textWords << QStringLiteral("-i ") + quoted(input.carriedPicturePath);
                command.arguments << QStringLiteral("-i") << input.carriedPicturePath;
            } else {
                // The empty word keeps the text's spacing and adds no argument.
                textWords << QString();
            }
        } else if (!word.contains(u'%')) {
            // A plain template word: one argument, or none for the blank of an emptied placeholder.
            textWords << word;
            if (!word.isEmpty())
                command.arguments << word;
        } else {
            // One expanded word may give several arguments or none. For example, %SAMPLERATE%
            // alone can become -af, aresample=resampler=soxr, -ar and 44100. Custom parameters go
            // through the same splitCommandLine.
            const QString expanded = expandWord(word, values, profile);
            textWords << expanded;
            command.arguments << splitCommandLine(expanded);
        }
    }
    // The text begins with a blank from the leading empty word and shows quoted paths. The
    // argument list holds the same items unquoted and without empty entries.
    command.commandLine = textWords.join(u' ');
    return command;
}
