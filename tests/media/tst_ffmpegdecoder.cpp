/*
 * Tests the FFmpeg-backed decoder against media files made once at start-up: an MP3 with one red
 * PNG cover, and a Matroska film of green frames that also carries a red cover stream. Each slot
 * builds its own decoder, so only the fixture paths and the temporary folder are shared between
 * slots. The slots check the answers given before any file is loaded, the stream facts of a loaded
 * file, and how decode() and copyToBitmap() hand out pictures. They also check the message
 * loadFile() leaves behind for each kind of file it refuses. Picture checks compare only the
 * centre pixel against loose colour limits.
 */
#include "media/FFmpegDecoder.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// The colour of a plain picture, from its centre pixel.
QColor centreColor(const QImage& image) {
    // For the 48x32 cover this reads pixel (24, 16), well away from any edge.
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// Red must be above 200 while green and blue both stay below 60.
bool isMostlyRed(const QColor& color) {
    return color.red() > 200 && color.green() < 60 && color.blue() < 60;
}

// The green limit is lower than the red one (above 90 rather than 200); red and blue must still
// stay below 60.
bool isMostlyGreen(const QColor& color) {
    return color.green() > 90 && color.red() < 60 && color.blue() < 60;
}

} // namespace

class TestFFmpegDecoder : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set in initTestCase() and read by several slots. Stream 0 is the MP3 audio and stream 1 is
    // the picture.
    QString m_mp3WithCover;
    // Matroska film whose first video stream is green and whose last stream is a red cover.
    QString m_film;

private slots:
    // Runs once before the slots; the files live in m_dir and are removed when the test object is
    // destroyed.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_mp3WithCover = m_dir.filePath(QStringLiteral("cover.mp3"));
        QVERIFY(MediaFixtures::makeMp3WithCovers(m_mp3WithCover, {QStringLiteral("red")}));
        m_film = m_dir.filePath(QStringLiteral("film.mkv"));
        // The first colour is used for the film frames and the second for the cover, as
        // eachPictureFromItsOwnStream() relies on.
        QVERIFY(MediaFixtures::makeFilmWithCover(m_film, QStringLiteral("green"), QStringLiteral("red")));
    }

    // Before any loadFile(), every query returns its "nothing" value: -1 counts and indexes, the
    // minimum qint64 as the start time, an empty title and the "file not loaded." error. Calling
    // closeFile() with nothing open must not fail.
    void nothingOpen() {
        FFmpegDecoder decoder;
        // The libraries are reported as loaded even though no file is open.
        QVERIFY(decoder.avLibLoaded());
        const FileStreamInfo info = decoder.fileStreamInfo();
        QCOMPARE(info.startTime, std::numeric_limits<qint64>::min());
        QCOMPARE(info.duration, -1);
        QCOMPARE(info.bitRate, -1);
        QCOMPARE(info.year, -1);
        QVERIFY(info.title.isEmpty());
        QCOMPARE(decoder.lastError(), QStringLiteral("file not loaded."));
        QCOMPARE(decoder.streamCount(), -1);
        QCOMPARE(decoder.firstAudioStreamIndex(), -1);
        QVERIFY(!decoder.isAudioStream(0));
        QVERIFY(!decoder.decode(-1));
        QCOMPARE(decoder.audioStreamInfo(-1).sampleRate, -1);
        decoder.closeFile();
    }

    void streamFacts() {
        FFmpegDecoder decoder;
        QVERIFY2(decoder.loadFile(m_mp3WithCover), qPrintable(decoder.lastError()));
        QCOMPARE(decoder.streamCount(), 2);
        QCOMPARE(decoder.audioStreamCount(), 1);
        QCOMPARE(decoder.videoStreamCount(), 1);
        QCOMPARE(decoder.subtitleStreamCount(), 0);
        QCOMPARE(decoder.firstAudioStreamIndex(), 0);
        QCOMPARE(decoder.firstVideoStreamIndex(), 1);
        QCOMPARE(decoder.firstSubtitleStreamIndex(), -1);
        QVERIFY(decoder.isAudioStream(0));
        QVERIFY(decoder.isVideoStream(1));
        QVERIFY(!decoder.isAudioStream(1));

        // An index of -1 selects the first audio stream, which here is stream 0.
        const AudioStreamInfo audio = decoder.audioStreamInfo(-1);
        QCOMPARE(audio.codecName, QStringLiteral("mp3(MP3 (MPEG audio layer 3))"));
        QCOMPARE(audio.channels, 2);
        QCOMPARE(audio.sampleRate, 44100);
        QVERIFY(audio.bitRate > 0);
        QVERIFY(audio.language.isEmpty());
        const FileStreamInfo file = decoder.fileStreamInfo();
        // Durations are in microseconds, so the one-second fixture must fall between 0.9 s and 1.1
        // s.
        QVERIFY(qAbs(file.duration - 1'000'000) < 100'000);
        QVERIFY(file.bitRate > 0);

        // An index of -1 selects the first video stream; here that is the cover at index 1, at its
        // 48x32 size.
        const VideoStreamInfo picture = decoder.videoStreamInfo(-1);
        QCOMPARE(picture.codecName, QStringLiteral("png(PNG (Portable Network Graphics) image)"));
        QCOMPARE(picture.width, 48);
        QCOMPARE(picture.height, 32);

        // Asking for the wrong kind, or past the last stream, gives the failed-call record.
        const AudioStreamInfo pastEnd = decoder.audioStreamInfo(decoder.streamCount());
        // The failed record has an empty codec name and -1 for its numbers, and lastError() gets
        // filled in.
        QVERIFY(pastEnd.codecName.isEmpty());
        QCOMPARE(pastEnd.sampleRate, -1);
        QCOMPARE(pastEnd.durationScaled, -1);
        QVERIFY(!decoder.lastError().isEmpty());
        // Stream 0 is audio, so asking for video facts about it fails; the failed record's aspect
        // ratio keeps a denominator of 1, not 0.
        QCOMPARE(decoder.videoStreamInfo(0).width, -1);
        QCOMPARE(decoder.videoStreamInfo(0).sar.den, 1);
        QVERIFY(!decoder.isVideoStream(decoder.streamCount()));

        // After closing, counts and indexes go back to -1, the same as before any load.
        decoder.closeFile();
        QCOMPARE(decoder.streamCount(), -1);
        QCOMPARE(decoder.firstVideoStreamIndex(), -1);
    }

    // An attached picture yields exactly one frame. Copying before anything has been decoded
    // returns false and leaves the caller's 3x3 white image unchanged.
    void attachedPictureDecodesOnce() {
        FFmpegDecoder decoder;
        QVERIFY(decoder.loadFile(m_mp3WithCover));
        QImage bitmap(3, 3, QImage::Format_RGB32);
        bitmap.fill(Qt::white);
        QVERIFY(!decoder.copyToBitmap(bitmap));
        QCOMPARE(bitmap.size(), QSize(3, 3));
        QCOMPARE(bitmap.pixelColor(1, 1), QColor(Qt::white));

        // The first decode returns the cover and the second reports that nothing is left.
        // copyToBitmap() still gives the last decoded picture and resizes the target to 48x32.
        QVERIFY(decoder.decode(-1));
        QVERIFY(!decoder.decode(-1));
        QVERIFY(decoder.copyToBitmap(bitmap));
        QCOMPARE(bitmap.size(), QSize(48, 32));
        QVERIFY(isMostlyRed(centreColor(bitmap)));

        // A new file starts without a picture.
        QVERIFY(decoder.loadFile(m_mp3WithCover));
        QVERIFY(!decoder.copyToBitmap(bitmap));
        // Stream 0 is audio, so decoding it as a picture fails.
        QVERIFY(!decoder.decode(0));
    }

    // Each stream index decodes its own pictures: -1 gives the green 64x48 film and the last index
    // gives the red 40x30 cover.
    void eachPictureFromItsOwnStream() {
        FFmpegDecoder decoder;
        QVERIFY(decoder.loadFile(m_film));
        QCOMPARE(decoder.videoStreamInfo(0).codecName, QStringLiteral("mpeg4(MPEG-4 part 2)"));
        // The cover is the file's last stream.
        const int coverStream = decoder.streamCount() - 1;
        QVERIFY(decoder.isVideoStream(coverStream));

        QImage bitmap;
        QVERIFY(decoder.decode(-1));
        QVERIFY(decoder.copyToBitmap(bitmap));
        QCOMPARE(bitmap.size(), QSize(64, 48));
        QVERIFY(isMostlyGreen(centreColor(bitmap)));

        QVERIFY(decoder.decode(coverStream));
        QVERIFY(decoder.copyToBitmap(bitmap));
        QCOMPARE(bitmap.size(), QSize(40, 30));
        QVERIFY(isMostlyRed(centreColor(bitmap)));
        // -1 now means the cover stream, whose single picture has been handed out.
        QVERIFY(!decoder.decode(-1));
    }

    // The cap of 1000 ends the loop even if decode() never returned false. The film gives exactly
    // 25 pictures, and decode() stays false after the end.
    void filmDecodesToItsEnd() {
        FFmpegDecoder decoder;
        QVERIFY(decoder.loadFile(m_film));
        int pictures = 0;
        while (decoder.decode(0) && pictures < 1000)
            ++pictures;
        QCOMPARE(pictures, 25);
        QVERIFY(!decoder.decode(0));
    }

    // A raw H.264 stream has no container to record a length, so both the file duration and the
    // stream duration come back as -1. Building the fixture needs an ffmpeg with libx264.
    void noContainerDuration() {
        const QString raw = m_dir.filePath(QStringLiteral("raw.h264"));
        QVERIFY(TestSupport::RunFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("testsrc=duration=1:size=64x48"),
                                        QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                        QStringLiteral("-f"), QStringLiteral("h264"), raw}));
        FFmpegDecoder decoder;
        QVERIFY(decoder.loadFile(raw));
        QCOMPARE(decoder.fileStreamInfo().duration, -1);
        QCOMPARE(decoder.videoStreamInfo(-1).durationScaled, -1);
    }

    // The libraries read the file through a descriptor, so they do not see its
    // name; a short TrueHD stream is recognised by its extension alone.
    void shortStreamFoundByItsExtension() {
        const QString thd = m_dir.filePath(QStringLiteral("short.thd"));
        // "-strict -2" lets ffmpeg use its experimental TrueHD encoder.
        QVERIFY(TestSupport::RunFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("sine=duration=0.5:sample_rate=48000"),
                                        QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                                        QStringLiteral("truehd"), QStringLiteral("-strict"),
                                        QStringLiteral("-2"), thd}));
        FFmpegDecoder decoder;
        QVERIFY2(decoder.loadFile(thd), qPrintable(decoder.lastError()));
        QCOMPARE(decoder.firstAudioStreamIndex(), 0);
    }

    // Each row gives a path, a forced format name (empty means let the library guess) and the
    // exact lastError() text expected. Most messages have the form "path: reason", except the
    // unknown-format row, which names only the format.
    void refusedFiles_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("formatName");
        QTest::addColumn<QString>("message");
        const QString missing = m_dir.filePath(QStringLiteral("missing.mp3"));
        QTest::newRow("missing") << missing << QString()
                                 << missing + QStringLiteral(": No such file or directory");
        const QString folder = m_dir.filePath(QStringLiteral("folder.mp3"));
        // A folder whose name ends in .mp3 must still be refused as a directory.
        QDir(m_dir.path()).mkpath(QStringLiteral("folder.mp3"));
        QTest::newRow("folder") << folder << QString() << folder + QStringLiteral(": Is a directory");
        const QString pipe = m_dir.filePath(QStringLiteral("pipe.mp3"));
        ::mkfifo(QFile::encodeName(pipe).constData(), 0600);
        QTest::newRow("named pipe") << pipe << QString() << pipe + QStringLiteral(": Not a regular file");
        // The file is a valid MP3, so the refusal can only come from the forced format name.
        QTest::newRow("unknown format") << m_mp3WithCover << QStringLiteral("nosuchformat")
                                        << QStringLiteral("Unknown input format: nosuchformat");
        const QString text = m_dir.filePath(QStringLiteral("text.mp3"));
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 2,200 bytes of plain text (22 bytes repeated 100 times); the .mp3 extension alone is not
        // enough for it to be accepted.
        file.write(QByteArray("plain words, no sound\n").repeated(100));
        file.close();
        QTest::newRow("text") << text << QString()
                              << text + QStringLiteral(": Invalid data found when processing input");
    }

    // After a refusal the decoder stays unloaded: the stream count is -1 and decode() fails.
    void refusedFiles() {
        QFETCH(QString, path);
        QFETCH(QString, formatName);
        QFETCH(QString, message);
        FFmpegDecoder decoder;
        QVERIFY(!decoder.loadFile(path, formatName));
        QCOMPARE(decoder.lastError(), message);
        QCOMPARE(decoder.streamCount(), -1);
        QVERIFY(!decoder.decode(-1));
    }
};

// Runs without a GUI application; QImage and QColor still work there.
QTEST_GUILESS_MAIN(TestFFmpegDecoder)
#include "tst_ffmpegdecoder.moc"
