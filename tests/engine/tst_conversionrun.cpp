/*
 * Checks the batch conversion run end to end. Each test builds an Engine, fills its list with
 * sources from makeSource, points the run at an encoder through prepare and starts it with
 * settings from settings(). It then waits on runFinished or runStopped through QSignalSpy and
 * reads row states, progress text and the window log. initTestCase must run first: it requires
 * ffmpeg on PATH, moves the config home into the temporary folder and writes the slow fake
 * encoder. The status-line test runs no process and calls the run's job callbacks and load tick
 * directly.
 */
#include "TestSupport.h"
#include "engine/ConversionRun.h"
#include "engine/FileListModel.h"
#include "engine/LogModel.h"

#include <QtTest>

// The batch run with real encoder slots: the shared queue, the counters, the
// result, the load and Stop. ffmpeg is the real one, or a fake that never ends
// when a test needs a file still converting or a fixed speed to sum.
// The pieces a front end composes: the list, the window log and the run over them.
struct Engine {
    FileListModel files;
    LogModel log;
    // Members are built in declaration order, so files and log must stay above run, which is
    // constructed with references to both.
    ConversionRun run{files, log};
};

// Every source, output folder and fake encoder lives in one temporary folder that exists for the
// whole test case, so tests can reuse a source file by name.
class TestConversionRun : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // The fake encoder written in initTestCase. It only sleeps for 60 s and prints nothing, so a
    // file stays "Converting" until stop() ends it.
    QString m_slowFFmpeg;

    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }

    // Writes the tone only when the file is missing, so a repeated name reuses the earlier file.
    // The stream description is filled in by hand rather than probed: index 0, 44100 Hz, flac,
    // language UND, and the duration in milliseconds (1 s gives 1000, 0.2 s gives 200).
    MediaFile makeSource(const QString& name, double seconds) {
        const QString file = path(name);
        if (!QFileInfo::exists(file))
            [&] { QVERIFY(TestSupport::makeTone(file, seconds)); }();
        MediaFile media;
        media.filePath = file;
        AudioStream stream;
        stream.streamIndex = 0;
        stream.samplingRate = 44100;
        stream.codec = QStringLiteral("flac");
        stream.duration = qint64(seconds * 1000);
        stream.lang = QStringLiteral("UND");
        media.audioStreams.append(stream);
        return media;
    }

    // threadCount sets the number of encoder slots. WAV with EncodeType::None and no cover art
    // keeps each encode short. Each test passes its own output name so outputs stay apart;
    // everyFileSkipped relies on reusing one.
    RunSettings settings(int slotCount, const QString& outputName) const {
        RunSettings run;
        run.outputFolder = path(outputName);
        run.createFolderStruct = false;
        run.threadCount = slotCount;
        run.profile.codecId = OutputCodec::Wav;
        run.profile.encodeType = EncodeType::None;
        run.copyCoverArt = false;
        return run;
    }

    static void prepare(Engine& engine, const QString& ffmpeg) {
        engine.run.setFFmpegPath(ffmpeg);
        engine.run.setCoverArtWriterPath(
            QDir(TestSupport::programDir()).filePath(QStringLiteral("coverstamp")));
        // The backend output folder goes to the system temporary directory rather than into the
        // test folder.
        engine.run.setBackendOutputFolder(QDir::tempPath());
    }

    // Empty when no ffmpeg is on PATH, which initTestCase rejects.
    static QString realFFmpeg() { return QStandardPaths::findExecutable(QStringLiteral("ffmpeg")); }

private slots:
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        QVERIFY(!realFFmpeg().isEmpty());
        // Config written during the tests lands in the temporary folder instead of the user's real
        // config directory.
        qputenv("XDG_CONFIG_HOME", m_folder.path().toUtf8());
        m_slowFFmpeg = path(QStringLiteral("slow-ffmpeg"));
        // exec replaces the shell with sleep, so stopping the slot ends the sleeping process
        // itself.
        QVERIFY(TestSupport::writeScript(m_slowFFmpeg, "#!/bin/sh\nexec sleep 60\n"));
    }

    // Slots take the queue strictly in list order; spare slots stay idle.
    void slotsDrainTheQueueInListOrder_data() {
        QTest::addColumn<int>("slotCount");
        QTest::addColumn<int>("files");
        // Four slots for two files checks that only two start. One slot for three files is the
        // only case whose event order is fixed.
        QTest::newRow("4 slots, 2 files") << 4 << 2;
        QTest::newRow("1 slot, 3 files") << 1 << 3;
    }
    void slotsDrainTheQueueInListOrder() {
        QFETCH(int, slotCount);
        QFETCH(int, files);
        Engine engine;
        prepare(engine, realFFmpeg());
        for (int index = 0; index < files; ++index)
            engine.files.appendMediaFile(makeSource(QStringLiteral("tone%1.flac").arg(index), 1));

        QStringList events;
        // A row reports dataChanged repeatedly while it converts, so only its first "Converting"
        // change is recorded as "start N".
        connect(&engine.files, &FileListModel::dataChanged, this, [&](const QModelIndex& changed) {
            const int row = changed.row();
            if (engine.files.rowState(row).icon == RowIcon::Converting &&
                !events.contains(QStringLiteral("start %1").arg(row)))
                events << QStringLiteral("start %1").arg(row);
        });
        // Records the row's text at the moment it finishes, e.g. "Done 0", so the event list shows
        // finishes interleaved with starts.
        connect(&engine.run, &ConversionRun::fileFinished, this, [&](int row, JobOutcome outcome) {
            QCOMPARE(outcome, JobOutcome::Done);
            events << QStringLiteral("%1 %2").arg(engine.files.rowState(row).text).arg(row);
        });
        QSignalSpy finished(&engine.run, &ConversionRun::runFinished);

        QCOMPARE(engine.run.start(settings(slotCount, QStringLiteral("order%1").arg(slotCount))),
                 StartResult::Started);
        // Slots are launched inside start(): right after it returns, running slots equal
        // min(slots, files), 2 for the first row and 1 for the second.
        QCOMPARE(engine.run.slotCount(), slotCount);
        QCOMPARE(engine.run.runningSlotCount(), qMin(slotCount, files));
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).value<RunResult>().message,
                 QStringLiteral("Convertion is finished successfully."));
        QCOMPARE(engine.run.progress().totalProgressCount(), files);
        QVERIFY(!engine.run.isConverting());
        for (int row = 0; row < files; ++row)
            QCOMPARE(engine.files.rowState(row).text, QStringLiteral("Done"));

        // With one slot the order must be start 0, Done 0, start 1, Done 1, start 2, Done 2. With
        // spare slots, starts may interleave.
        if (slotCount == 1) {
            QStringList expected;
            for (int row = 0; row < files; ++row)
                expected << QStringLiteral("start %1").arg(row) << QStringLiteral("Done %1").arg(row);
            QCOMPARE(events, expected);
        }
        // Gives any late signal time to arrive, proving the run reports its result exactly once.
        QTest::qWait(50);
        QCOMPARE(finished.count(), 1);
    }

    // A failed file still advances "Done:"; the result names the failures.
    void failedFileAdvancesDone() {
        Engine engine;
        prepare(engine, realFFmpeg());
        engine.files.appendMediaFile(makeSource(QStringLiteral("good.flac"), 1));
        // Takes the stream description of good.flac but points it at a path that is never created,
        // so ffmpeg fails on that file alone.
        MediaFile broken = makeSource(QStringLiteral("good.flac"), 1);
        broken.filePath = path(QStringLiteral("vanished.flac")); // gone before the run
        engine.files.appendMediaFile(broken);
        engine.files.appendMediaFile(makeSource(QStringLiteral("good2.flac"), 1));

        QSignalSpy finished(&engine.run, &ConversionRun::runFinished);
        QCOMPARE(engine.run.start(settings(2, QStringLiteral("failing"))), StartResult::Started);
        // Set after start() and still carried in the result, so the action is read when the run
        // ends and not when it starts.
        engine.run.setPostEncodeAction(PostEncodeAction::OpenOutputFolder); // read when the run ends
        QVERIFY(finished.wait(60000));

        const RunResult result = finished.first().at(0).value<RunResult>();
        QCOMPARE(result.message, QStringLiteral("1 files failed to convert. Please see logs."));
        QCOMPARE(result.failedCount, 1);
        QCOMPARE(result.postEncodeAction, PostEncodeAction::OpenOutputFolder);
        // Three files done: two successes plus one error. The failure advances "Done" like a
        // success.
        QCOMPARE(engine.run.progress().progressText(),
                 QStringLiteral("Progress: 100% Done: 3 Success: 2 Error: 1 Remaining: 0"));
        QCOMPARE(engine.files.rowState(1).text, QStringLiteral("Error"));
        QCOMPARE(engine.files.rowState(1).icon, RowIcon::Failed);
        QCOMPARE(engine.files.rowState(2).text, QStringLiteral("Done"));

        QStringList messages;
        for (const LogEntry& item : engine.log.entries())
            messages << item.message;
        // The failure is logged as a block: "A file failed.", then the command line naming the
        // source, the exit code, and a reason line of kind Error that names the file and where
        // ffmpeg's output was kept.
        const int failedAt = int(messages.indexOf(QStringLiteral("A file failed.")));
        QVERIFY(failedAt >= 0);
        QVERIFY(messages.at(failedAt + 1).startsWith(QStringLiteral("Command line: -y")));
        QVERIFY(messages.at(failedAt + 1).contains(QStringLiteral("vanished.flac")));
        QVERIFY(messages.at(failedAt + 2).startsWith(QStringLiteral("Encoder exit code: ")));
        // Then why, in ffmpeg's words, and where its whole output was kept.
        QVERIFY(messages.at(failedAt + 3).contains(QStringLiteral("vanished.flac: ")));
        QVERIFY(messages.at(failedAt + 3).contains(QStringLiteral("(ffmpeg's output: ")));
        QCOMPARE(engine.log.entries().at(failedAt + 3).kind, MessageKind::Error);
        QVERIFY(messages.contains(QStringLiteral("1 files failed to convert")));
    }

    // A file whose encoder takes nothing the run may change (FLAC has no frame
    // header for 768000 Hz) fails before any ffmpeg starts for it, with the
    // reason on its row and in the log; the queue goes on.
    void refusedFileFailsWithoutFFmpeg() {
        const QString starts = path(QStringLiteral("ffmpeg-starts.txt"));
        const QString recordingFFmpeg = path(QStringLiteral("recording-ffmpeg"));
        // Appends each invocation's arguments to ffmpeg-starts.txt, then hands off to the real
        // ffmpeg, so the file lists every encoder launch.
        QVERIFY(TestSupport::writeScript(recordingFFmpeg,
                                         QStringLiteral("#!/bin/sh\necho \"$*\" >>'%1'\nexec '%2' \"$@\"\n")
                                             .arg(starts, realFFmpeg())
                                             .toUtf8()));
        Engine engine;
        prepare(engine, recordingFFmpeg);
        const QString refused = path(QStringLiteral("dxd.wav"));
        QVERIFY(TestSupport::makeTone(refused, 0.2, 768000));
        for (const QString& name : {QStringLiteral("dxd.wav"), QStringLiteral("fine.flac")}) {
            MediaFile file = makeSource(name, name == QLatin1String("dxd.wav") ? 0.2 : 1);
            AudioStream& stream = file.audioStreams.first();
            // Both files get two stereo channels so the refusal reason names "stereo"; only
            // dxd.wav gets 768000 Hz.
            stream.channels = 2;
            stream.channelLayout = QStringLiteral("stereo");
            if (name == QLatin1String("dxd.wav"))
                stream.samplingRate = 768000;
            engine.files.appendMediaFile(file);
        }
        // One slot makes the refused file go first, so the test also shows the queue moving on to
        // fine.flac.
        RunSettings run = settings(1, QStringLiteral("refused"));
        run.profile.codecId = OutputCodec::Flac;
        run.profile.encodeType = EncodeType::Compression;
        run.profile.compression = QStringLiteral("5");

        QSignalSpy finished(&engine.run, &ConversionRun::runFinished);
        QCOMPARE(engine.run.start(run), StartResult::Started);
        QVERIFY(finished.wait(60000));

        QCOMPARE(finished.first().at(0).value<RunResult>().failedCount, 1);
        const QString reason = QStringLiteral(
            "The flac encoder does not take 768000 Hz stereo: choose another sample rate or channels");
        // The row shows "Error (" + reason + ")", and the log holds "path: reason" as an Error.
        QCOMPARE(engine.files.rowState(0).text, QStringLiteral("Error (") + reason + u')');
        QCOMPARE(engine.files.rowState(0).icon, RowIcon::Failed);
        QCOMPARE(engine.files.rowState(1).text, QStringLiteral("Done"));
        const QString ffmpegStarts = TestSupport::readText(starts);
        // The refused path must not appear in any recorded argument list: no ffmpeg was started
        // for it.
        QVERIFY2(!ffmpegStarts.contains(refused), qPrintable(ffmpegStarts));
        QVERIFY2(ffmpegStarts.contains(path(QStringLiteral("fine.flac"))), qPrintable(ffmpegStarts));
        const QList<LogEntry> entries = engine.log.entries();
        QVERIFY(std::any_of(entries.cbegin(), entries.cend(), [&](const LogEntry& entry) {
            return entry.kind == MessageKind::Error &&
                   entry.message == refused + QStringLiteral(": ") + reason;
        }));
    }

    // Stop while the last files convert completes the run (stopped files count as
    // finished, not as failures) before the stop's own closing steps.
    void stopWhileLastFilesConvertCompletesTheRun() {
        Engine engine;
        // With two slots and two never-ending encodes, no file is left queued when stop() comes.
        prepare(engine, m_slowFFmpeg);
        engine.files.appendMediaFile(makeSource(QStringLiteral("tone0.flac"), 1));
        engine.files.appendMediaFile(makeSource(QStringLiteral("tone1.flac"), 1));

        QStringList order;
        connect(&engine.run, &ConversionRun::runFinished, this, [&] { order << QStringLiteral("finished"); });
        connect(&engine.run, &ConversionRun::runStopped, this, [&] { order << QStringLiteral("stopped"); });
        QSignalSpy stopped(&engine.run, &ConversionRun::runStopped);

        QCOMPARE(engine.run.start(settings(2, QStringLiteral("stop-all"))), StartResult::Started);
        // Waits until the second row converts, so both slots are busy before stopping.
        QTRY_COMPARE(engine.files.rowState(1).icon, RowIcon::Converting);
        engine.run.stop();
        QVERIFY(stopped.wait(20000));
        // runFinished must come before runStopped, and the stopped files add nothing to the failed
        // count.
        QCOMPARE(order, (QStringList{QStringLiteral("finished"), QStringLiteral("stopped")}));
        QCOMPARE(engine.files.rowState(0).text, QStringLiteral("Stopped by user"));
        QCOMPARE(engine.files.rowState(1).icon, RowIcon::Stopped);
        QCOMPARE(engine.run.progress().totalFailedCount(), 0);
        QCOMPARE(engine.run.state(), ConversionRun::State::Idle);
        // The stop's closing log line is the last entry, written after the run's own result.
        QCOMPARE(engine.log.entries().last().message, QStringLiteral("Encoding stopped by user."));
    }

    // ffmpeg's status lines reach the row with the run's load tick; a row's
    // final text is never replaced by a status line that came before it.
    void statusLinesReachTheRowAtTheLoadTick_data() {
        QTest::addColumn<bool>("failed");
        QTest::addColumn<QString>("finalText");
        QTest::newRow("done") << false << QStringLiteral("Done");
        QTest::newRow("failed") << true << QStringLiteral("Error");
    }
    void statusLinesReachTheRowAtTheLoadTick() {
        QFETCH(bool, failed);
        QFETCH(QString, finalText);
        Engine engine;
        MediaFile media;
        media.filePath = path(QStringLiteral("status.flac"));
        AudioStream stream;
        // 10000 ms long, so a status at 5 s reads as 50%. There is no prepare or start; the
        // callbacks below drive the row directly.
        stream.duration = 10000;
        media.audioStreams.append(stream);
        engine.files.appendMediaFile(media);
        // timeProcessed is in seconds against the stream's millisecond duration: 5 against 10000
        // ms gives 50%.
        const auto status = [&engine](qint32 seconds) {
            FFmpegProgress progress;
            progress.timeProcessed = seconds;
            progress.kbps = QStringLiteral("320.0kbits/s");
            progress.speed = QStringLiteral("50.0x");
            engine.run.jobProgress(0, progress);
        };

        engine.run.jobStarted(0);
        status(2);
        // Only the latest status reaches the row at the tick, so status(2) never shows.
        status(5);
        engine.run.onLoadTick();
        QCOMPARE(engine.files.rowState(0).text, QStringLiteral("50% 320.0kbits/s 50.0x"));

        // A status arriving before the final text is still pending at the next tick. The check
        // after it proves the tick does not overwrite "Done" or "Error".
        status(9);
        if (failed)
            engine.run.jobFailed(0, QStringLiteral("ffmpeg"), QStringLiteral("broken"), 1);
        else
            engine.run.jobMessage(0, finalText);
        engine.run.jobFinished(0, failed ? JobOutcome::Failed : JobOutcome::Done);
        engine.run.onLoadTick();
        QCOMPARE(engine.files.rowState(0).text, finalText);
    }

    // The load the run shows is read off the running slots: two converters that
    // each report 1.5x and keep a processor busy make 3.00x together and some CPU.
    void loadIsSummedOverRunningSlots() {
        const QString busyFFmpeg = path(QStringLiteral("busy-ffmpeg"));
        // Prints an ffmpeg-style status line with speed 1.5x to stderr, ending in a carriage
        // return the way ffmpeg redraws its line, then spins a 20000-step loop to keep a processor
        // busy. It never exits.
        QVERIFY(TestSupport::writeScript(
            busyFFmpeg,
            "#!/bin/sh\n"
            "while :; do\n"
            "  printf 'size=       1kB time=00:00:01.00 bitrate=   8.0kbits/s speed= 1.5x    \\r' >&2\n"
            "  i=0; while [ $i -lt 20000 ]; do i=$((i+1)); done\n"
            "done\n"));
        Engine engine;
        prepare(engine, busyFFmpeg);
        engine.files.appendMediaFile(makeSource(QStringLiteral("tone0.flac"), 1));
        engine.files.appendMediaFile(makeSource(QStringLiteral("tone1.flac"), 1));

        SlotLoad load;
        connect(&engine.run, &ConversionRun::loadChanged, this,
                [&](const SlotLoad& latest) { load = latest; });
        QCOMPARE(engine.run.start(settings(2, QStringLiteral("load"))), StartResult::Started);
        // Two slots at 1.5x each must sum to 3.00. Waiting up to 10 s allows for the first status
        // lines and load ticks.
        QTRY_COMPARE_WITH_TIMEOUT(load.speed, 3.0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(load.cpuUsage > 0, 10000);
        // With two busy processes, the reported CPU figure must still stay within 0–100.
        QCOMPARE_LE(load.cpuUsage, 100.0f);
        QSignalSpy stopped(&engine.run, &ConversionRun::runStopped);
        // The busy script never ends, so the test stops the run to end it.
        engine.run.stop();
        QVERIFY(stopped.wait(20000));
    }

    // A stop that leaves files unconverted: they keep "Ready" and no result comes.
    void stopLeavesUnstartedRowsReady() {
        Engine engine;
        prepare(engine, m_slowFFmpeg);
        for (int index = 0; index < 3; ++index)
            engine.files.appendMediaFile(makeSource(QStringLiteral("tone%1.flac").arg(index), 1));
        QSignalSpy finished(&engine.run, &ConversionRun::runFinished);
        QSignalSpy stopped(&engine.run, &ConversionRun::runStopped);

        // One slot for three files, so rows 1 and 2 are still queued when stop() comes.
        QCOMPARE(engine.run.start(settings(1, QStringLiteral("stop-some"))), StartResult::Started);
        QTRY_COMPARE(engine.files.rowState(0).icon, RowIcon::Converting);
        engine.run.stop();
        QVERIFY(stopped.wait(20000));
        // Unlike stopping on the last files, a stop that leaves queued rows emits no runFinished.
        QCOMPARE(finished.count(), 0);
        QCOMPARE(engine.files.rowState(0).text, QStringLiteral("Stopped by user"));
        QCOMPARE(engine.files.rowState(1).text, QStringLiteral("Ready"));
        QCOMPARE(engine.files.rowState(2).text, QStringLiteral("Ready"));
        QCOMPARE(engine.run.runningSlotCount(), 0);
    }

    void startRefusals() {
        Engine engine;
        prepare(engine, realFFmpeg());
        QSignalSpy messages(&engine.run, &ConversionRun::messageRequested);
        // An empty list is refused before anything starts: messageRequested carries the kind at 0
        // and the text at 1.
        QCOMPARE(engine.run.start(settings(1, QStringLiteral("empty"))), StartResult::NoFiles);
        QCOMPARE(messages.last().at(1).toString(), QStringLiteral("Please add audio files."));
        QCOMPARE(messages.last().at(0).value<MessageKind>(), MessageKind::Error);

        engine.files.appendMediaFile(makeSource(QStringLiteral("tone0.flac"), 1));
        // tone0.flac is a file, so a folder below it cannot be created and start() refuses with
        // NoOutputFolder.
        RunSettings blocked = settings(1, QStringLiteral("tone0.flac/out")); // below a file
        QCOMPARE(engine.run.start(blocked), StartResult::NoOutputFolder);
        QCOMPARE(messages.last().at(1).toString(), QStringLiteral("Unable to find or create output folder."));
        // A refused start leaves the run idle.
        QCOMPARE(engine.run.state(), ConversionRun::State::Idle);
    }

    // Every output exists and the option skips: the warning, and the rows keep their states.
    void everyFileSkipped() {
        Engine engine;
        prepare(engine, realFFmpeg());
        engine.files.appendMediaFile(makeSource(QStringLiteral("tone0.flac"), 1));
        RunSettings run = settings(1, QStringLiteral("skipping"));
        QSignalSpy finished(&engine.run, &ConversionRun::runFinished);
        QCOMPARE(engine.run.start(run), StartResult::Started);
        QVERIFY(finished.wait(60000));
        QCOMPARE(engine.files.rowState(0).text, QStringLiteral("Done"));

        // The first run, with the default overwrite option, wrote the output. Reusing the same
        // folder with Skip finds it already there, so no task is created.
        run.overwriteOption = OverwriteOption::Skip;
        QSignalSpy messages(&engine.run, &ConversionRun::messageRequested);
        QCOMPARE(engine.run.start(run), StartResult::NothingToDo);
        QCOMPARE(messages.count(), 1);
        QCOMPARE(messages.first().at(0).value<MessageKind>(), MessageKind::Warning);
        QCOMPARE(messages.first().at(1).toString(),
                 QStringLiteral("No encoding tasks are created. Please check your overwrite options."));
        // The skipped row is listed, and its text stays "Done" from the first run.
        QCOMPARE(engine.run.skippedRows(), QList<int>{0});
        QCOMPARE(engine.files.rowState(0).text, QStringLiteral("Done"));
    }

    void summaryAndTotalListTime() {
        Engine engine;
        // The summary works on the list alone; no run or encoder is needed.
        QCOMPARE(engine.files.summary(), QStringLiteral("0 files, 00:00:00 in length"));
        engine.files.appendMediaFile(makeSource(QStringLiteral("tone0.flac"), 1));
        MediaFile twoStreams = makeSource(QStringLiteral("tone1.flac"), 1);
        twoStreams.audioStreams.append(twoStreams.audioStreams.first());
        twoStreams.audioStreams[1].duration = 61000;
        engine.files.appendMediaFile(twoStreams);
        // By default each file counts its first stream: 1000 + 1000 ms gives 00:00:02.
        QCOMPARE(engine.files.summary(), QStringLiteral("2 files, 00:00:02 in length"));
        engine.files.setSelectedAudioStream(1, 1);
        // Selecting the second file's 61000 ms stream makes the total 1000 + 61000 = 62000 ms.
        QCOMPARE(engine.files.totalListTime(), qint64(62000));
        engine.files.removeMediaFile(0);
        // Removing row 0 leaves only the selected 61000 ms stream, shown as 00:01:01.
        QCOMPARE(engine.files.summary(), QStringLiteral("1 files, 00:01:01 in length"));
    }
};

// Runs the test class with a non-GUI application object, which is enough for the event loop the
// spies and timers need.
QTEST_GUILESS_MAIN(TestConversionRun)
#include "tst_conversionrun.moc"
