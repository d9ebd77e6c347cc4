/*
 * Checks how RunProgress turns a job count, one-second ticks and finished audio lengths into
 * counters, a percentage and a remaining-time estimate, and how SlotLoad sums per-slot readings
 * into speed and CPU text. Each progress test first calls reset with the job count and the listed
 * audio in milliseconds, then drives ticks and file results in order. The SlotLoad cases run as
 * one data-driven test.
 */
#include "engine/RunProgress.h"
#include "engine/SlotLoad.h"

#include <QtTest>

// The run's counters, its remaining-time estimate and the summed speed and CPU figures.
class TestRunProgress : public QObject {
    Q_OBJECT
private slots:
    void estimateScalesElapsedTimeByConvertedAudio() {
        // One slot, four files of 60 s: the first ends after 60 s.
        RunProgress progress;
        // Four files of 60000 ms each give 240000 ms of listed audio.
        progress.reset(4, 4 * 60000);
        for (int second = 0; second < 60; ++second)
            progress.tick();
        // No file has finished yet, so there is no estimate and the remaining time reads zero.
        QCOMPARE(progress.timeText(), QStringLiteral("Time: 00:01:00 Remaing: 00:00:00"));
        progress.fileFinished(60000);
        // The estimate is elapsed time scaled by listed over converted audio: 60 s × 240000/60000
        // = 240 s, minus 60 s elapsed leaves 180 s.
        QCOMPARE(progress.timeText(), QStringLiteral("Time: 00:01:00 Remaing: 00:03:00"));
        progress.tick();
        // The estimate stays at 240 s between finishes, so a tick only lowers the remaining time:
        // 240 − 61 = 179 s.
        QCOMPARE(progress.timeText(), QStringLiteral("Time: 00:01:01 Remaing: 00:02:59"));
    }

    void remainingTimeStaysZeroWhenOvertaken() {
        RunProgress progress;
        progress.reset(2, 2 * 10000);
        for (int second = 0; second < 5; ++second)
            progress.tick();
        progress.fileFinished(10000); // estimate 10 s in all
        for (int second = 0; second < 8; ++second)
            progress.tick();
        // 13 s elapsed against a 10 s estimate gives −3; the raw value keeps its sign while the
        // text shows zero.
        QCOMPARE(progress.remainingTime(), qint64(-3));
        QCOMPARE(progress.timeText(), QStringLiteral("Time: 00:00:13 Remaing: 00:00:00"));
    }

    void skippedFilesCountInTheListedTotal() {
        // Two files listed, one skipped: the run has one job, but the estimate scales
        // by all listed audio, as the window always did.
        RunProgress progress;
        progress.reset(1, 2 * 30000);
        for (int second = 0; second < 10; ++second)
            progress.tick();
        progress.fileFinished(30000);
        // 10 s × 60000/30000 gives a 20 s estimate, which leaves 10 s even though the only job is
        // complete.
        QCOMPARE(progress.remainingTime(), qint64(10));
        QVERIFY(progress.isComplete());
    }

    void failedFileAdvancesDone() {
        RunProgress progress;
        progress.reset(3, 0);
        QCOMPARE(progress.progressText(),
                 QStringLiteral("Progress: 0% Done: 0 Success: 0 Error: 0 Remaining: 3"));
        // The error is recorded before the finish that counts the file as done; the later finishes
        // then count as successes.
        progress.fileFailed();
        progress.fileFinished(0);
        // The percentage is truncated: 1 of 3 gives 33, and 2 of 3 below gives 66.
        QCOMPARE(progress.progressText(),
                 QStringLiteral("Progress: 33% Done: 1 Success: 0 Error: 1 Remaining: 2"));
        progress.fileFinished(0);
        QCOMPARE(progress.progressText(),
                 QStringLiteral("Progress: 66% Done: 2 Success: 1 Error: 1 Remaining: 1"));
        QVERIFY(!progress.isComplete());
        progress.fileFinished(0);
        QVERIFY(progress.isComplete());
        QCOMPARE(progress.percent(), 100);
    }

    void emptyRunHasZeroPercent() {
        RunProgress progress;
        progress.reset(0, 0);
        // With no jobs, the percentage is 0 rather than a division by zero.
        QCOMPARE(progress.percent(), 0);
    }

    void slotLoad_data() {
        QTest::addColumn<QList<SlotReading>>("readings");
        QTest::addColumn<int>("processors");
        QTest::addColumn<QString>("speedText");
        QTest::addColumn<QString>("cpuText");
        // Each reading holds an active flag, a CPU figure where 100 is one processor, and a speed;
        // speeds add up over active slots.
        QTest::newRow("three slots at 2x")
            << QList<SlotReading>{{true, 0, 2.0}, {true, 0, 2.0}, {true, 0, 2.0}} << 4
            << QStringLiteral("Speed: 6.00x") << QStringLiteral("CPU Usage:  0.00%");
        // The CPU figures sum to 200 over 4 processors, which is 50%.
        QTest::newRow("two busy processes on four processors")
            << QList<SlotReading>{{true, 100, 1.5}, {true, 100, 1.25}} << 4 << QStringLiteral("Speed: 2.75x")
            << QStringLiteral("CPU Usage: 50.00%");
        // The idle reading's 100 and 9.0 are left out, so 80 over 2 processors gives 40%.
        QTest::newRow("idle slots do not count")
            << QList<SlotReading>{{true, 80, 3.0}, {false, 100, 9.0}} << 2 << QStringLiteral("Speed: 3.00x")
            << QStringLiteral("CPU Usage: 40.00%");
        // Busy time is counted in clock ticks: over one reading's interval a
        // process can seem to use a little more than a processor has.
        QTest::newRow("readings over the machine's whole")
            << QList<SlotReading>{{true, 104, 1.0}, {true, 101, 1.0}} << 2 << QStringLiteral("Speed: 2.00x")
            << QStringLiteral("CPU Usage: 100.00%");
        // The CPU figure is padded to five characters, hence the extra space before 0.00.
        QTest::newRow("no slots") << QList<SlotReading>{} << 2 << QStringLiteral("Speed: 0.00x")
                                  << QStringLiteral("CPU Usage:  0.00%");
    }
    // Sums each row's readings over its processor count and compares both texts with the row's
    // expected columns.
    void slotLoad() {
        QFETCH(QList<SlotReading>, readings);
        QFETCH(int, processors);
        const SlotLoad load = SlotLoad::sum(readings, processors);
        QTEST(load.speedText(), "speedText");
        QTEST(load.cpuUsageText(), "cpuText");
    }
};

// Runs the tests under a QCoreApplication, so no display is needed; the moc include supplies the
// Q_OBJECT code for this class, which is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestRunProgress)
#include "tst_runprogress.moc"
