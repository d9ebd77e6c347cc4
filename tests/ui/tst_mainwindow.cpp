/*
 * Tests the main window as ProgramWindows builds it against paths in a temporary home: its fixed
 * layout, menu shortcuts, the file list's context menu, accessible names, command-line paths added
 * after show, and what closing and Exit leave behind. Audio files come from tone, which makes each
 * file once under m_home, so later tests reuse them. Several tests build ProgramWindows inside a
 * block or test function, so its destruction at scope end is part of what they check.
 */
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "settings/MainSettings.h"
#include "ui/DesktopSession.h"
#include "ui/FileAddCommands.h"
#include "ui/FileListView.h"
#include "ui/ProgramWindows.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include <csignal>

using namespace WidgetTestSupport;

// The main window as the program starts it: its layout and commands, the paths
// given on the command line, and what closing and "Exit" leave behind.
class TestMainWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Prepared once in initTestCase and shared by every test.
    ProgramPaths m_paths;

    QString path(const QString& name) const { return QDir(m_home.path()).filePath(name); }

    // Makes the tone only if the file is missing, so the length from the first call stays; returns
    // an empty string when making it fails.
    QString tone(const QString& name, double seconds = 1.0) const {
        const QString file = path(name);
        if (!QFileInfo::exists(file) && !TestSupport::makeTone(file, seconds))
            return QString();
        return file;
    }

    // First action whose text matches exactly, or nullptr.
    static QAction* menuItem(QMenu* menu, const QString& text) {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_paths = preparedPaths(m_home.path());
    }

    // The toolbar, settings column and central widget have fixed pixel sizes; the status and
    // version texts are equal and the summary starts at zero files.
    void layoutFollowsTheDesign() {
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QCOMPARE(window.windowTitle(), QStringLiteral("Velmo Audio Converter"));
        QCOMPARE(window.toolBar()->height(), 50);
        QCOMPARE(window.settingsColumn()->width(), 271);
        QCOMPARE(window.centralWidget()->width(), 1079);
        QCOMPARE(window.statusLabel()->text(),
                 QStringLiteral("Velmo Audio Converter 1.1.0." VELMO_BUILD_NUMBER));
        QCOMPARE(window.versionText(), window.statusLabel()->text());
        QCOMPARE(window.summaryLabel()->text(), QStringLiteral("0 files, 00:00:00 in length"));
        // The log file starts with where things are, the machine and the build.
        const QString log = TestSupport::programLogText();
        for (const QString& line : {QStringLiteral("Settings file path: "), QStringLiteral("CPU.Name: "),
                                    QStringLiteral("Memory.TotalPhysicalMemory: "),
                                    QStringLiteral("Build: Velmo Audio Converter 1.1.0.")})
            QVERIFY2(log.contains(line), qPrintable(line));

        // "Convert" sits at the right end of the toolbar, "Stop" only shows during a run.
        QWidget* convert = window.toolBar()->widgetForAction(window.actions().convert);
        QWidget* addFiles = window.toolBar()->widgetForAction(window.actions().addFiles);
        QVERIFY(convert && addFiles);
        // Convert's right edge lies within 150 px of the toolbar's right end and Add Files starts
        // within 50 px of its left.
        QVERIFY(convert->geometry().right() > window.toolBar()->width() - 150);
        QVERIFY(addFiles->geometry().left() < 50);
        QVERIFY(!window.actions().stop->isVisible());

        // The file path column takes what the other three leave.
        FileListView* list = window.fileList();
        // Column 0 gets the viewport width minus the other three columns and 20 px; with a 1000 px
        // viewport and 400 px of other columns it is 580.
        const int others = list->columnWidth(1) + list->columnWidth(2) + list->columnWidth(3);
        QCOMPARE(list->columnWidth(0), list->viewport()->width() - others - 20);
        // QTRY because the column may only be resized once the window relays out after the resize.
        window.resize(window.width() + 100, window.height());
        QTRY_COMPARE(list->columnWidth(0), list->viewport()->width() - others - 20);
    }

    // An empty QKeySequence means the item must have no shortcut.
    void menusCarryTheirShortcuts_data() {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("add files") << "File"
                                   << "Add Files" << QKeySequence(QStringLiteral("Ctrl+E"));
        QTest::newRow("add folder") << "File"
                                    << "Add Folder" << QKeySequence(QStringLiteral("Ctrl+F"));
        QTest::newRow("with sub-folders")
            << "File"
            << "Add Folder with Sub-Folders" << QKeySequence(QStringLiteral("Ctrl+Shift+F"));
        QTest::newRow("exit") << "File"
                              << "Exit" << QKeySequence(QStringLiteral("Ctrl+X"));
        QTest::newRow("delete selected") << "Edit"
                                         << "Delete Selected" << QKeySequence(QStringLiteral("Del"));
        QTest::newRow("delete all") << "Edit"
                                    << "Delete All" << QKeySequence(QStringLiteral("Shift+Del"));
        QTest::newRow("select all") << "Edit"
                                    << "Select All" << QKeySequence(QStringLiteral("Ctrl+A"));
        QTest::newRow("settings") << "Edit"
                                  << "Settings" << QKeySequence(QStringLiteral("Ctrl+S"));
        QTest::newRow("output folder") << "Edit"
                                       << "Open Output Folder" << QKeySequence(QStringLiteral("Ctrl+O"));
        QTest::newRow("donate") << "Help"
                                << "Donate" << QKeySequence(QStringLiteral("Ctrl+D"));
        QTest::newRow("mail") << "Help"
                              << "Send mail to developers" << QKeySequence(QStringLiteral("Ctrl+M"));
        QTest::newRow("updates") << "Help"
                                 << "Check for updates..." << QKeySequence();
        QTest::newRow("change log") << "Help"
                                    << "Change log" << QKeySequence();
        QTest::newRow("about") << "Help"
                               << "About" << QKeySequence(QStringLiteral("F1"));
    }
    void menusCarryTheirShortcuts() {
        QFETCH(QString, menu);
        QFETCH(QString, item);
        QFETCH(QKeySequence, shortcut);
        ProgramWindows windows(m_paths);
        QMenu* found = nullptr;
        // Menus are found by their title text; if two matched, the last would win.
        for (QAction* action : windows.mainWindow.menuBar()->actions())
            if (action->text() == menu)
                found = action->menu();
        QVERIFY(found);
        QAction* action = menuItem(found, item);
        QVERIFY2(action, qPrintable(item));
        QCOMPARE(action->shortcut(), shortcut);
    }

    void listMenuOffersTheFileCommands() {
        ProgramWindows windows(m_paths);
        QStringList items;
        for (QAction* action : windows.mainWindow.fileListMenu()->actions())
            if (!action->isSeparator())
                items << action->text();
        // Separators are skipped; the order of the four items is part of the check.
        QCOMPARE(items, QStringList({QStringLiteral("Delete"), QStringLiteral("Select Audio Stream"),
                                     QStringLiteral("Open File Directory"), QStringLiteral("File Info")}));
    }

    // Screen readers and the accessibility-driven test find every control by its name.
    void everyControlHasAnAccessibleName() {
        ProgramWindows windows(m_paths);
        windows.mainWindow.show();
        QVERIFY(QTest::qWaitForWindowExposed(&windows.mainWindow));
        const QList<QWidget*> tops{&windows.mainWindow,     &windows.progressDialog,
                                   &windows.logWindow,      &windows.streamSelectDialog,
                                   &windows.fileInfoDialog, &windows.notificationPopup};
        for (QWidget* top : tops) {
            QList<QWidget*> controls = top->findChildren<QWidget*>();
            controls.prepend(top);
            for (QWidget* control : std::as_const(controls)) {
                // A widget counts as a control if it is a window, takes focus or is a button;
                // scroll bars, parentless and hidden ones are skipped.
                const bool isControl = control->isWindow() || control->focusPolicy() != Qt::NoFocus ||
                                       qobject_cast<QAbstractButton*>(control);
                if (!isControl || control->inherits("QScrollBar") || control->parent() == nullptr ||
                    !control->isVisibleTo(top))
                    continue;
                QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
                QVERIFY(accessible);
                // The failure message names the widget's class and its window's title, for finding
                // the control without a name.
                QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(),
                         qPrintable(QStringLiteral("%1 in %2")
                                        .arg(QString::fromLatin1(control->metaObject()->className()),
                                             top->windowTitle())));
            }
        }
    }

    // Paths given on the command line are added about half a second after the
    // window first shows, with the progress dialog; without any nothing is added.
    void argumentsAreAddedAfterShow_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("two files") << 2;
        QTest::newRow("none") << 0;
    }
    // Command-line paths must not be added at show, not within 300 ms, and not before 450 ms have
    // passed.
    void argumentsAreAddedAfterShow() {
        QFETCH(int, count);
        QStringList arguments;
        for (int index = 0; index < count; ++index)
            arguments << tone(QStringLiteral("argument%1.flac").arg(index));
        ProgramWindows windows(m_paths, arguments);
        DesktopSession& session = windows.mainWindow.session();
        QSignalSpy busy(&session.adder(), &FileAdder::busyStarted);
        QElapsedTimer shown;
        windows.mainWindow.show();
        shown.start();
        QCOMPARE(session.files().rowCount(), 0);
        QTest::qWait(300);
        QCOMPARE(busy.count(), 0);
        // Without paths, one second after show no adding has started and the log is empty.
        if (count == 0) {
            QTest::qWait(700);
            QCOMPARE(busy.count(), 0);
            QVERIFY(session.log().entries().isEmpty());
            return;
        }
        QTRY_COMPARE(session.files().rowCount(), count);
        QVERIFY(shown.elapsed() >= 450);
        QCOMPARE(busy.first().at(0).toString(), QStringLiteral("Listing files..."));
        QCOMPARE(session.files().mediaFiles().at(1).filePath, arguments.at(1));
        QVERIFY(!windows.progressDialog.isVisible());
        // Two one-second tones give "2 files, 00:00:02".
        QCOMPARE(windows.mainWindow.summaryLabel()->text(), QStringLiteral("2 files, 00:00:02 in length"));
    }

    // Closing saves the window's settings; "Exit" ends without the close steps,
    // so the last folder stays unsaved. Both take the list's cover pictures along.
    void closeSavesAndExitDoesNot_data() {
        QTest::addColumn<bool>("exit");
        QTest::newRow("close") << false;
        QTest::newRow("exit") << true;
    }
    void closeSavesAndExitDoesNot() {
        QFETCH(bool, exit);
        // Removing the settings file first means what is loaded afterwards comes from this run
        // only.
        QFile::remove(m_paths.settingsFilePath);
        const QString folder = path(exit ? QStringLiteral("exit") : QStringLiteral("close"));
        QVERIFY(QDir().mkpath(folder));
        QString cover;
        {
            ProgramWindows windows(m_paths);
            MainWindow& window = windows.mainWindow;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            DesktopSession& session = window.session();
            const QString picture = path(QStringLiteral("cover.png"));
            QVERIFY(TestSupport::makePicture(picture));
            const QString file = QDir(folder).filePath(QStringLiteral("with cover.mp3"));
            // Builds an MP3 with a sine tone and the picture as its attached cover, so adding it
            // extracts one cover stream to a temporary file.
            QVERIFY(TestSupport::RunFFmpeg(
                {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                 QStringLiteral("sine=duration=1"), QStringLiteral("-i"), picture, QStringLiteral("-map"),
                 QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                 QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"), file}));
            window.adding().addPaths({file});
            QCOMPARE(session.files().rowCount(), 1);
            QCOMPARE(session.files().mediaFiles().first().coverArtStreams.size(), 1);
            cover = session.files().mediaFiles().first().coverArtStreams.first().tempFilePath;
            QVERIFY(QFileInfo::exists(cover));
            if (exit)
                window.actions().exit->trigger();
            else
                QVERIFY(window.close());
        }
        QVERIFY(!QFileInfo::exists(cover));
        const MainSettings stored = loadMainSettings(m_paths.settingsFilePath, buildCodecTable());
        // Exit leaves the default last folder; close stores the folder the file was added from.
        QCOMPARE(stored.lastOpenedDirectory,
                 exit ? defaultMainSettings(buildCodecTable()).lastOpenedDirectory : folder);
    }

    // Closing during a run asks nothing and ends every ffmpeg at once.
    void closingDuringARunEndsEveryFFmpeg() {
        const QString pidFile = path(QStringLiteral("ffmpeg.pid"));
        const QString fakeFFmpeg = path(QStringLiteral("slow-ffmpeg"));
        // The script appends its process ID and then replaces itself with sleep, so the recorded
        // ID belongs to the sleeping process.
        QVERIFY(TestSupport::writeScript(
            fakeFFmpeg, QStringLiteral("#!/bin/sh\necho $$ >> '%1'\nexec sleep 60\n").arg(pidFile).toUtf8()));
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        window.show();
        DesktopSession& session = window.session();
        window.adding().addPaths({tone(QStringLiteral("run1.flac")), tone(QStringLiteral("run2.flac"))});
        QCOMPARE(session.files().rowCount(), 2);

        session.run().setFFmpegPath(fakeFFmpeg);
        RunSettings settings;
        settings.outputFolder = path(QStringLiteral("out"));
        // Two threads, so both files start at once and two IDs get written.
        settings.threadCount = 2;
        settings.profile.codecId = OutputCodec::Mp3;
        QCOMPARE(session.run().start(settings), StartResult::Started);
        QTRY_COMPARE(TestSupport::readText(pidFile).split(u'\n', Qt::SkipEmptyParts).size(), 2);

        QVERIFY(window.close());
        const QStringList pids = TestSupport::readText(pidFile).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& pid : pids)
            QTRY_VERIFY2(::kill(pid.toInt(), 0) != 0, qPrintable(pid));
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
