/*
 * Drives FileAdder and AddQueue against real media files made in one temporary folder, which all
 * test functions share, and checks what reaches a FileListModel, the LogModel, the signals and the
 * cover folder. Each FileAdder is built on a list, a log and a cover folder, and then given
 * settings and an add call. The finished signal and the list are checked right after the call
 * returns. Pictures that probing ahead of the list may still leave are awaited with the QTRY
 * macros. Fixture files are made only when missing, so data rows and later tests reuse them.
 */
#include "MediaFixtures.h"
#include "TestSupport.h"
#include "engine/AddQueue.h"
#include "engine/FileAdder.h"
#include "engine/FileListModel.h"
#include "engine/LogModel.h"

#include <QtTest>

// Adding files to the run's list: the reasons a file is refused, the extension
// gate of folders, and an abort that keeps what was added before it.
class TestFileAdder : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

    // Resolves a name inside the shared temporary folder; nested names such as tree/sub/deep.wav
    // need their folders made first with mkpath.
    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }

    // Returns the path of a half-second tone and makes it only if it is not already there, so data
    // rows and later tests share one file. An empty string means it could not be made, which
    // callers test with isEmpty.
    QString tone(const QString& name) const {
        const QString file = path(name);
        if (!QFileInfo::exists(file) && !TestSupport::makeTone(file, 0.5))
            return QString();
        return file;
    }

    // Collects the source paths in list order, so one comparison checks both which files were
    // added and their order.
    static QStringList listedPaths(const FileListModel& files) {
        QStringList paths;
        for (const MediaFile& file : files.mediaFiles())
            paths << file.filePath;
        return paths;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        // Points the XDG config location at the temporary folder, so settings read or written
        // during the run stay inside it.
        qputenv("XDG_CONFIG_HOME", m_folder.path().toUtf8());
    }

    // Only the last suffix counts and case is ignored: song.mp3.txt is refused for its txt, and a
    // bare mp3 with no dot has no extension at all.
    void gateTakesAudioAndVideoExtensionsInAnyCase_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("taken");
        QTest::newRow("audio") << "song.flac" << true;
        QTest::newRow("upper case") << "SONG.FLAC" << true;
        QTest::newRow("rare audio") << "film.dtsma" << true;
        QTest::newRow("video") << "clip.mkv" << true;
        QTest::newRow("text") << "notes.txt" << false;
        QTest::newRow("audio name, other extension") << "song.mp3.txt" << false;
        QTest::newRow("no extension") << "mp3" << false;
    }
    void gateTakesAudioAndVideoExtensionsInAnyCase() {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        QCOMPARE(FileAdder::hasMediaExtension(QStringLiteral("/music/") + name), taken);
    }

    // Every refused file says why, with its path where the reason is about the file.
    void refusedFilesAreNotListed() {
        FileListModel files;
        LogModel log;
        FileAdder adder(files, log, path(QStringLiteral("covers")));
        // The first setting lists ignored types separated by semicolons. Because ignored.wav is
        // refused against WAV, the match ignores case.
        adder.setSettings({QStringLiteral("aiff;WAV"), QString(), QString()});

        // The wav is a real tone, so its refusal can only come from the type setting and not from
        // a failed probe.
        const QString wav = tone(QStringLiteral("ignored.wav"));
        FileAdder::AddResult result = adder.addMediaFile(wav);
        QCOMPARE(result.status, FileAdder::AddStatus::Failed);
        QCOMPARE(result.error, QStringLiteral("This file type is ignored: ") + wav);

        const QList<MediaFixtures::BadInput> inputs =
            MediaFixtures::makeBadInputs(path(QStringLiteral("bad")));
        for (const MediaFixtures::BadInput& input : inputs) {
            result = adder.addMediaFile(input.path);
            QVERIFY2(result.status == FileAdder::AddStatus::Failed, qPrintable(input.name));
            const QFileInfo info(input.path);
            // Three kinds of expected reason: a missing path or a folder gets the not-found
            // sentence, the video fixture without audio gets its own sentence, and every other bad
            // input must begin with its fixture's errorStart and end with a blank and its path.
            if (!info.exists() || info.isDir())
                QCOMPARE(result.error, QStringLiteral("Cannot find ") + input.path +
                                           QStringLiteral(" to add to the list."));
            else if (input.name == QLatin1String("video without audio"))
                QCOMPARE(result.error,
                         QStringLiteral("Cannot find any audio stream in ") + input.path + u'.');
            else
                QVERIFY2(result.error.startsWith(input.errorStart) &&
                             result.error.endsWith(u' ' + input.path),
                         qPrintable(input.name + QStringLiteral(": ") + result.error));
        }
        // Not one refused input may leave a row behind.
        QCOMPARE(files.mediaFiles().size(), 0);
    }

    void folderGateSkipsOtherFilesSilently_data() {
        QTest::addColumn<bool>("withSubFolders");
        QTest::addColumn<int>("added");
        QTest::newRow("own files") << false << 1;
        QTest::newRow("with sub-folders") << true << 2;
    }
    void folderGateSkipsOtherFilesSilently() {
        QFETCH(bool, withSubFolders);
        QFETCH(int, added);
        // The tree holds a flac at the top, a wav one level down and a text file. Both data rows
        // reuse it, since mkpath and tone leave existing files alone.
        QVERIFY(QDir().mkpath(path(QStringLiteral("tree/sub"))));
        QVERIFY(!tone(QStringLiteral("tree/top.flac")).isEmpty());
        QVERIFY(!tone(QStringLiteral("tree/sub/deep.wav")).isEmpty());
        QVERIFY(TestSupport::writeFile(path(QStringLiteral("tree/notes.txt")), "not audio"));

        FileListModel files;
        LogModel log;
        FileAdder adder(files, log, path(QStringLiteral("covers")));
        QSignalSpy finished(&adder, &FileAdder::finished);
        // Without sub-folders only top.flac counts (1); with them deep.wav is added too (2).
        // notes.txt fails the extension gate silently, so the second finished argument, the
        // failure count, stays 0 in both rows.
        adder.addFolder(path(QStringLiteral("tree")), withSubFolders);
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), added);
        QCOMPARE(finished.at(0).at(1).toInt(), 0);
        QCOMPARE(files.mediaFiles().size(), added);
        // The elapsed time is printed as hh:mm:ss, so this holds only while the add takes under a
        // second.
        QCOMPARE(log.entries().last().message, QStringLiteral("Added %1 file(s) in 00:00:00").arg(added));
    }

    // Dropped files pass the gate; files named on a command line are added like
    // chosen ones, so an unknown extension is probed and a missing file fails
    // with its reason. Folders keep the gate either way.
    void namedFilesSkipTheGate_data() {
        QTest::addColumn<bool>("named");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("failed");
        // Dropped: odd.name, notes.txt and gone.flac fail the gate without a signal, and in/dir is
        // walked with the gate, giving deep.wav but not readme.txt. Named: odd.name is probed and
        // taken because it is a copy of the tone, while notes.txt fails its probe and gone.flac is
        // missing, each reported in the order given.
        QTest::newRow("dropped") << false
                                 << QStringList{QStringLiteral("in/tune.flac"),
                                                QStringLiteral("in/dir/deep.wav")}
                                 << QStringList();
        QTest::newRow("named") << true
                               << QStringList{QStringLiteral("in/tune.flac"), QStringLiteral("in/odd.name"),
                                              QStringLiteral("in/dir/deep.wav")}
                               << QStringList{QStringLiteral("in/notes.txt"), QStringLiteral("in/gone.flac")};
    }
    void namedFilesSkipTheGate() {
        QFETCH(bool, named);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, failed);
        QVERIFY(QDir().mkpath(path(QStringLiteral("in/dir"))));
        const QString tune = tone(QStringLiteral("in/tune.flac"));
        QVERIFY(!tune.isEmpty());
        // odd.name is the flac tone under an extension the gate does not know. It is made once and
        // shared by both rows.
        QVERIFY(QFile::exists(path(QStringLiteral("in/odd.name"))) ||
                QFile::copy(tune, path(QStringLiteral("in/odd.name"))));
        QVERIFY(!tone(QStringLiteral("in/dir/deep.wav")).isEmpty());
        QVERIFY(TestSupport::writeFile(path(QStringLiteral("in/dir/readme.txt")), "not audio"));
        QVERIFY(TestSupport::writeFile(path(QStringLiteral("in/notes.txt")), "not audio"));

        FileListModel files;
        LogModel log;
        FileAdder adder(files, log, path(QStringLiteral("covers")));
        QSignalSpy refused(&adder, &FileAdder::fileFailed);
        const QStringList paths = {tune, path(QStringLiteral("in/odd.name")),
                                   path(QStringLiteral("in/notes.txt")), path(QStringLiteral("in/gone.flac")),
                                   path(QStringLiteral("in/dir"))};
        // in/dir comes last in the path list, so in both cases its deep.wav is listed after the
        // files named directly.
        if (named)
            adder.addNamedPaths(paths);
        else
            adder.addPaths(paths);

        QStringList expected;
        for (const QString& name : std::as_const(listed))
            expected << path(name);
        QCOMPARE(listedPaths(files), expected);
        // fileFailed carries the path first and the reason second. The refusals must arrive in the
        // order their paths were given.
        QCOMPARE(refused.size(), failed.size());
        for (int index = 0; index < failed.size(); ++index)
            QCOMPARE(refused.at(index).at(0).toString(), path(failed.at(index)));
        if (named) {
            QVERIFY(refused.at(0).at(1).toString().startsWith(
                QStringLiteral("Unable to find audio streams in ")));
            QCOMPARE(refused.at(1).at(1).toString(), QStringLiteral("Cannot find ") +
                                                         path(QStringLiteral("in/gone.flac")) +
                                                         QStringLiteral(" to add to the list."));
        }
    }

    // The pictures in the cover folder, as the listed files name them and as they are on disk.
    static QStringList listedPictures(const FileListModel& files) {
        QStringList pictures;
        for (const MediaFile& file : files.mediaFiles())
            for (const CoverArt& artwork : file.coverArtStreams)
                pictures << QFileInfo(artwork.tempFilePath).fileName();
        // Sorted so that it compares against picturesIn, whose entries come sorted by name.
        pictures.sort();
        return pictures;
    }
    // Only plain files are listed, so a sub-folder in the cover folder is not counted as a
    // picture.
    static QStringList picturesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }

    // The abort button ends the operation before the next file; the files added
    // so far stay, and a drop while adding is ignored. The files probed ahead of
    // the list leave no picture behind.
    void abortKeepsWhatWasAdded() {
        QStringList sources;
        // Six mp3 files, each with one embedded picture, so every file taken into the list leaves
        // exactly one picture in the cover folder.
        for (int index = 0; index < 6; ++index) {
            sources << path(QStringLiteral("abort%1.mp3").arg(index));
            QVERIFY(MediaFixtures::makeMp3WithCovers(sources.last(), {QStringLiteral("red")}, 0.5));
        }
        const QString dropped = tone(QStringLiteral("dropped.flac"));
        const QString covers = path(QStringLiteral("abort covers"));
        QVERIFY(QDir().mkpath(covers));

        FileListModel list;
        LogModel log;
        FileAdder adder(list, log, covers);
        // The handler runs when progress reaches position 2. The test then expects two files
        // listed, the drop made while busy to be ignored, and the abort to end the operation
        // before the third file.
        connect(&adder, &FileAdder::busyProgressChanged, this, [&](int, int position) {
            if (position == 2) {
                adder.addPaths({dropped});
                adder.abort();
            }
        });
        QSignalSpy finished(&adder, &FileAdder::finished);
        adder.addFiles(sources);
        // finished reports two added and no failures, and dropped.flac is not among the listed
        // paths.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 2);
        QCOMPARE(finished.at(0).at(1).toInt(), 0);
        QVERIFY(adder.wasAborted());
        QCOMPARE(listedPaths(list), sources.mid(0, 2));
        QVERIFY(!adder.isBusy());

        // The probe may still be on a file after the abort; its picture goes too.
        QTRY_COMPARE(picturesIn(covers), listedPictures(list));
        // One picture for each listed file and none for the files probed ahead.
        QCOMPARE(listedPictures(list).size(), 2);
    }

    // The queue probes ahead of the list: what it probed and nobody took is
    // deleted when it stops or goes away, and what was taken stays.
    void stoppedQueueDeletesThePicturesNobodyTook_data() {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("stopped") << false;
        QTest::newRow("destroyed") << true;
    }
    void stoppedQueueDeletesThePicturesNobodyTook() {
        QFETCH(bool, destroyed);
        QList<AddCandidate> candidates;
        for (int index = 0; index < 5; ++index) {
            const QString file = path(QStringLiteral("ahead%1.mp3").arg(index));
            // Made only when missing, since both data rows use the same five files.
            QVERIFY(QFileInfo::exists(file) ||
                    MediaFixtures::makeMp3WithCovers(file, {QStringLiteral("red")}, 0.5));
            candidates.append({file, true});
        }
        // Each row gets its own cover folder, so pictures left by one row are never counted in the
        // other.
        const QString covers =
            path(destroyed ? QStringLiteral("ahead destroyed") : QStringLiteral("ahead stopped"));
        QVERIFY(QDir().mkpath(covers));
        QList<AddOutcome> taken;
        {
            AddQueue queue(covers);
            queue.start(candidates, AddRules());
            // Waits until the probe has finished all five files. Each probe extracts its picture,
            // so five are on disk before anything is taken.
            QTRY_VERIFY(!queue.running());
            QCOMPARE(picturesIn(covers).size(), 5);
            taken = queue.take(2);
            QCOMPARE(taken.size(), 2);
            if (!destroyed) {
                // stop drops the three untaken outcomes and their pictures at once, which leaves
                // the two taken ones.
                queue.stop();
                QVERIFY(!queue.hasOutcomes());
                QCOMPARE(picturesIn(covers).size(), 2);
            }
        }
        QStringList kept;
        for (const AddOutcome& outcome : std::as_const(taken)) {
            QCOMPARE(outcome.status, AddOutcome::Status::Added);
            QCOMPARE(outcome.file.coverArtStreams.size(), 1);
            kept << QFileInfo(outcome.file.coverArtStreams.first().tempFilePath).fileName();
        }
        kept.sort();
        // In both rows, only the pictures of the two taken outcomes remain once the queue has
        // stopped or gone.
        QCOMPARE(picturesIn(covers), kept);
    }

    // Files added in one operation keep their order however the probe and the
    // list take turns, and an adder that goes away mid-way leaves no picture.
    void manyFilesKeepTheirOrderAndAnEndedAdderLeavesNoPicture() {
        const QString folder = path(QStringLiteral("many"));
        QVERIFY(QDir().mkpath(folder));
        const QString source = path(QStringLiteral("many.mp3"));
        QVERIFY(MediaFixtures::makeMp3WithCovers(source, {QStringLiteral("blue")}, 0.5));
        QStringList sources;
        // Three hundred copies of one mp3 give the probe and the list many turns to interleave.
        // The names are zero-padded to three digits, 000 to 299.
        for (int index = 0; index < 300; ++index) {
            sources << QDir(folder).filePath(QStringLiteral("%1.mp3").arg(index, 3, 10, QLatin1Char('0')));
            QVERIFY(QFile::copy(source, sources.last()));
        }
        const QString covers = path(QStringLiteral("many covers"));
        QVERIFY(QDir().mkpath(covers));
        FileListModel list;
        LogModel log;
        {
            FileAdder adder(list, log, covers);
            adder.addFiles(sources);
            // All 300 files are taken in the order given, and the cover folder holds exactly their
            // pictures.
            QCOMPARE(adder.addedCount(), 300);
            QCOMPARE(listedPaths(list), sources);
            QCOMPARE(picturesIn(covers), listedPictures(list));

            // Clearing the list deletes every listed picture, so the folder starts empty for the
            // second run.
            list.clear();
            QVERIFY(picturesIn(covers).isEmpty());
            // The second run aborts at position 1, so exactly one row is listed.
            connect(&adder, &FileAdder::busyProgressChanged, this, [&](int, int position) {
                if (position == 1)
                    adder.abort();
            });
            adder.addFiles(sources);
            QCOMPARE(list.rowCount(), 1);
        }
        // The adder was destroyed at the end of the block. The cover folder must now hold only the
        // one listed row's picture and none from files probed ahead.
        QCOMPARE(picturesIn(covers), listedPictures(list));
    }
};

// Creates a QCoreApplication without a GUI, which is enough for models, signals and spies.
QTEST_GUILESS_MAIN(TestFileAdder)
#include "tst_fileadder.moc"
