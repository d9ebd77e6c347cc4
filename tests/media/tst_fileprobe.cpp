/*
 * Tests FileProbe, which turns one media file into a ProbeResult holding its audio streams, its
 * cover pictures saved as JPEG files, any warnings and an error text. Most slots share one
 * decoder, m_decoder, and one cover folder, m_coverDir; cleanup() empties that folder after each
 * slot, so file counts see only the current slot's pictures. Probes run with a stop flag that
 * stays false, except in the slot that tests stopping. Fixtures are made with ffmpeg. Expected
 * lengths and bit rates are read back through FFmpegDecoder or ffprobe rather than written into
 * the test, so the checks follow whatever the installed libraries report.
 */
#include "media/FileProbe.h"

#include "media/FFmpegDecoder.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Two tones of different lengths in one file, with the given container.
bool makeTwoStreams(const QString& path, const QStringList& extraArgs) {
    // Both lavfi inputs are mapped, so the file holds two audio streams in input order: a 1 s tone
    // at 440 Hz, then a 3 s tone at 660 Hz. extraArgs picks the codec and the path's extension
    // picks the container.
    return TestSupport::RunFFmpeg(
        QStringList({"-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-f", "lavfi", "-i",
                     "sine=frequency=660:duration=3", "-map", "0", "-map", "1"}) +
        extraArgs + QStringList{path});
}

// Loads the saved JPEG and reads its middle pixel, as the decoder test does with images in memory.
QColor centreColor(const QString& jpegPath) {
    const QImage image(jpegPath);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Asks ffprobe for the container's format section and reads it as JSON. ffprobe writes bit_rate as
// a string, so the value is read as text and then converted; a missing field gives 0.
qint64 containerBitRate(const QString& path) {
    const QJsonObject format =
        QJsonDocument::fromJson(TestSupport::runFFprobe({QStringLiteral("-show_format"), path}))
            .object()
            .value(QStringLiteral("format"))
            .toObject();
    return format.value(QStringLiteral("bit_rate")).toString().toLongLong();
}

} // namespace

class TestFileProbe : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Kept apart from m_dir so that coverFiles() counts only pictures the probe wrote, not
    // fixtures.
    QTemporaryDir m_coverDir;
    // Shared across slots, so each probe must leave it reusable; badInputs() checks that it ends
    // unloaded.
    FFmpegDecoder m_decoder;
    QString m_mp3WithCover;

    // Stays false, so probeFile() always runs a probe to its end; it is const because the probe
    // only reads it.
    const std::atomic<bool> m_notStopped{false};

    // Probes a file to its end; cleanup() empties the cover folder so each test sees its own pictures.
    ProbeResult probeFile(FileProbe& probe, const QString& path) { return probe.probe(path, m_notStopped); }

    // Lists only files, so any folders in the cover directory are not counted.
    QStringList coverFiles() const { return QDir(m_coverDir.path()).entryList(QDir::Files); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_coverDir.isValid());
        m_mp3WithCover = m_dir.filePath(QStringLiteral("cover.mp3"));
        QVERIFY(MediaFixtures::makeMp3WithCovers(m_mp3WithCover, {QStringLiteral("red")}));
    }

    // Qt Test calls this after every slot, so no slot sees pictures left by an earlier one.
    void cleanup() {
        for (const QString& name : coverFiles())
            QFile::remove(QDir(m_coverDir.path()).filePath(name));
    }

    void mp3WithCover() {
        FileProbe probe(&m_decoder, m_coverDir.path());
        const ProbeResult result = probeFile(probe, m_mp3WithCover);
        QCOMPARE(result.errorText, QString());
        QCOMPARE(result.audioStreams.size(), 1);
        const AudioStream audio = result.audioStreams.first();
        QCOMPARE(audio.streamIndex, 0);
        QCOMPARE(audio.codec, QStringLiteral("mp3"));
        QCOMPARE(audio.samplingRate, 44100);
        QVERIFY(audio.bitrate > 0);
        // A stream with no language tag is reported as "UND".
        QCOMPARE(audio.lang, QStringLiteral("UND"));
        // The duration text uses hh:mm:ss, so one second shows as 00:00:01.
        QCOMPARE(audio.durationText, QStringLiteral("00:00:01"));
        QCOMPARE(audio.bitDepth, 0);

        QCOMPARE(result.coverArtStreams.size(), 1);
        const CoverArt cover = result.coverArtStreams.first();
        // The cover keeps the index of its source stream, which follows the audio at 0.
        QCOMPARE(cover.streamIndex, 1);
        QVERIFY(cover.isEmbeded);
        QCOMPARE(cover.codec, QStringLiteral("png(PNG (Portable Network Graphics) image)"));
        const QFileInfo file(cover.tempFilePath);
        QCOMPARE(file.absolutePath(), QDir(m_coverDir.path()).absolutePath());
        // The saved name is an uppercase GUID followed by .jpg.
        static const QRegularExpression guidName(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.jpg$"));
        QVERIFY2(guidName.match(file.fileName()).hasMatch(), qPrintable(file.fileName()));
        QImageReader reader(cover.tempFilePath);
        // The PNG cover is saved as JPEG but keeps its 48x32 size.
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.size(), QSize(48, 32));
        QCOMPARE(coverFiles().size(), 1);
    }

    // A picture that cannot be kept leaves the file usable but is a warning the
    // user gets, not only a line in the log file.
    void coverThatCannotBeKeptIsAWarning_data() {
        // The "no folder" row passes an empty cover folder; the other row passes a path under
        // m_dir that is never created.
        QTest::addColumn<bool>("noFolder");
        QTest::newRow("no folder") << true;
        QTest::newRow("folder gone") << false;
    }
    void coverThatCannotBeKeptIsAWarning() {
        QFETCH(bool, noFolder);
        FileProbe probe(&m_decoder, noFolder ? QString() : m_dir.filePath(QStringLiteral("gone")));
        const ProbeResult result = probeFile(probe, m_mp3WithCover);
        QCOMPARE(result.errorText, QString());
        QCOMPARE(result.audioStreams.size(), 1);
        QVERIFY(result.coverArtStreams.isEmpty());
        // Exactly one warning, and it names the file whose cover was lost.
        QCOMPARE(result.warnings.size(), 1);
        QVERIFY(result.warnings.first().contains(m_mp3WithCover));
        // The same probe's next file starts without the old warnings.
        QCOMPARE(probeFile(probe, m_mp3WithCover).warnings.size(), 1);
    }

    // The decoder reports 0 as the stream bit rate for FLAC, so the probe has to fill it in from
    // the container. The expected value comes from ffprobe.
    void flacTakesTheContainerBitRate() {
        const QString flac = m_dir.filePath(QStringLiteral("tone.flac"));
        QVERIFY(TestSupport::makeTone(flac, 2.0));
        FFmpegDecoder decoder;
        QVERIFY(decoder.loadFile(flac));
        QCOMPARE(decoder.audioStreamInfo(-1).bitRate, 0);

        // The probe is given a null decoder here and still reports the audio stream.
        FileProbe probe(nullptr, m_coverDir.path());
        const ProbeResult result = probeFile(probe, flac);
        QCOMPARE(result.audioStreams.size(), 1);
        QCOMPARE(result.audioStreams.first().bitrate, containerBitRate(flac));
        QCOMPARE(result.audioStreams.first().codec, QStringLiteral("flac"));
        QVERIFY(result.coverArtStreams.isEmpty());
    }

    // The expected durations are worked out from what the decoder reports, not written into the
    // test.
    void durations_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QList<qint64>>("expected");
        // One audio stream of 1 s beside a film of 3 s: the container lasts 3 s.
        const QString single = m_dir.filePath(QStringLiteral("single.mp4"));
        QVERIFY(TestSupport::RunFFmpeg(
            QStringList({"-f", "lavfi", "-i", "sine=duration=1", "-f", "lavfi", "-i",
                         "testsrc=duration=3:size=32x32", "-c:v", "mpeg4", "-c:a", "aac"}) +
            QStringList{single}));
        FFmpegDecoder decoder;
        QVERIFY(decoder.loadFile(single));
        // Microseconds divided by 1000 give milliseconds, the unit of AudioStream::duration.
        const qint64 container = decoder.fileStreamInfo().duration / 1000;
        const qint64 own = decoder.audioStreamInfo(-1).durationScaled / 1000;
        // This row only tests something if the stream's own length differs from the container's.
        QVERIFY2(own != container, "the fixture's stream should differ from its container");
        QTest::newRow("single stream takes the container's") << single << QList<qint64>{container};

        // Streams that know their own length keep it.
        const QString mp4 = m_dir.filePath(QStringLiteral("two.m4a"));
        QVERIFY(makeTwoStreams(mp4, QStringList({"-c:a", "aac"})));
        QVERIFY(decoder.loadFile(mp4));
        QTest::newRow("two streams keep their own")
            << mp4
            << QList<qint64>{decoder.audioStreamInfo(0).durationScaled / 1000,
                             decoder.audioStreamInfo(1).durationScaled / 1000};

        // Matroska streams carry no length of their own: both take the container's.
        const QString mkv = m_dir.filePath(QStringLiteral("two.mka"));
        QVERIFY(makeTwoStreams(mkv, QStringList({"-c:a", "flac"})));
        QVERIFY(decoder.loadFile(mkv));
        QCOMPARE(decoder.audioStreamInfo(0).durationScaled, -1);
        const qint64 mkvContainer = decoder.fileStreamInfo().duration / 1000;
        QTest::newRow("streams without a length") << mkv << QList<qint64>{mkvContainer, mkvContainer};
    }

    // The probe must report the expected millisecond durations, in stream order.
    void durations() {
        QFETCH(QString, path);
        QFETCH(QList<qint64>, expected);
        FileProbe probe(&m_decoder, m_coverDir.path());
        const ProbeResult result = probeFile(probe, path);
        QCOMPARE(result.errorText, QString());
        QList<qint64> durations;
        for (const AudioStream& stream : result.audioStreams)
            durations << stream.duration;
        QCOMPARE(durations, expected);
        // Only the two.m4a row has two different lengths. For it the streams must come out near
        // 1000 ms and 3000 ms, within 100 ms, and the second must show 00:00:03.
        if (expected.size() == 2 && expected[0] != expected[1]) {
            QVERIFY(qAbs(expected[0] - 1000) < 100);
            QVERIFY(qAbs(expected[1] - 3000) < 100);
            QCOMPARE(result.audioStreams[1].durationText, QStringLiteral("00:00:03"));
        }
    }

    // Three Vorbis streams, with language tags on the first two only.
    void languages() {
        const QString mkv = m_dir.filePath(QStringLiteral("languages.mka"));
        QVERIFY(TestSupport::RunFFmpeg(QStringList({"-f",
                                                    "lavfi",
                                                    "-i",
                                                    "sine=duration=1",
                                                    "-f",
                                                    "lavfi",
                                                    "-i",
                                                    "sine=duration=1",
                                                    "-f",
                                                    "lavfi",
                                                    "-i",
                                                    "sine=duration=1",
                                                    "-map",
                                                    "0",
                                                    "-map",
                                                    "1",
                                                    "-map",
                                                    "2",
                                                    "-c:a",
                                                    "libvorbis",
                                                    "-metadata:s:a:0",
                                                    "language=eng",
                                                    "-metadata:s:a:1",
                                                    "language=ger"}) +
                                       QStringList{mkv}));
        FileProbe probe(&m_decoder, m_coverDir.path());
        const ProbeResult result = probeFile(probe, mkv);
        QStringList languages;
        for (const AudioStream& stream : result.audioStreams)
            languages << stream.lang;
        // The untagged third stream gets "UND".
        QCOMPARE(languages, QStringList({"eng", "ger", "UND"}));
        QCOMPARE(result.audioStreams[2].streamIndex, 2);
        QCOMPARE(result.audioStreams[2].codec, QStringLiteral("vorbis"));
    }

    // The cover next to a film must show the cover, not a frame of the film.
    void coverBesideAFilm() {
        const QString mkv = m_dir.filePath(QStringLiteral("film.mkv"));
        QVERIFY(MediaFixtures::makeFilmWithCover(mkv, QStringLiteral("green"), QStringLiteral("red")));
        FileProbe probe(&m_decoder, m_coverDir.path());
        const ProbeResult result = probeFile(probe, mkv);
        QCOMPARE(result.errorText, QString());
        QCOMPARE(result.audioStreams.size(), 1);
        QCOMPARE(result.coverArtStreams.size(), 1);
        const CoverArt cover = result.coverArtStreams.first();
        // Index 2 places the cover after both the film stream and the audio stream.
        QCOMPARE(cover.streamIndex, 2);
        // 40x30 is the cover's own size, not the film's 64x48.
        QCOMPARE(QImage(cover.tempFilePath).size(), QSize(40, 30));
        const QColor color = centreColor(cover.tempFilePath);
        QVERIFY2(color.red() > 200 && color.green() < 60, qPrintable(color.name()));
    }

    // Each cover gets its own file in its own colour: stream 1 is the red PNG and stream 2 is the
    // blue MJPEG.
    void twoDifferentCovers() {
        const QString mp3 = m_dir.filePath(QStringLiteral("two covers.mp3"));
        QVERIFY(MediaFixtures::makeMp3WithCovers(mp3, {QStringLiteral("red"), QStringLiteral("blue")}));
        FileProbe probe(&m_decoder, m_coverDir.path());
        const ProbeResult result = probeFile(probe, mp3);
        QCOMPARE(result.coverArtStreams.size(), 2);
        const CoverArt first = result.coverArtStreams[0];
        const CoverArt second = result.coverArtStreams[1];
        QCOMPARE(first.streamIndex, 1);
        QCOMPARE(second.streamIndex, 2);
        QCOMPARE(second.codec, QStringLiteral("mjpeg(Motion JPEG)"));
        QVERIFY(first.tempFilePath != second.tempFilePath);
        QVERIFY(centreColor(first.tempFilePath).red() > 200);
        QVERIFY(centreColor(second.tempFilePath).blue() > 200);
        QVERIFY(centreColor(second.tempFilePath).red() < 60);
    }

    // One row per bad input made by MediaFixtures; each row holds the expected start of the error
    // text.
    void badInputs_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("errorStart");
        const QString folder = m_dir.filePath(QStringLiteral("bad"));
        QDir().mkpath(folder);
        for (const MediaFixtures::BadInput& input : MediaFixtures::makeBadInputs(folder))
            QTest::newRow(qPrintable(input.name)) << input.path << input.errorStart;
    }

    // Each bad input fails with a message that names it, quickly, and leaves nothing behind.
    void badInputs() {
        QFETCH(QString, path);
        QFETCH(QString, errorStart);
        FileProbe probe(&m_decoder, m_coverDir.path());
        const ProbeResult result = probeFile(probe, path);
        QVERIFY(result.audioStreams.isEmpty());
        QVERIFY(result.coverArtStreams.isEmpty());
        QVERIFY2(result.errorText.startsWith(errorStart + path), qPrintable(result.errorText));
        // "Unable to open" errors go on with ". Error: " and then the decoder's own "path: reason"
        // text. Every other error is exactly the start text, the path and a full stop.
        if (errorStart.startsWith(QStringLiteral("Unable to open")))
            QVERIFY2(result.errorText.startsWith(errorStart + path + QStringLiteral(". Error: ") + path +
                                                 QStringLiteral(": ")),
                     qPrintable(result.errorText));
        else
            QCOMPARE(result.errorText, errorStart + path + u'.');
        // A failed probe leaves the shared decoder unloaded, and it has written no picture.
        QVERIFY(!m_decoder.isLoaded());
        QVERIFY(coverFiles().isEmpty());
    }

    // A FLAC cut short after its header still has its stream; only the length shrinks.
    void truncatedFlacKeepsItsStream() {
        const QString flac = m_dir.filePath(QStringLiteral("whole.flac"));
        QVERIFY(TestSupport::makeTone(flac, 4.0));
        QFile whole(flac);
        QVERIFY(whole.open(QIODevice::ReadWrite));
        // Keeps the first third of the file, so the header survives but the audio is cut short.
        QVERIFY(whole.resize(whole.size() / 3));
        whole.close();
        FileProbe probe(&m_decoder, m_coverDir.path());
        const ProbeResult result = probeFile(probe, flac);
        QCOMPARE(result.errorText, QString());
        QCOMPARE(result.audioStreams.size(), 1);
        QCOMPARE(result.audioStreams.first().samplingRate, 44100);
    }

    // Names with blanks, quotes, a newline, non-Latin letters, %-placeholders, an ffmpeg protocol
    // prefix and a leading dash. Each must still be read as a plain file path.
    void oddNames_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("blanks") << QStringLiteral("  two  blanks .mp3");
        QTest::newRow("quotes") << QStringLiteral("say \"hi\" it's.mp3");
        QTest::newRow("newline") << QStringLiteral("line\nbreak.mp3");
        QTest::newRow("non-Latin") << QStringLiteral("Ψαλμός Песня 歌.mp3");
        QTest::newRow("placeholders") << QStringLiteral("%1 %2 %%.mp3");
        QTest::newRow("protocol-like") << QStringLiteral("concat:a.mp3|b.mp3");
        QTest::newRow("leading dash") << QStringLiteral("-i.mp3");
    }

    // A copy of the cover MP3 under the odd name must probe in full, and fileName must match the
    // path exactly.
    void oddNames() {
        QFETCH(QString, name);
        const QString path = m_dir.filePath(name);
        QVERIFY(QFile::copy(m_mp3WithCover, path));
        FileProbe probe(&m_decoder, m_coverDir.path());
        const ProbeResult result = probeFile(probe, path);
        QCOMPARE(result.errorText, QString());
        QCOMPARE(result.fileName, path);
        QCOMPARE(result.audioStreams.size(), 1);
        QCOMPARE(result.coverArtStreams.size(), 1);
    }

    // A probe told to stop before it starts finds nothing and writes no picture;
    // the same probe then probes the next file in full.
    void stoppedProbeFindsNothing() {
        FileProbe probe(&m_decoder, m_coverDir.path());
        // Set before the call, so the probe stops at once.
        const std::atomic<bool> stopped{true};
        const ProbeResult result = probe.probe(m_mp3WithCover, stopped);
        // The file name is filled in even though nothing else is.
        QCOMPARE(result.fileName, m_mp3WithCover);
        QVERIFY(result.audioStreams.isEmpty());
        QVERIFY(result.coverArtStreams.isEmpty());
        QVERIFY(coverFiles().isEmpty());

        const ProbeResult next = probeFile(probe, m_mp3WithCover);
        QCOMPARE(next.errorText, QString());
        QCOMPARE(next.audioStreams.size(), 1);
        QCOMPARE(next.coverArtStreams.size(), 1);
    }

    // A result nobody takes must not leave its pictures in the cover folder.
    void discardDeletesThePictures() {
        const QString mp3 = m_dir.filePath(QStringLiteral("discard.mp3"));
        QVERIFY(MediaFixtures::makeMp3WithCovers(mp3, {QStringLiteral("red"), QStringLiteral("blue")}));
        FileProbe probe(&m_decoder, m_coverDir.path());
        ProbeResult result = probeFile(probe, mp3);
        QCOMPARE(result.coverArtStreams.size(), 2);
        QCOMPARE(coverFiles().size(), 2);
        // discard() empties both lists and deletes the two pictures it wrote.
        result.discard();
        QVERIFY(result.audioStreams.isEmpty());
        QVERIFY(result.coverArtStreams.isEmpty());
        QVERIFY(coverFiles().isEmpty());
    }
};

// Runs without a GUI application; QImage and QImageReader still work there.
QTEST_GUILESS_MAIN(TestFileProbe)
#include "tst_fileprobe.moc"
