/*
 * Drives FolderLister over real trees built in temporary directories. Each test sets a folder and
 * options, calls start, blocks in waitForFinished, then checks files(), outcome(), failures() and
 * the status text. The walk helper wraps that start-then-wait order, and on a timeout it returns a
 * one-item message instead of paths, so the test fails on a comparison rather than hanging. Raw
 * POSIX calls build the cases Qt paths cannot express: names that are not UTF-8, and trees deeper
 * than any single path may reach. Results are made relative to the root before comparing, so
 * temporary directory names never appear in expectations.
 */
#include "media/FolderLister.h"

#include "TestSupport.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// File names relative to the root, in the walk's order.
QStringList relative(const QString& root, const QStringList& files) {
    // One QDir for the whole list: root/B/y.mp3 becomes "B/y.mp3", and the input's order is kept
    // so walk order can still be checked.
    const QDir dir(root);
    QStringList names;
    for (const QString& file : files)
        names << dir.relativeFilePath(file);
    return names;
}

// Takes the name as bytes so they reach the system unchanged, including bytes no QString path
// could carry. Success needs both the open and the close to succeed, and the file is left empty.
bool makeRawFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

// Folders of 200-byte names, one inside the other, until the path is longer
// than the system lets a path be; a file at the bottom. Made relative to open
// folders, since no path reaches there.
bool makeDeepTree(const QByteArray& root, int length) {
    // Works from an open descriptor: each level is made with mkdirat and entered with openat
    // relative to the previous one, so no call ever needs the whole path.
    int fd = ::open(root.constData(), O_DIRECTORY | O_CLOEXEC);
    const QByteArray name(200, 'd');
    // reached tracks the path length so far, adding 200 for the name and 1 for the slash. With a
    // 20-byte root and length 420, it makes two levels (20, then 221, then 422) and stops. A
    // failed open leaves fd negative and ends the loop.
    for (qsizetype reached = root.size(); fd >= 0 && reached < length; reached += name.size() + 1) {
        if (::mkdirat(fd, name.constData(), 0755) != 0)
            return false;
        const int next = ::openat(fd, name.constData(), O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    // Catches both a root that could not be opened and a failed openat on the last level.
    if (fd < 0)
        return false;
    // The .wav name means the walker would list this file if it could reach it.
    const int file = ::openat(fd, "deep.wav", O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ::close(fd);
    return file >= 0 && ::close(file) == 0;
}

// Sixty seconds bounds each walk. The message returned on timeout makes any comparison against
// expected names fail and show why.
QStringList walk(FolderLister& lister) {
    lister.start();
    if (!lister.waitForFinished(60000))
        return {QStringLiteral("the walk did not finish")};
    return lister.files();
}

} // namespace

class TestFolderLister : public QObject {
    Q_OBJECT

private slots:
    // ignored and addOnly are semicolon-separated type lists handed to the setters as text;
    // expected is the set of names that should remain.
    void filters_data() {
        QTest::addColumn<QString>("ignored");
        QTest::addColumn<QString>("addOnly");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{QStringLiteral("a.flac"), QStringLiteral("b.Mp3"),
                              QStringLiteral("c.wav"),  QStringLiteral("archive.tar.gz"),
                              QStringLiteral("noext"),  QStringLiteral(".hidden.mp3")};
        QTest::newRow("no filters") << QString() << QString() << all;
        // Matching ignores case: "MP3" drops both b.Mp3 and .hidden.mp3.
        QTest::newRow("ignored, any case")
            << QStringLiteral("flac;MP3") << QString()
            << QStringList{QStringLiteral("c.wav"), QStringLiteral("archive.tar.gz"),
                           QStringLiteral("noext")};
        // With flac in both lists, a.flac is still kept, and every other file is dropped by the
        // add-only list.
        QTest::newRow("add-only wins over ignored")
            << QStringLiteral("flac") << QStringLiteral("flac") << QStringList{QStringLiteral("a.flac")};
        QTest::newRow("add-only, several")
            << QString() << QStringLiteral("WAV;mp3")
            << QStringList{QStringLiteral("b.Mp3"), QStringLiteral("c.wav"), QStringLiteral(".hidden.mp3")};
        // The entry is compared as written, dot included, so nothing is removed.
        QTest::newRow("entry with a dot matches nothing") << QStringLiteral(".flac") << QString() << all;
        // " mp3" with its leading blank drops nothing, so only a.flac goes.
        QTest::newRow("entry with a blank matches nothing")
            << QStringLiteral("flac; mp3") << QString()
            << QStringList{QStringLiteral("b.Mp3"), QStringLiteral("c.wav"), QStringLiteral("archive.tar.gz"),
                           QStringLiteral("noext"), QStringLiteral(".hidden.mp3")};
        // Only the last extension counts: archive.tar.gz is gz, so ignoring tar leaves it. noext
        // has no extension and is dropped by any add-only list.
        QTest::newRow("last extension only")
            << QStringLiteral("tar") << QStringLiteral("gz") << QStringList{QStringLiteral("archive.tar.gz")};
    }

    // Both lists are sorted because this test checks which files are listed, not their order. A
    // filtered walk still ends Complete with no exit message.
    void filters() {
        QFETCH(QString, ignored);
        QFETCH(QString, addOnly);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        for (const char* name : {"a.flac", "b.Mp3", "c.wav", "archive.tar.gz", "noext", ".hidden.mp3"})
            QVERIFY(TestSupport::touch(dir.filePath(QString::fromUtf8(name))));
        FolderLister lister;
        lister.setFolder(dir.path());
        lister.setIgnoredTypesText(ignored);
        lister.setAddOnlyTypesText(addOnly);
        QStringList found = relative(dir.path(), walk(lister));
        found.sort();
        expected.sort();
        QCOMPARE(found, expected);
        QCOMPARE(lister.outcome(), FolderLister::Outcome::Complete);
        QVERIFY(lister.exitMessage().isEmpty());
    }

    // A folder's own files come first; each sub-folder is walked completely before the next.
    void walkOrder() {
        // The root is the subfolder A, and touch is relied on to create B, B/C and D on the way.
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("A"));
        for (const char* name : {"x.mp3", "B/y.mp3", "B/C/z.mp3", "D/w.mp3", "D/v.mp3", "u.mp3"})
            QVERIFY(TestSupport::touch(QDir(root).filePath(QString::fromUtf8(name))));
        FolderLister lister;
        lister.setFolder(root);
        QSignalSpy finished(&lister, &FolderLister::finished);
        const QStringList files = relative(root, walk(lister));
        QCOMPARE(files.size(), 6);
        // A's own two files come first, in either order.
        QCOMPARE(QSet<QString>(files.begin(), files.begin() + 2),
                 (QSet<QString>{QStringLiteral("x.mp3"), QStringLiteral("u.mp3")}));
        // y and z sit together with z right after y. B and D each fill a block of two starting at
        // index 2 or 4, in either order. For example, x,u,B/y,B/C/z,D/w,D/v gives b=2 and d=4,
        // which shows one sub-folder is finished before the next begins.
        const qsizetype b = files.indexOf(QStringLiteral("B/y.mp3"));
        QCOMPARE(files.indexOf(QStringLiteral("B/C/z.mp3")), b + 1);
        const qsizetype d =
            qMin(files.indexOf(QStringLiteral("D/w.mp3")), files.indexOf(QStringLiteral("D/v.mp3")));
        QVERIFY(d == 2 || d == 4);
        QVERIFY(b == 2 || b == 4);
        QVERIFY(b != d);
        // files() holds absolute paths, which is why relative() is applied before comparing.
        QVERIFY(QFileInfo(lister.files().first()).isAbsolute());
        QCOMPARE(lister.statusText().isEmpty(), false);
        // QTRY_COMPARE lets the event loop run until the spy has seen exactly one finished signal
        // for the one run.
        QTRY_COMPARE(finished.size(), 1);
    }

    // A path that does not exist and a path to a plain file both end FolderMissing with nothing
    // listed. The same lister is reused, so a second start after a failed run is covered too.
    void missingFolder() {
        QTemporaryDir dir;
        FolderLister lister;
        lister.setFolder(dir.filePath(QStringLiteral("nothing here")));
        QVERIFY(walk(lister).isEmpty());
        QCOMPARE(lister.outcome(), FolderLister::Outcome::FolderMissing);
        QVERIFY(!lister.running());

        // A file is not a folder to walk.
        QVERIFY(TestSupport::touch(dir.filePath(QStringLiteral("file.mp3"))));
        lister.setFolder(dir.filePath(QStringLiteral("file.mp3")));
        QVERIFY(walk(lister).isEmpty());
        QCOMPARE(lister.outcome(), FolderLister::Outcome::FolderMissing);
    }

    // Links back to an ancestor or to a folder already walked are not followed again.
    void symbolicLinkLoops() {
        // up points back at the root, again at B, and self is a relative link to B itself. File
        // names are compared rather than paths, so any link followed a second time would show up
        // as a duplicate name.
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("A"));
        QVERIFY(TestSupport::touch(root + QStringLiteral("/a.mp3")));
        QVERIFY(TestSupport::touch(root + QStringLiteral("/B/b.mp3")));
        QVERIFY(QFile::link(root, root + QStringLiteral("/B/up")));
        QVERIFY(QFile::link(root + QStringLiteral("/B"), root + QStringLiteral("/again")));
        QVERIFY(QFile::link(QStringLiteral("."), root + QStringLiteral("/B/self")));
        FolderLister lister;
        lister.setFolder(root);
        QStringList names;
        for (const QString& file : walk(lister))
            names << QFileInfo(file).fileName();
        names.sort();
        QCOMPARE(names, (QStringList{QStringLiteral("a.mp3"), QStringLiteral("b.mp3")}));
        QCOMPARE(lister.outcome(), FolderLister::Outcome::Complete);
    }

    // Names are bytes: a name that is not UTF-8 and a path past the system's
    // limit cannot be handed on, so each is reported with its reason; the
    // rest of the walk goes on and nothing is left out without a word.
    void unusableNamesAreReported() {
        QTemporaryDir dir;
        // The root's bytes, to which raw byte names are appended below.
        const QByteArray root = QFile::encodeName(dir.path());
        // rm -rf removes the whole temporary tree, deep levels included, however the test leaves,
        // even through a failed QVERIFY.
        auto removeDeepTree = qScopeGuard([&] {
            QProcess::execute(QStringLiteral("rm"), {"-rf", dir.path()});
        });
        QVERIFY(TestSupport::touch(dir.filePath(QStringLiteral("good.wav"))));
        // A folder and a file whose names hold bytes that are not valid UTF-8, with one file
        // inside the folder.
        QCOMPARE(::mkdir(root + "/Caf\xe9 album", 0755), 0);
        QVERIFY(makeRawFile(root + "/Caf\xe9 album/t1.wav"));
        QVERIFY(makeRawFile(root + "/\xff\xfe.wav"));
        // This file also has a bad name but is ignored by type, and no failure is expected for it,
        // so files filtered out by type are never reported.
        QVERIFY(makeRawFile(root + "/notes\xe9.txt"));
        QVERIFY(makeDeepTree(root, 4854));

        FolderLister lister;
        lister.setFolder(dir.path());
        lister.setIgnoredTypesText(QStringLiteral("txt"));
        // Of everything made, only good.wav can be listed.
        QCOMPARE(relative(dir.path(), walk(lister)), QStringList{"good.wav"});
        QMap<QString, QString> failures;
        // Each failure is keyed by its first path part below the root, plus " (folder)" for
        // folders. A failure anywhere in the deep tree therefore maps to its top folder of 200
        // d's, and a second failure under the same part with a different folder flag would add a
        // key.
        for (const FolderLister::Failure& failure : lister.failures())
            failures.insert(QDir(dir.path()).relativeFilePath(failure.path).section(u'/', 0, 0) +
                                (failure.isFolder ? QStringLiteral(" (folder)") : QString()),
                            failure.reason);
        // QMap keys come sorted: "C" before "d" before U+FFFD. Bad bytes show as U+FFFD in the
        // reported paths. The file inside the bad folder has no key of its own, so only its folder
        // is reported.
        QCOMPARE(failures.keys(),
                 (QStringList{QStringLiteral("Caf\uFFFD album (folder)"),
                              QStringLiteral("d") + QString(199, u'd') + QStringLiteral(" (folder)"),
                              QStringLiteral("\uFFFD\uFFFD.wav")}));
        // By that sort order, the first and last entries are the two naming failures and the
        // middle one is the deep folder.
        QVERIFY(failures.first().contains(QStringLiteral("UTF-8")));
        QVERIFY(failures.last().contains(QStringLiteral("UTF-8")));
        QVERIFY(failures.value(failures.keys().at(1)).contains(QStringLiteral("system limit")));
    }

    // Temporary files of unfinished conversions are never sources, and the
    // run's own output folder is not walked again.
    void temporaryFilesAndOutputFolderAreLeftOut() {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("tree"));
        // The two ".velmo-" names, one ending in .part and one with .part before .mp3, are the
        // unfinished conversions. .hidden.mp3 shows that a leading dot alone does not leave a file
        // out.
        for (const char* name : {"a.wav", ".velmo-123-abc.mp3.part", ".velmo-abc.part.mp3", ".hidden.mp3",
                                 "out/Mp3/a.mp3", "in/b.wav", "Mp3/c.mp3"})
            QVERIFY(TestSupport::touch(QDir(root).filePath(QString::fromUtf8(name))));
        FolderLister lister;
        lister.setFolder(root);
        // Excluding out hides out/Mp3/a.mp3, while Mp3/c.mp3 at the top still appears. The missing
        // folder in the exclusion list raises no failure.
        lister.setExcludedFolders({root + QStringLiteral("/out"), root + QStringLiteral("/missing")});
        QStringList found = relative(root, walk(lister));
        found.sort();
        QCOMPARE(found, (QStringList{".hidden.mp3", "Mp3/c.mp3", "a.wav", "in/b.wav"}));
        QVERIFY(lister.failures().isEmpty());

        // The folder asked for is walked even when it is the output folder.
        lister.setFolder(root + QStringLiteral("/out"));
        // Paths stay relative to root, so the one result reads out/Mp3/a.mp3.
        QCOMPARE(relative(root, walk(lister)), QStringList{"out/Mp3/a.mp3"});

        lister.setFolder(root);
        // Clearing the exclusions and turning recursion off leaves only the root's own files,
        // still without the temporary ones.
        lister.setExcludedFolders({});
        lister.setRecursive(false);
        found = relative(root, walk(lister));
        found.sort();
        QCOMPARE(found, (QStringList{".hidden.mp3", "a.wav"}));
    }

    // A stop set before start is kept: the run ends Stopped with nothing listed.
    void stopBeforeWalk() {
        QTemporaryDir dir;
        QVERIFY(TestSupport::touch(dir.filePath(QStringLiteral("a.mp3"))));
        FolderLister lister;
        lister.setFolder(dir.path());
        lister.setStop(true);
        QVERIFY(walk(lister).isEmpty());
        QCOMPARE(lister.outcome(), FolderLister::Outcome::Stopped);
    }

    // Stopping during a deep walk ends it early with exit code 1; whatever was
    // listed by then is a prefix of the complete walk.
    void stopDuringWalk() {
        // Sixty nested levels of ten files each, 600 in all, give a stop set just after start a
        // walk to land in.
        QTemporaryDir dir;
        QString folder = dir.path();
        for (int depth = 0; depth < 60; ++depth) {
            folder += QStringLiteral("/level%1").arg(depth);
            for (int i = 0; i < 10; ++i)
                QVERIFY(TestSupport::touch(folder + QStringLiteral("/f%1.mp3").arg(i)));
        }
        FolderLister complete;
        complete.setFolder(dir.path());
        const QStringList all = walk(complete);
        QCOMPARE(all.size(), 600);

        FolderLister lister;
        lister.setFolder(dir.path());
        // setStop right after start races the walk. Either the run ends Stopped, with a prefix of
        // the full order, or it finished first and lists everything.
        lister.start();
        lister.setStop(true);
        QVERIFY(lister.waitForFinished(60000));
        if (lister.outcome() == FolderLister::Outcome::Stopped)
            QCOMPARE(lister.files(), all.mid(0, lister.files().size()));
        else
            QCOMPARE(lister.files(), all);
    }
};

QTEST_GUILESS_MAIN(TestFolderLister)
#include "tst_folderlister.moc"
