/*
 * Tests EncoderSlot, which takes jobs from an EncoderSlotOwner one by one, runs ffmpeg and
 * optionally a cover-art tool on each, and reports progress and outcomes back. RecordingOwner
 * plays the owner: it serves its jobs list in order and records every callback by row. Each test
 * builds jobs with makeJob, creates slots with makeSlot, calls start and waits with QTRY for
 * running() to turn false. It then checks the recorded outcomes, the files left in the output
 * folder, the program log and ffprobe's view of the outputs. Shared inputs and the program log are
 * set up once in initTestCase.
 */
#include "TestSupport.h"
#include "base/AppPaths.h"
#include "base/FileNames.h"
#include "base/Log.h"
#include "base/TemporaryOutput.h"
#include "engine/EncoderSlot.h"
#include "engine/EncoderSlotOwner.h"
#include "model/Job.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Stands in for the main window: hands out the queue in order and records
// every call a slot makes.
class RecordingOwner : public EncoderSlotOwner {
public:
    // nextJob hands out pointers into this list, so each test fills it before any slot starts and
    // leaves it unchanged afterwards.
    QList<Job> jobs;
    // The number of jobs taken so far; the stop tests read it to prove no further job was taken.
    int nextJobIndex = 0;
    // Returned as backendOutputFolderPath; only the queue test sets it and then counts the dump
    // files written there.
    QString dumpFolder;
    QMap<int, QList<int>> completions; // row -> icons of jobFinished's outcomes
    QMap<int, QStringList> messages;   // row -> jobMessage texts, "Error" for jobFailed
    QMap<int, int> errorExitCodes;     // row -> jobFailed exit code
    QMap<int, int> startedRows;        // row -> jobStarted count
    QMap<int, int> progressUpdates;    // row -> jobProgress count
    QMap<int, int> latestTime;         // row -> latest timeProcessed
    QMap<int, QString> placedOutputs;  // row -> where the converted file went

    // Serves jobs strictly in list order and returns false once all are taken, which the tests
    // expect to end a slot.
    bool nextJob(const Job*& job) override {
        if (nextJobIndex >= jobs.size())
            return false;
        job = &jobs[nextJobIndex++];
        return true;
    }
    void jobStarted(int row) override { ++startedRows[row]; }
    void jobProgress(int row, const FFmpegProgress& progress) override {
        // A failed QVERIFY here only returns from this callback, but QtTest still marks the
        // running test as failed.
        QVERIFY(progress.timeProcessed >= 0);
        ++progressUpdates[row];
        latestTime[row] = progress.timeProcessed;
    }
    void jobMessage(int row, const QString& text) override { messages[row] << text; }
    void jobOutputPlaced(int row, const QString& path) override { placedOutputs[row] = path; }
    void jobFailed(int row, const QString&, const QString&, int exitCode) override {
        messages[row] << QStringLiteral("Error");
        errorExitCodes[row] = exitCode;
    }
    // Kept as the row icon each outcome shows: 2 done, 3 failed, 4 stopped or cover art failed.
    void jobFinished(int row, JobOutcome outcome) override { completions[row] << int(rowIconOf(outcome)); }
    QString backendOutputFolderPath() const override { return dumpFolder; }
};

// Arguments are -hide_banner -i <source> -vn, then the codec arguments, then -y <destination>. The
// command line is those arguments joined by spaces with a leading space, which the dump check
// later searches for.
Job makeJob(int row, const QString& source, const QString& destination, const QStringList& codecArgs,
            const QString& cover = QString()) {
    Job job;
    job.sourceFilePath = source;
    job.destinationFilePath = destination;
    job.fileListIndex = row;
    job.tempCoverArtFilePath = cover;
    job.arguments =
        QStringList{"-hide_banner", "-i", source, "-vn"} + codecArgs + QStringList{"-y", destination};
    job.commandLine = u' ' + job.arguments.join(u' ');
    return job;
}

// Returns the codec name of the first audio stream, or an empty string when ffprobe reports none.
QString probeCodec(const QString& path) {
    const QJsonObject probe =
        QJsonDocument::fromJson(
            TestSupport::runFFprobe({"-select_streams", "a:0", "-show_entries", "stream=codec_name", path}))
            .object();
    return probe["streams"].toArray().at(0)["codec_name"].toString();
}

// Prepends a /bin/sh shebang to the body; returns the path, or an empty string if writing failed.
QString writeScript(const QString& path, const QByteArray& body) {
    return TestSupport::writeScript(path, "#!/bin/sh\n" + body + "\n") ? path : QString();
}

} // namespace

class TestEncoderSlot : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_ffmpeg;
    QString m_tone;     // 3 s WAV
    QString m_cover;    // JPEG
    QString m_notAudio; // a text file ffmpeg cannot read
    QString m_logFolder;

    // The cover-art writer defaults to coverstamp beside the test program, and reset() is called
    // after both paths are set. The unique_ptr lets releasedWhileRunning destroy a running slot.
    std::unique_ptr<EncoderSlot> makeSlot(int index, RecordingOwner& owner) {
        auto slot = std::make_unique<EncoderSlot>(index, owner);
        slot->setFFmpegPath(m_ffmpeg);
        slot->setCoverArtWriterPath(QDir(TestSupport::programDir()).filePath(QStringLiteral("coverstamp")));
        slot->reset();
        return slot;
    }

    // Everything in a folder, hidden files included, but the named ones.
    static QStringList filesIn(const QString& folder) {
        // Hidden files are included so that temporary outputs show up. Names are sorted, so list
        // comparisons depend on order.
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_ffmpeg = AppPaths::findTool(QStringLiteral("ffmpeg"));
        QVERIFY(!m_ffmpeg.isEmpty());
        m_tone = m_dir.filePath(QStringLiteral("tone.wav"));
        m_cover = m_dir.filePath(QStringLiteral("cover.jpg"));
        m_notAudio = m_dir.filePath(QStringLiteral("not audio.mp3"));
        // A 3 s tone serves as the source of most jobs.
        QVERIFY(TestSupport::makeTone(m_tone, 3));
        QVERIFY(TestSupport::makePicture(m_cover));
        // Plain text under an .mp3 name, so ffmpeg fails on reading it rather than on its name.
        QFile notAudio(m_notAudio);
        QVERIFY(notAudio.open(QIODevice::WriteOnly));
        notAudio.write("plain text\n");
        notAudio.close();
        m_logFolder = m_dir.filePath(QStringLiteral("logs"));
        QVERIFY(QDir().mkpath(m_logFolder));
        // Every later test reads the program log written into this folder.
        configureProgramLog(m_logFolder);
    }

    // Two slots drain one queue of real jobs; every job ends in exactly one outcome.
    void twoSlotsDrainTheQueue() {
        const QString out = m_dir.filePath(QStringLiteral("queue"));
        RecordingOwner owner;
        owner.dumpFolder = m_dir.filePath(QStringLiteral("dumps"));
        const QStringList mp3{"-c:a", "libmp3lame", "-b:a", "128k"};
        // Row 1 cannot be read, row 2 has a cover and a destination in a subfolder with a space,
        // row 3 names an encoder that does not exist, and row 4 writes FLAC.
        owner.jobs = {
            makeJob(0, m_tone, out + QStringLiteral("/a.mp3"), mp3),
            makeJob(1, m_notAudio, out + QStringLiteral("/broken.mp3"), mp3),
            makeJob(2, m_tone, out + QStringLiteral("/sub dir/with cover.mp3"), mp3, m_cover),
            makeJob(3, m_tone, out + QStringLiteral("/bad codec.ogg"), {"-c:a", "no_such_encoder"}),
            makeJob(4, m_tone, out + QStringLiteral("/b.flac"), {"-c:a", "flac"}),
        };
        // Both slots share one owner and therefore one queue.
        auto slot0 = makeSlot(0, owner);
        auto slot1 = makeSlot(1, owner);
        slot0->setEmbedCoverArt(true);
        slot1->setEmbedCoverArt(true);
        slot0->start();
        slot1->start();
        // running() must be true right after start, before any job has ended.
        QVERIFY(slot0->running());
        QVERIFY(slot1->running());
        QTRY_VERIFY_WITH_TIMEOUT(!slot0->running() && !slot1->running(), 180000);

        // Every row is started once and finished once, so no job is taken by both slots or
        // dropped.
        for (int row = 0; row < owner.jobs.size(); ++row) {
            QCOMPARE(owner.startedRows.value(row), 1);
            QCOMPARE(owner.completions.value(row).size(), 1);
        }
        // Rows 0, 2 and 4 end done (icon 2) with the single message "Done"; rows 1 and 3 end
        // failed (icon 3) with only "Error".
        const QMap<int, int> expectedStates{{0, 2}, {1, 3}, {2, 2}, {3, 3}, {4, 2}};
        for (auto it = expectedStates.begin(); it != expectedStates.end(); ++it) {
            QCOMPARE(owner.completions.value(it.key()).first(), it.value());
            QCOMPARE(owner.messages.value(it.key()),
                     QStringList{it.value() == 2 ? QStringLiteral("Done") : QStringLiteral("Error")});
        }
        QVERIFY(owner.progressUpdates.value(0) > 0);
        // The slots' progress() values plus the two failed jobs must add up to all five, so
        // together they count the three successful ones.
        QCOMPARE(slot0->progress() + slot1->progress() + 2, owner.jobs.size());

        QCOMPARE(probeCodec(out + QStringLiteral("/a.mp3")), QStringLiteral("mp3"));
        QCOMPARE(probeCodec(out + QStringLiteral("/b.flac")), QStringLiteral("flac"));
        // Only the job given a cover file ends with an attached picture.
        QCOMPARE(TestSupport::attachedPictureCount(out + QStringLiteral("/sub dir/with cover.mp3")), 1);
        QCOMPARE(TestSupport::attachedPictureCount(out + QStringLiteral("/a.mp3")), 0);
        // Failed jobs leave nothing, not even their temporary files.
        QCOMPARE(filesIn(out), (QStringList{"a.mp3", "b.flac"}));
        QCOMPARE(filesIn(out + QStringLiteral("/sub dir")), QStringList{"with cover.mp3"});

        // One dump per job, even when jobs end within the same second; each starts
        // with the job's command line.
        const QStringList dumps = filesIn(owner.dumpFolder);
        // One dump per job must exist, even for jobs that end within the same second.
        QCOMPARE(dumps.size(), owner.jobs.size());
        QStringList firstLines;
        for (const QString& dump : dumps) {
            QFile file(QDir(owner.dumpFolder).filePath(dump));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            // Each dump starts with a UTF-8 byte-order mark and ends with CRLF.
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
            QVERIFY(bytes.endsWith("\r\n"));
            // Skips the three mark bytes and keeps the text up to the first CRLF, which must be a
            // job's command line.
            firstLines << QString::fromUtf8(bytes.mid(3)).section(QStringLiteral("\r\n"), 0, 0);
        }
        for (const Job& job : std::as_const(owner.jobs))
            QVERIFY(firstLines.contains(job.commandLine));

        // The failure's console output is logged as a JSON array of its lines.
        const QString log = TestSupport::programLogText();
        // The log line carries a JSON array of console lines after this marker.
        const qsizetype marker = log.indexOf(QStringLiteral("ProcessTerminate() Console output: "));
        QVERIFY(marker >= 0);
        const qsizetype start = log.indexOf(u'[', marker);
        // Takes the text from '[' to the end of the line and cuts it at the first '|', where the
        // log line continues with other fields.
        const QString json = log.mid(start, log.indexOf(u'\n', start) - start).section(u'|', 0, 0);
        QJsonParseError error;
        const QJsonDocument lines = QJsonDocument::fromJson(json.toUtf8(), &error);
        QVERIFY2(lines.isArray(), qPrintable(error.errorString() + u' ' + json));
        QVERIFY(lines.array().size() >= 2);
    }

    // With "Overwrite the existing file", a failing job leaves the old file as it
    // was; a succeeding one replaces it.
    void existingDestination() {
        const QString out = m_dir.filePath(QStringLiteral("overwrite"));
        QVERIFY(QDir().mkpath(out));
        const QString kept = out + QStringLiteral("/kept.mp3");
        const QString replaced = out + QStringLiteral("/replaced.mp3");
        // Both destinations already hold the text "old file" before the jobs run.
        for (const QString& path : {kept, replaced}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old file");
        }
        RecordingOwner owner;
        owner.jobs = {makeJob(0, m_notAudio, kept, {"-c:a", "libmp3lame"}),
                      makeJob(1, m_tone, replaced, {"-c:a", "libmp3lame"})};
        auto slot = makeSlot(0, owner);
        slot->setOverwriteOption(OverwriteOption::Overwrite);
        slot->start();
        QTRY_VERIFY_WITH_TIMEOUT(!slot->running(), 120000);
        // Row 0 reads the non-audio file and fails, so "kept" must still hold its old text; row 1
        // succeeds and replaces its file with MP3.
        QCOMPARE(owner.completions.value(0), QList<int>{3});
        QCOMPARE(owner.completions.value(1), QList<int>{2});
        QCOMPARE(TestSupport::readText(kept), QStringLiteral("old file"));
        QCOMPARE(probeCodec(replaced), QStringLiteral("mp3"));
        // No temporary files may be left beside the two originals.
        QCOMPARE(filesIn(out), (QStringList{"kept.mp3", "replaced.mp3"}));
    }

    // A file written to the destination while the job converts belongs to
    // someone: only "overwrite" may replace it; "new" takes the next free name
    // and "skip" keeps it and drops the conversion. Meanwhile ffmpeg writes a
    // hidden file whose extension no add path takes.
    void fileAppearsAtDestination_data() {
        // An OverwriteOption ordinal: 0 picks a new name, 1 overwrites, 2 skips, as the rows show.
        QTest::addColumn<int>("option");
        QTest::addColumn<QString>("placedName"); // empty: nothing placed
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("message");
        QTest::newRow("new name") << 0 << "late_1.mp3" << QStringList{"late.mp3", "late_1.mp3"} << "Done";
        QTest::newRow("overwrite") << 1 << "late.mp3" << QStringList{"late.mp3"} << "Done";
        // Skip still ends as done (icon 2), with the message "Skipped" and no placed output.
        QTest::newRow("skip") << 2 << QString() << QStringList{"late.mp3"} << "Skipped";
    }
    void fileAppearsAtDestination() {
        QFETCH(int, option);
        QFETCH(QString, placedName);
        QFETCH(QStringList, files);
        QFETCH(QString, message);
        const QString out = m_dir.filePath(QStringLiteral("appears-%1").arg(option));
        const QString destination = out + QStringLiteral("/late.mp3");
        RecordingOwner owner;
        Job slow = makeJob(0, m_tone, destination, {"-c:a", "libmp3lame"});
        // -re reads the input at playback pace, so the 3 s tone takes about 3 s to convert.
        slow.arguments.prepend(QStringLiteral("-re")); // three seconds
        owner.jobs = {slow};
        auto slot = makeSlot(0, owner);
        slot->setOverwriteOption(fromOrdinal<OverwriteOption>(option));
        slot->start();
        // Waits until at least one second is converted, so ffmpeg is still writing when the
        // destination appears.
        QTRY_VERIFY_WITH_TIMEOUT(owner.latestTime.value(0) >= 1, 60000);
        const QStringList writing = filesIn(out);
        QCOMPARE(writing.size(), 1);
        // During the conversion the folder holds exactly one file: a temporary output name ending
        // in ".part".
        QVERIFY2(isTemporaryOutputName(writing.first()), qPrintable(writing.first()));
        QVERIFY(fileExtension(writing.first()) == QStringLiteral(".part"));
        // The destination appears while the job is still writing its temporary file.
        QVERIFY(TestSupport::writeFile(destination, "precious"));
        QTRY_VERIFY_WITH_TIMEOUT(!slot->running(), 60000);

        QCOMPARE(owner.messages.value(0), QStringList{message});
        QCOMPARE(owner.completions.value(0), QList<int>{2});
        QCOMPARE(filesIn(out), files);
        // The reported location is "late_1.mp3" for a new name, "late.mp3" for overwrite, and none
        // for skip.
        QCOMPARE(owner.placedOutputs.value(0), placedName.isEmpty() ? QString() : out + u'/' + placedName);
        // Only overwrite puts the MP3 at the original name; otherwise "precious" survives, and a
        // new name holds the MP3.
        if (option == 1) {
            QCOMPARE(probeCodec(destination), QStringLiteral("mp3"));
        } else {
            QCOMPARE(TestSupport::readText(destination), QStringLiteral("precious"));
            if (!placedName.isEmpty())
                QCOMPARE(probeCodec(out + u'/' + placedName), QStringLiteral("mp3"));
        }
    }

    // Stop mid-job: "Stopped by user", no further job, and the unfinished file
    // deleted, or kept under a name that says it is unfinished.
    void stopMidJob_data() {
        QTest::addColumn<bool>("deleteUnfinished");
        QTest::addColumn<bool>("destinationExists");
        QTest::newRow("delete unfinished") << true << false;
        QTest::newRow("keep unfinished") << false << false;
        // The unfinished file never takes the place of a complete one.
        QTest::newRow("keep unfinished beside an existing file") << false << true;
    }
    void stopMidJob() {
        QFETCH(bool, deleteUnfinished);
        QFETCH(bool, destinationExists);
        const QString out =
            m_dir.filePath(QStringLiteral("stop-%1-%2").arg(deleteUnfinished).arg(destinationExists));
        const QString destination = out + QStringLiteral("/slow.wav");
        if (destinationExists) {
            QVERIFY(QDir().mkpath(out));
            QFile old(destination);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old file");
        }
        // The 60 s tone is shared with releasedWhileRunning and created only once.
        const QString slowSource = m_dir.filePath(QStringLiteral("long.wav"));
        if (!QFileInfo::exists(slowSource))
            QVERIFY(TestSupport::makeTone(slowSource, 60));
        RecordingOwner owner;
        // Read at the pace of playback, so the job is still running when stopped.
        Job slow = makeJob(0, slowSource, destination, {"-c:a", "pcm_s16le"});
        slow.arguments.prepend(QStringLiteral("-re"));
        owner.jobs = {slow, makeJob(1, m_tone, out + QStringLiteral("/next.mp3"), {"-c:a", "libmp3lame"})};
        auto slot = makeSlot(0, owner);
        slot->setDeleteUnfinished(deleteUnfinished);
        slot->start();
        // Waits for two converted seconds, so stop() lands mid-job.
        QTRY_VERIFY_WITH_TIMEOUT(owner.latestTime.value(0) >= 2, 60000);
        slot->stop();
        // stoppedByUser() is true right after stop(), before the slot has finished.
        QVERIFY(slot->stoppedByUser());
        QTRY_VERIFY_WITH_TIMEOUT(!slot->running(), 60000);

        QCOMPARE(owner.messages.value(0), QStringList{"Stopped by user"});
        // A stop ends with icon 4, and the second job is never taken.
        QCOMPARE(owner.completions.value(0), QList<int>{4});
        QCOMPARE(owner.nextJobIndex, 1);
        QVERIFY(!owner.completions.contains(1));
        const QStringList files = filesIn(out);
        if (deleteUnfinished) {
            QCOMPARE(files, QStringList());
        } else {
            // A kept unfinished file gets ".unfinished" before its extension, so slow.wav becomes
            // slow.unfinished.wav, while an existing slow.wav keeps its old content.
            const QStringList expected = destinationExists ? QStringList{"slow.unfinished.wav", "slow.wav"}
                                                           : QStringList{"slow.unfinished.wav"};
            QCOMPARE(files, expected);
            QVERIFY(QFileInfo(out + QStringLiteral("/slow.unfinished.wav")).size() > 0);
            if (destinationExists)
                QCOMPARE(TestSupport::readText(destination), QStringLiteral("old file"));
        }
    }

    // Without a usable ffmpeg each job fails cleanly and the slots still drain the queue.
    void missingFFmpeg() {
        const QString out = m_dir.filePath(QStringLiteral("noffmpeg"));
        RecordingOwner owner;
        for (int row = 0; row < 3; ++row)
            owner.jobs << makeJob(row, m_tone, out + QStringLiteral("/%1.mp3").arg(row),
                                  {"-c:a", "libmp3lame"});
        auto slot0 = makeSlot(0, owner);
        auto slot1 = makeSlot(1, owner);
        // The path lies in a directory that does not exist, so ffmpeg cannot start.
        const QString missing = m_dir.filePath(QStringLiteral("no-such-dir/ffmpeg"));
        slot0->setFFmpegPath(missing);
        slot1->setFFmpegPath(missing);
        // finished must be emitted exactly once even though each job fails without a process ever
        // starting.
        QSignalSpy finished0(slot0.get(), &EncoderSlot::finished);
        slot0->start();
        slot1->start();
        QTRY_VERIFY_WITH_TIMEOUT(!slot0->running() && !slot1->running(), 30000);
        QCOMPARE(finished0.size(), 1);
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(owner.completions.value(row), QList<int>{3});
            QCOMPARE(owner.messages.value(row), QStringList{"Error"});
            // A job whose ffmpeg never started reports exit code -1.
            QCOMPARE(owner.errorExitCodes.value(row), -1);
        }
        QVERIFY(TestSupport::programLogText().contains(QStringLiteral("Cannot start ffmpeg \"") + missing));
        // No output or temporary file is left; the folder need not even exist, since listing a
        // missing folder yields nothing.
        QCOMPARE(filesIn(out), QStringList());
    }

    // The cover-art tool's failure (or absence) keeps the converted file and is
    // reported as "Artwork write failed"; for a job without a picture the tool only
    // copies tags, and their failure is a warning on a file that is done.
    void coverArtToolFails_data() {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("loggedCode");
        QTest::newRow("exit code 3") << QStringLiteral("fails") << 3;
        QTest::newRow("missing tool") << QStringLiteral("missing") << -1;
    }
    void coverArtToolFails() {
        QFETCH(QString, tool);
        QFETCH(int, loggedCode);
        const QString out = m_dir.filePath(QStringLiteral("cover-") + tool);
        // The tool is either a script that exits with code 3 or a path to no file at all.
        const QString toolPath = tool == QStringLiteral("fails")
                                     ? writeScript(m_dir.filePath(QStringLiteral("failing-tool")), "exit 3")
                                     : m_dir.filePath(QStringLiteral("no-such-tool"));
        RecordingOwner owner;
        // Row 0 has a cover, so the tool embeds art; row 1 has none, so the tool only copies tags.
        owner.jobs = {makeJob(0, m_tone, out + QStringLiteral("/a.mp3"), {"-c:a", "libmp3lame"}, m_cover),
                      makeJob(1, m_tone, out + QStringLiteral("/b.mp3"), {"-c:a", "libmp3lame"})};
        auto slot = makeSlot(0, owner);
        slot->setEmbedCoverArt(true);
        // This overrides the coverstamp path that makeSlot set.
        slot->setCoverArtWriterPath(toolPath);
        slot->start();
        QTRY_VERIFY_WITH_TIMEOUT(!slot->running(), 120000);
        // Artwork failure ends with icon 4 but keeps the converted MP3.
        QCOMPARE(owner.messages.value(0), QStringList{"Artwork write failed"});
        QCOMPARE(owner.completions.value(0), QList<int>{4});
        QCOMPARE(owner.messages.value(1), QStringList{"Done"});
        QCOMPARE(probeCodec(out + QStringLiteral("/a.mp3")), QStringLiteral("mp3"));
        const QString log = TestSupport::programLogText();
        // The logged tool exit code is 3 for the script and -1 for the missing tool, followed by
        // the log's '|' separator.
        QVERIFY(log.contains(QStringLiteral("Coverstamp exit code : ") + QString::number(loggedCode) + u'|'));
        if (tool == QStringLiteral("missing"))
            QVERIFY(log.contains(QStringLiteral("Cannot start the cover-art tool \"") + toolPath));
        // For row 1 the tag-copy failure is only logged; the row still ends "Done" with its MP3.
        QVERIFY(log.contains(QStringLiteral("Tags not copied into ") + out + QStringLiteral("/b.mp3")));
        QCOMPARE(probeCodec(out + QStringLiteral("/b.mp3")), QStringLiteral("mp3"));
    }

    // Custom parameters that set or strip tags have the last word: the tag step
    // leaves them alone.
    void customTagParametersWin_data() {
        QTest::addColumn<QStringList>("customArgs");
        QTest::addColumn<QString>("title");
        QTest::newRow("none") << QStringList() << "From the source";
        QTest::newRow("-metadata") << QStringList{"-metadata", "title=Mine"} << "Mine";
        // -map_metadata -1 strips every tag, so the title must come out empty.
        QTest::newRow("-map_metadata -1") << QStringList{"-map_metadata", "-1"} << "";
    }
    void customTagParametersWin() {
        QFETCH(QStringList, customArgs);
        QFETCH(QString, title);
        const QString source = m_dir.filePath(QStringLiteral("titled.wav"));
        // The source carries the title "From the source" and is created once for all rows.
        if (!QFileInfo::exists(source))
            QVERIFY(TestSupport::makeTone(source, 1, 44100, 2, {"-metadata", "title=From the source"}));
        const QString destination =
            m_dir.filePath(QStringLiteral("custom-tags/%1.mp3").arg(QTest::currentDataTag()));
        RecordingOwner owner;
        // Custom arguments come before the codec arguments, after -vn.
        owner.jobs = {makeJob(0, source, destination, customArgs + QStringList{"-c:a", "libmp3lame"})};
        auto slot = makeSlot(0, owner);
        slot->start();
        QTRY_VERIFY_WITH_TIMEOUT(!slot->running(), 60000);
        QCOMPARE(owner.messages.value(0), QStringList{"Done"});
        const QJsonObject probe =
            QJsonDocument::fromJson(
                TestSupport::runFFprobe({"-show_entries", "format_tags=title", destination}))
                .object();
        // A missing tag reads as an empty string, which is what the stripping row expects.
        QCOMPARE(probe["format"]["tags"]["title"].toString(), title);
    }

    // Stop while the cover-art tool runs: the tool is ended, the converted file
    // stays, and the slot takes no further job.
    void stopDuringCoverArt() {
        const QString out = m_dir.filePath(QStringLiteral("stop-cover"));
        const QString started = m_dir.filePath(QStringLiteral("tool-started"));
        // The script creates a marker file and then execs sleep, so the sleep becomes the tool
        // process itself and ending that process ends the sleep.
        const QString tool = writeScript(m_dir.filePath(QStringLiteral("slow-tool")),
                                         "touch '" + started.toUtf8() + "'; exec sleep 60");
        RecordingOwner owner;
        owner.jobs = {makeJob(0, m_tone, out + QStringLiteral("/a.mp3"), {"-c:a", "libmp3lame"}, m_cover),
                      makeJob(1, m_tone, out + QStringLiteral("/b.mp3"), {"-c:a", "libmp3lame"})};
        auto slot = makeSlot(0, owner);
        slot->setEmbedCoverArt(true);
        slot->setDeleteUnfinished(true);
        slot->setCoverArtWriterPath(tool);
        slot->start();
        // The marker shows the tool is running, so stop() lands during the cover-art step.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(started), 60000);
        slot->stop();
        QTRY_VERIFY_WITH_TIMEOUT(!slot->running(), 30000);
        // Even with deleteUnfinished set, the converted a.mp3 stays; only the artwork is reported
        // as failed (icon 4).
        QCOMPARE(owner.messages.value(0), QStringList{"Artwork write failed"});
        QCOMPARE(owner.completions.value(0), QList<int>{4});
        // The slot takes no further job, so b.mp3 is never written.
        QCOMPARE(owner.nextJobIndex, 1);
        QCOMPARE(filesIn(out), QStringList{"a.mp3"});
        QCOMPARE(probeCodec(out + QStringLiteral("/a.mp3")), QStringLiteral("mp3"));
        // The log must record the stopped tool with exit code 1223.
        QVERIFY(TestSupport::programLogText().contains(QStringLiteral("Coverstamp exit code : 1223|")));
    }

    // A slot released while its job runs (the program closing) ends ffmpeg and
    // leaves no unfinished file behind.
    void releasedWhileRunning() {
        const QString out = m_dir.filePath(QStringLiteral("released"));
        const QString slowSource = m_dir.filePath(QStringLiteral("long.wav"));
        if (!QFileInfo::exists(slowSource))
            QVERIFY(TestSupport::makeTone(slowSource, 60));
        RecordingOwner owner;
        Job slow = makeJob(0, slowSource, out + QStringLiteral("/slow.wav"), {"-c:a", "pcm_s16le"});
        slow.arguments.prepend(QStringLiteral("-re"));
        owner.jobs = {slow};
        auto slot = makeSlot(0, owner);
        slot->start();
        QTRY_VERIFY_WITH_TIMEOUT(owner.latestTime.value(0) >= 1, 60000);
        // Mid-job the folder holds exactly one file, the output being written.
        QCOMPARE(filesIn(out).size(), 1);
        // This is the unique_ptr's reset, which destroys the slot, not EncoderSlot::reset.
        slot.reset();
        // The check comes straight after destruction with no waiting, so the slot must end ffmpeg
        // and remove the file before its destructor returns.
        QCOMPARE(filesIn(out), QStringList());
    }

    // With an empty queue, start() must finish at once: not running, with finished emitted once.
    // stop() afterwards still sets stoppedByUser, and no outcome is recorded.
    void idleSlot() {
        RecordingOwner owner;
        auto slot = makeSlot(0, owner);
        QSignalSpy finished(slot.get(), &EncoderSlot::finished);
        slot->start();
        QVERIFY(!slot->running());
        QCOMPARE(finished.size(), 1);
        slot->stop();
        QVERIFY(slot->stoppedByUser());
        QVERIFY(owner.completions.isEmpty());
    }
};

// Runs without a GUI application; slots and QProcess only need the event loop that the QTRY macros
// spin.
QTEST_GUILESS_MAIN(TestEncoderSlot)
#include "tst_encoderslot.moc"
