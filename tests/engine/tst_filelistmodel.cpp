/*
 * Checks FileListModel and LogModel as item models. Each test wraps the model in
 * QAbstractItemModelTester, which fails the test on any inconsistent signal or index, and spies on
 * the model's signals. Rows come from the file helper, which takes a name, a list of stream
 * durations in milliseconds and an optional cover path, so lengths and totals can be traced by
 * hand. The tests cover appending, row state and text, the selected audio stream, removal together
 * with cover pictures, and calls for rows outside the list.
 */
#include "TestSupport.h"
#include "engine/FileListModel.h"
#include "engine/LogModel.h"

#include <QAbstractItemModelTester>
#include <QtTest>

// The list and the window log as the views will see them: Qt's own model tester
// watches every change, and the rows, roles and cover pictures follow the calls.
class TestFileListModel : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

    // Builds a MediaFile with one audio stream for each duration, in milliseconds. When a cover
    // path is given, it also adds one CoverArt pointing at that file, so a removal can be checked
    // by whether the file still exists.
    MediaFile file(const QString& name, QList<qint64> durations, const QString& cover = QString()) {
        MediaFile media;
        media.filePath = QDir(m_folder.path()).filePath(name);
        for (qint64 duration : durations) {
            AudioStream stream;
            stream.duration = duration;
            media.audioStreams.append(stream);
        }
        if (!cover.isEmpty()) {
            CoverArt picture;
            picture.tempFilePath = cover;
            media.coverArtStreams.append(picture);
        }
        return media;
    }

private slots:
    void rowsFollowTheCalls() {
        FileListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy totals(&model, &FileListModel::totalListTimeChanged);
        // A view learns of new and removed rows only through these signals.
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);

        const QString cover = QDir(m_folder.path()).filePath(QStringLiteral("cover.jpg"));
        QVERIFY(TestSupport::writeFile(cover, "jpeg"));
        // appendMediaFile returns the new row's number: 0, then 1.
        QCOMPARE(model.appendMediaFile(file(QStringLiteral("a.flac"), {61000}, cover)), 0);
        QCOMPARE(model.appendMediaFile(file(QStringLiteral("b.flac"), {2000, 3600000})), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(inserted.count(), 2);
        QCOMPARE(inserted.last().at(1).toInt(), 1);
        QCOMPARE(model.columnCount(), int(FileListModel::ColumnCount));
        // The total adds up each row's selected stream, which is the first one by default: 61000 +
        // 2000 = 63000 ms.
        QCOMPARE(model.totalListTime(), qint64(63000));
        QCOMPARE(totals.last().at(0).toLongLong(), qint64(63000));

        const QModelIndex duration = model.index(1, FileListModel::DurationColumn);
        // Durations show as hh:mm:ss, so 2000 ms reads 00:00:02.
        QCOMPARE(duration.data().toString(), QStringLiteral("00:00:02"));
        QCOMPARE(model.index(1, FileListModel::StateColumn).data().toString(), QStringLiteral("Ready"));
        QCOMPARE(model.index(0, FileListModel::FileColumn).data(FileListModel::RowIconRole).toInt(),
                 int(RowIcon::Ready));

        // Another stream: the row and the whole list take its length.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Choosing stream 1 of row 1 replaces 2000 ms with 3600000 ms. The row then reads
        // 01:00:00, and the total is 61000 + 3600000 = 3661000 ms, shown as 01:01:01.
        model.setSelectedAudioStream(1, 1);
        QVERIFY(!changed.isEmpty());
        QCOMPARE(duration.data().toString(), QStringLiteral("01:00:00"));
        QCOMPARE(model.summary(), QStringLiteral("2 files, 01:01:01 in length"));

        model.setRowState(0, RowIcon::Failed, QStringLiteral("Error"));
        QCOMPARE(model.index(0, FileListModel::StateColumn).data().toString(), QStringLiteral("Error"));
        QCOMPARE(model.index(0, FileListModel::FileColumn).data(FileListModel::RowIconRole).toInt(),
                 int(RowIcon::Failed));

        // Removing a row takes its extracted cover picture along.
        model.removeMediaFile(0);
        QVERIFY(!QFileInfo::exists(cover));
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.first().at(1).toInt(), 0);
        QCOMPARE(model.rowCount(), 1);
        // Only the 3600000 ms row is left. It moved up to row 0 and still has its Ready state.
        QCOMPARE(model.totalListTime(), qint64(3600000));
        QCOMPARE(model.index(0, FileListModel::StateColumn).data().toString(), QStringLiteral("Ready"));

        // clear empties the list, and the summary then shows zero files and zero length.
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.summary(), QStringLiteral("0 files, 00:00:00 in length"));
    }

    void audioInformationShowsTheSelectedStream_data() {
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("text");
        // Bit rates are divided by 1024 and rounded down: 320000 / 1024 = 312.5 gives 312, and
        // 1000 / 1024 gives 0. The language is shown in upper case.
        QTest::newRow("320 kbit/s counted in 1024s") << 320000 << "eng"
                                                     << "1, mp3, 312kbps, 44100Hz, ENG";
        QTest::newRow("below 1024 bit/s") << 1000 << "UND"
                                          << "1, mp3, 0kbps, 44100Hz, UND";
    }
    void audioInformationShowsTheSelectedStream() {
        QFETCH(int, bitrate);
        QFETCH(QString, lang);
        QFETCH(QString, text);
        // Only stream 1 has codec, rate and language set, so the text can only come from the
        // selected stream; the leading 1 is its streamIndex.
        MediaFile media = file(QStringLiteral("two.mka"), {1000, 2000});
        media.audioStreams[1].streamIndex = 1;
        media.audioStreams[1].codec = QStringLiteral("mp3");
        media.audioStreams[1].bitrate = bitrate;
        media.audioStreams[1].samplingRate = 44100;
        media.audioStreams[1].lang = lang;
        FileListModel model;
        model.appendMediaFile(media);
        model.setSelectedAudioStream(0, 1);
        QCOMPARE(model.index(0, FileListModel::AudioInfoColumn).data().toString(), text);
        QCOMPARE(model.headerData(FileListModel::AudioInfoColumn, Qt::Horizontal).toString(),
                 QStringLiteral("Audio Information"));
    }

    // Deleting a selection removes each run of neighbouring rows in one step
    // (a view repaints once per run, not once per row) and leaves the others.
    void selectedRowsGoInRuns() {
        FileListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QStringList covers;
        for (int row = 0; row < 6; ++row) {
            const QString cover = QDir(m_folder.path()).filePath(QStringLiteral("cover%1.jpg").arg(row));
            QVERIFY(TestSupport::writeFile(cover, "jpeg"));
            covers << cover;
            model.appendMediaFile(file(QStringLiteral("%1.flac").arg(row), {1000 * (row + 1)}, cover));
        }
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        // The list holds a duplicate (3 twice), a row past the end (9) and a negative row, and all
        // of these are dropped. That leaves rows 0, 2, 3 and 5, which form three runs: 0, 2 to 3,
        // and 5.
        model.removeMediaFiles({5, 0, 2, 3, 3, 9, -1});
        QCOMPARE(removed.count(), 3);
        // The middle removal takes rows 2 to 3 in one rowsRemoved signal.
        QCOMPARE(removed.at(1).at(1).toInt(), 2);
        QCOMPARE(removed.at(1).at(2).toInt(), 3);
        QCOMPARE(model.rowCount(), 2);
        QVERIFY(model.mediaFiles().at(0).filePath.endsWith(QStringLiteral("/1.flac")));
        QVERIFY(model.mediaFiles().at(1).filePath.endsWith(QStringLiteral("/4.flac")));
        // 1.flac and 4.flac remain, each lasting (row + 1) seconds: 2000 + 5000 ms.
        QCOMPARE(model.totalListTime(), qint64(2000 + 5000));
        for (int row : {0, 2, 3, 5})
            QVERIFY(!QFileInfo::exists(covers.at(row)));
        // The cover of a kept row stays on disk; only removed rows delete theirs.
        QVERIFY(QFileInfo::exists(covers.at(1)));
    }

    // Calls for rows outside the list change nothing, and a stream position
    // outside the file's streams counts as no length instead of failing.
    void rowsOutsideTheListAreIgnored() {
        FileListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.appendMediaFile(file(QStringLiteral("a.flac"), {1000}));
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Rows 5, -1 and 3 do not exist in a one-row list, so none of these calls may emit
        // dataChanged or remove the row.
        model.setRowState(5, RowIcon::Done, QStringLiteral("Done"));
        model.setRowText(-1, QStringLiteral("Done"));
        model.setSelectedAudioStream(3, 0);
        model.removeMediaFile(7);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(model.rowCount(), 1);

        // Stream 4 of a file with a single stream: the row and the total count 0 ms instead of
        // failing.
        model.setSelectedAudioStream(0, 4);
        QCOMPARE(model.rowDuration(0), qint64(0));
        QCOMPARE(model.totalListTime(), qint64(0));
        // Column 99 is outside the model, so the index is invalid and its data is empty.
        QVERIFY(!model.index(0, 99).data().isValid());
    }

    void logEntriesReachTheModelAndTheSignal() {
        LogModel log;
        QAbstractItemModelTester tester(&log, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy added(&log, &LogModel::entryAdded);
        log.add(QStringLiteral("Starting encoding."), MessageKind::Info);
        log.add(QStringLiteral("Skipping 1 files."), MessageKind::Warning);
        QCOMPARE(log.rowCount(), 2);
        QCOMPARE(added.count(), 2);
        // entryAdded carries the whole LogEntry, which is read back through QVariant.
        QCOMPARE(added.last().at(0).value<LogEntry>().kind, MessageKind::Warning);
        const QModelIndex second = log.index(1);
        QCOMPARE(second.data().toString(), QStringLiteral("Skipping 1 files."));
        QCOMPARE(second.data(LogModel::KindRole).toInt(), int(MessageKind::Warning));
        // Each entry carries a time stamp, exposed through DateRole.
        QVERIFY(second.data(LogModel::DateRole).toDateTime().isValid());
        QCOMPARE(messageKindText(log.entries().first().kind), QStringLiteral("Info"));

        log.clear();
        QCOMPARE(log.rowCount(), 0);
        QVERIFY(log.entries().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestFileListModel)
#include "tst_filelistmodel.moc"
