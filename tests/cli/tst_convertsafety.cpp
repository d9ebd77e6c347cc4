#include "TestSupport.h"
#include "base/AppPaths.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// velmo-convert under hostile conditions: runs that race for a folder, leftovers
// of killed runs, odd names, sources that change, settings that are no files,
// a reader that goes away, early signals. Nothing may be lost or left out
// without a word.
class TestConvertSafety : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_ffmpeg;

    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }
    static QString program() {
        return QDir(TestSupport::programDir()).filePath(QStringLiteral("velmo-convert"));
    }

    struct Result {
        int exitCode = -1;
        QString out;
        QString err;
        QString all() const { return out + err; }
    };

    // The user's settings folder of these tests; with `toolFolder`, an ffmpeg
    // stand-in found there first.
    QProcessEnvironment environment(const QString& toolFolder = QString()) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        if (!toolFolder.isEmpty())
            env.insert(QStringLiteral("PATH"), toolFolder + u':' + env.value(QStringLiteral("PATH")));
        return env;
    }

    static Result finish(QProcess& process, int timeoutMs = 300000) {
        Result result;
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished();
            result.err = QStringLiteral("velmo-convert did not end in time");
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err += QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    Result run(const QStringList& arguments, const QProcessEnvironment& env, int timeoutMs = 300000) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program(), arguments);
        return finish(process, timeoutMs);
    }
    Result run(const QStringList& arguments) { return run(arguments, environment()); }

    // A folder with an "ffmpeg" that runs the real one after `before` (shell).
    QString wrappedFFmpeg(const QString& name, const QByteArray& before,
                          const QByteArray& extraArguments = {}) {
        const QString folder = path(QStringLiteral("tools-") + name);
        const QByteArray script = "#!/bin/sh\n" + before + "\nexec '" + QFile::encodeName(m_ffmpeg) + "' " +
                                  extraArguments + " \"$@\"\n";
        return TestSupport::writeScript(folder + QStringLiteral("/ffmpeg"), script) ? folder : QString();
    }

    static QStringList outputsOf(const QString& text) {
        QStringList outputs;
        static const QRegularExpression done(QStringLiteral("^Done: .* -> (.*)$"),
                                             QRegularExpression::MultilineOption);
        for (auto match = done.globalMatch(text); match.hasNext();)
            outputs << match.next().captured(1);
        return outputs;
    }

    // A sine tone, in a folder made for it.
    static bool tone(const QString& file, double seconds, const QStringList& extraArgs = {}) {
        return QDir().mkpath(QFileInfo(file).absolutePath()) &&
               TestSupport::makeTone(file, seconds, 44100, 2, extraArgs);
    }

    static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        QVERIFY(QFileInfo(program()).isExecutable());
        m_ffmpeg = AppPaths::findTool(QStringLiteral("ffmpeg"));
        QVERIFY(!m_ffmpeg.isEmpty());
        for (const char* name : {"src/a.flac", "src/b.flac", "src/c.flac"})
            QVERIFY(tone(path(QString::fromUtf8(name)), 1));
    }

    // Two runs into one folder at once, both with "new names": every file of
    // both runs is kept under a name of its own, and every "Done" line names it.
    void twoRunsIntoOneFolder() {
        const QString tools = wrappedFFmpeg(QStringLiteral("slow"), "sleep 1");
        const QString out = path(QStringLiteral("race"));
        const QStringList arguments{"-f",
                                    "mp3",
                                    "-j",
                                    "2",
                                    "--overwrite",
                                    "new",
                                    "--no-folder-structure",
                                    "-o",
                                    out,
                                    path(QStringLiteral("src/a.flac")),
                                    path(QStringLiteral("src/b.flac"))};
        QProcess first;
        QProcess second;
        for (QProcess* process : {&first, &second}) {
            process->setProcessEnvironment(environment(tools));
            process->start(program(), arguments);
        }
        const Result one = finish(first);
        const Result two = finish(second);
        QVERIFY2(one.exitCode == 0 && two.exitCode == 0, qPrintable(one.all() + two.all()));
        const QStringList outputs = outputsOf(one.out) + outputsOf(two.out);
        QCOMPARE(outputs.size(), 4);
        QCOMPARE(QSet<QString>(outputs.begin(), outputs.end()).size(), 4);
        QCOMPARE(filesIn(out + QStringLiteral("/Mp3")).size(), 4);
        for (const QString& output : outputs)
            QVERIFY2(QFileInfo(output).size() > 0, qPrintable(output));
    }

    // A killed writer leaves its temporary file: no later run takes it for a
    // source, and a run that writes into its folder removes it. A running
    // writer's file stays.
    void leftoversOfKilledRuns() {
        const QString out = path(QStringLiteral("leftovers"));
        const QString folder = out + QStringLiteral("/Mp3");
        const QString stale =
            folder + QStringLiteral("/.velmo-%1-abc.mp3.part").arg(TestSupport::endedProcessId());
        const QString running =
            folder + QStringLiteral("/.velmo-%1-def.mp3.part").arg(QCoreApplication::applicationPid());
        const QString olderForm = folder + QStringLiteral("/.velmo-ghi.part.mp3");
        const QString result = folder + QStringLiteral("/result.mp3");
        for (const QString& file : {stale, running, olderForm, result})
            QVERIFY(tone(file, 1, {QStringLiteral("-f"), QStringLiteral("mp3")}));

        const Result adding = run({"-f", "wav", "-o", path(QStringLiteral("leftovers-again")), out});
        QCOMPARE(adding.exitCode, 0);
        QCOMPARE(outputsOf(adding.out).size(), 1);
        QVERIFY2(!adding.all().contains(QStringLiteral(".velmo-")), qPrintable(adding.all()));

        const Result writing =
            run({"-f", "mp3", "--no-folder-structure", "-o", out, path(QStringLiteral("src/a.flac"))});
        QCOMPARE(writing.exitCode, 0);
        QStringList expected{QFileInfo(olderForm).fileName(), QFileInfo(running).fileName(),
                             QStringLiteral("a.mp3"), QStringLiteral("result.mp3")};
        expected.sort();
        QStringList found = filesIn(folder);
        found.sort();
        QCOMPARE(found, expected);
    }

    // An output folder inside the folder being converted: a re-run converts the
    // sources again, not the earlier results.
    void outputFolderInsideTheSources() {
        const QString tree = path(QStringLiteral("tree"));
        QVERIFY(QDir().mkpath(tree));
        QVERIFY(QFile::copy(path(QStringLiteral("src/a.flac")), tree + QStringLiteral("/a.flac")));
        QVERIFY(QFile::copy(path(QStringLiteral("src/b.flac")), tree + QStringLiteral("/b.flac")));
        for (int round = 0; round < 3; ++round) {
            const Result result = run({"-f", "mp3", "--no-folder-structure", "--overwrite", "overwrite", "-o",
                                       tree + QStringLiteral("/out"), tree});
            QCOMPARE(result.exitCode, 0);
            QCOMPARE(outputsOf(result.out).size(), 2);
        }
        QCOMPARE(filesIn(tree + QStringLiteral("/out/Mp3")), (QStringList{"a.mp3", "b.mp3"}));
    }

    // A file kept unfinished after a stop says so in its name; "skip" does not
    // take it for the finished file.
    void unfinishedFileIsNotTakenForAResult() {
        const QString tools = wrappedFFmpeg(QStringLiteral("realtime"), QByteArray(), "-re");
        const QString source = path(QStringLiteral("long/long.flac"));
        QVERIFY(tone(source, 60));
        const QString out = path(QStringLiteral("unfinished"));
        QProcess process;
        process.setProcessEnvironment(environment(tools));
        process.start(program(),
                      {"-f", "mp3", "--keep-unfinished", "--no-folder-structure", "-o", out, source});
        QTRY_VERIFY_WITH_TIMEOUT(filesIn(out + QStringLiteral("/Mp3")).size() == 1, 60000);
        QTest::qWait(1500);
        ::kill(pid_t(process.processId()), SIGINT);
        const Result stopped = finish(process);
        QCOMPARE(stopped.exitCode, 130);
        QCOMPARE(filesIn(out + QStringLiteral("/Mp3")), QStringList{"long.unfinished.mp3"});

        const Result again =
            run({"-f", "mp3", "--overwrite", "skip", "--no-folder-structure", "-o", out, source});
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(outputsOf(again.out), QStringList{out + QStringLiteral("/Mp3/long.mp3")});
    }

    // A source that is cut short while it is read converts into a short file:
    // the run says so instead of a plain "Done".
    void sourceCutShortIsAWarning() {
        const QString source = path(QStringLiteral("cut/cut.wav"));
        QVERIFY(tone(source, 60));
        // The stand-in cuts the source to about six seconds before ffmpeg reads it.
        const QString tools =
            wrappedFFmpeg(QStringLiteral("cutting"), "truncate -s 1M '" + QFile::encodeName(source) + "'");
        const Result result =
            run({"-f", "mp3", "--no-folder-structure", "-o", path(QStringLiteral("cut-out")), source},
                environment(tools));
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.err.contains(QStringLiteral("Warning: ")) &&
                     result.err.contains(QStringLiteral("is shorter than its source: 00:00:0")),
                 qPrintable(result.all()));

        // A whole source gives no such warning.
        const Result whole = run({"-f", "mp3", "--no-folder-structure", "-o", path(QStringLiteral("cut-out")),
                                  path(QStringLiteral("src/a.flac"))});
        QCOMPARE(whole.exitCode, 0);
        QVERIFY(!whole.all().contains(QStringLiteral("shorter")));
    }

    // Settings, presets and lists that are FIFOs are not read: the program
    // goes on with its defaults instead of waiting for a writer for ever.
    void settingsThatAreNoFiles() {
        const QString data = path(QStringLiteral("fifo-config/VelmoAudio"));
        QVERIFY(QDir().mkpath(data + QStringLiteral("/Profiles")));
        for (const char* name :
             {"settings.ini", "advanced.ini", "Profiles/profiles.dat", "Profiles/mine.prf"})
            QCOMPARE(
                ::mkfifo(QFile::encodeName(QDir(data).filePath(QString::fromUtf8(name))).constData(), 0600),
                0);
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("fifo-config")));
        const Result result = run(
            {"-n", "-f", "mp3", "-o", path(QStringLiteral("fifo-out")), path(QStringLiteral("src/a.flac"))},
            env, 30000);
        QVERIFY2(result.exitCode == 0, qPrintable(result.all()));
        QVERIFY(result.out.contains(QStringLiteral("a.mp3")));
    }

    // A reader that goes away ends the printing, not the conversion.
    void closedOutputKeepsConverting() {
        const QString out = path(QStringLiteral("pipe"));
        QStringList arguments{"-f",
                              "mp3",
                              "-j",
                              "1",
                              "--no-folder-structure",
                              "-o",
                              out,
                              path(QStringLiteral("src/a.flac")),
                              path(QStringLiteral("src/b.flac")),
                              path(QStringLiteral("src/c.flac"))};
        for (QString& argument : arguments)
            argument = u'\'' + argument + u'\'';
        QProcess shell;
        shell.setProcessEnvironment(environment());
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), u'\'' + program() + QStringLiteral("' ") + arguments.join(u' ') +
                                               QStringLiteral(" | true; sleep 0.2")});
        QVERIFY(shell.waitForFinished(300000));
        QTRY_COMPARE_WITH_TIMEOUT(filesIn(out + QStringLiteral("/Mp3")),
                                  (QStringList{"a.mp3", "b.mp3", "c.mp3"}), 60000);
    }

    // A stop request that arrives while the program is still starting is a
    // stop like any other (130), not a kill (143).
    void earlyStopSignal() {
        const QString config = path(QStringLiteral("early-config"));
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program(),
                      {"-f", "mp3", "-o", path(QStringLiteral("early")), path(QStringLiteral("src"))});
        // The log file appears during start-up, before the options are even applied.
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(config + QStringLiteral("/VelmoAudio"))
                                      .entryList({QStringLiteral("*.nxlog")}, QDir::Files)
                                      .isEmpty(),
                                 30000);
        ::kill(pid_t(process.processId()), SIGTERM);
        const Result result = finish(process);
        QCOMPARE(result.exitCode, 130);
    }

    // Linux names are bytes: files whose names are not UTF-8 are reported as
    // failed, with the reason, and the run says it was not a success.
    void namesThatAreNotUtf8() {
        const QByteArray root = QFile::encodeName(path(QStringLiteral("bytes")));
        QVERIFY(QDir().mkpath(path(QStringLiteral("bytes"))));
        QCOMPARE(::mkdir(root + "/Caf\xe9 album", 0755), 0);
        QVERIFY(QFile::copy(path(QStringLiteral("src/a.flac")), path(QStringLiteral("bytes/good.flac"))));
        const QByteArray source = QFile::encodeName(path(QStringLiteral("src/a.flac")));
        for (const QByteArray& name : {QByteArray("/Caf\xe9 album/t1.flac"), QByteArray("/\xff\xfe.flac")})
            QCOMPARE(::link(source.constData(), (root + name).constData()), 0);
        const Result result = run({"-f", "mp3", "--no-folder-structure", "-o",
                                   path(QStringLiteral("bytes-out")), QFile::decodeName(root)});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(outputsOf(result.out).size(), 1);
        QCOMPARE(result.err.count(QStringLiteral("not valid UTF-8")), 2);
        QVERIFY(result.err.contains(QStringLiteral("Caf\uFFFD album")));
        QVERIFY(!result.all().contains(QStringLiteral("successfully")));
    }

    // An ignored file given by name is named in its error.
    void ignoredFileIsNamed() {
        const Result result = run({"-f", "mp3", "--ignore-types", "flac", "-o",
                                   path(QStringLiteral("ignored")), path(QStringLiteral("src/a.flac"))});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("This file type is ignored: ") +
                                     path(QStringLiteral("src/a.flac"))),
                 qPrintable(result.err));
    }
};

QTEST_GUILESS_MAIN(TestConvertSafety)
#include "tst_convertsafety.moc"
