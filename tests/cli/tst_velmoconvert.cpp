/*
 * Runs the converter program end to end, as a child process, on sources each slot makes in one
 * temporary folder, then checks its exit code, its standard output and error, the files it writes
 * (probed with ffprobe) and the log files it leaves. Every run goes through run(), which points
 * XDG_CONFIG_HOME at a folder inside the temporary one, so settings and logs stay apart from the
 * user's own and logText() can read them back. The /proc helpers find the converter's ffmpeg
 * children and tell whether they still live; only the interrupt and kill tests use them.
 * initTestCase must run first, because most slots convert the src files it makes.
 */
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <unistd.h>

// velmo-convert end to end: the real program on sources made here, with its own
// settings folder, checked with ffprobe.
class TestVelmoConvert : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

    // Every file the tests make or expect is placed under the temporary folder, which
    // QTemporaryDir removes when the test object is destroyed.
    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }
    // The converter is started by its full path in the folder TestSupport::programDir() gives, not
    // looked up on PATH, so missingFFmpeg can empty PATH and still start it.
    static QString program() {
        return QDir(TestSupport::programDir()).filePath(QStringLiteral("velmo-convert"));
    }

    // ExitCode stays -1 unless the process exited normally, so a crash or a kill can never pass a
    // check for 0, 1 or 2.
    struct Result {
        int ExitCode = -1;
        QString out;
        QString err;
    };

    // The data folder the converter reports is XDG_CONFIG_HOME/VelmoAudio (see
    // unusableDataFolderIsNamed), so with this environment its settings and logs go to
    // config/VelmoAudio under the temporary folder.
    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        return env;
    }

    // Blocks for up to 300 seconds, then takes all of standard output and standard error at once,
    // so a test sees only what the finished process wrote.
    Result run(const QStringList& arguments, const QProcessEnvironment& env) {
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(program(), arguments);
        process.waitForFinished(300000);
        Result result;
        // A process ended by a signal has CrashExit and no meaningful exit code; it is mapped to
        // -1.
        result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }
    // Tests that change PATH or XDG_CONFIG_HOME start from environment() and call the two-argument
    // form with their own copy.
    Result run(const QStringList& arguments) { return run(arguments, environment()); }

    // ffprobe is limited to audio streams with -select_streams a, and its JSON is parsed; the
    // first entry of "streams" is returned, e.g. {"codec_name":"mp3", ...} for an mp3 output.
    static QJsonObject firstAudioStream(const QString& file) {
        const QJsonDocument doc = QJsonDocument::fromJson(TestSupport::runFFprobe(
            {QStringLiteral("-show_streams"), QStringLiteral("-select_streams"), QStringLiteral("a"), file}));
        return doc.object().value(QStringLiteral("streams")).toArray().first().toObject();
    }

    // Concatenates every *.nxlog file of config/VelmoAudio in name order, skipping any that cannot
    // be opened; with no folder it returns an empty string. The folder is shared by all slots that
    // use environment(), so logs build up over the whole run and checks must look for text that
    // names their own files.
    QString logText() const {
        QString text;
        const QDir data(path(QStringLiteral("config/VelmoAudio")));
        for (const QString& name : data.entryList({QStringLiteral("*.nxlog")}, QDir::Files, QDir::Name)) {
            QFile file(data.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    }

    // A process as /proc/pid/stat shows it; an empty name when it is gone.
    struct ProcessStat {
        // The command name as the kernel gives it between parentheses; empty means the process
        // could not be read.
        QByteArray name;
        // The one-letter state that follows the name, such as 'R', 'S' or 'Z'.
        char state = 0;
        // The parent's pid, the field after the state.
        qint64 parent = 0;
    };
    // The stat line reads "pid (name) state ppid ...". Example: "4242 (ffmpeg) S 4100 ..." gives
    // close at the ")", mid(close + 2) starts at "S 4100 ...", so name "ffmpeg", state 'S', parent
    // 4100.
    static ProcessStat processStat(qint64 pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process that has gone, or a pid that was never there, yields the default: empty name,
        // state 0, parent 0.
        if (!stat.open(QIODevice::ReadOnly))
            return {};
        // The name, in parentheses, may hold blanks: the fields after it are
        // found from the last ")".
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        // close + 2 steps over the ")" and the blank after it; using the last ")" keeps a name
        // like "a) b" whole.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // A line without both parentheses in order, or with fewer than two fields after them, is
        // treated as a gone process.
        if (open < 0 || close < open || fields.size() < 2 || fields.at(0).isEmpty())
            return {};
        // The name is the text strictly between the first "(" and the last ")".
        return {line.mid(open + 1, close - open - 1), fields.at(0).at(0), fields.at(1).toLongLong()};
    }

    // The ffmpeg processes whose parent is the given process.
    static QList<qint64> childFFmpegs(qint64 parent) {
        // Only direct children are found: a process is kept when its parent field equals the given
        // pid and its name is exactly "ffmpeg".
        QList<qint64> children;
        // Every directory of /proc is listed; names that are not numbers, such as "self", fail
        // toLongLong and are skipped below.
        const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
        for (const QString& entry : entries) {
            bool isPid = false;
            const qint64 pid = entry.toLongLong(&isPid);
            if (!isPid)
                continue;
            // A process that ends between the listing and this read gives an empty name and parent
            // 0, so it is dropped.
            const ProcessStat stat = processStat(pid);
            if (stat.parent == parent && stat.name == "ffmpeg")
                children << pid;
        }
        return children;
    }

    // Alive and not yet a zombie waiting for its parent.
    static bool running(qint64 pid) {
        // A zombie still has a /proc entry until its parent reaps it; counting 'Z' as not running
        // lets a test see an ffmpeg as ended even before the converter has waited for it.
        const ProcessStat stat = processStat(pid);
        return !stat.name.isEmpty() && stat.state != 'Z';
    }

    // A 15-minute source, long enough to be stopped while it converts.
    QString longSource() const {
        // The tone is made once at 900 seconds and reused by later slots, since the file stays in
        // the temporary folder; an empty return tells callers the making failed.
        const QString source = path(QStringLiteral("long.flac"));
        if (!QFileInfo::exists(source) && !TestSupport::makeTone(source, 900))
            return QString();
        return source;
    }

private slots:
    // Builds the shared source tree: two one-second tones, one in a sub-folder and in another
    // format, and a text file that is not audio, for the folder and skip tests.
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        // Fails the whole run early when the converter is not built, instead of every slot failing
        // on its own.
        QVERIFY(QFileInfo(program()).isExecutable());
        QVERIFY(QDir().mkpath(path(QStringLiteral("src/sub"))));
        QVERIFY(TestSupport::makeTone(path(QStringLiteral("src/tone.flac")), 1));
        QVERIFY(TestSupport::makeTone(path(QStringLiteral("src/sub/deep.wav")), 1));
        QFile text(path(QStringLiteral("src/notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not audio");
    }

    // Each row gives the -f value, the expected path of the result under the output folder (a
    // folder named for the format plus the file with its extension) and the codec_name ffprobe
    // must report.
    void everyFormatWithItsDefaults_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("codec");
        QTest::newRow("mp3") << "mp3"
                             << "Mp3/tone.mp3"
                             << "mp3";
        QTest::newRow("aac") << "aac"
                             << "AAC/tone.m4a"
                             << "aac";
        QTest::newRow("ogg") << "ogg"
                             << "Ogg Vorbis/tone.ogg"
                             << "vorbis";
        QTest::newRow("opus") << "opus"
                              << "Opus/tone.opus"
                              << "opus";
        QTest::newRow("wma") << "wma"
                             << "WMA/tone.wma"
                             << "wmav2";
        QTest::newRow("flac") << "flac"
                              << "FLAC/tone.flac"
                              << "flac";
        QTest::newRow("alac") << "alac"
                              << "ALAC/tone.m4a"
                              << "alac";
        // wav has no codec of its own name: ffprobe reports the PCM codec, 16-bit little-endian.
        QTest::newRow("wav") << "wav"
                             << "WAV/tone.wav"
                             << "pcm_s16le";
    }
    // Only the format, the output folder and --no-folder-structure are given, so every other
    // encoder setting is the converter's default.
    void everyFormatWithItsDefaults() {
        QFETCH(QString, format);
        QFETCH(QString, output);
        QFETCH(QString, codec);
        // All rows share one output folder; each format writes into its own sub-folder, so rows do
        // not collide.
        const QString out = path(QStringLiteral("formats"));
        const Result result =
            run({QStringLiteral("-f"), format, QStringLiteral("-o"), out,
                 QStringLiteral("--no-folder-structure"), path(QStringLiteral("src/tone.flac"))});
        QVERIFY2(result.ExitCode == 0, qPrintable(result.out + result.err));
        const QString file = QDir(out).filePath(output);
        QVERIFY2(QFileInfo::exists(file), qPrintable(result.out));
        QCOMPARE(firstAudioStream(file).value(QStringLiteral("codec_name")).toString(), codec);
        // Both the per-file "Done: " line and the closing summary must appear on standard output.
        QVERIFY(result.out.contains(QStringLiteral("Done: ")));
        QVERIFY(result.out.contains(QStringLiteral("Convertion is finished successfully.")));
    }

    // A folder brings its sub-folders; other file types are skipped silently.
    void folderStructure_data() {
        QTest::addColumn<bool>("structure");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    // Converts the whole src folder to mp3. With the structure on, the source's absolute path is
    // rebuilt under Mp3/: if the temporary folder is /tmp/x, the results are
    // Mp3/tmp/x/src/tone.mp3 and Mp3/tmp/x/src/sub/deep.mp3; with it off, both land directly in
    // Mp3/.
    void folderStructure() {
        QFETCH(bool, structure);
        const QString out = path(structure ? QStringLiteral("tree-on") : QStringLiteral("tree-off"));
        const Result result =
            run({QStringLiteral("-o"), out, QStringLiteral("-f"), QStringLiteral("mp3"),
                 structure ? QStringLiteral("--folder-structure") : QStringLiteral("--no-folder-structure"),
                 path(QStringLiteral("src"))});
        QVERIFY2(result.ExitCode == 0, qPrintable(result.out + result.err));
        // mid(1) drops the leading "/" of the absolute source path so it can follow "Mp3/".
        const QString tree = structure ? path(QStringLiteral("src")).mid(1) + u'/' : QString();
        QVERIFY(QFileInfo::exists(
            QDir(out).filePath(QStringLiteral("Mp3/") + tree + QStringLiteral("tone.mp3"))));
        QVERIFY(QFileInfo::exists(QDir(out).filePath(QStringLiteral("Mp3/") + tree +
                                                     (structure ? QStringLiteral("sub/") : QString()) +
                                                     QStringLiteral("deep.mp3"))));
        // notes.txt lies in the converted folder but must not be named on standard error, as it is
        // skipped without a message.
        QVERIFY(!result.err.contains(QStringLiteral("notes.txt")));
    }

    void overwriteOnSecondRun_data() {
        QTest::addColumn<QString>("option");
        QTest::newRow("new") << "new";
        QTest::newRow("overwrite") << "overwrite";
        QTest::newRow("skip") << "skip";
    }
    // The same arguments run twice on one source. After the first run a marker is appended to the
    // output, so the second run's effect shows in the file's size and in whether tone_1.mp3
    // appears.
    void overwriteOnSecondRun() {
        QFETCH(QString, option);
        const QString out = path(QStringLiteral("overwrite-") + option);
        const QStringList arguments{QStringLiteral("-o"),
                                    out,
                                    QStringLiteral("-f"),
                                    QStringLiteral("mp3"),
                                    QStringLiteral("--no-folder-structure"),
                                    QStringLiteral("--overwrite"),
                                    option,
                                    path(QStringLiteral("src/tone.flac"))};
        QCOMPARE(run(arguments).ExitCode, 0);
        const QString first = QDir(out).filePath(QStringLiteral("Mp3/tone.mp3"));
        QVERIFY(QFileInfo::exists(first));
        // A marker that only an overwrite removes.
        QFile marked(first);
        QVERIFY(marked.open(QIODevice::Append));
        marked.write("MARKER");
        marked.close();
        // Size is taken after the six marker bytes are added; a freshly written file does not hold
        // them, so its size differs.
        const qint64 markedSize = QFileInfo(first).size();

        const Result second = run(arguments);
        QVERIFY2(second.ExitCode == 0, qPrintable(second.out + second.err));
        const QString renamed = QDir(out).filePath(QStringLiteral("Mp3/tone_1.mp3"));
        // "new" keeps the marked file untouched and writes the second result beside it under a
        // numbered name.
        if (option == QLatin1String("new")) {
            QVERIFY(QFileInfo::exists(renamed));
            QCOMPARE(QFileInfo(first).size(), markedSize);
        } else if (option == QLatin1String("overwrite")) {
            QVERIFY(!QFileInfo::exists(renamed));
            QVERIFY(QFileInfo(first).size() != markedSize);
        } else {
            QVERIFY(!QFileInfo::exists(renamed));
            QCOMPARE(QFileInfo(first).size(), markedSize);
            const QString skipping =
                QStringLiteral("Skipping ") + first + QStringLiteral(" because it already exists");
            QVERIFY2(second.out.contains(skipping), qPrintable(second.out));
            // The log is shared with other slots, but the skip message holds this row's own output
            // path, so a match comes from this row.
            QVERIFY(logText().contains(skipping));
            QVERIFY(!second.out.contains(QStringLiteral("Done: ")));
        }
    }

    // One file cannot be written (a plain file stands where its folder would be):
    // the others convert; the failure line and the log say why, in ffmpeg's
    // words, and where its whole output was kept.
    void failingSourceAmongGoodOnes() {
        // A plain empty file is made where the folder for bad/blocked.flac's output would go: with
        // temporary folder /tmp/x it is failing/Mp3/tmp/x/bad, so writing
        // failing/Mp3/tmp/x/bad/blocked.mp3 fails with "Not a directory".
        const QString out = path(QStringLiteral("failing"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("bad"))));
        QVERIFY(TestSupport::makeTone(path(QStringLiteral("bad/blocked.flac")), 1));
        const QString blocker = out + QStringLiteral("/Mp3") + path(QStringLiteral("bad"));
        // Only the blocker's parent folders are created, so just its last part is a file.
        QVERIFY(QDir().mkpath(QFileInfo(blocker).path()));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        // Three sources with two jobs at once; the blocked one sits between two good ones, which
        // must still convert.
        const Result result =
            run({QStringLiteral("-o"), out, QStringLiteral("-f"), QStringLiteral("mp3"),
                 QStringLiteral("--folder-structure"), QStringLiteral("-j"), QStringLiteral("2"),
                 path(QStringLiteral("src/tone.flac")), path(QStringLiteral("bad/blocked.flac")),
                 path(QStringLiteral("src/sub/deep.wav"))});
        // A run in which any file fails ends with exit code 1 even though the others succeeded.
        QCOMPARE(result.ExitCode, 1);
        const QString tree = out + QStringLiteral("/Mp3") + path(QStringLiteral("src"));
        QVERIFY(QFileInfo::exists(tree + QStringLiteral("/tone.mp3")));
        QVERIFY(QFileInfo::exists(tree + QStringLiteral("/sub/deep.mp3")));
        // The failure line is the text after "Error: <source path>" up to the end of that line,
        // e.g. ": ... Not a directory (ffmpeg's output: /some/file)".
        const QString failureLine =
            result.out.section(QStringLiteral("Error: ") + path(QStringLiteral("bad/blocked.flac")), 1)
                .section(u'\n', 0, 0);
        QVERIFY2(failureLine.contains(QStringLiteral("Not a directory")), qPrintable(result.out));
        // The dump path is what follows "(ffmpeg's output: ", with chopped(1) dropping the closing
        // ")"; that file must hold ffmpeg's text with the same reason.
        const QString dump = failureLine.section(QStringLiteral("(ffmpeg's output: "), 1).chopped(1);
        QVERIFY2(TestSupport::readText(dump).contains(QStringLiteral("Not a directory")),
                 qPrintable(failureLine));
        QVERIFY(!failureLine.contains(QStringLiteral(".velmo-")));
        QVERIFY(result.err.contains(QStringLiteral("1 files failed to convert. Please see logs.")));

        // The log must hold the source path followed directly by the same failure text, and the
        // lines written for a failed file: its marker, the command line beginning with -y, the
        // console output and the encoder's exit code.
        const QString log = logText();
        QVERIFY(log.contains(path(QStringLiteral("bad/blocked.flac")) + failureLine));
        QVERIFY(log.contains(QStringLiteral("|A file failed.|")));
        QVERIFY(log.contains(QStringLiteral("|Command line: -y")));
        QVERIFY(log.contains(QStringLiteral("ProcessTerminate() Console output: [")));
        QVERIFY(log.contains(QStringLiteral("Encoder exit code: ")));
    }

    // FLAC has no frame header for 768000 Hz: the file fails with the reason
    // found when the jobs are made, not with ffmpeg's encoder complaint, and a
    // dry run says so under its command.
    void fileNoSettingMakesWorkFailsWithItsReason() {
        // A 0.2-second tone at 768000 Hz, a rate the test expects the converter to refuse for flac
        // before ffmpeg runs.
        const QString dxd = path(QStringLiteral("dxd/master.wav"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("dxd"))));
        QVERIFY(TestSupport::makeTone(dxd, 0.2, 768000));
        const QString reason = QStringLiteral(
            "The flac encoder does not take 768000 Hz stereo: choose another sample rate or channels");
        const QStringList arguments = {QStringLiteral("-f"),
                                       QStringLiteral("flac"),
                                       QStringLiteral("-o"),
                                       path(QStringLiteral("dxd-out")),
                                       dxd,
                                       path(QStringLiteral("src/tone.flac"))};

        // A dry run with -n already exits 1 and prints the reason indented under that file's
        // command.
        const Result dry = run(QStringList{QStringLiteral("-n")} + arguments);
        QCOMPARE(dry.ExitCode, 1);
        QVERIFY2(dry.out.contains(QStringLiteral("  Error: ") + reason), qPrintable(dry.out));

        const Result result = run(arguments);
        QCOMPARE(result.ExitCode, 1);
        // The trailing newline makes sure the reason is the whole rest of the line, with nothing
        // such as an ffmpeg output path after it.
        QVERIFY2(result.out.contains(QStringLiteral("Error: ") + dxd + QStringLiteral(": ") + reason + u'\n'),
                 qPrintable(result.out));
        // The other source in the same run still converts.
        QVERIFY(result.out.contains(QStringLiteral("Done: ") + path(QStringLiteral("src/tone.flac"))));
        QVERIFY(logText().contains(dxd + QStringLiteral(": ") + reason));
    }

    // Three sources: a file with an mp3 name but no audio, a path that does not exist and a good
    // tone. The two bad ones count as failed: exit code 1, no word "successfully" anywhere, and a
    // count of 2 on standard error.
    void unaddableFilesCountAsFailed() {
        QFile fake(path(QStringLiteral("src-bad/fake.mp3")));
        QVERIFY(QDir().mkpath(path(QStringLiteral("src-bad"))));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("this is no audio at all");
        fake.close();
        const Result result =
            run({QStringLiteral("-o"), path(QStringLiteral("unaddable")), QStringLiteral("-f"),
                 QStringLiteral("wav"), path(QStringLiteral("src-bad/fake.mp3")),
                 path(QStringLiteral("src/missing.flac")), path(QStringLiteral("src/tone.flac"))});
        QCOMPARE(result.ExitCode, 1);
        QVERIFY(result.err.contains(QStringLiteral("Cannot find ") +
                                    path(QStringLiteral("src/missing.flac")) +
                                    QStringLiteral(" to add to the list.")));
        QVERIFY(result.err.contains(path(QStringLiteral("src-bad/fake.mp3"))));
        QVERIFY(result.out.contains(QStringLiteral("Done: ") + path(QStringLiteral("src/tone.flac"))));
        // The run itself went well, but not everything asked for was converted.
        QVERIFY(!(result.out + result.err).contains(QStringLiteral("successfully")));
        QVERIFY(result.err.contains(QStringLiteral("2 files could not be added.")));
    }

    // A named file is added whatever its extension and fails with the probe's
    // reason when it holds no audio; a named folder keeps the extension gate.
    void namedFilesAreAddedWithoutTheExtensionGate() {
        // bell.oga is named directly and holds Vorbis audio; chime.oga sits inside a named folder
        // beside readme.txt.
        const QString bell = path(QStringLiteral("named/bell.oga"));
        QVERIFY(QDir().mkpath(path(QStringLiteral("named/folder"))));
        QVERIFY(TestSupport::makeTone(bell, 0.5, 22050, 2,
                                      {QStringLiteral("-c:a"), QStringLiteral("libvorbis")}));
        QVERIFY(TestSupport::makeTone(path(QStringLiteral("named/folder/chime.oga")), 0.5));
        QVERIFY(TestSupport::writeFile(path(QStringLiteral("named/folder/readme.txt")), "not audio"));
        const QString notes = path(QStringLiteral("src/notes.txt"));
        const QString output = path(QStringLiteral("named-out"));

        const Result result = run({QStringLiteral("-f"), QStringLiteral("mp3"), QStringLiteral("-o"), output,
                                   bell, notes, path(QStringLiteral("named/folder"))});
        // Exit code 1 comes from notes.txt, which is named directly and so is probed and fails,
        // while both .oga files convert.
        QCOMPARE(result.ExitCode, 1);
        QVERIFY2(result.out.contains(QStringLiteral("Done: ") + bell), qPrintable(result.out));
        QVERIFY2(
            result.out.contains(QStringLiteral("Done: ") + path(QStringLiteral("named/folder/chime.oga"))),
            qPrintable(result.out));
        QVERIFY2(result.err.contains(QStringLiteral("Error: Unable to find audio streams in ") + notes),
                 qPrintable(result.err));
        // readme.txt lies inside a named folder, so the extension gate skips it without a message.
        QVERIFY2(!result.err.contains(QStringLiteral("readme.txt")), qPrintable(result.err));
        // With no folder option given, the result lies under the source's absolute path below
        // Mp3/, and ffprobe must read it as mp3.
        QCOMPARE(firstAudioStream(output + QStringLiteral("/Mp3") + path(QStringLiteral("named/bell.mp3")))
                     .value(QStringLiteral("codec_name"))
                     .toString(),
                 QStringLiteral("mp3"));
    }

    // Two streams tagged eng (mono) and ger (stereo): --lang ger converts the second.
    void preferredLanguagePicksTheStream() {
        // Builds one Matroska file with two flac streams: a 440 Hz tone as one mono channel tagged
        // eng, and a 1000 Hz tone as two channels tagged ger.
        const QString source = path(QStringLiteral("two-languages.mka"));
        QVERIFY(TestSupport::RunFFmpeg({QStringLiteral("-f"),
                                        QStringLiteral("lavfi"),
                                        QStringLiteral("-i"),
                                        QStringLiteral("sine=frequency=440:duration=1"),
                                        QStringLiteral("-f"),
                                        QStringLiteral("lavfi"),
                                        QStringLiteral("-i"),
                                        QStringLiteral("sine=frequency=1000:duration=1"),
                                        QStringLiteral("-map"),
                                        QStringLiteral("0:a"),
                                        QStringLiteral("-map"),
                                        QStringLiteral("1:a"),
                                        QStringLiteral("-ac:a:0"),
                                        QStringLiteral("1"),
                                        QStringLiteral("-ac:a:1"),
                                        QStringLiteral("2"),
                                        QStringLiteral("-metadata:s:a:0"),
                                        QStringLiteral("language=eng"),
                                        QStringLiteral("-metadata:s:a:1"),
                                        QStringLiteral("language=ger"),
                                        QStringLiteral("-c:a"),
                                        QStringLiteral("flac"),
                                        source}));
        // "GER" is written in capitals while the stream tag is "ger"; the check expects the second
        // stream all the same, so the language match must ignore case.
        const QStringList languages{QStringLiteral("eng"), QStringLiteral("GER")};
        for (const QString& language : languages) {
            const QString out = path(QStringLiteral("lang-") + language);
            const Result result =
                run({QStringLiteral("-o"), out, QStringLiteral("-f"), QStringLiteral("wav"),
                     QStringLiteral("--no-folder-structure"), QStringLiteral("--lang"), language, source});
            QVERIFY2(result.ExitCode == 0, qPrintable(result.out + result.err));
            const QJsonObject stream = firstAudioStream(out + QStringLiteral("/WAV/two-languages.wav"));
            // The output's channel count shows which stream was taken: 1 for eng, 2 for ger.
            QCOMPARE(stream.value(QStringLiteral("channels")).toInt(),
                     language == QLatin1String("eng") ? 1 : 2);
        }
    }

    // Ctrl+C stops as "Stop" does: every ffmpeg ends, unfinished files go or stay.
    // A terminal sends its Ctrl+C, or its hang-up when closed, to the whole
    // foreground process group; the ffmpegs must still end by our hand, not by
    // their own reaction to the signal.
    void interruptStopsTheRun_data() {
        // wholeGroup sends the signal to the converter's whole process group, as a terminal does,
        // instead of to the converter alone.
        QTest::addColumn<bool>("deleteUnfinished");
        QTest::addColumn<int>("signalNumber");
        QTest::addColumn<bool>("wholeGroup");
        QTest::newRow("SIGINT, delete unfinished") << true << int(SIGINT) << false;
        QTest::newRow("SIGINT, keep unfinished") << false << int(SIGINT) << false;
        QTest::newRow("SIGTERM, delete unfinished") << true << int(SIGTERM) << false;
        QTest::newRow("terminal Ctrl+C, keep unfinished") << false << int(SIGINT) << true;
        QTest::newRow("terminal closed, delete unfinished") << true << int(SIGHUP) << true;
    }
    // The same 15-minute source is given three times with two jobs, so two ffmpegs run and the
    // third file waits; -q 12 on flac asks for the slowest setting so the run cannot finish before
    // the signal.
    void interruptStopsTheRun() {
        QFETCH(bool, deleteUnfinished);
        QFETCH(int, signalNumber);
        QFETCH(bool, wholeGroup);
        const QString source = longSource();
        QVERIFY(!source.isEmpty());
        // Each data row writes to its own folder, named by its tag, so files kept by one row are
        // not counted in another.
        const QString out = path(QStringLiteral("interrupt/") + QString::fromLatin1(QTest::currentDataTag()));
        QProcess process;
        process.setProcessEnvironment(environment());
        // Its own process group, as a shell's job control gives a foreground job.
        process.setChildProcessModifier([] { ::setpgid(0, 0); });
        process.start(
            program(),
            {QStringLiteral("-o"), out, QStringLiteral("-f"), QStringLiteral("flac"), QStringLiteral("-q"),
             QStringLiteral("12"), QStringLiteral("--no-folder-structure"), QStringLiteral("-j"),
             QStringLiteral("2"),
             deleteUnfinished ? QStringLiteral("--delete-unfinished") : QStringLiteral("--keep-unfinished"),
             source, source, source});
        QVERIFY(process.waitForStarted());
        QList<qint64> children;
        // The assignment is repeated on each retry, so children holds the last list read, with
        // exactly two pids when the check passes.
        QTRY_VERIFY_WITH_TIMEOUT((children = childFFmpegs(process.processId())).size() == 2, 20000);
        // Both have begun writing their (hidden, temporary) output files.
        const QDir formatFolder(out + QStringLiteral("/FLAC"));
        // Hidden entries are counted because the unfinished outputs are hidden; waiting for two
        // means both ffmpegs have a file to delete or keep when the signal comes.
        QTRY_COMPARE_WITH_TIMEOUT(formatFolder.entryList(QDir::Files | QDir::Hidden).size(), 2, 20000);
        const pid_t pid = pid_t(process.processId());
        if (wholeGroup) {
            // Held still while the signal goes out, so that an ffmpeg that took it
            // would have ended on its own before the converter could act.
            ::kill(pid, SIGSTOP);
            ::kill(-pid, signalNumber);
            QTest::qWait(1500);
            const bool allRunning = std::all_of(children.cbegin(), children.cend(), running);
            ::kill(pid, SIGCONT);
            // The check is made after SIGCONT so a failure never leaves the converter stopped.
            QVERIFY2(allRunning, "an ffmpeg ended on the terminal's signal");
        } else {
            ::kill(pid, signalNumber);
        }
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // The test expects 130 for SIGINT, SIGTERM and SIGHUP alike.
        QCOMPARE(process.exitCode(), 130);
        for (qint64 child : children)
            QVERIFY2(!running(child), "an ffmpeg outlived the run");
        const QStringList files =
            QDir(out + QStringLiteral("/FLAC")).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        // With deletion the folder ends empty; when kept, both unfinished files stay, and the
        // third source never got one.
        if (deleteUnfinished)
            QCOMPARE(files, QStringList());
        else
            QCOMPARE(files.size(), 2);
        const QString output = QString::fromUtf8(process.readAllStandardOutput());
        // One "Stopped by user: " line for each of the two running files; the waiting third gets
        // none.
        QCOMPARE(output.count(QStringLiteral("Stopped by user: ")), 2);
    }

    // Killed outright, the converter cannot stop anything; its ffmpegs must not
    // convert on, unseen. Silenced ones never write to the broken pipe that would
    // otherwise end them.
    void killedConverterTakesItsFFmpegsAlong() {
        // The converter gets SIGKILL from QProcess::kill() and has no chance to stop anything; its
        // two ffmpegs must still end within 10 seconds.
        const QString source = longSource();
        QVERIFY(!source.isEmpty());
        QProcess process;
        process.setProcessEnvironment(environment());
        // "-nostats -loglevel quiet" makes the ffmpegs write nothing, so a closed pipe cannot end
        // them, and the check shows they end without it.
        process.start(program(),
                      {QStringLiteral("-o"), path(QStringLiteral("killed")), QStringLiteral("-f"),
                       QStringLiteral("flac"), QStringLiteral("-q"), QStringLiteral("12"),
                       QStringLiteral("-j"), QStringLiteral("2"), QStringLiteral("--custom-params"),
                       QStringLiteral("-nostats -loglevel quiet"), source, source});
        QVERIFY(process.waitForStarted());
        QList<qint64> children;
        QTRY_VERIFY_WITH_TIMEOUT((children = childFFmpegs(process.processId())).size() == 2, 20000);
        process.kill();
        QVERIFY(process.waitForFinished(10000));
        for (qint64 child : children)
            QTRY_VERIFY2_WITH_TIMEOUT(!running(child), "an ffmpeg outlived the killed converter", 10000);
    }

    void missingFFmpeg() {
        QProcessEnvironment env = environment();
        // PATH names a folder that is never created, so no ffmpeg can be found; the converter
        // itself still starts by its full path.
        env.insert(QStringLiteral("PATH"), path(QStringLiteral("empty-path")));
        const Result result = run(
            {QStringLiteral("-o"), path(QStringLiteral("no-ffmpeg")), path(QStringLiteral("src/tone.flac"))},
            env);
        QCOMPARE(result.ExitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("ffmpeg was not found")), qPrintable(result.err));
        // No output folder for the default format may appear: the run stops before making any
        // output.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("no-ffmpeg/Mp3"))));
    }

    // A file where the settings folder should be made: the message names the folder.
    void unusableDataFolderIsNamed() {
        // A regular file stands where XDG_CONFIG_HOME should be a folder, so <blocker>/VelmoAudio
        // cannot be made.
        const QString blocker = path(QStringLiteral("blocker"));
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("a file, not a folder");
        file.close();
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), blocker);
        const Result result = run({QStringLiteral("-n"), path(QStringLiteral("src/tone.flac"))}, env);
        QCOMPARE(result.ExitCode, 1);
        QVERIFY2(result.err.contains(QStringLiteral("Unable to create appdata folder. ") + blocker +
                                     QStringLiteral("/VelmoAudio")),
                 qPrintable(result.err));
        // Even for a dry run nothing reaches standard output when the data folder fails.
        QVERIFY(result.out.isEmpty());
    }

    // A dry run over src at ogg quality 7: two lines for each audio file, its target path and then
    // its command, so 4 lines for tone.flac and deep.wav; notes.txt adds none.
    void dryRunConvertsNothing() {
        const QString out = path(QStringLiteral("dry"));
        const Result result =
            run({QStringLiteral("--dry-run"), QStringLiteral("-o"), out, QStringLiteral("-f"),
                 QStringLiteral("ogg"), QStringLiteral("-m"), QStringLiteral("quality"), QStringLiteral("-q"),
                 QStringLiteral("7"), QStringLiteral("--no-folder-structure"), path(QStringLiteral("src"))});
        QVERIFY2(result.ExitCode == 0, qPrintable(result.err));
        const QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.at(0), out + QStringLiteral("/Ogg Vorbis/tone.ogg"));
        QVERIFY(lines.at(1).contains(QStringLiteral("-c:a libvorbis")));
        QVERIFY(lines.at(1).contains(QStringLiteral("-q:a 7")));
        // The source path appears in double quotes in the command line.
        QVERIFY(lines.at(1).contains(QStringLiteral("\"") + path(QStringLiteral("src/tone.flac")) + u'"'));
        // Nothing is written: not even the format folder exists afterwards.
        QVERIFY(!QFileInfo::exists(out + QStringLiteral("/Ogg Vorbis")));
    }

    // Each row pairs bad arguments with a piece of the message standard error must hold.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("bit rate for flac")
            << QStringList{"-f", "flac", "-b", "128"} << "flac takes no bit rate";
        QTest::newRow("rate outside the list")
            << QStringList{"-f", "mp3", "-r", "96000"} << "not a rate of mp3";
        QTest::newRow("24 bits for mp3") << QStringList{"-f", "mp3", "-d", "24"} << "mp3 takes no bit depth";
        QTest::newRow("unknown format") << QStringList{"-f", "mp4"} << "--format";
        QTest::newRow("aac quality step") << QStringList{"-f", "aac", "-q", "0.15"} << "not a quality of aac";
        QTest::newRow("wma quality method")
            << QStringList{"-f", "wma", "-m", "quality"} << "wma takes cbr only";
        QTest::newRow("method for flac")
            << QStringList{"-f", "flac", "-m", "cbr"} << "flac has no encoding method";
        QTest::newRow("opus quality method")
            << QStringList{"-f", "opus", "-m", "quality"} << "opus takes cbr or vbr";
        QTest::newRow("managed for mp3") << QStringList{"-f", "mp3", "--managed"} << "ogg only";
        QTest::newRow("unknown preset") << QStringList{"-p", "No Such Preset"} << "no preset titled";
        QTest::newRow("both switches")
            << QStringList{"--cover-art", "--no-cover-art"} << "exclude each other";
        QTest::newRow("threads") << QStringList{"-j", "0"} << "--threads";
        QTest::newRow("unknown option") << QStringList{"--colour"} << "colour";
    }
    // A valid source is added, so only the options are at fault; usage errors give exit code 2,
    // exactly one line on standard error and nothing on standard output.
    void usageErrors() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        const Result result = run(arguments + QStringList{path(QStringLiteral("src/tone.flac"))});
        QCOMPARE(result.ExitCode, 2);
        QVERIFY2(result.err.contains(reason), qPrintable(result.err));
        QCOMPARE(result.err.count(u'\n'), 1);
        QVERIFY(result.out.isEmpty());
    }

    // No arguments at all is also a usage error with a one-line message.
    void noPathIsAUsageError() {
        const Result result = run({});
        QCOMPARE(result.ExitCode, 2);
        QCOMPARE(result.err.count(u'\n'), 1);
    }

    // The list has format names as their own lines and preset titles under each, indented as "  -
    // title"; it must start with mp3.
    void presetsAreListedAndApplied() {
        const Result list = run({QStringLiteral("--list-presets")});
        QCOMPARE(list.ExitCode, 0);
        const QStringList lines = list.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QStringLiteral("mp3"));
        QVERIFY(lines.contains(QStringLiteral("flac")));
        // The first preset title under flac, applied through --preset.
        const int flacAt = int(lines.indexOf(QStringLiteral("flac")));
        QVERIFY(lines.at(flacAt + 1).startsWith(QStringLiteral("  - ")));
        // mid(4) drops the "  - " before the title.
        const QString title = lines.at(flacAt + 1).mid(4);
        // The title is passed back through -p in a dry run, and the command must use the flac
        // encoder.
        const Result dry = run({QStringLiteral("-n"), QStringLiteral("-p"), title, QStringLiteral("-o"),
                                path(QStringLiteral("preset")), path(QStringLiteral("src/tone.flac"))});
        QVERIFY2(dry.ExitCode == 0, qPrintable(dry.err));
        QVERIFY(dry.out.contains(QStringLiteral("-c:a flac")));
    }

    // A settings.ini in its own config folder gives the output folder, a format, folder structure
    // off and a stored flac setting; a dry run with only a source must follow all of them.
    void storedSettingsAreDefaultsAndNeverWritten() {
        const QString config = path(QStringLiteral("config-stored"));
        QVERIFY(QDir().mkpath(config + QStringLiteral("/VelmoAudio")));
        QFile ini(config + QStringLiteral("/VelmoAudio/settings.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        const QByteArray stored = "[General]\r\nOutputFolder=" + path(QStringLiteral("stored-out")).toUtf8() +
                                  "\r\nformat=5\r\n[Path]\r\nCreateFolderStruct=0\r\n[flac]\r\nc=3\r\n";
        ini.write(stored);
        ini.close();
        QProcessEnvironment env = environment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        const Result result = run({QStringLiteral("-n"), path(QStringLiteral("src/tone.flac"))}, env);
        QVERIFY2(result.ExitCode == 0, qPrintable(result.err));
        QVERIFY(result.out.startsWith(path(QStringLiteral("stored-out/FLAC/tone.flac"))));
        // The stored flac value c=3 appears as -compression_level 3.
        QVERIFY(result.out.contains(QStringLiteral("-compression_level 3")));

        const Result overridden = run({QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("5"),
                                       path(QStringLiteral("src/tone.flac"))},
                                      env);
        // -q 5 on the command line wins over the stored value.
        QVERIFY(overridden.out.contains(QStringLiteral("-compression_level 5")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        // The file is compared byte for byte, line ends included, so any write by either run fails
        // the test.
        QCOMPARE(ini.readAll(), stored);
    }
};

// QTEST_GUILESS_MAIN makes a QCoreApplication, enough for QProcess and the timed QTRY checks
// without a GUI.
QTEST_GUILESS_MAIN(TestVelmoConvert)
#include "tst_velmoconvert.moc"
