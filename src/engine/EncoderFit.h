#pragma once

#include "model/Codecs.h"
#include "model/MediaFile.h"

#include <QHash>
#include <QString>

// What a job changes so that its encoder takes the file: encoders refuse some
// combinations the codec panel offers (Ogg Vorbis at 192 kbit/s for 11025 Hz,
// Opus above 256 kbit/s per channel or in a layout of its own, WMA with more
// than two channels). The nearest working value is used instead, and the note
// says so.
struct EncoderFit {
    QString bitrate;      // the profile's bit rate, or the nearest one the encoder takes
    int channelCount = 0; // when not 0, ffmpeg is asked for this many channels in its own layout
    QString note;         // "Bit rate lowered to 100 kbit/s for 11025 Hz stereo"; empty when nothing changed
    QString refusal;      // why nothing the fitter may change makes the encoder take the file; empty when
                          // something does
};

// Fits one run's codec settings to each of its files. The encoder is asked
// itself (EncoderCheck); answers are kept, since the files of a batch mostly
// ask the same questions.
class EncoderFitter {
public:
    explicit EncoderFitter(const EncodingProfile& profile);

    // For the selected stream of a file and the rate the encoder gets. A stream
    // whose channels are unknown is left as it is. Settings that nothing makes
    // work are left as they are too, with the refusal saying why.
    EncoderFit fit(const AudioStream& stream, int outputSampleRate);

private:
    EncoderFit search(const QString& layout, int channels, int outputSampleRate) const;

    EncodingProfile m_profile;
    QString m_encoder;
    QHash<QString, EncoderFit> m_answers;
};
