/*
 * Checks how finished files are put in place, and how temporary outputs are named and cleaned up.
 * Each test works in its own QTemporaryDir and reads file contents back. A wrong move therefore
 * shows as changed or missing text, not only as a wrong return value.
 */
#include "base/FileMove.h"
#include "base/TemporaryOutput.h"

#include "TestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

// Putting finished files in place: never over a file that is there, and the
// temporary files of writers that died are found and removed.
class TestFileMove : public QObject {
    Q_OBJECT

private slots:
    void moveWithoutReplacing() {
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral("from"));
        const QString to = dir.filePath(QStringLiteral("to"));
        QVERIFY(TestSupport::writeFile(from, "new"));
        QVERIFY(TestSupport::writeFile(to, "precious"));
        // With the destination present the move is refused and both files keep their contents.
        QCOMPARE(::moveWithoutReplacing(from, to), MoveOutcome::TargetExists);
        QCOMPARE(TestSupport::readText(to), QStringLiteral("precious"));
        QCOMPARE(TestSupport::readText(from), QStringLiteral("new"));

        // Once the destination is gone the same move succeeds and the source disappears, so it was
        // moved, not copied.
        QVERIFY(QFile::remove(to));
        QCOMPARE(::moveWithoutReplacing(from, to), MoveOutcome::Moved);
        QCOMPARE(TestSupport::readText(to), QStringLiteral("new"));
        QVERIFY(!QFileInfo::exists(from));

        // The source no longer exists, so this move fails and must give a reason through the
        // optional error text.
        QString error;
        QCOMPARE(::moveWithoutReplacing(from, dir.filePath(QStringLiteral("again")), &error),
                 MoveOutcome::Failed);
        QVERIFY(!error.isEmpty());
    }

    void moveToFreeName() {
        QTemporaryDir dir;
        const QString to = dir.filePath(QStringLiteral("a.mp3"));
        QVERIFY(TestSupport::writeFile(to, "first"));
        QVERIFY(TestSupport::writeFile(dir.filePath(QStringLiteral("a_1.mp3")), "second"));
        const QString from = dir.filePath(QStringLiteral("from"));
        QVERIFY(TestSupport::writeFile(from, "third"));
        // a.mp3 and a_1.mp3 are taken, so a_2.mp3 is the first free numbered name; the existing
        // file keeps its contents.
        QCOMPARE(::moveToFreeName(from, to), dir.filePath(QStringLiteral("a_2.mp3")));
        QCOMPARE(TestSupport::readText(to), QStringLiteral("first"));
        QCOMPARE(TestSupport::readText(dir.filePath(QStringLiteral("a_2.mp3"))), QStringLiteral("third"));
    }

    // The temporary name keeps the destination's extension inside, so the cover
    // tool knows the container, but ends in one that no add path accepts.
    void temporaryNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("temporary");
        QTest::newRow("current form") << ".velmo-123-abc.mp3.part" << true;
        QTest::newRow("older form") << ".velmo-abc.part.mp3" << true;
        QTest::newRow("hidden audio") << ".velmo.mp3" << false;
        // Without the leading dot a name is not temporary, even with the rest of the current form.
        QTest::newRow("a song") << "velmo-123-abc.mp3.part" << false;
        QTest::newRow("plain") << "a.mp3" << false;
    }
    void temporaryNames() {
        QFETCH(QString, name);
        QFETCH(bool, temporary);
        QCOMPARE(isTemporaryOutputName(name), temporary);
    }
    void temporaryPathForADestination() {
        // The destination's name is 1 + 240 + 5 = 246 characters long, yet the temporary name must
        // stay under 64 while keeping the process id and the .opus extension.
        QTemporaryDir dir;
        const QString path = temporaryOutputPathFor(
            dir.filePath(QStringLiteral("x") + QString(240, u'y') + QStringLiteral(".opus")));
        const QFileInfo info(path);
        QCOMPARE(info.absolutePath(), dir.path());
        QVERIFY(isTemporaryOutputName(info.fileName()));
        QVERIFY(info.fileName().endsWith(QStringLiteral(".opus.part")));
        QVERIFY(
            info.fileName().startsWith(QStringLiteral(".velmo-%1-").arg(QCoreApplication::applicationPid())));
        QVERIFY(info.fileName().size() < 64);
    }

    // Only files of writers that no longer run go; this process's own stay, and so
    // does everything else.
    void staleTemporaryFiles() {
        QTemporaryDir dir;
        // Only the file named with endedProcessId's id is expected to be removed; the one with
        // this process's id must stay.
        const QString dead =
            dir.filePath(QStringLiteral(".velmo-%1-abc.mp3.part").arg(TestSupport::endedProcessId()));
        const QString alive =
            dir.filePath(QStringLiteral(".velmo-%1-def.mp3.part").arg(QCoreApplication::applicationPid()));
        // The older form, a plain song and an id that is not a number all stay; removal needs the
        // current form with a numeric id.
        const QStringList others{dir.filePath(QStringLiteral(".velmo-xyz.part.mp3")),
                                 dir.filePath(QStringLiteral("song.mp3")),
                                 dir.filePath(QStringLiteral(".velmo-1x-abc.mp3.part"))};
        for (const QString& path : QStringList{dead, alive} + others)
            QVERIFY(TestSupport::touch(path));
        QCOMPARE(removeStaleTemporaryOutputs(dir.path()), QStringList{dead});
        QVERIFY(!QFileInfo::exists(dead));
        QVERIFY(QFileInfo::exists(alive));
        for (const QString& path : others)
            QVERIFY(QFileInfo::exists(path));
        // A folder that does not exist gives an empty list, not an error.
        QCOMPARE(removeStaleTemporaryOutputs(dir.filePath(QStringLiteral("missing"))), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestFileMove)
#include "tst_filemove.moc"
