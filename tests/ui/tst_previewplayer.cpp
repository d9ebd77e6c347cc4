/*
 * Tests the preview player inside the full program. ProgramWindows is built on a prepared home
 * directory whose settings file init() deletes before each test. start() shows the main window,
 * waits for start-up, adds files and makes row 0 current. Each test then clicks the panel's
 * buttons, found by accessible name, and checks the session's row icons, the engine, the log and
 * the saved settings. initTestCase picks SDL's dummy audio driver and makes a three-second tone.
 */
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "settings/MainSettings.h"
#include "ui/DesktopSession.h"
#include "ui/FileAddCommands.h"
#include "ui/FileListView.h"
#include "ui/PlayerPanel.h"
#include "ui/PreviewPlayer.h"
#include "ui/ProgramWindows.h"
#include "ui/StartupShutdown.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenuBar>
#include <QtTest>

using namespace WidgetTestSupport;

namespace {

// Upper bound in milliseconds for waits on playback, on runs and on the log window appearing.
constexpr int WaitMs = 30000;

// First button with this accessible name, or nullptr when there is none.
QAbstractButton* button(PlayerPanel* panel, const QString& name) {
    const QList<QAbstractButton*> buttons = panel->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons)
        if (button->accessibleName() == name)
            return button;
    return nullptr;
}

// Text of the label described as "Volume level", or an empty string if the panel has no such
// label.
QString volumeText(PlayerPanel* panel) {
    const QList<QLabel*> labels = panel->findChildren<QLabel*>();
    for (QLabel* label : labels)
        if (label->accessibleDescription() == QStringLiteral("Volume level"))
            return label->text();
    return QString();
}

} // namespace

// The preview player as the main window holds it: hidden until the View menu
// shows it, its volume and visibility kept in settings.ini, out of the way of
// a run, stopped when the window closes.
class TestPreviewPlayer : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Filled by preparedPaths on the temporary home; settingsFilePath points inside it.
    ProgramPaths m_paths;
    QString m_tone;

    QString path(const QString& name) const { return QDir(m_home.path()).filePath(name); }

    // Shows the window, waits for its start-up, adds `files` and selects the first row.
    static void start(MainWindow& window, const QStringList& files) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Start-up completes after the window is shown, so it is polled for before any files are
        // added.
        QTRY_VERIFY(window.lifecycle().hasStarted());
        window.adding().addPaths(files);
        // Each path must become exactly one row before row 0 is made current.
        QCOMPARE(window.session().files().rowCount(), files.size());
        window.fileList()->setCurrentIndex(window.session().files().index(0, 0));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("SDL_AUDIODRIVER", "dummy");
        m_paths = preparedPaths(m_home.path());
        m_tone = path(QStringLiteral("tone.flac"));
        QVERIFY(TestSupport::makeTone(m_tone, 3));
    }

    // Each test starts from default settings unless it writes its own file first.
    void init() { QFile::remove(m_paths.settingsFilePath); }

    void shownFromTheViewMenuAndRemembered_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("volume");
        // With no file, the player stays hidden at the default volume 75, shown as 58%; a saved 64
        // shows as 50%.
        QTest::newRow("first start") << QByteArray() << false << QStringLiteral("58%");
        QTest::newRow("shown before, volume 64")
            << QByteArray("[General]\nVolume=64\nShowPlayer=1\n") << true << QStringLiteral("50%");
    }

    void shownFromTheViewMenuAndRemembered() {
        QFETCH(QByteArray, stored);
        QFETCH(bool, shown);
        QFETCH(QString, volume);
        if (!stored.isEmpty())
            QVERIFY(TestSupport::writeFile(m_paths.settingsFilePath, stored));
        {
            ProgramWindows windows(m_paths);
            MainWindow& window = windows.mainWindow;
            PlayerPanel* panel = window.player().panel();
            // isVisibleTo is used because isVisible is false for every child of a window that has
            // not been shown yet.
            QVERIFY(!panel->isVisibleTo(&window)); // hidden until the settings say otherwise
            start(window, {});
            QCOMPARE(panel->isVisible(), shown);
            QCOMPARE(volumeText(panel), volume);

            // "View" stands before "Help" and holds the checkable item.
            const QList<QAction*> menus = window.menuBar()->actions();
            QStringList titles;
            for (QAction* menu : menus)
                titles << menu->text();
            // Checks that "View" sits immediately before "Help"; the joined titles are printed on
            // failure.
            QVERIFY2(titles.indexOf(QStringLiteral("View")) == titles.indexOf(QStringLiteral("Help")) - 1,
                     qPrintable(titles.join(u',')));
            QAction* item = window.player().showAction();
            QCOMPARE(item->text(), QStringLiteral("Preview Player"));
            QVERIFY(item->isCheckable());
            QCOMPARE(item->isChecked(), shown);

            // The trigger flips the starting visibility, and volume 32 is set just before close,
            // so the file must hold the flipped value and 32.
            item->trigger();
            QCOMPARE(panel->isVisible(), !shown);
            panel->setVolume(32);
            QVERIFY(window.close());
        }
        const MainSettings saved = loadMainSettings(m_paths.settingsFilePath, buildCodecTable());
        QCOMPARE(saved.showPlayer, !shown);
        QCOMPARE(saved.volume, 32);
    }

    // The played row shows the playing icon; a run stops the player first and
    // gives the row its icon back before the run writes its states, refuses
    // play while it runs, and lets the player back afterwards.
    void aRunStopsThePlayer() {
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        start(window, {m_tone});
        DesktopSession& session = window.session();
        window.player().showAction()->trigger();
        PlayerPanel* panel = window.player().panel();
        PlaybackEngine& engine = panel->engine();

        QTest::mouseClick(button(panel, QStringLiteral("Play")), Qt::LeftButton);
        QCOMPARE(session.files().rowState(0).icon, RowIcon::Playing);
        QTRY_VERIFY_WITH_TIMEOUT(engine.position() > 0, WaitMs);

        QList<RowIcon> iconsAtRunStart;
        // Records row 0's icon at the moment the run announces it is busy. Ready there means the
        // player was stopped and the icon given back before the run set its own states.
        connect(&session.run(), &ConversionRun::busyStarted, this,
                [&] { iconsAtRunStart << session.files().rowState(0).icon; });
        RunSettings settings;
        settings.outputFolder = path(QStringLiteral("out"));
        settings.threadCount = 1;
        settings.profile.codecId = OutputCodec::Wav;
        QCOMPARE(session.run().start(settings), StartResult::Started);
        QCOMPARE(iconsAtRunStart, QList<RowIcon>{RowIcon::Ready});
        QVERIFY(!engine.isActive());
        QVERIFY(!panel->isEnabled());

        // The panel is disabled during the run, so this click starts nothing.
        QTest::mouseClick(button(panel, QStringLiteral("Play")), Qt::LeftButton);
        QVERIFY(!engine.isActive());

        QTRY_VERIFY_WITH_TIMEOUT(session.run().state() == ConversionRun::State::Idle, WaitMs);
        QTRY_VERIFY(panel->isEnabled());
        QCOMPARE(session.files().rowState(0).icon, RowIcon::Done);
        // A run clears the list's selection when it starts.
        window.fileList()->selectRow(0);
        QTest::mouseClick(button(panel, QStringLiteral("Play")), Qt::LeftButton);
        QVERIFY(engine.isActive());
        QCOMPARE(session.files().rowState(0).icon, RowIcon::Playing);
        // Closing the window stops the engine, and the row gets back the Done icon from the run.
        QVERIFY(window.close());
        QVERIFY(!engine.isActive());
        QCOMPARE(session.files().rowState(0).icon, RowIcon::Done);
    }

    void hidingThePlayerStopsIt() {
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        start(window, {m_tone});
        window.player().showAction()->trigger();
        PlayerPanel* panel = window.player().panel();
        QTest::mouseClick(button(panel, QStringLiteral("Play")), Qt::LeftButton);
        QVERIFY(panel->engine().isActive());
        // A second trigger hides the panel; hiding stops playback and gives the row its Ready icon
        // back.
        window.player().showAction()->trigger();
        QVERIFY(!panel->isVisible());
        QVERIFY(!panel->engine().isActive());
        QCOMPARE(window.session().files().rowState(0).icon, RowIcon::Ready);
    }

    // A file gone since it was added: the reason goes to the log, which shows.
    void aFileThatCannotBePlayedShowsTheLog() {
        const QString doomed = path(QStringLiteral("doomed.flac"));
        // The copy is added and then deleted, so the row exists but the file is gone when Play
        // tries to open it.
        QVERIFY(QFile::copy(m_tone, doomed));
        ProgramWindows windows(m_paths);
        MainWindow& window = windows.mainWindow;
        start(window, {doomed});
        QVERIFY(QFile::remove(doomed));
        window.player().showAction()->trigger();
        PlayerPanel* panel = window.player().panel();
        QTest::mouseClick(button(panel, QStringLiteral("Play")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(windows.logWindow.isVisible(), WaitMs);
        const LogEntry& last = window.session().log().entries().last();
        QCOMPARE(last.kind, MessageKind::Error);
        // The log entry is the path followed by the system's error text; the row keeps Ready
        // because it never played.
        QCOMPARE(last.message, doomed + QStringLiteral(": No such file or directory"));
        QCOMPARE(window.session().files().rowState(0).icon, RowIcon::Ready);
    }
};

QTEST_MAIN(TestPreviewPlayer)
#include "tst_previewplayer.moc"
