/*
 * Exercises start-up housekeeping: StartupCleanup removing aged backend dump files and temporary
 * cover pictures, ProgramStartup::prepare clearing week-old logs, AppPaths choosing a private
 * cover folder and locating tools, and ShutdownCommand running a replaceable command.
 * Clock-dependent cases pass a shifted "now" or cut-off instead of waiting. Cases that change
 * environment variables or the shared replacement command put them back, through a scope guard or
 * a final call, because later cases and the program log depend on them.
 */
#include "base/AppPaths.h"
#include "base/Log.h"
#include "system/ProgramStartup.h"
#include "system/ShutdownCommand.h"
#include "system/StartupCleanup.h"

#include "TestSupport.h"

#include <QScopeGuard>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

// Start-up housekeeping and the replaceable shutdown command. No test here may
// reach the real power-off: every case installs a replacement first.
class TestStartupCleanup : public QObject {
    Q_OBJECT

    QTemporaryDir m_logFolder;

private slots:
    void initTestCase() {
        // Even if a case forgets, the environment points away from the real command.
        qputenv("VELMO_SHUTDOWN_COMMAND", "/bin/false");
        // Routes the program log into this run's temporary folder; startUpRemovesOldLogs restores
        // this after changing the config home.
        configureProgramLog(m_logFolder.path());
    }

    void oldDumps_data() {
        QTest::addColumn<int>("daysLater");
        QTest::addColumn<bool>("dumpsDeleted");
        // The files are touched now, so shifting "now" by 7 or 8 days plus a minute makes them
        // that old; the two rows pin the cut-off between seven and eight whole days.
        QTest::newRow("7 whole days stay") << 7 << false;
        QTest::newRow("8 days are deleted") << 8 << true;
    }
    void oldDumps() {
        QFETCH(int, daysLater);
        QFETCH(bool, dumpsDeleted);
        QTemporaryDir folder;
        const QDir dir(folder.path());
        // Only the .txt files count as dumps, matched regardless of case; the .log file, the file
        // without an extension and the folder named sub.txt must all survive.
        QVERIFY(TestSupport::touch(dir.filePath(QStringLiteral("2024_01_01_10_00_00.txt"))));
        QVERIFY(TestSupport::touch(dir.filePath(QStringLiteral("UPPER.TXT"))));
        QVERIFY(TestSupport::touch(dir.filePath(QStringLiteral("keep.log"))));
        QVERIFY(TestSupport::touch(dir.filePath(QStringLiteral("no-extension"))));
        QVERIFY(dir.mkdir(QStringLiteral("sub.txt")));

        // A little more than the whole days, so the count is not decided by seconds.
        const QDateTime now = QDateTime::currentDateTime().addDays(daysLater).addSecs(60);
        StartupCleanup::clearOldBackendOutputs(folder.path(), now);

        QCOMPARE(QFileInfo::exists(dir.filePath(QStringLiteral("2024_01_01_10_00_00.txt"))), !dumpsDeleted);
        QCOMPARE(QFileInfo::exists(dir.filePath(QStringLiteral("UPPER.TXT"))), !dumpsDeleted);
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("keep.log"))));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("no-extension"))));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("sub.txt"))).isDir());
    }

    // A data folder not made yet is the normal first start, not something to log.
    void missingFoldersAreNoError() {
        // A missing folder and an empty path must both return quietly, with a clock a year ahead
        // so that any file found would be old enough to delete.
        StartupCleanup::clearOldBackendOutputs(QStringLiteral("/nonexistent/velmo/BackendOutput"),
                                               QDateTime::currentDateTime().addYears(1));
        StartupCleanup::clearOldBackendOutputs(QString(), QDateTime::currentDateTime().addYears(1));
        StartupCleanup::clearTempCoverArtFiles(QStringLiteral("/nonexistent/velmo/covers"));
        StartupCleanup::clearTempCoverArtFiles(QString());
        // An empty log text means none of the four calls logged anything.
        QCOMPARE(TestSupport::programLogText(), QString());
    }

    void tempCoverArtFilesAreAllDeleted() {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        QVERIFY(TestSupport::touch(dir.filePath(QStringLiteral("0A1B2C3D-0000-0000-0000-000000000000.jpg"))));
        QVERIFY(TestSupport::touch(dir.filePath(QStringLiteral(".hidden"))));
        QVERIFY(dir.mkdir(QStringLiteral("nested")));
        QVERIFY(TestSupport::touch(dir.filePath(QStringLiteral("nested/inner.jpg"))));

        // Without a cut-off every plain file goes, hidden ones included, while subfolders and
        // their contents stay; the entryList check lists files only, so the nested folder itself
        // is not counted.
        StartupCleanup::clearTempCoverArtFiles(folder.path());

        QCOMPARE(dir.entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("nested/inner.jpg"))));
    }

    void recentCoverArtFilesOfOtherInstancesStay() {
        QTemporaryDir folder;
        const QDir dir(folder.path());
        QVERIFY(TestSupport::touch(dir.filePath(QStringLiteral("old.jpg"))));
        QVERIFY(TestSupport::touch(dir.filePath(QStringLiteral("recent.jpg"))));
        QFile old(dir.filePath(QStringLiteral("old.jpg")));
        QVERIFY(old.open(QIODevice::ReadWrite));
        // setFileTime needs the file open; two days back puts it before the cut-off of one day
        // ago.
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-2), QFileDevice::FileModificationTime));
        old.close();

        // With a cut-off, only files modified before it are deleted, so recent.jpg, written just
        // now, must stay.
        StartupCleanup::clearTempCoverArtFiles(folder.path(), QDateTime::currentDateTime().addDays(-1));

        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("old.jpg"))));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("recent.jpg"))));
    }

    void shutdownRunsTheReplacement() {
        QTemporaryDir folder;
        const QString marker = QDir(folder.path()).filePath(QStringLiteral("powered off"));
        // touch creates a marker file, so success can be seen without any power-off.
        ShutdownCommand::setCommand({QStringLiteral("/usr/bin/touch"), marker});
        QString error;
        QVERIFY2(ShutdownCommand::run(&error), qPrintable(error));
        QVERIFY(QFileInfo::exists(marker));
        // Clears the replacement again so later cases start from the environment's command.
        ShutdownCommand::setCommand({});
    }

    void shutdownReplacementFromEnvironment() {
        QTemporaryDir folder;
        const QString marker = QDir(folder.path()).filePath(QStringLiteral("from env"));
        // The marker path contains a space, so it is quoted; replacementCommand must split on the
        // unquoted space only, giving exactly the two items compared next.
        qputenv("VELMO_SHUTDOWN_COMMAND", QByteArray("/usr/bin/touch \"") + marker.toUtf8() + "\"");
        QCOMPARE(ShutdownCommand::replacementCommand(),
                 (QStringList{QStringLiteral("/usr/bin/touch"), marker}));
        QVERIFY(ShutdownCommand::run());
        QVERIFY(QFileInfo::exists(marker));
        // Back to the harmless command that initTestCase set.
        qputenv("VELMO_SHUTDOWN_COMMAND", "/bin/false");
    }

    // Every front end's start-up removes the logs of runs more than a week old,
    // velmo-convert's as well as the window's.
    void startUpRemovesOldLogs() {
        QTemporaryDir config;
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        // Runs on every exit, failed checks included: it restores the config home and points the
        // program log back at m_logFolder.
        auto restore = qScopeGuard([&] {
            qputenv("XDG_CONFIG_HOME", oldConfig);
            configureProgramLog(m_logFolder.path());
        });
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        // Touched now, the log is eight days old by the clock given to prepare, which is past the
        // week limit.
        const QString oldLog = config.filePath(QStringLiteral("VelmoAudio/2024_01_01_10_00_00_all.nxlog"));
        QVERIFY(TestSupport::touch(oldLog));
        ProgramPaths paths;
        QString error;
        QVERIFY(ProgramStartup::prepare(paths, error, QDateTime::currentDateTime().addDays(8)));
        QVERIFY(!QFileInfo::exists(oldLog));
    }

    // Without a runtime folder the pictures go to a new folder that only this
    // user can enter; a folder of the old fixed name that someone else made
    // first (here a link to a folder of theirs) is not used, and covers are not
    // silently lost.
    void coverArtFolderIsFreshWhenTheSharedNameIsTaken() {
        QTemporaryDir temp;
        QTemporaryDir theirs;
        const QByteArray oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray oldTemp = qgetenv("TMPDIR");
        auto restore = qScopeGuard([&] {
            qputenv("XDG_RUNTIME_DIR", oldRuntime);
            qputenv("TMPDIR", oldTemp);
        });
        // With no runtime folder, the cover folder must come from TMPDIR, here a fresh temporary
        // folder.
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temp.path()));
        // Occupies the fixed name VelmoTempCoverArt-<uid> with a link to another folder, as
        // someone else could have done.
        QVERIFY(QFile::link(theirs.path(),
                            temp.filePath(QStringLiteral("VelmoTempCoverArt-%1").arg(::getuid()))));

        const QString folder = AppPaths::tempCoverArtFolder();
        QVERIFY(!folder.isEmpty());
        QCOMPARE(QFileInfo(folder).absolutePath(), temp.path());
        struct stat status {};
        // lstat does not follow links, so a returned path that is itself a link fails the S_ISDIR
        // check.
        QCOMPARE(::lstat(QFile::encodeName(folder).constData(), &status), 0);
        QVERIFY(S_ISDIR(status.st_mode));
        QCOMPARE(status.st_uid, ::getuid());
        // Owner read, write and search only, with no group or other bits.
        QCOMPARE(status.st_mode & 0777, mode_t(0700));
        // A second call must not hand back the same folder.
        QVERIFY(AppPaths::tempCoverArtFolder() != folder);
    }

    void findTool_data() {
        QTest::addColumn<bool>("bundled");
        QTest::addColumn<bool>("bundledExecutable");
        QTest::addColumn<bool>("onPath");
        QTest::addColumn<QString>("found");
        // found names which of the two paths findTool must return, or none at all.
        QTest::newRow("bundled wins over PATH") << true << true << true << QStringLiteral("bundled");
        QTest::newRow("bundled but not executable") << true << false << true << QStringLiteral("path");
        QTest::newRow("PATH only") << false << false << true << QStringLiteral("path");
        QTest::newRow("nowhere") << false << false << false << QString();
    }
    // A bundled build sits in the ffmpeg folder beside the program; a name of
    // this run's own keeps the tests that look for the real ffmpeg undisturbed.
    void findTool() {
        QFETCH(bool, bundled);
        QFETCH(bool, bundledExecutable);
        QFETCH(bool, onPath);
        QFETCH(QString, found);
        const QString name = QStringLiteral("velmo-test-tool-%1").arg(QCoreApplication::applicationPid());
        // The bundled tool folder may already exist; toolFolderExisted keeps the cleanup from
        // removing a folder this case did not create.
        const QString toolFolder = QDir(AppPaths::toolFolder()).filePath(AppPaths::bundledToolSubFolder());
        const bool toolFolderExisted = QFileInfo(toolFolder).isDir();
        const QString bundledPath = QDir(toolFolder).filePath(name);
        QTemporaryDir pathFolder;
        const QString pathTool = QDir(pathFolder.path()).filePath(name);
        const QByteArray oldPath = qgetenv("PATH");
        auto restore = qScopeGuard([&] {
            QFile::remove(bundledPath);
            if (!toolFolderExisted)
                QDir().rmdir(toolFolder);
            qputenv("PATH", oldPath);
        });
        if (bundled) {
            // writeFile writes the same script without the executable bit, which findTool must
            // pass over in favour of PATH.
            QVERIFY(bundledExecutable ? TestSupport::writeScript(bundledPath, "#!/bin/sh\n")
                                      : TestSupport::writeFile(bundledPath, "#!/bin/sh\n"));
        }
        if (onPath)
            QVERIFY(TestSupport::writeScript(pathTool, "#!/bin/sh\n"));
        // PATH is replaced, not extended, so only pathFolder can supply the tool.
        qputenv("PATH", QFile::encodeName(pathFolder.path()));

        const QString expected = found == QLatin1String("bundled") ? bundledPath
                                 : found == QLatin1String("path")  ? pathTool
                                                                   : QString();
        QCOMPARE(AppPaths::findTool(name), expected);
    }

    void failingShutdownIsReported() {
        // /bin/false starts and exits non-zero, while the second command cannot be started at all;
        // both must return false with an error text.
        ShutdownCommand::setCommand({QStringLiteral("/bin/false")});
        QString error;
        QVERIFY(!ShutdownCommand::run(&error));
        QVERIFY(!error.isEmpty());
        ShutdownCommand::setCommand({QStringLiteral("/nonexistent/shutdown-tool")});
        QVERIFY(!ShutdownCommand::run(&error));
        QVERIFY(!error.isEmpty());
        ShutdownCommand::setCommand({});
    }
};

QTEST_GUILESS_MAIN(TestStartupCleanup)
#include "tst_startupcleanup.moc"
