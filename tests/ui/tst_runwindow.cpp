#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "base/TextFormat.h"
#include "system/ShutdownCommand.h"
#include "ui/CpuGraph.h"
#include "ui/DesktopSession.h"
#include "ui/EncodingColumn.h"
#include "ui/EncodingPanel.h"
#include "ui/FileAddCommands.h"
#include "ui/FileListView.h"
#include "ui/NotificationPopup.h"
#include "ui/ProgramWindows.h"
#include "ui/RunCommands.h"
#include "ui/RunView.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QToolBar>
#include <QtTest>

using namespace WidgetTestSupport;

namespace {

const QString Title = QStringLiteral("Velmo Audio Converter");

// Catches what the program hands to the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// The answer to the next message box, and what it said.
struct MessageAnswer {
    QString caption;
    QString text;
    QMessageBox::StandardButton button = QMessageBox::Ok;
};

std::shared_ptr<MessageAnswer> answerMessage(QMessageBox::StandardButton button = QMessageBox::Ok) {
    auto answer = std::make_shared<MessageAnswer>();
    answer->button = button;
    whenShown<QMessageBox>([answer](QMessageBox* box) {
        answer->caption = box->windowTitle();
        answer->text = box->text();
        if (QAbstractButton* chosen = box->button(answer->button))
            chosen->click();
        else
            box->accept();
    });
    return answer;
}

} // namespace

// Converting from the main window: "Convert" and "Stop" with their checks and
// questions, what the window shows during and after a run, and the actions
// when it is done. Real ffmpeg on short files; a stand-in where a run must stay busy.
class TestRunWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    ProgramPaths m_paths;
    QString m_slowFFmpeg;

    QString path(const QString& name) const { return QDir(m_home.path()).filePath(name); }

    QString tone(const QString& name, double seconds = 1.0) const {
        const QString file = path(name);
        if (!QFileInfo::exists(file) && !TestSupport::makeTone(file, seconds))
            return QString();
        return file;
    }

    struct Program {
        Program(const ProgramPaths& paths, const QString& outputFolder) : windows(paths) {
            windows.mainWindow.show();
            QVERIFY(QTest::qWaitForWindowExposed(&windows.mainWindow));
            ProgramSettings& settings = session().programSettings();
            settings.outputFolder = outputFolder;
            settings.copyCoverArt = false;
            settings.createFolderStruct = false;
        }
        ~Program() {
            // A test that failed half-way leaves no run and no popup behind.
            session().run().terminateAll();
            windows.notificationPopup.close();
        }
        MainWindow& window() { return windows.mainWindow; }
        DesktopSession& session() { return windows.mainWindow.session(); }
        EncodingPanel& panel() { return windows.mainWindow.encodingColumn().panel(); }
        RunView& view() { return *windows.mainWindow.runView(); }
        void add(const QStringList& files) {
            window().adding().addPaths(files);
            QCOMPARE(session().files().rowCount(), files.size());
        }
        QString rowText(int row) { return session().files().rowState(row).text; }
        void convert() { runCommand(window().actions().convert); }
        bool waitIdle(int timeoutMs = 60000) {
            QElapsedTimer timer;
            timer.start();
            while (session().run().state() != ConversionRun::State::Idle && timer.elapsed() < timeoutMs)
                QTest::qWait(20);
            return session().run().state() == ConversionRun::State::Idle;
        }
        ProgramWindows windows;
    };

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_paths = preparedPaths(m_home.path());
        m_slowFFmpeg = path(QStringLiteral("slow-ffmpeg"));
        QVERIFY(TestSupport::writeScript(m_slowFFmpeg, "#!/bin/sh\nexec sleep 60\n"));
    }

    void init() { QFile::remove(m_paths.settingsFilePath); }

    // "Convert" refuses an empty list and an output folder that cannot be made,
    // with the message's own caption, and starts nothing.
    void convertRefusals_data() {
        QTest::addColumn<bool>("withFiles");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty list") << false << QStringLiteral("Error")
                                    << QStringLiteral("Please add audio files.");
        QTest::newRow("output folder")
            << true << QStringLiteral("Error") << QStringLiteral("Unable to find or create output folder.");
    }
    void convertRefusals() {
        QFETCH(bool, withFiles);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        const QString blocker = path(QStringLiteral("a file, not a folder"));
        QVERIFY(TestSupport::touch(blocker));
        Program program(m_paths, blocker + QStringLiteral("/out"));
        if (withFiles)
            program.add({tone(QStringLiteral("refused.flac"))});
        QSignalSpy active(&program.window().runCommands(), &RunCommands::runActiveChanged);
        const auto answer = answerMessage();
        program.convert();
        QTRY_COMPARE(answer->text, text);
        QCOMPARE(answer->caption, caption);
        QCOMPARE(program.session().run().state(), ConversionRun::State::Idle);
        QVERIFY(program.window().actions().convert->isVisible());
        QVERIFY(active.isEmpty());
        QVERIFY(!program.view().isVisible());
    }

    // Four slots and two files: two convert, and the run ends after the second.
    // The window follows the run to its end and tells the result.
    void fourSlotsTwoFiles() {
        const QString out = path(QStringLiteral("four-slots"));
        Program program(m_paths, out);
        program.session().programSettings().threadCount = 4;
        program.add({tone(QStringLiteral("first.flac")), tone(QStringLiteral("second.flac"))});
        QSignalSpy active(&program.window().runCommands(), &RunCommands::runActiveChanged);
        QSignalSpy finished(&program.session().run(), &ConversionRun::runFinished);
        program.convert();
        QCOMPARE(program.session().run().slotCount(), 4);
        QVERIFY(program.waitIdle());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(program.rowText(0), QStringLiteral("Done"));
        QCOMPARE(program.rowText(1), QStringLiteral("Done"));
        QCOMPARE(program.view().progressLabel()->text(),
                 QStringLiteral("Progress: 100% Done: 2 Success: 2 Error: 0 Remaining: 0"));
        QCOMPARE(program.view().totalBar()->value(), 2);
        QCOMPARE(program.window().windowTitle(), Title);
        QVERIFY(!program.view().isVisible());
        QVERIFY(program.window().actions().convert->isVisible());
        QCOMPARE(active.count(), 2);
        QCOMPARE(active.at(0).at(0).toBool(), true);
        QCOMPARE(active.at(1).at(0).toBool(), false);

        NotificationPopup& popup = program.windows.notificationPopup;
        QVERIFY(popup.isBeingDisplayed());
        QCOMPARE(popup.message(), QStringLiteral("Convertion is finished successfully."));
        QCOMPARE(popup.windowTitle(), Title);
        QCOMPARE(QFileInfo(popup.picturePath()).fileName(), QStringLiteral("success.png"));
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/Mp3/first.mp3")));
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/Mp3/second.mp3")));
    }

    // A file that vanished before its turn fails; the run goes on, and the
    // failure advances "Done:" and the bar but not "Success:".
    void failedFileAdvancesDone() {
        Program program(m_paths, path(QStringLiteral("failed")));
        program.session().programSettings().threadCount = 1;
        const QString vanishing = path(QStringLiteral("vanishing.flac"));
        QVERIFY(TestSupport::makeTone(vanishing, 1));
        program.add({vanishing, tone(QStringLiteral("staying.flac"))});
        QVERIFY(QFile::remove(vanishing));
        program.convert();
        QVERIFY(program.waitIdle());
        QCOMPARE(program.rowText(0), QStringLiteral("Error"));
        QCOMPARE(program.rowText(1), QStringLiteral("Done"));
        QCOMPARE(program.view().progressLabel()->text(),
                 QStringLiteral("Progress: 100% Done: 2 Success: 1 Error: 1 Remaining: 0"));
        QCOMPARE(program.view().totalBar()->value(), 2);
        NotificationPopup& popup = program.windows.notificationPopup;
        QCOMPARE(popup.message(), QStringLiteral("1 files failed to convert. Please see logs."));
        QCOMPARE(QFileInfo(popup.picturePath()).fileName(), QStringLiteral("error.png"));
    }

    // One slot, four files of equal length: when the first is done, the
    // remaining time is three times the time passed, and then counts down.
    void estimateAfterTheFirstOfFour() {
        Program program(m_paths, path(QStringLiteral("estimate")));
        program.session().programSettings().threadCount = 1;
        // ffmpeg reads at the pace of playback, so each file takes its 1.6 seconds.
        program.session().advancedSettings().customFFmpegParams = QStringLiteral("-af arealtime");
        QStringList files;
        for (int index = 0; index < 4; ++index)
            files << tone(QStringLiteral("equal%1.flac").arg(index), 1.6);
        program.add(files);
        ConversionRun& run = program.session().run();
        QLabel* time = program.view().timeLabel();
        QStringList beforeFirst;
        qint64 passedAtFirst = -1;
        qint64 remainingAtFirst = -1;
        QString timeAtFirst;
        connect(&run, &ConversionRun::timesChanged, this, [&](const RunProgress& progress) {
            if (progress.totalProgressCount() == 0)
                beforeFirst << time->text();
        });
        connect(&run, &ConversionRun::fileFinished, this, [&] {
            if (passedAtFirst >= 0)
                return;
            passedAtFirst = run.progress().passedTime();
            remainingAtFirst = run.progress().remainingTime();
            QMetaObject::invokeMethod(
                this, [&] { timeAtFirst = time->text(); }, Qt::QueuedConnection);
        });
        program.convert();
        QTRY_VERIFY_WITH_TIMEOUT(!timeAtFirst.isEmpty(), 30000);
        QVERIFY(passedAtFirst >= 1);
        QCOMPARE(remainingAtFirst, 3 * passedAtFirst);
        QCOMPARE(timeAtFirst, QStringLiteral("Time: %1 Remaing: %2")
                                  .arg(formatDuration(passedAtFirst), formatDuration(remainingAtFirst)));
        // Before any file has finished the remaining time reads 00:00:00.
        QVERIFY(!beforeFirst.isEmpty());
        for (const QString& text : std::as_const(beforeFirst))
            QVERIFY2(text.endsWith(QStringLiteral("Remaing: 00:00:00")), qPrintable(text));
        // The next tick takes one second off.
        QTRY_VERIFY_WITH_TIMEOUT(run.progress().passedTime() == passedAtFirst + 1, 3000);
        if (run.progress().totalProgressCount() == 1)
            QCOMPARE(run.progress().remainingTime(), remainingAtFirst - 1);
        QVERIFY(program.waitIdle());
    }

    // "Skip encoding" with every output there already: a warning, and the rows
    // keep what they showed.
    void skipEncodingWithEveryFileThere() {
        Program program(m_paths, path(QStringLiteral("skip")));
        program.add({tone(QStringLiteral("skip1.flac")), tone(QStringLiteral("skip2.flac"))});
        program.convert();
        QVERIFY(program.waitIdle());
        QCOMPARE(program.rowText(1), QStringLiteral("Done"));

        program.session().programSettings().overwriteOption = ordinal(OverwriteOption::Skip);
        QSignalSpy converting(&program.session().run(), &ConversionRun::convertingStateChanged);
        const auto answer = answerMessage();
        program.convert();
        QTRY_COMPARE(answer->text,
                     QStringLiteral("No encoding tasks are created. Please check your overwrite options."));
        QCOMPARE(answer->caption, QStringLiteral("Warning"));
        QVERIFY(converting.isEmpty());
        QCOMPARE(program.rowText(0), QStringLiteral("Done"));
        QCOMPARE(program.rowText(1), QStringLiteral("Done"));
        QTRY_VERIFY(!program.windows.progressDialog.isVisible());
        QVERIFY(!program.window().runCommands().isRunActive());
    }

    // While a run lasts, the list and the settings cannot be changed, "Stop"
    // stands in the place of "Convert", the list has no menu and the panel is
    // locked but for "When Done:"; the progress panel shows, with its graph.
    // "Stop" asks first; No lets the run go on.
    void convertingState() {
        Program program(m_paths, path(QStringLiteral("state")));
        program.session().run().setFFmpegPath(m_slowFFmpeg);
        program.session().programSettings().threadCount = 1;
        program.add({tone(QStringLiteral("state1.flac")), tone(QStringLiteral("state2.flac"))});
        MainWindow& window = program.window();
        const MainActions& actions = window.actions();
        program.convert();
        QTRY_COMPARE(program.session().run().state(), ConversionRun::State::Converting);

        for (QAction* action : {actions.addFiles, actions.addFolder, actions.deleteFiles, actions.deleteAll,
                                actions.deleteSelected, actions.settings, actions.selectAll})
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        for (QAction* action : {actions.outputFolder, actions.showLog, actions.donate, actions.stop})
            QVERIFY2(action->isEnabled(), qPrintable(action->text()));
        for (QAction* menu : window.menuBar()->actions())
            QVERIFY(!menu->isEnabled());
        QVERIFY(!actions.convert->isVisible());
        QVERIFY(actions.stop->isVisible());
        QCOMPARE(window.fileList()->contextMenu(), nullptr);
        QVERIFY(!program.panel().formatList()->isEnabled());
        QVERIFY(program.panel().postEncodeList()->isEnabled());
        QVERIFY(program.view().isVisible());
        QCOMPARE(window.windowTitle(), QStringLiteral("0/2 ") + Title);
        QCOMPARE(program.view().progressLabel()->text(),
                 QStringLiteral("Progress: 0% Done: 0 Success: 0 Error: 0 Remaining: 2"));
        QCOMPARE(program.session().files().rowState(0).icon, RowIcon::Converting);
        // The graph takes a point every 100 ms.
        QTest::qWait(1000);
        const qsizetype points = program.view().graph()->points().size();
        QVERIFY2(points >= 2 && points <= 12, qPrintable(QString::number(points)));

        const auto no = answerMessage(QMessageBox::No);
        runCommand(actions.stop);
        QCOMPARE(no->caption, QStringLiteral("Stop"));
        QCOMPARE(no->text, QStringLiteral("Stop encoding process?"));
        QCOMPARE(program.session().run().state(), ConversionRun::State::Converting);

        answerMessage(QMessageBox::Yes);
        runCommand(actions.stop);
        QVERIFY(program.waitIdle());
        QVERIFY(actions.convert->isVisible());
        QVERIFY(!actions.stop->isVisible());
        QVERIFY(actions.addFiles->isEnabled());
        for (QAction* menu : window.menuBar()->actions())
            QVERIFY(menu->isEnabled());
        QCOMPARE(window.fileList()->contextMenu(), window.fileListMenu());
        QVERIFY(program.panel().formatList()->isEnabled());
        QVERIFY(!program.view().isVisible());
        QVERIFY(!program.view().graph()->isActive());
        QCOMPARE(window.windowTitle(), Title);
    }

    // A stop that leaves files unconverted: the stopped row says so, the rows
    // never started keep "Ready", and nothing is notified.
    void stopLeavesUnstartedRowsReady() {
        Program program(m_paths, path(QStringLiteral("stop")));
        program.session().run().setFFmpegPath(m_slowFFmpeg);
        program.session().programSettings().threadCount = 1;
        program.add({tone(QStringLiteral("stop1.flac")), tone(QStringLiteral("stop2.flac")),
                     tone(QStringLiteral("stop3.flac"))});
        program.convert();
        QTRY_COMPARE(program.session().files().rowState(0).icon, RowIcon::Converting);
        QSignalSpy busy(&program.session().run(), &ConversionRun::busyStarted);
        answerMessage(QMessageBox::Yes);
        runCommand(program.window().actions().stop);
        QVERIFY(program.waitIdle());
        QCOMPARE(busy.count(), 1);
        QCOMPARE(busy.first().at(0).toString(), QStringLiteral("Waiting for processes to exit"));
        QCOMPARE(program.rowText(0), QStringLiteral("Stopped by user"));
        QCOMPARE(program.rowText(1), QStringLiteral("Ready"));
        QCOMPARE(program.rowText(2), QStringLiteral("Ready"));
        QVERIFY(!program.windows.notificationPopup.isBeingDisplayed());
        QTRY_VERIFY(!program.windows.progressDialog.isVisible());
        QVERIFY(!program.window().runCommands().isRunActive());
    }

    // Stopping while the last files convert completes the run: the stopped
    // files count as finished, not failed, and the end is reported.
    void stopCompletingTheRun() {
        Program program(m_paths, path(QStringLiteral("stop-complete")));
        program.session().run().setFFmpegPath(m_slowFFmpeg);
        program.session().programSettings().threadCount = 2;
        program.add({tone(QStringLiteral("last1.flac")), tone(QStringLiteral("last2.flac"))});
        QSignalSpy finished(&program.session().run(), &ConversionRun::runFinished);
        program.convert();
        QTRY_COMPARE(program.session().files().rowState(1).icon, RowIcon::Converting);
        answerMessage(QMessageBox::Yes);
        runCommand(program.window().actions().stop);
        QVERIFY(program.waitIdle());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(program.rowText(0), QStringLiteral("Stopped by user"));
        QCOMPARE(program.view().progressLabel()->text(),
                 QStringLiteral("Progress: 100% Done: 2 Success: 2 Error: 0 Remaining: 0"));
        QCOMPARE(program.windows.notificationPopup.message(),
                 QStringLiteral("Convertion is finished successfully."));
        QCOMPARE(program.window().windowTitle(), Title);
    }

    // "When Done:", read when the run ends (so a change during the run
    // counts): the notification, the output folder opened, the program closed
    // as "Exit" closes it, or the shutdown command run (a stand-in here).
    void postEncodeActions_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("notified");
        QTest::newRow("do nothing") << ordinal(PostEncodeAction::DoNothing) << true;
        QTest::newRow("open output folder") << ordinal(PostEncodeAction::OpenOutputFolder) << true;
        QTest::newRow("close program") << ordinal(PostEncodeAction::CloseProgram) << false;
        QTest::newRow("shutdown") << ordinal(PostEncodeAction::ShutdownPc) << false;
    }
    void postEncodeActions() {
        QFETCH(int, action);
        QFETCH(bool, notified);
        const QString out = path(QStringLiteral("post%1").arg(action));
        const QString shutdownMarker = path(QStringLiteral("shutdown%1").arg(action));
        const QString standIn = path(QStringLiteral("shutdown-stand-in"));
        QVERIFY(TestSupport::writeScript(standIn, "#!/bin/sh\necho \"$@\" > \"$1\"\n"));
        ShutdownCommand::setCommand({standIn, shutdownMarker});
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");

        Program program(m_paths, out);
        // What "Exit" does is the main window's test; here it must not end the test's own event loops.
        QAction* exit = program.window().actions().exit;
        exit->disconnect();
        QSignalSpy exits(exit, &QAction::triggered);
        program.add({tone(QStringLiteral("post.flac"), 1.6)});
        program.session().advancedSettings().customFFmpegParams = QStringLiteral("-af arealtime");
        QComboBox* whenDone = program.panel().postEncodeList();
        program.convert();
        QTRY_COMPARE(program.session().run().state(), ConversionRun::State::Converting);
        // Changed during the run, through the list as the user does it; saved at once.
        whenDone->setCurrentIndex(action);
        emit whenDone->activated(action);
        QCOMPARE(loadMainSettings(m_paths.settingsFilePath, buildCodecTable()).postEncodeAction, action);
        QVERIFY(program.waitIdle());

        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        ShutdownCommand::setCommand({});
        QCOMPARE(program.windows.notificationPopup.isBeingDisplayed(), notified);
        QCOMPARE(catcher.urls, action == ordinal(PostEncodeAction::OpenOutputFolder)
                                   ? QList<QUrl>{QUrl::fromLocalFile(out)}
                                   : QList<QUrl>());
        QCOMPARE(exits.count(), action == ordinal(PostEncodeAction::CloseProgram) ? 1 : 0);
        QCOMPARE(QFileInfo::exists(shutdownMarker), action == ordinal(PostEncodeAction::ShutdownPc));
    }

    // "Open Output Folder" (Ctrl+O) and the toolbar's "Output Folder" open the
    // folder, or say it is not there.
    void openOutputFolder() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        const QString out = path(QStringLiteral("opened"));
        QVERIFY(QDir().mkpath(out));
        Program program(m_paths, out);
        const MainActions& actions = program.window().actions();
        QCOMPARE(actions.openOutputFolder->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        runCommand(actions.openOutputFolder);
        runCommand(actions.outputFolder);
        QCOMPARE(catcher.urls, (QList<QUrl>{QUrl::fromLocalFile(out), QUrl::fromLocalFile(out)}));

        program.session().programSettings().outputFolder = path(QStringLiteral("never made"));
        const auto answer = answerMessage();
        runCommand(actions.openOutputFolder);
        QCOMPARE(answer->caption, QStringLiteral("Error"));
        QCOMPARE(answer->text, QStringLiteral("The output folder cannot be found."));
        QCOMPARE(catcher.urls.size(), 2);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // The settings window hands its "After Encode:" choice over without a save of its own.
    void postEncodeChoiceHandedOver() {
        Program program(m_paths, path(QStringLiteral("handed")));
        program.panel().setPostEncodeAction(PostEncodeAction::ShutdownPc);
        QCOMPARE(program.panel().postEncodeList()->currentText(), QStringLiteral("Shutdown PC"));
        QVERIFY(!QFileInfo::exists(m_paths.settingsFilePath));
    }
};

QTEST_MAIN(TestRunWindow)
#include "tst_runwindow.moc"
