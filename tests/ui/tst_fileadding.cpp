/*
 * Widget tests of adding files and removing rows, using one temporary home that initTestCase
 * prepares once. Each test builds its own ProgramWindows and shows the main window. Files then
 * come in through runCommand with the file dialog answered by whenShown, through drag-and-drop
 * events sent to the window, or through addPaths directly. Results are read back from the session:
 * the listed paths, error entries, row count and log, and whether the log and progress windows are
 * shown. Tones are FLAC files made once per name and reused when they already exist.
 */
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "settings/MainSettings.h"
#include "ui/DesktopSession.h"
#include "ui/FileAddCommands.h"
#include "ui/FileListView.h"
#include "ui/ProgramWindows.h"

#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include <cstdio>
#include <unistd.h>

using namespace WidgetTestSupport;

// The file list from the user's side: files come in through the dialogs, drops
// and the abort button of the progress dialog; rows go with the delete
// commands after their questions.
class TestFileAdding : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Set once in initTestCase and shared by every test.
    ProgramPaths m_paths;

    // A file name inside the temporary home.
    QString path(const QString& name) const { return QDir(m_home.path()).filePath(name); }

    // Makes a FLAC tone at the given name, with its folders; a file that already exists is kept as
    // it is, so seconds only count the first time a name is used. It returns an empty string if
    // making the tone fails, which callers check with isEmpty.
    QString tone(const QString& name, double seconds = 1.0) const {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        if (!QFileInfo::exists(file)) {
            // The extension may not name the format (upper case): the tone is FLAC whatever it is called.
            if (!TestSupport::makeTone(file, seconds, 44100, 2,
                                       {QStringLiteral("-f"), QStringLiteral("flac")}))
                return QString();
        }
        return file;
    }

    // The listed files' paths, in list order.
    static QStringList listedPaths(DesktopSession& session) {
        QStringList paths;
        for (const MediaFile& file : session.files().mediaFiles())
            paths << file.filePath;
        return paths;
    }

    // Only the Error entries of the log, in log order.
    static QStringList errors(DesktopSession& session) {
        QStringList texts;
        for (const LogEntry& entry : session.log().entries())
            if (entry.kind == MessageKind::Error)
                texts << entry.message;
        return texts;
    }

    // Drags the paths from a file manager and drops them on the window.
    static void drop(QWidget& window, const QStringList& paths) {
        // Turns each path into a local-file URL.
        QList<QUrl> urls;
        for (const QString& file : paths)
            urls << QUrl::fromLocalFile(file);
        dropUrls(window, urls);
    }
    // Sends a drag-enter and then a drop to the middle of the window, both with the copy action
    // and the URLs. Each must be accepted, and a refused event fails the test there.
    static void dropUrls(QWidget& window, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint centre = window.rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&window, &dropped);
        QVERIFY(dropped.isAccepted());
    }

    // Finds the button by its text and gives null when there is none.
    static QPushButton* abortButton(ProgressDialog& dialog) {
        for (QPushButton* button : dialog.findChildren<QPushButton*>())
            if (button->text() == QLatin1String("Abort"))
                return button;
        return nullptr;
    }

private slots:
    // Runs once before every test: the temporary home must exist, and preparedPaths stops the run
    // if start-up fails.
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_paths = preparedPaths(m_home.path());
    }

    void openDialogOffersEveryType() {
        // Three combined filters come first (audio, video, then both), followed by one filter for
        // each audio extension and then each video extension.
        const QStringList filters = FileAddCommands::openDialogFilters();
        QCOMPARE(filters.size(), 3 + FileAdder::AudioExtensions.size() + FileAdder::VideoExtensions.size());
        QVERIFY(filters.at(0).startsWith(QStringLiteral("Audio Files (*.mp3 *.wav *.m4a")));
        QVERIFY(filters.at(1).startsWith(QStringLiteral("Video Files (*.flv *.m2v")));
        // The third filter joins the lists: the last audio extension is followed by the first
        // video one.
        QVERIFY(filters.at(2).contains(u'*' + FileAdder::AudioExtensions.last() + QStringLiteral(" *.flv")));
        QCOMPARE(filters.at(3), QStringLiteral("MP3 Files (*.mp3)"));
        QCOMPARE(filters.at(6), QStringLiteral("FLAC Files (*.flac)"));
        QCOMPARE(filters.last(), QStringLiteral("TS Files (*.ts)"));
    }

    // "Add Files" takes the files chosen in the dialog, in its order, and the
    // next dialog opens in the same folder with the same filter; both are stored.
    void addFilesRemembersFolderAndFilter() {
        // The upper-case name holds FLAC data all the same.
        const QString first = tone(QStringLiteral("dialog/one.flac"));
        const QString second = tone(QStringLiteral("dialog/TWO.FLAC"));
        const QString folder = QFileInfo(first).absolutePath();
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        DesktopSession& session = window.session();

        QStringList offered;
        // Armed before the command. It records the offered filters, selects the FLAC filter and
        // types both names, TWO first, and the list keeps that typed order.
        whenShown<QFileDialog>([&](QFileDialog* dialog) {
            offered = dialog->nameFilters();
            dialog->selectNameFilter(QStringLiteral("FLAC Files (*.flac)"));
            chooseInFileDialog(dialog, folder, QStringLiteral("\"TWO.FLAC\" \"one.flac\""));
        });
        // runCommand returns only after the command has run, dialog included.
        runCommand(window.actions().addFiles);
        QCOMPARE(offered, FileAddCommands::openDialogFilters());
        QCOMPARE(listedPaths(session), QStringList({second, first}));
        QVERIFY(errors(session).isEmpty());
        QVERIFY(!windows.logWindow.isVisible());
        // Two one-second tones give 00:00:02.
        QCOMPARE(window.summaryLabel()->text(), QStringLiteral("2 files, 00:00:02 in length"));

        // Read back from the file on disk: the folder and the filter's stored number, which is 7
        // for the FLAC filter.
        const MainSettings stored = loadMainSettings(m_paths.settingsFilePath, buildCodecTable());
        QCOMPARE(stored.lastOpenedDirectory, folder);
        QCOMPARE(stored.lastExtIndex, 7);

        QString shownFolder;
        QString shownFilter;
        // The second dialog is only read and then rejected; rejecting adds nothing, so the row
        // count stays 2.
        whenShown<QFileDialog>([&](QFileDialog* dialog) {
            shownFolder = dialog->directory().absolutePath();
            shownFilter = dialog->selectedNameFilter();
            dialog->reject();
        });
        runCommand(window.actions().addFiles);
        QCOMPARE(shownFolder, folder);
        QCOMPARE(shownFilter, QStringLiteral("FLAC Files (*.flac)"));
        QCOMPARE(session.files().rowCount(), 2);
    }

    // What becomes of a file depends on the way it comes: the dialog takes
    // every name and reports refusals in the log window; a drop skips other
    // types silently and takes media extensions in any case.
    void refusalsOpenTheLogWindow_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<QString>("ignoredTypes");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("error");
        // Each row gives a name, whether it is dropped or chosen in the dialog, the ignored types,
        // whether one row results, and the start of the expected error, with empty meaning none.
        QTest::newRow("ignored type through the dialog")
            << "ignored.mp3" << false << "wav;mp3" << false << "This file type is ignored";
        QTest::newRow("text file through the dialog")
            << "notes.txt" << false << "" << false << "Unable to find audio streams in ";
        QTest::newRow("text file dropped") << "notes.txt" << true << "" << false << "";
        QTest::newRow("upper-case extension dropped") << "LOUD.MP3" << true << "" << true << "";
    }
    void refusalsOpenTheLogWindow() {
        QFETCH(QString, name);
        QFETCH(bool, dropped);
        QFETCH(QString, ignoredTypes);
        QFETCH(bool, added);
        QFETCH(QString, error);
        // Names ending in .txt become text files; any other name becomes a FLAC tone.
        const QString file = name.endsWith(QStringLiteral(".txt")) ? path(name) : tone(name);
        if (name.endsWith(QStringLiteral(".txt")))
            QVERIFY(TestSupport::writeFile(file, "a shopping list\n"));
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        DesktopSession& session = window.session();
        // Set straight on the session; "wav;mp3" makes the MP3-named tone be refused through the
        // dialog.
        session.programSettings().ignoredTypes = ignoredTypes;

        if (dropped) {
            drop(window, {file});
            // A drop is waited for until the log has entries, while the dialog path completes
            // inside runCommand.
            QTRY_VERIFY(!session.log().entries().isEmpty());
        } else {
            whenShown<QFileDialog>([&](QFileDialog* dialog) {
                // The TS filter matches none of these names, yet the typed name is chosen all the
                // same.
                dialog->selectNameFilter(FileAddCommands::openDialogFilters().last());
                chooseInFileDialog(dialog, m_home.path(), u'"' + name + u'"');
            });
            runCommand(window.actions().addFiles);
        }
        QCOMPARE(session.files().rowCount(), added ? 1 : 0);
        const QStringList failures = errors(session);
        // At most one error is expected.
        QCOMPARE(failures.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty())
            QVERIFY2(failures.first().startsWith(error), qPrintable(failures.first()));
        // The log window shows exactly when there was an error.
        QCOMPARE(windows.logWindow.isVisible(), !error.isEmpty());
        // The last entry is the summary, even when nothing was added.
        QCOMPARE(session.log().entries().last().message,
                 QStringLiteral("Added %1 file(s) in 00:00:00").arg(added ? 1 : 0));
        QVERIFY(!windows.progressDialog.isVisible());
    }

    // A dropped folder and a file: the folder's files (sub-folders too) first,
    // then the file, in the order they were dropped; the same file twice is listed twice.
    void dropKeepsTheOrderOfThePaths() {
        const QString inFolder = tone(QStringLiteral("dropped/album/a.flac"));
        const QString deeper = tone(QStringLiteral("dropped/album/cd2/b.flac"));
        const QString single = tone(QStringLiteral("dropped/single.flac"));
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        DesktopSession& session = window.session();
        // Records the phase text of each busyStarted.
        QSignalSpy busy(&session.adder(), &FileAdder::busyStarted);
        // The album folder (with its cd2 sub-folder), then the single file twice.
        drop(window, {QFileInfo(inFolder).absolutePath(), single, single});
        QTRY_COMPARE(session.files().rowCount(), 4);
        const QStringList listed = listedPaths(session);
        // The folder's two files are compared as a set: their order among themselves is not
        // checked.
        QCOMPARE(QSet<QString>(listed.begin(), listed.begin() + 2), QSet<QString>({inFolder, deeper}));
        QCOMPARE(listed.mid(2), QStringList({single, single}));
        // The first phase shown is listing and the last is adding.
        QCOMPARE(busy.first().at(0).toString(), QStringLiteral("Listing files..."));
        QCOMPARE(busy.last().at(0).toString(), QStringLiteral("Adding files..."));
        QTRY_VERIFY(!windows.progressDialog.isVisible());
    }

    // Dropped paths that name nothing (gone, or a name that is not UTF-8 and so
    // cannot be named through the desktop's text) are reported, not passed over.
    void droppedPathsThatNameNothingAreReported() {
        const QString good = tone(QStringLiteral("names/good.flac"));
        // A name holding a raw byte that is not valid UTF-8. The file is copied under a plain
        // name, then renamed through the POSIX call so that the raw bytes are used as they are.
        const QByteArray rawFolder = QFile::encodeName(path(QStringLiteral("names")));
        const QByteArray rawName = rawFolder + "/Caf\xe9.flac";
        QVERIFY(QFile::copy(good, QFile::decodeName(rawFolder + "/copy.flac")));
        QVERIFY(::rename((rawFolder + "/copy.flac").constData(), rawName.constData()) == 0);
        const QString missing = path(QStringLiteral("names/gone.flac"));

        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        DesktopSession& session = window.session();
        // The raw name is put into a URL by percent-encoding every byte except '/'.
        dropUrls(window,
                 {QUrl::fromLocalFile(missing), QUrl::fromEncoded("file://" + rawName.toPercentEncoding("/")),
                  QUrl::fromLocalFile(good)});
        // Waits for three entries: the two errors checked below and one more.
        QTRY_COMPARE(session.log().entries().size(), 3);
        QCOMPARE(listedPaths(session), QStringList({good}));
        const QStringList failures = errors(session);
        QCOMPARE(failures.size(), 2);
        QCOMPARE(failures.at(0),
                 QStringLiteral("Cannot find ") + missing + QStringLiteral(" to add to the list."));
        QVERIFY2(failures.at(1).startsWith(QStringLiteral("The file name is not valid UTF-8")),
                 qPrintable(failures.at(1)));
        QTRY_VERIFY(windows.logWindow.isVisible());
        // The folder's own clean-up cannot name this file.
        QCOMPARE(::unlink(rawName.constData()), 0);
    }

    // "Abort" while the folders are listed adds nothing; while the files are
    // added it keeps those added before it and adds none after it.
    void abortInBothPhases_data() {
        QTest::addColumn<QString>("phase");
        QTest::newRow("listing") << "Listing files...";
        QTest::newRow("adding") << "Adding files...";
    }
    void abortInBothPhases() {
        QFETCH(QString, phase);
        // Four tones in one folder.
        for (int index = 0; index < 4; ++index)
            QVERIFY(!tone(QStringLiteral("abort/%1.flac").arg(index)).isEmpty());
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        DesktopSession& session = window.session();
        // The progress dialog exists before it is shown, so its button can be found now.
        QPushButton* abort = abortButton(windows.progressDialog);
        QVERIFY(abort);
        int rowsWhenPressed = -1;
        // The user presses the dialog's button once the phase shows (and, while
        // adding, once the first rows are in), from the event loop the window
        // runs while it waits.
        auto pressDuring = [&] {
            // Presses once only; in the adding phase it waits until at least one row is in.
            if (rowsWhenPressed < 0 && windows.progressDialog.isVisible() &&
                windows.progressDialog.stateText() == phase &&
                (phase != QLatin1String("Adding files...") || session.files().rowCount() > 0)) {
                rowsWhenPressed = session.files().rowCount();
                QVERIFY(abort->isEnabled());
                QTest::mouseClick(abort, Qt::LeftButton);
            }
        };
        // Tried at each phase start and after each row insert, so the press lands while the
        // command's loop is still running.
        connect(&session.adder(), &FileAdder::busyStarted, this, pressDuring);
        connect(&session.files(), &QAbstractItemModel::rowsInserted, this, pressDuring);

        whenShown<QFileDialog>([&](QFileDialog* dialog) {
            // The folder's path is typed as the name.
            chooseInFileDialog(dialog, m_home.path(), path(QStringLiteral("abort")));
        });
        runCommand(window.actions().addFolderWithSubFolders);
        QVERIFY(rowsWhenPressed >= 0);
        // While listing, no row exists yet.
        if (phase == QLatin1String("Listing files..."))
            QCOMPARE(rowsWhenPressed, 0);
        // No row is added after the press.
        QCOMPARE(session.files().rowCount(), rowsWhenPressed);
        QVERIFY(!windows.progressDialog.isVisible());
        // The summary counts only the rows that were added.
        QCOMPARE(session.log().entries().last().message,
                 QStringLiteral("Added %1 file(s) in 00:00:00").arg(rowsWhenPressed));
    }

    // "Add Folder" takes the folder's own files only, through the extension gate.
    void addFolderTakesItsOwnFiles() {
        // One file at the top, one in a sub-folder and one text file: only the top file is listed,
        // and the text file is skipped without an error.
        const QString top = tone(QStringLiteral("own/top.flac"));
        QVERIFY(!tone(QStringLiteral("own/sub/deep.flac")).isEmpty());
        QVERIFY(TestSupport::writeFile(path(QStringLiteral("own/readme.txt")), "text"));
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        QString title;
        whenShown<QFileDialog>([&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            chooseInFileDialog(dialog, m_home.path(), path(QStringLiteral("own")));
        });
        runCommand(window.actions().addFolder);
        QCOMPARE(title, QStringLiteral("Select Directory"));
        QCOMPARE(listedPaths(window.session()), QStringList({top}));
        QVERIFY(errors(window.session()).isEmpty());
    }

    // Both delete commands ask first and ask nothing when there is nothing to delete.
    void deleteCommandsAskFirst() {
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        DesktopSession& session = window.session();
        FileListView* list = window.fileList();
        QSignalSpy artwork(list, &FileListView::artworkRowChanged);
        {
            // On an empty list neither command asks anything; the 50 ms wait gives the answerer's
            // 10 ms poll time to see any box.
            MessageBoxAnswerer answer(QMessageBox::Yes);
            runCommand(window.actions().deleteAll);
            runCommand(window.actions().deleteSelected);
            QTest::qWait(50);
            QVERIFY(answer.texts.isEmpty());
        }
        QStringList files;
        // Tones of 1, 2, 3 and 4 seconds. Rows 1 and 2 are removed below, which leaves 1 + 4 = 5
        // seconds.
        for (int index = 0; index < 4; ++index)
            files << tone(QStringLiteral("delete/%1.flac").arg(index), 1.0 + index);
        window.adding().addPaths(files);
        QCOMPARE(session.files().rowCount(), 4);
        {
            // With rows but no selection, deleteSelected asks nothing.
            MessageBoxAnswerer answer(QMessageBox::Yes);
            runCommand(window.actions().deleteSelected);
            QVERIFY(answer.texts.isEmpty());
        }

        // Rows 1 and 2 are selected.
        list->selectionModel()->select(list->model()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        list->selectionModel()->select(list->model()->index(2, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        {
            // Answered No: the question and its caption are recorded, and all four rows stay.
            MessageBoxAnswerer answer(QMessageBox::No);
            runCommand(window.actions().deleteFiles);
            QCOMPARE(answer.texts, QStringList({QStringLiteral("Delete selected files from the list?")}));
            QCOMPARE(answer.captions, QStringList({QStringLiteral("Delete")}));
            QCOMPARE(session.files().rowCount(), 4);
        }
        {
            // Answered Yes: the selected rows go.
            MessageBoxAnswerer answer(QMessageBox::Yes);
            runCommand(window.actions().deleteSelected);
            QCOMPARE(answer.texts.size(), 1);
        }
        QCOMPARE(listedPaths(session), QStringList({files.at(0), files.at(3)}));
        QCOMPARE(window.summaryLabel()->text(), QStringLiteral("2 files, 00:00:05 in length"));

        // Select-all covers the two rows that are left.
        runCommand(window.actions().selectAll);
        QCOMPARE(list->selectedRows(), QList<int>({0, 1}));
        // Cleared so that only the signals from deleteAll are counted.
        artwork.clear();
        {
            MessageBoxAnswerer answer(QMessageBox::Yes);
            runCommand(window.actions().deleteAll);
            QCOMPARE(answer.texts, QStringList({QStringLiteral("Delete all files from the list?")}));
        }
        QCOMPARE(session.files().rowCount(), 0);
        QCOMPARE(window.summaryLabel()->text(), QStringLiteral("0 files, 00:00:00 in length"));
        // Exactly one signal, with -1: no row's picture to show.
        QCOMPARE(artwork.count(), 1);
        QCOMPARE(artwork.first().at(0).toInt(), -1);
    }

    // A click and the arrow keys show the row's picture.
    void artworkFollowsClicksAndArrowKeys() {
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        // Waits until the window is on screen, so the clicks reach the list.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.adding().addPaths(
            {tone(QStringLiteral("arrows/a.flac")), tone(QStringLiteral("arrows/b.flac"))});
        FileListView* list = window.fileList();
        QSignalSpy artwork(list, &FileListView::artworkRowChanged);
        // The middle of row 1's second cell.
        const QRect second = list->visualRect(list->model()->index(1, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
        QVERIFY(!artwork.isEmpty());
        QCOMPARE(artwork.last().at(0).toInt(), 1);
        // Up moves to row 0 and the picture follows it.
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(artwork.last().at(0).toInt(), 0);
    }
};

QTEST_MAIN(TestFileAdding)
#include "tst_fileadding.moc"
