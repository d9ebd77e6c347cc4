/*
 * Tests the preview player panel on its own, with no main window around it. Each test builds a
 * Fixture that wires a file list model, a log model, a list view and the panel together. The test
 * then presses the panel's buttons, found by accessible name or description, or emits the engine's
 * signals directly, and reads back row icons, labels, sliders and engine state. initTestCase makes
 * two shared inputs once: a one-second tone and a text file with an audio name. SDL is set to its
 * dummy audio driver before any engine exists.
 */
#include "ui/PlayerPanel.h"

#include "engine/FileListModel.h"
#include "engine/LogModel.h"
#include "model/CodecTable.h"
#include "settings/MainSettings.h"
#include "ui/FileListView.h"

#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {

// Upper bound in milliseconds for the QTRY waits on playback starting, ending or failing, all of
// which happen asynchronously.
constexpr int WaitMs = 30000;

// Returns the first child of type Widget whose accessible name or description equals `name`, or
// nullptr if there is none. click() checks the result with QVERIFY; buttonEnabled, text and bar
// dereference it directly.
template <typename Widget> Widget* control(QWidget& panel, const QString& name) {
    const QList<Widget*> all = panel.findChildren<Widget*>();
    for (Widget* widget : all) {
        if (widget->accessibleName() == name || widget->accessibleDescription() == name)
            return widget;
    }
    return nullptr;
}

// Builds just enough of a MediaFile for the model to add a row: the path and a single audio stream
// with the given index.
MediaFile mediaFile(const QString& path, int streamIndex = 0) {
    MediaFile file;
    file.filePath = path;
    AudioStream stream;
    stream.streamIndex = streamIndex;
    file.audioStreams << stream;
    return file;
}

// Closes the next message box and writes its caption and text into `shown`.
void answerNextMessageBox(QString* shown) {
    // A zero-delay timer is queued before the click that opens the box, so it fires inside the
    // box's own modal event loop, when activeModalWidget() is that box. If no modal box is up,
    // `shown` is left untouched.
    QTimer::singleShot(0, [shown] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            *shown = box->windowTitle() + QStringLiteral(": ") + box->text();
            box->accept();
        }
    });
}

} // namespace

// Each test builds its own Fixture, so the only state shared between tests is the pair of files
// made in initTestCase.
class TestPlayerPanel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_tone;  // 1 s
    QString m_notes; // text with an audio name

    // Members are constructed in declaration order, so files and log exist before the view and the
    // panel receive pointers to them. They are destroyed in reverse, so the panel goes first.
    struct Fixture {
        FileListModel files;
        LogModel log;
        FileListView list{files};
        PlayerPanel panel{&files, &list, &log};

        // Makes the row current and selected, as a user's click on it would.
        void select(int row) {
            list.selectionModel()->setCurrentIndex(files.index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                            QItemSelectionModel::Rows);
        }
        void click(const QString& button) {
            QAbstractButton* widget = control<QAbstractButton>(panel, button);
            QVERIFY(widget);
            QTest::mouseClick(widget, Qt::LeftButton);
        }
        bool buttonEnabled(const QString& button) {
            return control<QAbstractButton>(panel, button)->isEnabled();
        }
        QString text(const QString& label) { return control<QLabel>(panel, label)->text(); }
        QSlider* bar(const QString& name) { return control<QSlider>(panel, name); }
        RowIcon icon(int row) const { return files.rowState(row).icon; }
        // The state every way of ending playback must return to: only Play is enabled, and the
        // position bar is disabled at 0 with the time label at zero.
        bool idle() {
            return buttonEnabled(QStringLiteral("Play")) && !buttonEnabled(QStringLiteral("Pause")) &&
                   !buttonEnabled(QStringLiteral("Stop")) && !bar(QStringLiteral("Position"))->isEnabled() &&
                   bar(QStringLiteral("Position"))->value() == 0 &&
                   text(QStringLiteral("Time")) == QStringLiteral("00:00:00");
        }
    };

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // SDL's dummy driver lets the engine open an audio output on a machine with no sound
        // device; it is set before any Fixture creates an engine.
        qputenv("SDL_AUDIODRIVER", "dummy");
        m_tone = m_dir.filePath(QStringLiteral("tone.flac"));
        QVERIFY(TestSupport::makeTone(m_tone, 1));
        m_notes = m_dir.filePath(QStringLiteral("notes.mp3"));
        // 14 bytes repeated 40 times gives 560 bytes of text under an .mp3 name, a file that is
        // added like audio but cannot be decoded.
        QVERIFY(TestSupport::writeFile(m_notes, QByteArray("no sound here\n").repeated(40)));
    }

    void startsIdle() {
        Fixture f;
        QVERIFY(f.idle());
        // The bar's first position, 100 of 128, shown as the percentage it is.
        QCOMPARE(f.text(QStringLiteral("Volume level")), QStringLiteral("78%"));
        QCOMPARE(f.panel.engine().volume(), 100);
    }

    // The saved volume comes through settings.ini; the label truncates.
    void volumeFromSettings_data() {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("volume");
        QTest::addColumn<QString>("label");
        // The label shows volume*100/128, truncated: 64 gives 50%, the default 75 gives 58.59
        // shown as 58%, and 900 is held at 128, shown as 100%.
        QTest::newRow("saved 64") << QByteArray("[General]\nVolume=64\n") << 64 << QStringLiteral("50%");
        QTest::newRow("none saved") << QByteArray() << 75 << QStringLiteral("58%");
        QTest::newRow("saved 100") << QByteArray("[General]\nVolume=100\n") << 100 << QStringLiteral("78%");
        QTest::newRow("saved 0") << QByteArray("[General]\nVolume=0\n") << 0 << QStringLiteral("0%");
        QTest::newRow("saved past the top")
            << QByteArray("[General]\nVolume=900\n") << 128 << QStringLiteral("100%");
    }

    void volumeFromSettings() {
        QFETCH(QByteArray, ini);
        QFETCH(int, volume);
        QFETCH(QString, label);
        const QString path = m_dir.filePath(QStringLiteral("settings.ini"));
        // Removed first so that a row without ini text does not find the file written by an
        // earlier row, and so falls back to the default.
        QFile::remove(path);
        if (!ini.isEmpty())
            QVERIFY(TestSupport::writeFile(path, ini));
        Fixture f;
        f.panel.setVolume(loadMainSettings(path, buildCodecTable()).volume);
        QCOMPARE(f.panel.volume(), volume);
        QCOMPARE(f.panel.engine().volume(), volume);
        QCOMPARE(f.text(QStringLiteral("Volume level")), label);
    }

    void playWithoutSelectionWarns() {
        Fixture f;
        f.files.appendMediaFile(mediaFile(m_tone));
        QString shown;
        answerNextMessageBox(&shown);
        f.click(QStringLiteral("Play"));
        // The caption, ": " and the text, as answerNextMessageBox joins them.
        QCOMPARE(shown, QStringLiteral("Warning: Please select a file first."));
        QVERIFY(!f.panel.engine().isActive());
        QCOMPARE(f.icon(0), RowIcon::Ready);
    }

    void playDuringARunDoesNothing() {
        Fixture f;
        f.files.appendMediaFile(mediaFile(m_tone));
        f.select(0);
        // A running conversion disables the whole panel, so the click that follows reaches a
        // disabled button and starts nothing.
        f.panel.setConversionRunning(true);
        QVERIFY(!f.panel.isEnabled());
        f.click(QStringLiteral("Play"));
        QVERIFY(!f.panel.engine().isActive());
        QCOMPARE(f.icon(0), RowIcon::Ready);

        f.panel.setConversionRunning(false);
        QVERIFY(f.panel.isEnabled());
        f.click(QStringLiteral("Play"));
        QVERIFY(f.panel.engine().isActive());
        // Playback is stopped here so the fixture is destroyed with the engine inactive.
        f.panel.stopPlayback();
    }

    // The row keeps the playing icon while it plays and gets its own back
    // however the playing ends.
    void rowIconGivenBack_data() {
        QTest::addColumn<QString>("ending");
        QTest::newRow("stop pressed") << QStringLiteral("stop");
        QTest::newRow("played to the end") << QStringLiteral("end");
        QTest::newRow("stopped, another row played") << QStringLiteral("other row");
        QTest::newRow("stopped for a run") << QStringLiteral("run");
        QTest::newRow("a row above removed") << QStringLiteral("row above removed");
    }

    void rowIconGivenBack() {
        QFETCH(QString, ending);
        Fixture f;
        f.files.appendMediaFile(mediaFile(m_tone));
        f.files.appendMediaFile(mediaFile(m_tone));
        f.files.appendMediaFile(mediaFile(m_tone));
        // Row 1 is given a non-default icon so the test can tell "its own icon given back" apart
        // from a plain reset to Ready.
        f.files.setRowIcon(1, RowIcon::Done); // converted before
        f.select(1);
        f.click(QStringLiteral("Play"));
        QCOMPARE(f.icon(1), RowIcon::Playing);
        // Play becomes disabled only once playback is under way, which can take time, hence the
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(!f.buttonEnabled(QStringLiteral("Play")), WaitMs);
        QVERIFY(f.buttonEnabled(QStringLiteral("Pause")) && f.buttonEnabled(QStringLiteral("Stop")));

        int playedRow = 1;
        if (ending == QStringLiteral("stop")) {
            f.click(QStringLiteral("Stop"));
        } else if (ending == QStringLiteral("end")) {
            // The one-second tone plays to its end well inside WaitMs.
            QTRY_VERIFY_WITH_TIMEOUT(!f.panel.engine().isActive(), WaitMs);
        } else if (ending == QStringLiteral("other row")) {
            f.click(QStringLiteral("Stop"));
            f.select(2);
            f.click(QStringLiteral("Play"));
            QCOMPARE(f.icon(2), RowIcon::Playing);
            f.panel.stopPlayback();
            // Row 2 began as Ready, so it gets Ready back; row 1 was already handled by the Stop
            // before.
            QCOMPARE(f.icon(2), RowIcon::Ready);
        } else if (ending == QStringLiteral("run")) {
            f.panel.stopPlayback();
            f.panel.setConversionRunning(true);
        } else {
            // Removing row 0 moves the played row from 1 to 0. The panel must follow that shift,
            // which is why the next line checks that the row now at 1 (formerly 2) stays Ready.
            f.files.removeMediaFile(0);
            playedRow = 0;
            f.panel.stopPlayback();
            QCOMPARE(f.icon(1), RowIcon::Ready);
        }
        // In every ending, the row that was played shows the Done icon set before it played.
        QCOMPARE(f.icon(playedRow), RowIcon::Done);
        QVERIFY(!f.panel.engine().isActive());
        // A widget inside a disabled panel reports itself disabled, so the run is ended before
        // idle() reads the buttons.
        f.panel.setConversionRunning(false);
        QVERIFY(f.idle());
    }

    void fileThatCannotBePlayed() {
        Fixture f;
        f.files.appendMediaFile(mediaFile(m_notes));
        // Failed before playing; the check after the failure shows the icon is given back, not
        // replaced.
        f.files.setRowIcon(0, RowIcon::Failed);
        f.select(0);
        QSignalSpy logWindow(&f.panel, &PlayerPanel::logWindowRequested);
        f.click(QStringLiteral("Play"));
        // The failure is reported through logWindowRequested, emitted exactly once.
        QTRY_COMPARE_WITH_TIMEOUT(logWindow.size(), 1, WaitMs);
        QCOMPARE(f.icon(0), RowIcon::Failed);
        QCOMPARE(f.log.entries().size(), 1);
        QCOMPARE(f.log.entries().first().kind, MessageKind::Error);
        QVERIFY2(f.log.entries().first().message.startsWith(m_notes + QStringLiteral(": ")),
                 qPrintable(f.log.entries().first().message));
        QVERIFY(f.idle());
    }

    // The bar spans the file's length whatever it is; the label shows the elapsed time.
    void positionBar_data() {
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("label");
        // The bar runs from 0 to int's maximum, so it maps position/duration onto that range.
        // Halfway gives top/2, a position past the length is held at top, and an unknown length
        // (-1) leaves the bar at 0 while the label still shows the elapsed time.
        constexpr int top = std::numeric_limits<int>::max();
        // Times are in microseconds: two hours is 7,200,000,000, beyond int's range, hence qint64.
        const qint64 twoHours = 2LL * 3600 * 1000000;
        QTest::newRow("two hours, at the end") << twoHours << twoHours << top << QStringLiteral("02:00:00");
        QTest::newRow("two hours, halfway")
            << twoHours << twoHours / 2 << top / 2 << QStringLiteral("01:00:00");
        // 1.02 s is shown as 00:00:01, with the fraction dropped.
        QTest::newRow("past the reported length")
            << qint64(1000000) << qint64(1020000) << top << QStringLiteral("00:00:01");
        QTest::newRow("length unknown") << qint64(-1) << qint64(5000000) << 0 << QStringLiteral("00:00:05");
    }

    void positionBar() {
        QFETCH(qint64, duration);
        QFETCH(qint64, position);
        QFETCH(int, bar);
        QFETCH(QString, label);
        Fixture f;
        // The engine's signals are emitted by hand, so no file is played.
        emit f.panel.engine().fileOpened(duration);
        emit f.panel.engine().positionChanged(position);
        QCOMPARE(f.bar(QStringLiteral("Position"))->value(), bar);
        QCOMPARE(f.text(QStringLiteral("Time")), label);
    }

    void wheelMovesTheFocusedVolumeBar() {
        Fixture f;
        f.panel.show();
        // The window has to be active before the volume slider can take focus.
        QVERIFY(QTest::qWaitForWindowActive(&f.panel));
        QSlider* volume = f.bar(QStringLiteral("Volume"));
        QWidget* elsewhere = control<QLabel>(f.panel, QStringLiteral("Time"));
        // The wheel event goes to the Time label, not to the slider, so it reaches the slider only
        // through the panel. A delta of 120 is one standard notch.
        const auto wheel = [&](int delta) {
            QWheelEvent event(QPointF(2, 2), elsewhere->mapToGlobal(QPointF(2, 2)), QPoint(),
                              QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(elsewhere, &event);
        };
        wheel(120);
        QCOMPARE(volume->value(), 100); // not focused: the wheel is the window's

        volume->setFocus();
        QTRY_VERIFY(volume->hasFocus());
        wheel(120);
        // One notch moves the volume by one step.
        QCOMPARE(volume->value(), 101);
        wheel(-120);
        wheel(-120);
        // Two notches down from 101 give 99, and the engine follows the slider.
        QCOMPARE(volume->value(), 99);
        QCOMPARE(f.panel.engine().volume(), 99);
    }
};

QTEST_MAIN(TestPlayerPanel)
#include "tst_playerpanel.moc"
