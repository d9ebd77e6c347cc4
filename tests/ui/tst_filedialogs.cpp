/*
 * Qt Test cases that drive the main window's single-file dialogs and long-operation windows
 * through a ProgramWindows set built on a temporary home folder. initTestCase uses ffmpeg once to
 * make two media files. Each test then builds its own ProgramWindows, adds files through the
 * adding commands, selects a row and runs window actions. It checks visibility, modality, texts
 * and the file list model. The tests share only the folder, the paths and the generated files.
 * fileInformationRows overwrites the two-stream file for one case and renames the saved copy back
 * before it returns.
 */
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "ui/DesktopSession.h"
#include "ui/FileAddCommands.h"
#include "ui/FileListView.h"
#include "ui/LogTableModel.h"
#include "ui/ProgramWindows.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace WidgetTestSupport;

// The windows the main window opens for one file or for a long operation: the
// stream choice, the file information, the progress dialog and the log window.
class TestFileDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Filled once by preparedPaths for the temporary home and passed to every ProgramWindows the
    // tests build.
    ProgramPaths m_paths;
    // The second stream is the longer one, so choosing it changes the row's duration and the
    // window's total from 1 s to 3 s.
    QString m_twoStreams; // ENG MP3 for 1 s, then GER FLAC at 48 kHz for 3 s
    QString m_withCover;  // MP3 with a cover picture

    // Joins a name onto the temporary home. It is used for the generated media, the saved log and
    // a deliberately missing ffprobe path.
    QString path(const QString& name) const { return QDir(m_home.path()).filePath(name); }

    // Splits only on single spaces, so the literal option strings must hold no paths. Paths with
    // spaces, like "two streams.mka", are appended as their own list elements instead.
    static QStringList arguments(const QString& text) { return text.split(u' '); }

    // Makes the row current in the file list view. The row-based actions below do nothing until a
    // row is current.
    void selectRow(MainWindow& window, int row) {
        window.fileList()->setCurrentIndex(window.fileList()->model()->index(row, 0));
    }

    // Collects the top-level items in display order. The file information list is flat, so
    // children are never read.
    static QList<QTreeWidgetItem*> rows(QTreeWidget* list) {
        QList<QTreeWidgetItem*> items;
        for (int index = 0; index < list->topLevelItemCount(); ++index)
            items << list->topLevelItem(index);
        return items;
    }

private slots:
    // Runs once before the test slots, so every test can count on both media files and m_paths
    // being ready.
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_paths = preparedPaths(m_home.path());
        m_twoStreams = path(QStringLiteral("two streams.mka"));
        // Two lavfi sine inputs are mapped into one Matroska file: stream 0 as 320k MP3 tagged
        // eng, stream 1 as FLAC at 48 kHz tagged ger.
        QVERIFY(TestSupport::RunFFmpeg(
            arguments(QStringLiteral("-f lavfi -i sine=frequency=440:duration=1 -f lavfi -i "
                                     "sine=frequency=880:duration=3:sample_rate=48000 -map 0 -map 1 -c:a:0 "
                                     "libmp3lame -b:a:0 320k -c:a:1 flac -metadata:s:a:0 language=eng "
                                     "-metadata:s:a:1 language=ger")) +
            QStringList{m_twoStreams}));
        const QString picture = path(QStringLiteral("cover.png"));
        QVERIFY(TestSupport::makePicture(picture));
        m_withCover = path(QStringLiteral("with cover.mp3"));
        // The attached_pic disposition marks the picture stream as a cover, so the file stays an
        // MP3 with one audio stream.
        QVERIFY(TestSupport::RunFFmpeg(
            arguments(QStringLiteral("-f lavfi -i sine=duration=1 -i")) + QStringList{picture} +
            arguments(QStringLiteral("-map 0 -map 1 -disposition:v attached_pic")) +
            QStringList{m_withCover}));
    }

    void streamEntriesReadLikeTheList_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("bitrate");
        QTest::addColumn<QString>("text");
        // 320000 / 1024 = 312.5, and the text shows 312, so the rate is divided by 1024 and
        // truncated, not rounded.
        QTest::newRow("320 kbit/s counted in 1024s") << "eng" << 320000 << "ENG, mp3, 44100 Hz, 312 kbps";
        // 1000 / 1024 truncates to 0; the lowercase language code is still shown in capitals.
        QTest::newRow("below 1024 bit/s") << "und" << 1000 << "UND, mp3, 44100 Hz, 0 kbps";
    }
    // entryText is static, so the formatting is checked on a hand-built AudioStream without any
    // dialog or file.
    void streamEntriesReadLikeTheList() {
        QFETCH(QString, lang);
        QFETCH(int, bitrate);
        QFETCH(QString, text);
        AudioStream stream;
        stream.lang = lang;
        stream.bitrate = bitrate;
        stream.codec = QStringLiteral("mp3");
        stream.samplingRate = 44100;
        QCOMPARE(StreamSelectDialog::entryText(stream), text);
    }

    // Another stream resets the row: the new stream's facts, "Ready" and the
    // ready icon, a new total; "Cancel" changes nothing.
    void streamChangeResetsTheRow() {
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        DesktopSession& session = window.session();
        window.adding().addPaths({m_twoStreams});
        QCOMPARE(session.files().rowCount(), 1);
        FileListModel& files = session.files();
        // Marks the row Done first, so the later switch back to "Ready" can only come from
        // accepting a new stream.
        session.files().setRowState(0, RowIcon::Done, QStringLiteral("Done"));
        StreamSelectDialog& dialog = windows.streamSelectDialog;

        // Run without a current row, the command must not open the dialog.
        runCommand(window.actions().selectAudioStream);
        QVERIFY(!dialog.isVisible()); // no row selected
        selectRow(window, 0);
        runCommand(window.actions().selectAudioStream);
        QVERIFY(dialog.isVisible());
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Select Audio Stream"));
        QCOMPARE(dialog.streams()->count(), 2);
        // The combo starts at the row's stored stream index, which is 0 after adding.
        QCOMPARE(dialog.streams()->currentIndex(), 0);
        QVERIFY(dialog.streams()->itemText(0).startsWith(QStringLiteral("ENG, mp3, 44100 Hz, ")));
        QVERIFY(dialog.streams()->itemText(1).startsWith(QStringLiteral("GER, flac, 48000 Hz, ")));

        dialog.streams()->setCurrentIndex(1);
        // Escape rejects the dialog, so the combo choice of 1 is thrown away and the row keeps
        // stream 0 and "Done".
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(files.mediaFiles().first().selectedStreamIndex, 0);
        QCOMPARE(files.index(0, FileListModel::StateColumn).data().toString(), QStringLiteral("Done"));

        runCommand(window.actions().selectAudioStream);
        // On reopening, the combo shows the stored index 0 again, not the 1 picked before the
        // cancel.
        QCOMPARE(dialog.streams()->currentIndex(), 0);
        dialog.streams()->setCurrentIndex(1);
        // Accepting commits index 1, which resets the row's state, icon, audio facts and duration.
        dialog.accept();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(files.mediaFiles().first().selectedStreamIndex, 1);
        QCOMPARE(files.index(0, FileListModel::StateColumn).data().toString(), QStringLiteral("Ready"));
        QCOMPARE(files.index(0, 0).data(FileListModel::RowIconRole).toInt(), int(RowIcon::Ready));
        QVERIFY(files.index(0, FileListModel::AudioInfoColumn)
                    .data()
                    .toString()
                    .startsWith(QStringLiteral("1, flac")));
        QCOMPARE(files.index(0, FileListModel::DurationColumn).data().toString(), QStringLiteral("00:00:03"));
        // The summary follows the new 3 s duration of the only row.
        QCOMPARE(window.summaryLabel()->text(), QStringLiteral("1 files, 00:00:03 in length"));
    }

    // One bold heading per section without its brackets, the keys indented
    // below it, the tool's comment line left out; a second showing starts
    // empty, and a file ffprobe cannot read shows why.
    void fileInformationRows() {
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        window.adding().addPaths({m_withCover, m_twoStreams});
        QCOMPARE(window.session().files().rowCount(), 2);
        FileInfoDialog& dialog = windows.fileInfoDialog;
        QTreeWidget* list = dialog.list();

        selectRow(window, 0);
        // The spy exists before the command runs, so a rowsReady emitted during the command is not
        // missed.
        QSignalSpy ready(&dialog, &FileInfoDialog::rowsReady);
        runCommand(window.actions().fileInfo);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("File Information"));
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        // The rows arrive asynchronously once ffprobe finishes, so the test waits up to 20 s for
        // the signal.
        QVERIFY(ready.wait(20000));
        QStringList headings;
        QString codec;
        // For each row: no ffprobe comment line, bold exactly when the value column is empty
        // (headings), and keys indented by five spaces.
        for (QTreeWidgetItem* item : rows(list)) {
            QVERIFY(!item->text(0).trimmed().startsWith(u'#'));
            QCOMPARE(item->font(0).bold(), item->text(1).isEmpty());
            if (!item->text(0).startsWith(u' '))
                headings << item->text(0);
            else
                QVERIFY(item->text(0).startsWith(QStringLiteral("     ")));
            // Only the first codec_name is kept; with section streams.stream.0 listed first, that
            // is the MP3 stream.
            if (item->text(0) == QLatin1String("     codec_name") && codec.isEmpty())
                codec = item->text(1);
        }
        QCOMPARE(headings.first(), QStringLiteral("streams.stream.0"));
        QVERIFY(headings.contains(QStringLiteral("streams.stream.1")));
        QVERIFY(headings.contains(QStringLiteral("format")));
        QCOMPARE(codec, QStringLiteral("mp3"));
        // Both columns share the viewport width less 20, by integer division: a 620 px viewport
        // gives 300 px each.
        const int width = (list->viewport()->width() - 20) / 2;
        QCOMPARE(list->columnWidth(0), width);
        QCOMPARE(list->columnWidth(1), width);

        // The file changed on disk since it was added: ffprobe's reason shows.
        QVERIFY(TestSupport::writeFile(m_twoStreams + QStringLiteral(".moved"),
                                       TestSupport::readFile(m_twoStreams)));
        QVERIFY(TestSupport::writeFile(m_twoStreams, "no longer media"));
        // Closing the dialog also empties its list, so the next showing starts blank.
        dialog.accept();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(list->topLevelItemCount(), 0);
        selectRow(window, 1);
        runCommand(window.actions().fileInfo);
        // Right after the command the list is still empty; rows appear only when rowsReady fires.
        QCOMPARE(list->topLevelItemCount(), 0);
        QVERIFY(ready.wait(20000));
        QVERIFY(list->topLevelItemCount() >= 2);
        // The first row is a bold heading saying the file could not be read, and some value cell
        // carries ffprobe's own error text.
        QVERIFY(list->topLevelItem(0)->text(0).startsWith(QStringLiteral("ffprobe cannot read")));
        QVERIFY(list->topLevelItem(0)->font(0).bold());
        bool reasonShown = false;
        for (QTreeWidgetItem* item : rows(list))
            reasonShown |= item->text(1).contains(QStringLiteral("Invalid data found when processing input"));
        QVERIFY(reasonShown);
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        // The broken file is removed and the saved copy renamed back.
        QFile::remove(m_twoStreams);
        QVERIFY(QFile::rename(m_twoStreams + QStringLiteral(".moved"), m_twoStreams));

        // Without ffprobe the dialog says so instead of staying empty.
        dialog.showFile(m_withCover, path(QStringLiteral("missing/ffprobe")));
        QVERIFY(ready.wait(20000));
        // The second row's value carries the failure; the failure message prints that text when it
        // does not match.
        QVERIFY2(list->topLevelItem(1)->text(1).startsWith(QStringLiteral("Unable to run ")),
                 qPrintable(list->topLevelItem(1)->text(1)));
        dialog.reject();
    }

    // The progress dialog blocks the main window and only its owner hides it.
    void progressDialogRefusesToClose() {
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ProgressDialog& dialog = windows.progressDialog;
        // A path far wider than any screen, so the message label has to elide it.
        const QString longPath = QStringLiteral("/home/someone/Music/") + QString(300, u'x') +
                                 QStringLiteral("/the last folder/song.flac");
        // The second argument enables Abort; the third is the message shown under the state text.
        dialog.showProgress(QStringLiteral("Adding files..."), true, longPath);
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Progress"));
        // The dialog's width follows the main window's, 20 px narrower.
        QCOMPARE(dialog.width(), window.width() - 20);
        QCOMPARE(QApplication::activeModalWidget(), &dialog);
        QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(dialog.isAbortEnabled());
        QCOMPARE(dialog.stateText(), QStringLiteral("Adding files..."));

        // The label is found by its ending: elision keeps the start and end of the path and puts
        // an ellipsis (U+2026) in the middle.
        QLabel* message = nullptr;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text().endsWith(QStringLiteral("song.flac")))
                message = label;
        QVERIFY(message);
        QVERIFY(message->text().startsWith(QStringLiteral("/home/")));
        QVERIFY(message->text().contains(QChar(0x2026)));
        // The elided text fits the label, while message() below still returns the full path.
        QVERIFY(message->fontMetrics().horizontalAdvance(message->text()) <= message->width());
        QCOMPARE(dialog.message(), longPath);

        // close() returns false, and Escape and Alt+F4 are ignored too, so the dialog stays up.
        QVERIFY(!dialog.close());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTest::keyClick(&dialog, Qt::Key_F4, Qt::AltModifier);
        QVERIFY(dialog.isVisible());

        // Showing again while visible updates the texts and disables Abort.
        dialog.showProgress(QStringLiteral("Please wait..."), false, QStringLiteral("Preparing for encode"));
        QVERIFY(!dialog.isAbortEnabled());
        // hideProgress is what hides the dialog and ends its modality.
        dialog.hideProgress();
        QVERIFY(!dialog.isVisible());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // A bar that was busy and then got a range stops repainting: the style's
    // busy animation would otherwise go on repainting it sixty times a second
    // while it stands at its start (a run's preparation, the first files of an add).
    void progressBarStopsAnimatingOnceItHasARange() {
        ProgramWindows windows(m_paths);
        windows.mainWindow.show();
        ProgressDialog& dialog = windows.progressDialog;
        // No setBar call yet, so the bar starts busy and animating.
        dialog.showProgress(QStringLiteral("Listing files..."), true, QString());
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::qWait(100); // the busy bar is painted and animates

        // Gives the bar maximum 16 and value 0, as the checks below confirm.
        dialog.setBar(16, 0);
        QTest::qWait(250); // the range is shown, also on a busy machine
        QProgressBar* bar = dialog.findChild<QProgressBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->maximum(), 16);
        QCOMPARE(bar->value(), 0);
        QCOMPARE(bar->accessibleName(), QStringLiteral("Progress"));
        int paints = 0;
        // An event filter that only counts paint events on the bar; it returns false, so painting
        // still happens.
        struct PaintCount : QObject {
            int& count;
            explicit PaintCount(int& counter) : count(counter) {}
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint)
                    ++count;
                return false;
            }
        } counter(paints);
        bar->installEventFilter(&counter);
        // At about sixty frames a second, 300 ms would give around eighteen paints if the
        // animation were still running.
        QTest::qWait(300);
        // An animating bar paints about eighteen times in this time; a repaint
        // or two of the window around it is no animation.
        QVERIFY2(paints <= 4, qPrintable(QString::number(paints)));

        // Busy again on the next operation, and the texts and bar follow as before.
        dialog.hideProgress();
        dialog.showProgress(QStringLiteral("Adding files..."), true, QString());
        // A maximum of 0 puts the bar back into busy mode; QTRY_COMPARE polls until the change is
        // seen.
        dialog.setBar(0, 0);
        QTRY_COMPARE(dialog.findChild<QProgressBar*>()->maximum(), 0);
        dialog.hideProgress();
    }

    // The log window shows the entries with their type, copies the selected
    // message, saves "[date] Type Message" lines and empties the window log.
    void logWindowShowsCopiesAndSaves() {
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        LogModel& log = window.session().log();
        LogWindow& logWindow = windows.logWindow;
        bool asked = false;
        // Rejects any file dialog that appears. Deleting the returned timer at the end stops it,
        // so it cannot catch the later save dialog.
        const QPointer<QTimer> watcher = whenShown<QFileDialog>([&](QFileDialog* dialog) {
            asked = true;
            dialog->reject();
        });
        // With an empty log, save shows no file dialog at all.
        logWindow.save(); // nothing to save: no dialog
        QTest::qWait(100);
        QVERIFY(!asked);
        delete watcher;

        log.add(QStringLiteral("Added 1 file(s) in 00:00:00"), MessageKind::Info);
        log.add(QStringLiteral("Cannot find any audio stream in /music/film.mkv."), MessageKind::Error);
        runCommand(window.actions().showLog);
        QVERIFY(logWindow.isVisible());
        QCOMPARE(logWindow.windowTitle(), QStringLiteral("Program Log"));
        QAbstractItemModel* table = logWindow.list()->model();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->index(1, LogTableModel::TypeColumn).data().toString(), QStringLiteral("Error"));
        // The date cell starts with a space, which the saved lines do not show.
        QVERIFY(table->index(1, LogTableModel::DateColumn).data().toString().startsWith(u' '));
        log.add(QStringLiteral("Added while shown"), MessageKind::Warning);
        QCOMPARE(table->rowCount(), 3);

        // The clipboard is preset so that copying with no current row can be seen to leave it
        // alone.
        QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
        logWindow.copySelected();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
        // Row 1 is made current through column 0; the copied text is the message alone, without
        // date or type.
        logWindow.list()->setCurrentIndex(table->index(1, 0));
        logWindow.copySelected();
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Cannot find any audio stream in /music/film.mkv."));

        const QString saved = path(QStringLiteral("saved log.txt"));
        // This watcher picks the home folder and the file name, so save writes to the path in
        // saved.
        whenShown<QFileDialog>([&](QFileDialog* dialog) {
            chooseInFileDialog(dialog, m_home.path(), QFileInfo(saved).fileName());
        });
        logWindow.save();
        // Empty lines are skipped; the three entries include the warning added while the window
        // was shown.
        const QStringList lines = TestSupport::readText(saved).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        const LogEntry& first = log.entries().first();
        // Each line is "[" + dateText + "] " + type + " " + message.
        QCOMPARE(lines.first(), u'[' + LogTableModel::dateText(first.date) +
                                    QStringLiteral("] Info Added 1 file(s) in 00:00:00"));
        QVERIFY(
            lines.at(1).endsWith(QStringLiteral("] Error Cannot find any audio stream in /music/film.mkv.")));

        QString error;
        // saveToFile reports failure by returning false and putting an error naming the path into
        // the out string.
        QVERIFY(!logWindow.saveToFile(path(QStringLiteral("no such folder/log.txt")), &error));
        QVERIFY(error.contains(QStringLiteral("no such folder/log.txt")));

        // The button is found by its text and clicked, which empties both the table and the
        // session log.
        for (QPushButton* button : logWindow.findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Clear Log"))
                QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(table->rowCount(), 0);
        QVERIFY(log.entries().isEmpty());
        // Escape closes the log window.
        QTest::keyClick(&logWindow, Qt::Key_Escape);
        QVERIFY(!logWindow.isVisible());
    }

    // A file whose folder is gone: the user is told instead of a file manager opening nothing.
    void openFileDirectoryOfAVanishedFolder() {
        const QString folder = path(QStringLiteral("vanishing folder"));
        const QString file = QDir(folder).filePath(QStringLiteral("song.mp3"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(m_withCover, file));
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        window.adding().addPaths({file});
        QCOMPARE(window.session().files().rowCount(), 1);
        // The folder is deleted after the file was added, so the row points to a folder that no
        // longer exists.
        QVERIFY(QDir(folder).removeRecursively());
        // Answers each message box with Ok and records its texts and captions.
        MessageBoxAnswerer answer(QMessageBox::Ok);
        // No current row, so no box appears.
        runCommand(window.actions().openFileDirectory); // no row selected: nothing
        QVERIFY(answer.texts.isEmpty());
        selectRow(window, 0);
        runCommand(window.actions().openFileDirectory);
        // With the folder gone, the action shows one error box instead of opening anything.
        QCOMPARE(answer.texts, QStringList({QStringLiteral("Unable to find file directory.")}));
        QCOMPARE(answer.captions, QStringList({QStringLiteral("Error")}));
    }
};

// Creates the application and runs the private slots in declaration order. The moc include is
// needed because the Q_OBJECT class lives in this source file.
QTEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"
