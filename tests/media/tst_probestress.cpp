// Probes many good and bad files in a row with one probe and one decoder, the
// way a long session adds them, and with probes on threads of their own. CTest
// also runs this program built with AddressSanitizer, where any invalid access
// or leak fails it.

#include "media/FFmpegDecoder.h"
#include "media/FileProbe.h"
#include "media/FolderLister.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Number of copies made in good/. manyFilesInARow probes them twice, for 400 good probes.
constexpr int GoodFileCount = 200;

// What a probe found in a file, in a form two probes of it can be compared by.
QString summary(const ProbeResult& result) {
    // errorText comes first, then one part per audio stream and one per cover. For a cover only
    // the written picture's width is used, because picture paths differ from probe to probe.
    QStringList parts{result.errorText};
    for (const AudioStream& stream : result.audioStreams)
        parts << QStringLiteral("%1:%2:%3:%4:%5")
                     .arg(stream.streamIndex)
                     .arg(stream.codec)
                     .arg(stream.samplingRate)
                     .arg(stream.channels)
                     .arg(stream.duration);
    for (const CoverArt& cover : result.coverArtStreams)
        parts << QStringLiteral("cover %1 %2")
                     .arg(cover.streamIndex)
                     .arg(QImage(cover.tempFilePath).size().width());
    return parts.join(u' ');
}

} // namespace

class TestProbeStress : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Every probe writes its pictures here; tests count its files to check that none is left
    // behind.
    QTemporaryDir m_coverDir;
    QStringList m_goodFiles;
    QList<MediaFixtures::BadInput> m_badInputs;

    QStringList coverFiles() const { return QDir(m_coverDir.path()).entryList(QDir::Files); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_coverDir.isValid());
        const QDir dir(m_dir.path());
        dir.mkpath(QStringLiteral("bad"));
        dir.mkpath(QStringLiteral("good"));
        m_badInputs = MediaFixtures::makeBadInputs(dir.filePath(QStringLiteral("bad")));

        // A few kinds of file, copied many times over.
        QStringList kinds;
        const auto kind = [&](const char* name) {
            kinds << dir.filePath(QString::fromUtf8(name));
            return kinds.last();
        };
        QVERIFY(MediaFixtures::makeMp3WithCovers(kind("cover.mp3"), {QStringLiteral("red")}));
        QVERIFY(MediaFixtures::makeMp3WithCovers(kind("two covers.mp3"),
                                                 {QStringLiteral("red"), QStringLiteral("blue")}));
        QVERIFY(TestSupport::makeTone(kind("tone.flac"), 1.0));
        QVERIFY(TestSupport::makeTone(kind("tone.m4a"), 1.0, 48000, 2, QStringList({"-c:a", "aac"})));
        QVERIFY(MediaFixtures::makeFilmWithCover(kind("film.mkv"), QStringLiteral("green"),
                                                 QStringLiteral("red")));
        // A 2 s tone cut to half its bytes, so one kind is damaged yet still expected to probe
        // without error.
        const QString half = kind("cut.flac");
        QVERIFY(TestSupport::makeTone(half, 2.0));
        QFile cut(half);
        QVERIFY(cut.open(QIODevice::ReadWrite) && cut.resize(cut.size() / 2));
        cut.close();

        // Copies cycle through the six kinds. For i=7, 7 % 6 = 1, so the copy is "good/007 two
        // covers.mp3".
        for (int i = 0; i < GoodFileCount; ++i) {
            const QString source = kinds[i % kinds.size()];
            const QString copy = dir.filePath(QStringLiteral("good/%1 %2")
                                                  .arg(i, 3, 10, QLatin1Char('0'))
                                                  .arg(QFileInfo(source).fileName()));
            QVERIFY(QFile::copy(source, copy));
            m_goodFiles << copy;
        }
    }

    void manyFilesInARow() {
        FFmpegDecoder decoder;
        FileProbe probe(&decoder, m_coverDir.path());
        // Never set, so no probe in this test is asked to stop.
        const std::atomic<bool> notStopped{false};
        // Two rounds with the bad inputs first each time, so the second round runs on a probe and
        // decoder that have already been through every failure.
        for (int round = 0; round < 2; ++round) {
            for (const MediaFixtures::BadInput& input : std::as_const(m_badInputs)) {
                const ProbeResult result = probe.probe(input.path, notStopped);
                QVERIFY2(result.errorText.startsWith(input.errorStart), qPrintable(result.errorText));
                QVERIFY(result.audioStreams.isEmpty());
            }
            for (const QString& file : std::as_const(m_goodFiles)) {
                ProbeResult result = probe.probe(file, notStopped);
                QVERIFY2(result.errorText.isEmpty(), qPrintable(result.errorText));
                QVERIFY(!result.audioStreams.isEmpty());
                // Moving the records into a MediaFile and calling deleteCoverArtTempFiles removes
                // the pictures. The empty cover folder at the end shows none were left.
                MediaFile media;
                media.filePath = file;
                media.audioStreams = std::move(result.audioStreams);
                media.coverArtStreams = std::move(result.coverArtStreams);
                media.deleteCoverArtTempFiles();
            }
        }
        QVERIFY(coverFiles().isEmpty());
    }

    // A stop set from another thread while the probe runs ends it between
    // streams; the probe's decoder must be ready for the next file all the same.
    void stoppedFromAnotherThread() {
        FileProbe probe(nullptr, m_coverDir.path());
        for (int i = 0; i < 40; ++i) {
            std::atomic<bool> stopRequested{false};
            ProbeResult result;
            // The worker thread writes result while this thread may set the flag; join makes
            // result safe to read here.
            std::thread worker([&] { result = probe.probe(m_goodFiles[i], stopRequested); });
            // Odd rounds ask for a stop at once. Only rounds that were never stopped are checked
            // for streams, and discard clears whatever a round produced.
            if (i % 2)
                stopRequested.store(true);
            worker.join();
            if (!stopRequested.load()) {
                QVERIFY2(result.errorText.isEmpty(), qPrintable(result.errorText));
                QVERIFY(!result.audioStreams.isEmpty());
            }
            result.discard();
        }
        QVERIFY(coverFiles().isEmpty());
    }

    // Probes of their own on several threads at once must find in each file
    // what one probe alone finds, and never write two pictures to one name.
    void severalProbesAtOnce() {
        // The expected summaries come from one probe working through the files in order on this
        // thread.
        const std::atomic<bool> notStopped{false};
        QStringList expected;
        {
            FileProbe probe(nullptr, m_coverDir.path());
            for (const QString& file : std::as_const(m_goodFiles)) {
                ProbeResult result = probe.probe(file, notStopped);
                expected << summary(result);
                result.discard();
            }
        }

        constexpr int ThreadCount = 4;
        std::vector<ProbeResult> results(m_goodFiles.size());
        std::vector<std::thread> threads;
        // Thread t takes files t, t+4, t+8 and so on, writing only its own slots of results.
        // results was sized beforehand, so no thread grows it.
        for (int t = 0; t < ThreadCount; ++t)
            threads.emplace_back([&, t] {
                FileProbe probe(nullptr, m_coverDir.path());
                for (qsizetype i = t; i < m_goodFiles.size(); i += ThreadCount)
                    results[i] = probe.probe(m_goodFiles[i], notStopped);
            });
        for (std::thread& thread : threads)
            thread.join();

        QSet<QString> picturePaths;
        qsizetype pictureCount = 0;
        for (qsizetype i = 0; i < m_goodFiles.size(); ++i) {
            QCOMPARE(summary(results[i]), expected[i]);
            for (const CoverArt& cover : std::as_const(results[i].coverArtStreams))
                picturePaths.insert(cover.tempFilePath);
            pictureCount += results[i].coverArtStreams.size();
        }
        // pictureCount > 0 keeps the uniqueness check from passing on empty results.
        QVERIFY(pictureCount > 0);
        // As many distinct paths as pictures means no two pictures shared a name, and the folder's
        // file count matching it shows none was overwritten.
        QCOMPARE(picturePaths.size(), pictureCount);
        QCOMPARE(coverFiles().size(), pictureCount);
        for (ProbeResult& result : results)
            result.discard();
        QVERIFY(coverFiles().isEmpty());
    }

    void walkTheFixtures() {
        FolderLister lister;
        lister.setFolder(m_dir.path());
        lister.setIgnoredTypesText(QStringLiteral("jpg"));
        lister.start();
        QVERIFY(lister.waitForFinished(60000));
        QCOMPARE(lister.outcome(), FolderLister::Outcome::Complete);
        // The lower bound counts the 200 copies plus the bad inputs less two. The six kind files
        // at the top are listed too.
        QVERIFY(lister.files().size() >= GoodFileCount + m_badInputs.size() - 2);
    }

    void cleanupTestCase() {
        // Removes any pictures left behind if a test failed before its own discard.
        for (const QString& name : coverFiles())
            QFile::remove(QDir(m_coverDir.path()).filePath(name));
    }
};

QTEST_GUILESS_MAIN(TestProbeStress)
#include "tst_probestress.moc"
