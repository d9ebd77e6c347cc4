/*
 * Checks that EncoderFitter replaces profile settings the linked encoder refuses with the nearest
 * accepted ones, and that real ffmpeg agrees. Each data row makes a short sine source with
 * ffmpeg's lavfi input and builds the AudioStream a probe would report for it. It then fits a
 * profile and checks the note, refusal, channel count and bit rate. The fitted job must convert
 * through buildFFmpegCommand; when the bit rate moved, one kbit/s further towards the request must
 * fail. Sources are cached in one temporary folder shared by all rows.
 */
#include "TestSupport.h"
#include "engine/EncoderFit.h"
#include "engine/FFmpegCommandBuilder.h"

#include <QtTest>

// Settings the codec panel offers that an encoder refuses for a file are
// replaced by the nearest ones it takes. The answers come from the linked
// encoders; the real ffmpeg then has to agree: the fitted job converts, and
// one step past the fitted bit rate it refuses.
class TestEncoderFit : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

    // Joins a name onto the temporary folder; initTestCase has already verified that folder is
    // valid.
    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }

    // A tone at the rate and layout; "1 channels" gives one channel of unknown order.
    QString source(int sampleRate, const QString& layout) const {
        // Layouts ending in " channels", such as "1 channels", switch the source to a Speex .spx
        // file instead of a WAV.
        const bool unknownOrder = layout.endsWith(QLatin1String(" channels"));
        // The name encodes rate and layout with spaces removed: 8000 with "1 channels" gives
        // tone-8000-1channels.spx, and 44100 with stereo gives tone-44100-stereo.wav.
        const QString file = path(QStringLiteral("tone-%1-%2.%3")
                                      .arg(sampleRate)
                                      .arg(QString(layout).remove(u' '))
                                      .arg(unknownOrder ? QStringLiteral("spx") : QStringLiteral("wav")));
        // Rows that share a rate and layout, such as the two 8000 Hz mono rows, reuse one file.
        if (QFileInfo::exists(file))
            return file;
        // A 440 Hz sine lasting 0.3 s, generated at the requested rate.
        QStringList args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("sine=frequency=440:sample_rate=%1:duration=0.3").arg(sampleRate)};
        // The Speex decoder gives its channels no order, like many speech files.
        if (unknownOrder)
            args << QStringLiteral("-c:a") << QStringLiteral("libspeex");
        else
            args << QStringLiteral("-af") << QStringLiteral("aformat=channel_layouts=") + layout;
        // An empty path means ffmpeg failed; callers QVERIFY that the path is not empty.
        return TestSupport::RunFFmpeg(args << file) ? file : QString();
    }

    // The stream the probe reports for such a source.
    static AudioStream streamOf(int sampleRate, const QString& layout) {
        AudioStream stream;
        stream.samplingRate = sampleRate;
        // "mono" or any layout starting with '1' counts as 1 channel, "stereo" as 2, and
        // everything else as 6. So "5.1(side)" gives 6 and "1 channels" gives 1.
        stream.channels = layout == QLatin1String("mono") || layout.startsWith(u'1') ? 1
                          : layout == QLatin1String("stereo")                        ? 2
                                                                                     : 6;
        stream.channelLayout = layout;
        return stream;
    }

    // "quality" selects Quality. "managed" stays Cbr with the Ogg managed flag set, and any other
    // method, including "" and "cbr", is plain Cbr. Quality, compression and sample rate are the
    // same for every row.
    static EncodingProfile profile(OutputCodec codec, const QString& method, const QString& bitrate) {
        EncodingProfile p;
        p.codecId = codec;
        p.encodeType = method == QLatin1String("quality") ? EncodeType::Quality : EncodeType::Cbr;
        p.oggManagedBitrateMode = method == QLatin1String("managed");
        p.bitrate = bitrate;
        p.quality = QStringLiteral("4");
        p.compression = QStringLiteral("5");
        p.sampleRate = QStringLiteral("Original");
        // This overrides the encode type chosen above, so the method column is ignored for FLAC;
        // ALAC rows still get Cbr from their empty method.
        if (codec == OutputCodec::Flac)
            p.encodeType = EncodeType::Compression;
        return p;
    }

    // Converts the source with the job's arguments, as a slot would.
    bool converts(const EncodingProfile& profile, const QString& sourcePath, int sampleRate, int channelCount,
                  const QString& extension) {
        FFmpegCommandInput input;
        input.sourcePath = sourcePath;
        input.sourceSampleRate = sampleRate;
        // Every conversion with the same extension writes to the same out.<ext> name in the shared
        // folder.
        input.outputPath = path(QStringLiteral("out.") + extension);
        input.channelCount = channelCount;
        // The channel count is passed through the input, not the profile, so the fitted count
        // reaches the command line only this way.
        const FFmpegCommand command = buildFFmpegCommand(profile, input);
        QProcess ffmpeg;
        // -nostdin keeps ffmpeg from reading the terminal, and "-v error" limits its output to
        // errors.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     QStringList{QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error")} +
                         command.arguments);
        // Success needs all three: finishing within 60 s, a normal exit and exit code 0. A timeout
        // counts as a refused conversion.
        return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
               ffmpeg.exitCode() == 0;
    }

private slots:
    void initTestCase() { QVERIFY(m_folder.isValid()); }

    // The codec is stored as its ordinal and turned back into an OutputCodec in the test body.
    void refusedSettingsGetTheNearestWorkingOnes_data() {
        QTest::addColumn<int>("codecOrdinal");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("bitrate");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<QString>("note"); // its start; empty when nothing may change
        // The channel count the fit must report; 0 means the fit leaves the count unchanged.
        QTest::addColumn<int>("channelCount");

        const int ogg = ordinal(OutputCodec::Ogg);
        // Vorbis at low sample rates cannot reach 192 kbit/s, so the note must report a lowered
        // bit rate.
        QTest::newRow("vorbis 192 at 11025 Hz stereo") << ogg << "cbr"
                                                       << "192" << 11025 << "stereo"
                                                       << "Bit rate lowered to " << 0;
        QTest::newRow("vorbis 192 at 8000 Hz mono") << ogg << "cbr"
                                                    << "192" << 8000 << "mono"
                                                    << "Bit rate lowered to " << 0;
        QTest::newRow("vorbis managed 192 at 22050 Hz") << ogg << "managed"
                                                        << "192" << 22050 << "stereo"
                                                        << "Bit rate lowered to " << 0;
        QTest::newRow("vorbis 192 at 8000 Hz, channels without order") << ogg << "cbr"
                                                                       << "192" << 8000 << "1 channels"
                                                                       << "Bit rate lowered to " << 0;
        // A bit rate below what the encoder takes at 44100 Hz stereo must be raised.
        QTest::newRow("vorbis 32 at 44100 Hz stereo") << ogg << "cbr"
                                                      << "32" << 44100 << "stereo"
                                                      << "Bit rate raised to " << 0;
        // An accepted combination: no note, and the bit rate stays "192".
        QTest::newRow("vorbis 192 at 44100 Hz stereo") << ogg << "cbr"
                                                       << "192" << 44100 << "stereo"
                                                       << "" << 0;
        QTest::newRow("vorbis 192 at 96000 Hz, resampled") << ogg << "cbr"
                                                           << "192" << 96000 << "stereo"
                                                           << "" << 0;
        QTest::newRow("vorbis quality at 8000 Hz") << ogg << "quality"
                                                   << "" << 8000 << "mono"
                                                   << "" << 0;
        // Opus has the only full note here: 320 at 48000 Hz mono must become 256.
        QTest::newRow("opus 320 mono") << ordinal(OutputCodec::Opus) << "cbr"
                                       << "320" << 48000 << "mono"
                                       << "Bit rate lowered to 256 kbit/s" << 0;
        // Opus keeps 6 channels but renames the layout; the fit must report channelCount 6.
        QTest::newRow("opus 5.1 with side channels") << ordinal(OutputCodec::Opus) << "cbr"
                                                     << "192" << 48000 << "5.1(side)"
                                                     << "Channel layout 5.1(side) changed to 5.1" << 6;
        QTest::newRow("opus 5.1") << ordinal(OutputCodec::Opus) << "cbr"
                                  << "192" << 48000 << "5.1"
                                  << "" << 0;
        // WMA instead reduces 5.1(side) to stereo, so the reported count is 2.
        QTest::newRow("wma 5.1") << ordinal(OutputCodec::Wma) << "cbr"
                                 << "192" << 44100 << "5.1(side)"
                                 << "Channels reduced from 5.1(side) to stereo" << 2;
        QTest::newRow("wma 16 kbit/s") << ordinal(OutputCodec::Wma) << "cbr"
                                       << "16" << 44100 << "mono"
                                       << "Bit rate raised to " << 0;
        // No note is expected, yet the count must be 1 for a source whose channel order is
        // unknown.
        QTest::newRow("aac, channels without order") << ordinal(OutputCodec::Aac) << "cbr"
                                                     << "192" << 16000 << "1 channels"
                                                     << "" << 1;
        // No change and count 0: the row relies on ffmpeg itself to accept the 5.1 source for MP3.
        QTest::newRow("mp3 5.1, downmixed by ffmpeg") << ordinal(OutputCodec::Mp3) << "cbr"
                                                      << "192" << 44100 << "5.1(side)"
                                                      << "" << 0;
        QTest::newRow("flac 5.1") << ordinal(OutputCodec::Flac) << ""
                                  << "" << 96000 << "5.1"
                                  << "" << 0;
        QTest::newRow("alac 768000 Hz, which flac refuses") << ordinal(OutputCodec::Alac) << ""
                                                            << "" << 768000 << "stereo"
                                                            << "" << 0;
    }
    // Runs one row end to end: fit, check the answer, convert with it, probe one step past it,
    // then ask again.
    void refusedSettingsGetTheNearestWorkingOnes() {
        QFETCH(int, codecOrdinal);
        const auto codec = OutputCodec(codecOrdinal);
        QFETCH(QString, method);
        QFETCH(QString, bitrate);
        QFETCH(int, sampleRate);
        QFETCH(QString, layout);
        QFETCH(QString, note);
        QFETCH(int, channelCount);

        const QString file = source(sampleRate, layout);
        QVERIFY(!file.isEmpty());
        const AudioStream stream = streamOf(sampleRate, layout);
        const EncodingProfile requested = profile(codec, method, bitrate);
        EncoderFitter fitter(requested);
        // The fitter gets the output rate derived from the profile and the source rate, not the
        // source rate directly.
        const EncoderFit fit = fitter.fit(stream, outputSampleRate(requested, sampleRate));

        // An empty note column requires an empty note; otherwise only the prefix must match. The
        // actual note is printed on failure.
        QVERIFY2(note.isEmpty() ? fit.note.isEmpty() : fit.note.startsWith(note), qPrintable(fit.note));
        QVERIFY2(fit.refusal.isEmpty(), qPrintable(fit.refusal));
        QCOMPARE(fit.channelCount, channelCount);
        // Bit-rate notes end with " kbit/s for <rate> Hz <layout>", and unknown-order layouts are
        // named "mono". For example, the 8000 Hz "1 channels" row must end with " kbit/s for 8000
        // Hz mono".
        if (note.contains(QLatin1String("Bit rate"))) {
            const QString shown =
                stream.channelLayout.endsWith(QLatin1String(" channels")) ? QStringLiteral("mono") : layout;
            QVERIFY2(fit.note.endsWith(QStringLiteral(" kbit/s for %1 Hz %2").arg(sampleRate).arg(shown)),
                     qPrintable(fit.note));
        } else
            QCOMPARE(fit.bitrate, bitrate);

        // Only the bit rate is copied from the fit; the fitted channel count goes to converts
        // separately.
        EncodingProfile fitted = requested;
        fitted.bitrate = fit.bitrate;
        const QString extension = outputExtension(codec, 0);
        QVERIFY2(converts(fitted, file, sampleRate, fit.channelCount, extension), qPrintable(fit.note));
        // The nearest: one kbit/s further towards the request is refused by ffmpeg too.
        if (fit.bitrate != bitrate) {
            // The step points back towards the request. For Opus, 320 fitted to 256 gives +1, so
            // 257 must fail; a raised rate steps down by 1 instead.
            const int step = fit.bitrate.toInt() < bitrate.toInt() ? 1 : -1;
            fitted.bitrate = QString::number(fit.bitrate.toInt() + step);
            QVERIFY(!converts(fitted, file, sampleRate, fit.channelCount, extension));
        }
        // The same question again is answered from memory, with the same answer.
        const EncoderFit again = fitter.fit(stream, outputSampleRate(requested, sampleRate));
        // The second fit on the same fitter must match the first in bit rate and note.
        QCOMPARE(again.bitrate, fit.bitrate);
        QCOMPARE(again.note, fit.note);
    }

    // Nothing the fitter may change makes the encoder take these: the job is
    // left as it is, the refusal says why, and ffmpeg agrees.
    void settingsNothingMakesWorkAreRefused_data() {
        // Sample rates the FLAC encoder refuses whatever the channels; both sources are plain WAV
        // files.
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<QString>("layout");
        QTest::newRow("flac 768000 Hz stereo") << 768000 << "stereo";
        QTest::newRow("flac 705600 Hz mono") << 705600 << "mono";
    }
    void settingsNothingMakesWorkAreRefused() {
        QFETCH(int, sampleRate);
        QFETCH(QString, layout);
        const QString file = source(sampleRate, layout);
        QVERIFY(!file.isEmpty());
        const AudioStream stream = streamOf(sampleRate, layout);
        // The FLAC profile has no method or bit rate; profile() forces Compression for it.
        const EncodingProfile requested = profile(OutputCodec::Flac, QString(), QString());
        const EncoderFit fit = EncoderFitter(requested).fit(stream, outputSampleRate(requested, sampleRate));
        // The refusal must name the codec, the rate and the layout exactly as given in the row.
        QCOMPARE(fit.refusal, QStringLiteral("The flac encoder does not take %1 Hz %2: choose another "
                                             "sample rate or channels")
                                  .arg(sampleRate)
                                  .arg(layout));
        QVERIFY(fit.note.isEmpty());
        // A refused fit changes nothing: no note and a channel count of 0.
        QCOMPARE(fit.channelCount, 0);
        // The unchanged job must really fail in ffmpeg, confirming the refusal.
        QVERIFY(!converts(requested, file, sampleRate, 0, QStringLiteral("flac")));
    }

    // A stream the probe could not describe is left as it is.
    void unknownChannelsChangeNothing() {
        // Only the sampling rate is set; the channel count and layout stay at their defaults, as
        // if the probe had failed.
        AudioStream stream;
        stream.samplingRate = 11025;
        EncoderFitter fitter(profile(OutputCodec::Ogg, QStringLiteral("cbr"), QStringLiteral("192")));
        const EncoderFit fit = fitter.fit(stream, 11025);
        // At 11025 Hz, stereo 192 would be lowered (see the first data row); with no channel
        // information the request stays "192".
        QCOMPARE(fit.bitrate, QStringLiteral("192"));
        QCOMPARE(fit.channelCount, 0);
        QVERIFY(fit.note.isEmpty());
    }
};

// Runs without a GUI application; the tests only need an event loop for QProcess.
QTEST_GUILESS_MAIN(TestEncoderFit)
#include "tst_encoderfit.moc"
