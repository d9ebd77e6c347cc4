/*
 * Drives the settings window and the advanced settings window of the program through their visible
 * controls and checks both the in-memory settings objects and the ini files they read and write.
 * Each test builds a dialog over a settings object and a file path under a temporary home. It then
 * edits controls, found by accessible name, and answers any message box through
 * MessageBoxAnswerer. Finally it compares the object, the controls and the file contents. The
 * private `init` slot deletes both files before every test and every data row, so each one starts
 * from a first start unless it writes a file itself.
 */
#include "base/Log.h"
#include "settings/AdvancedSettingsFile.h"
#include "settings/IniStore.h"
#include "settings/ProgramSettings.h"
#include "ui/AdvancedSettingsDialog.h"
#include "ui/DesktopSession.h"
#include "ui/EncodingColumn.h"
#include "ui/EncodingPanel.h"
#include "ui/ProgramWindows.h"
#include "ui/SettingsCommands.h"
#include "ui/SettingsDialog.h"

#include "MessageBoxAnswerer.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolBar>
#include <QtTest>

namespace {

// Searches all descendants of the window, not only direct children, and returns the first widget
// of the requested type whose accessible name matches exactly. A miss logs a warning and returns
// nullptr; the callers dereference the result at once, so that warning is the only text that names
// the missing control.
template <typename Widget> Widget* control(QWidget* window, const QString& accessibleName) {
    const QList<Widget*> widgets = window->findChildren<Widget*>();
    for (Widget* widget : widgets) {
        if (widget->accessibleName() == accessibleName)
            return widget;
    }
    qWarning("no control named %s", qPrintable(accessibleName));
    return nullptr;
}

// Matches the accessible name, not the caption drawn on the button, so a button is found only when
// both are set to the same text.
QPushButton* button(QWidget* window, const QString& text) {
    return control<QPushButton>(window, text);
}

// Passed to every settings dialog; the stored language preference is an index into this list, and
// the first start shows its first entry.
const QStringList Languages = {QStringLiteral("eng"), QStringLiteral("ger"), QStringLiteral("jpn")};

} // namespace

class TestSettingsDialogs : public QObject {
    Q_OBJECT
private:
    // Serves as HOME and as the configuration root for the whole run; QTemporaryDir deletes it
    // when the test object is destroyed.
    QTemporaryDir m_home;
    QString m_settingsPath;
    QString m_advancedPath;

    // Mirrors the default output folder, which is derived from the Documents location. This only
    // lands inside the temporary home because initTestCase has already redirected HOME and
    // XDG_CONFIG_HOME.
    QString documentsOutputFolder() const {
        return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
               QStringLiteral("/VelmoAudio/");
    }

private slots:
    // Runs once, before any settings object exists, so that every path the program derives from
    // the environment points into the temporary home and not into the real user's files.
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        configureProgramLog(m_home.filePath(QStringLiteral("log")));
        m_settingsPath = m_home.filePath(QStringLiteral("config/VelmoAudio/settings.ini"));
        m_advancedPath = m_home.filePath(QStringLiteral("config/VelmoAudio/advanced.ini"));
    }

    // Both removals may fail harmlessly when the file does not exist yet; the point is only that
    // no file from an earlier test or row is left behind.
    void init() {
        QFile::remove(m_settingsPath);
        QFile::remove(m_advancedPath);
    }

    void firstStartShowsTheDefaults() {
        ProgramSettings settings;
        SettingsDialog dialog(settings, m_settingsPath, Languages, 8);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(control<QLineEdit>(&dialog, QStringLiteral("Output Folder"))->text(),
                 documentsOutputFolder());
        // The loop also covers the hidden CUE checkbox, so on a first start every checkbox,
        // visible or not, is expected to be checked.
        for (QCheckBox* box : dialog.findChildren<QCheckBox*>())
            QVERIFY2(box->isChecked(), qPrintable(box->text()));
        auto* splitCue = control<QCheckBox>(&dialog, QStringLiteral("Split and add CUE sheets to the list"));
        QVERIFY(splitCue->isHidden());
        QCOMPARE(control<QComboBox>(&dialog, QStringLiteral("Overwrite Option"))->currentText(),
                 QStringLiteral("Create a new file name"));
        QCOMPARE(control<QComboBox>(&dialog, QStringLiteral("After Encode"))->currentText(),
                 QStringLiteral("Do nothing"));
        QCOMPARE(control<QComboBox>(&dialog, QStringLiteral("Audio stream language"))->currentText(),
                 QStringLiteral("eng"));
        // Showing the dialog fills the shared settings object, so it must now equal the defaults
        // computed for the same thread ceiling of 8.
        QCOMPARE(settings, defaultProgramSettings(8));
        QVERIFY(!dialog.hasUnsavedChanges());
        // Nothing is written by looking.
        dialog.reject();
        QVERIFY(!dialog.isVisible());
        // Cancelling an untouched first start must not create the settings file.
        QVERIFY(!QFileInfo::exists(m_settingsPath));
    }

    // Each row gives a processor count, an optional stored CPU value, the spin box maximum that
    // threadCountCeiling must produce, and the value shown. For example, 6 processors give a
    // maximum of 8 and a default of 7. A stored 99 is clamped to 8, a stored -4 to 1, and a value
    // too large to parse falls back to 7.
    void threadCountBounds_data() {
        QTest::addColumn<int>("processors");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("value");
        QTest::newRow("1 processor") << 1 << QByteArray() << 1 << 1;
        QTest::newRow("6 processors") << 6 << QByteArray() << 8 << 7;
        QTest::newRow("64 processors") << 64 << QByteArray() << 32 << 31;
        QTest::newRow("6, stored too many") << 6 << QByteArray("99") << 8 << 8;
        QTest::newRow("6, stored negative") << 6 << QByteArray("-4") << 8 << 1;
        QTest::newRow("6, stored huge") << 6 << QByteArray("99999999999999999999") << 8 << 7;
        QTest::newRow("1, stored 4") << 1 << QByteArray("4") << 1 << 1;
    }

    void threadCountBounds() {
        QFETCH(int, processors);
        QFETCH(QByteArray, stored);
        QFETCH(int, maximum);
        QFETCH(int, value);
        // An empty stored value writes no file, so those rows check the defaults alone.
        if (!stored.isEmpty())
            QVERIFY(TestSupport::writeFile(m_settingsPath, "[Encode]\nCPU=" + stored + "\n"));
        ProgramSettings settings;
        // The ceiling is computed here from the row's processor count; the dialog receives only
        // that ceiling.
        SettingsDialog dialog(settings, m_settingsPath, Languages, threadCountCeiling(processors));
        dialog.show();
        auto* threads = control<QSpinBox>(&dialog, QStringLiteral("Thread Count"));
        QCOMPARE(threads->minimum(), 1);
        QCOMPARE(threads->maximum(), maximum);
        QCOMPARE(threads->value(), value);
        QCOMPARE(settings.threadCount, value);
    }

    // A file written by hand: section and key names in any case, junk, binary
    // bytes and keys the window does not own. The window reads what it can,
    // and a save keeps every key it does not own.
    void handWrittenAndDamagedFiles() {
        // Section and key names appear in varied case, and several values are invalid or binary.
        // The string also holds a NUL byte, and it includes sections the window does not edit.
        static const char damaged[] = "[GENERAL]\nOUTPUTFOLDER=/srv/Out put\nLastOpened=/home/u/Music\n"
                                      "[encode]\npost=3\noverwrite=junk\nCPU=\x01\xff\n"
                                      "[FileAdd]\nPrefLang=77\nIgnoredTypes=tmp;\xc3\xa9t\xc3\xa9\n"
                                      "[mp3]\nb=5\n\x00\x01garbage line\n[Custom]\nkeep=1\n";
        // The length is passed explicitly because the literal holds an embedded NUL byte; building
        // the array from the bare pointer would stop at that byte and drop the rest.
        QVERIFY(TestSupport::writeFile(m_settingsPath, QByteArray(damaged, sizeof(damaged) - 1)));
        ProgramSettings settings;
        SettingsDialog dialog(settings, m_settingsPath, Languages, 8);
        dialog.show();
        QCOMPARE(control<QLineEdit>(&dialog, QStringLiteral("Output Folder"))->text(),
                 QStringLiteral("/srv/Out put"));
        QCOMPARE(control<QComboBox>(&dialog, QStringLiteral("After Encode"))->currentText(),
                 QStringLiteral("Shutdown PC"));
        // An unparsable overwrite value falls back to the first entry.
        QCOMPARE(control<QComboBox>(&dialog, QStringLiteral("Overwrite Option"))->currentIndex(), 0);
        // An unreadable CPU value gives 7, the same default as a missing key under a ceiling of 8.
        QCOMPARE(control<QSpinBox>(&dialog, QStringLiteral("Thread Count"))->value(), 7);
        QCOMPARE(control<QLineEdit>(&dialog, QStringLiteral("Do not add these file types"))->text(),
                 QStringLiteral("tmp;\u00e9t\u00e9"));
        // A language index outside the list shows no selection and is kept as stored.
        QCOMPARE(control<QComboBox>(&dialog, QStringLiteral("Audio stream language"))->currentIndex(), -1);
        QCOMPARE(settings.preferredLanguageIndex, 77);

        // One owned key is changed so that the save has something to write and the check below can
        // show that it was written.
        control<QCheckBox>(&dialog, QStringLiteral("Check program updates at program start"))
            ->setChecked(false);
        QTest::mouseClick(button(&dialog, QStringLiteral("Save")), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        const IniStore ini(m_settingsPath);
        // Keys the window does not edit must survive the rewrite, while the owned keys read back
        // through their usual section and key names.
        QCOMPARE(ini.readString(QStringLiteral("General"), QStringLiteral("LastOpened")),
                 QStringLiteral("/home/u/Music"));
        QCOMPARE(ini.readInteger(QStringLiteral("mp3"), QStringLiteral("b"), -1), 5);
        QCOMPARE(ini.readInteger(QStringLiteral("Custom"), QStringLiteral("keep"), -1), 1);
        // The default of true passed here proves that false was actually written, not merely
        // absent.
        QCOMPARE(ini.readBool(QStringLiteral("Update"), QStringLiteral("Active"), true), false);
        QCOMPARE(ini.readInteger(QStringLiteral("FileAdd"), QStringLiteral("PrefLang"), -1), 77);
        QCOMPARE(ini.readString(QStringLiteral("General"), QStringLiteral("OutputFolder")),
                 QStringLiteral("/srv/Out put"));
    }

    // The window is the live store: an edit is in effect at once; leaving
    // with it asks "Save Changes", and No keeps the window open.
    void cancelAsksToSaveChanges() {
        ProgramSettings settings;
        SettingsDialog dialog(settings, m_settingsPath, Languages, 8);
        dialog.show();
        // Changing the spin box writes straight into the shared object, with no Save needed for
        // the program to see the value.
        control<QSpinBox>(&dialog, QStringLiteral("Thread Count"))->setValue(3);
        QCOMPARE(settings.threadCount, 3);
        QVERIFY(dialog.hasUnsavedChanges());

        // Each box the answerer sees is recorded and answered with the current button, so the
        // captions list also counts how many questions were asked.
        MessageBoxAnswerer answerer(QMessageBox::No);
        QTest::mouseClick(button(&dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        QCOMPARE(answerer.captions, QStringList{QStringLiteral("Save Changes")});
        QCOMPARE(answerer.texts,
                 QStringList{QStringLiteral("Some settings are changed. Would you like to save "
                                            "them before closing settings window?")});
        QVERIFY(dialog.isVisible());
        // Answering No neither closes the window nor writes the file.
        QVERIFY(!QFileInfo::exists(m_settingsPath));

        // Esc goes the same way; Yes saves and closes.
        answerer.setAnswer(QMessageBox::Yes);
        // Escape takes the same route as Cancel and asks again, which makes the second recorded
        // caption.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(answerer.captions.size(), 2);
        QVERIFY(!dialog.isVisible());
        // Yes wrote the pending thread count of 3 to the file.
        QCOMPARE(loadProgramSettings(m_settingsPath, 8).threadCount, 3);

        // Without edits the window closes without a question.
        dialog.show();
        // After the save there are no pending edits, so the count of questions stays at 2.
        QTest::mouseClick(button(&dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        QCOMPARE(answerer.captions.size(), 2);
        QVERIFY(!dialog.isVisible());
    }

    void showingDropsEditsThatWereNeverSaved() {
        ProgramSettings settings;
        SettingsDialog dialog(settings, m_settingsPath, Languages, 8);
        dialog.show();
        control<QLineEdit>(&dialog, QStringLiteral("Add only these file types"))
            ->setText(QStringLiteral("flac"));
        QCOMPARE(settings.addOnlyTypes, QStringLiteral("flac"));
        // Hiding skips the unsaved-changes check, so the edit to addOnlyTypes is still in the
        // object and never reached the file.
        dialog.hide(); // closed without the close check, as the program's end does
        // The file changes between showings, so the next showing can be seen to reload from disk.
        QVERIFY(TestSupport::writeFile(m_settingsPath, "[Encode]\nPost=2\n"));
        dialog.show();
        // The next showing reloads the object from the file, which drops the unsaved edit and
        // picks up Post=2.
        QCOMPARE(settings.addOnlyTypes, QString());
        QCOMPARE(settings.postEncodeAction, 2);
        QVERIFY(!dialog.hasUnsavedChanges());
    }

    // "Select" writes every key at once, pending edits included; a later
    // Cancel takes nothing back.
    void selectWritesAtOnce() {
        ProgramSettings settings;
        SettingsDialog dialog(settings, m_settingsPath, Languages, 8);
        dialog.show();
        control<QLineEdit>(&dialog, QStringLiteral("Do not add these file types"))
            ->setText(QStringLiteral("wav"));
        QTest::mouseClick(button(&dialog, QStringLiteral("Select")), Qt::LeftButton);
        // The folder chooser is looked for as a child of the settings window, and the click has
        // already returned. QTRY_VERIFY therefore polls until it becomes visible.
        auto* folderDialog = dialog.findChild<QFileDialog*>();
        QVERIFY(folderDialog);
        QTRY_VERIFY(folderDialog->isVisible());
        // Quotes and a percent sequence in the folder name check that the path passes through the
        // dialog and the file unchanged.
        const QString chosen = m_home.filePath(QStringLiteral("Chosen 'folder' %d"));
        QVERIFY(QDir().mkpath(chosen));
        folderDialog->selectFile(chosen);
        static_cast<QDialog*>(folderDialog)->accept();
        QCOMPARE(control<QLineEdit>(&dialog, QStringLiteral("Output Folder"))->text(), chosen);
        // The file already holds the chosen folder and the pending type edit, without any press of
        // Save.
        ProgramSettings stored = loadProgramSettings(m_settingsPath, 8);
        QCOMPARE(stored.outputFolder, chosen);
        QCOMPARE(stored.ignoredTypes, QStringLiteral("wav"));

        MessageBoxAnswerer answerer(QMessageBox::No);
        QTest::mouseClick(button(&dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        QCOMPARE(answerer.captions,
                 QStringList{QStringLiteral("Save Changes")}); // the type edit is still unsaved
        answerer.setAnswer(QMessageBox::Yes);
        // With Yes set, reject saves and closes; the folder written by Select is still in the
        // file.
        dialog.reject();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(loadProgramSettings(m_settingsPath, 8).outputFolder, chosen);
    }

    void resetAsksThenShowsDefaults() {
        // Every stored value differs from its default, so a reset can be told apart from the
        // loaded state.
        QVERIFY(TestSupport::writeFile(m_settingsPath,
                                       "[General]\nOutputFolder=/srv/x\n[Encode]\nCPU=2\nPost=1\n"
                                       "CoverArt=0\n[FileAdd]\nAddOnly=flac\nPrefLang=2\n"));
        ProgramSettings settings;
        SettingsDialog dialog(settings, m_settingsPath, Languages, 8);
        dialog.show();
        const ProgramSettings before = settings;
        // The stored CPU=2 lies within the ceiling of 8 and is taken as it is.
        QCOMPARE(before.threadCount, 2);

        MessageBoxAnswerer answerer(QMessageBox::No);
        QTest::mouseClick(button(&dialog, QStringLiteral("Reset")), Qt::LeftButton);
        QCOMPARE(answerer.captions, QStringList{QStringLiteral("Reset")});
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("Reset program settings to their defaults?")});
        // Answering No to the reset question leaves the object unchanged and marks nothing as
        // unsaved.
        QCOMPARE(settings, before);
        QVERIFY(!dialog.hasUnsavedChanges());

        answerer.setAnswer(QMessageBox::Yes);
        QTest::mouseClick(button(&dialog, QStringLiteral("Reset")), Qt::LeftButton);
        // Yes replaces the object and the controls with the defaults at once, but only in memory.
        QCOMPARE(settings, defaultProgramSettings(8));
        QCOMPARE(control<QLineEdit>(&dialog, QStringLiteral("Output Folder"))->text(),
                 documentsOutputFolder());
        // CoverArt=0 had unchecked this box; the reset checks it again.
        QVERIFY(control<QCheckBox>(&dialog, QStringLiteral("Copy cover art from source"))->isChecked());
        QVERIFY(dialog.hasUnsavedChanges());
        QCOMPARE(loadProgramSettings(m_settingsPath, 8), before); // nothing written before "Save"
        QTest::mouseClick(button(&dialog, QStringLiteral("Save")), Qt::LeftButton);
        // Save then writes the defaults, and they read back equal.
        QCOMPARE(loadProgramSettings(m_settingsPath, 8), defaultProgramSettings(8));
    }

    // Every close hands the "After Encode:" choice to the main window.
    void postEncodeChoiceLeavesOnClose() {
        ProgramSettings settings;
        SettingsDialog dialog(settings, m_settingsPath, Languages, 8);
        QSignalSpy chosen(&dialog, &SettingsDialog::postEncodeActionChosen);
        dialog.show();
        control<QComboBox>(&dialog, QStringLiteral("After Encode"))->setCurrentIndex(3);
        // Choosing an entry alone emits nothing; the signal fires only when the window closes.
        QVERIFY(chosen.isEmpty());
        QTest::mouseClick(button(&dialog, QStringLiteral("Save")), Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        // The single emission carries the chosen index, 3, which the file also stores.
        QCOMPARE(chosen.at(0).at(0).toInt(), 3);
        QCOMPARE(loadProgramSettings(m_settingsPath, 8).postEncodeAction, 3);
    }

    // A settings file that cannot be written: the user hears of it, the
    // window still closes, the edit stays in effect for this run.
    void unwritableFileIsReported() {
        // A regular file stands where the settings folder should be, so the file below it cannot
        // be created.
        const QString blocked = m_home.filePath(QStringLiteral("blocked"));
        QVERIFY(TestSupport::writeFile(blocked, "a file where a folder should be"));
        ProgramSettings settings;
        SettingsDialog dialog(settings, blocked + QStringLiteral("/settings.ini"), Languages, 8);
        dialog.show();
        control<QComboBox>(&dialog, QStringLiteral("Overwrite Option"))->setCurrentIndex(2);
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        QTest::mouseClick(button(&dialog, QStringLiteral("Save")), Qt::LeftButton);
        // Polls because the error box may be reported only after the click has returned.
        QTRY_COMPARE(answerer.captions, QStringList{QStringLiteral("Error")});
        QVERIFY(answerer.texts.constFirst().startsWith(QStringLiteral("Unable to save the settings to ")));
        QVERIFY(!dialog.isVisible());
        // The failed write still leaves the edited overwrite option in the object for the rest of
        // the run.
        QCOMPARE(settings.overwriteOption, 2);
    }

    // The windows as the program opens them: the main window waits while they
    // are open, shares their settings objects, and takes the "After Encode:"
    // choice into its "When Done:".
    void openedFromTheMainWindow() {
        // A separate temporary home keeps the full program's files apart from the files the other
        // tests use.
        QTemporaryDir home;
        const ProgramPaths paths = WidgetTestSupport::preparedPaths(home.path());
        ProgramWindows windows(paths);
        MainWindow& window = windows.mainWindow;
        DesktopSession& session = window.session();
        window.show();
        // Waits for activation so that the toolbar click and the key presses below reach this
        // window.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // First start: the output folder exists once the settings are loaded.
        QVERIFY(QFileInfo(session.programSettings().outputFolder).isDir());

        QSignalSpy whenDone(&window.settingsCommands(), &SettingsCommands::postEncodeActionChosen);
        QTest::mouseClick(window.toolBar()->widgetForAction(window.actions().settings), Qt::LeftButton);
        SettingsDialog& settings = windows.settingsDialog;
        QTRY_VERIFY(settings.isVisible());
        // The settings window is the active modal widget, which holds the main window until it
        // closes.
        QCOMPARE(QApplication::activeModalWidget(), &settings);
        control<QSpinBox>(&settings, QStringLiteral("Thread Count"))->setValue(1);
        // The session holds the very object the dialog edits, so the new thread count is visible
        // there before any Save.
        QCOMPARE(session.programSettings().threadCount, 1); // in effect before it is saved
        control<QComboBox>(&settings, QStringLiteral("After Encode"))->setCurrentIndex(3);
        QTest::mouseClick(button(&settings, QStringLiteral("Save")), Qt::LeftButton);
        QVERIFY(!settings.isVisible());
        QCOMPARE(whenDone.size(), 1);
        // Index 3 of "After Encode" corresponds to PostEncodeAction::ShutdownPc and arrives
        // through SettingsCommands.
        QCOMPARE(whenDone.at(0).at(0).toInt(), int(PostEncodeAction::ShutdownPc));
        QCOMPARE(session.mainSettings().postEncodeAction, int(PostEncodeAction::ShutdownPc));
        // "When Done:" shows it; the window saves from that list when it closes.
        QCOMPARE(window.encodingColumn().panel().postEncodeAction(), PostEncodeAction::ShutdownPc);

        // Ctrl+S opens the settings window again; with nothing edited since the save, reject
        // closes it without a question.
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(settings.isVisible());
        settings.reject();

        QTest::mouseClick(button(&window, QStringLiteral("Advanced Encoding Settings")), Qt::LeftButton);
        AdvancedSettingsDialog& advanced = windows.advancedSettingsDialog;
        QTRY_VERIFY(advanced.isVisible());
        QCOMPARE(QApplication::activeModalWidget(), &advanced);
        control<QPlainTextEdit>(&advanced, QStringLiteral("Custom ffmpeg parameters"))
            ->setPlainText(QStringLiteral("-ac 1"));
        // The advanced window also edits the session's object in place.
        QCOMPARE(session.advancedSettings().customFFmpegParams, QStringLiteral("-ac 1"));
        advanced.reject();

        // Closing the main window writes the settings file; the post-encode action saved there
        // comes from its "When Done:" list.
        window.close();
        QCOMPARE(loadProgramSettings(paths.settingsFilePath, 8).postEncodeAction,
                 int(PostEncodeAction::ShutdownPc));
        QCOMPARE(loadProgramSettings(paths.settingsFilePath, 8).threadCount, 1);
    }

    void advancedEditsAreLiveAndCancelKeepsThem() {
        // The update section is not part of the advanced window, so it must survive the later
        // Save.
        QVERIFY(TestSupport::writeFile(m_advancedPath, "[General]\nCustomParams=-af volume=2\n[AAC]\nExt=2\n"
                                                       "[update]\nurl=https://127.0.0.1:1\n"));
        AdvancedSettings settings;
        AdvancedSettingsDialog dialog(settings, m_advancedPath);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Advanced Settings"));
        auto* params = control<QPlainTextEdit>(&dialog, QStringLiteral("Custom ffmpeg parameters"));
        auto* extension = control<QComboBox>(&dialog, QStringLiteral("Output file extension"));
        QCOMPARE(params->toPlainText(), QStringLiteral("-af volume=2"));
        // Ext=2 selects the third entry of the extension list.
        QCOMPARE(extension->currentText(), QStringLiteral(".m4b"));
        QCOMPARE(settings, (AdvancedSettings{QStringLiteral("-af volume=2"), 2}));

        params->setPlainText(QStringLiteral("-ac 1\n-ar 8000"));
        extension->setCurrentIndex(1);
        // The two lines of the text box are stored joined by a single space.
        QCOMPARE(settings, (AdvancedSettings{QStringLiteral("-ac 1 -ar 8000"), 1}));
        QTest::mouseClick(button(&dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(settings, (AdvancedSettings{QStringLiteral("-ac 1 -ar 8000"), 1})); // not reverted
        // Cancel leaves the file as written before, even though the object keeps the edit.
        QCOMPARE(loadAdvancedSettings(m_advancedPath), (AdvancedSettings{QStringLiteral("-af volume=2"), 2}));

        // The next showing reloads the file; "Save" writes both keys and keeps the others.
        dialog.show();
        // Showing again reloads the file and discards the values that Cancel left in memory.
        QCOMPARE(settings, (AdvancedSettings{QStringLiteral("-af volume=2"), 2}));
        params->setPlainText(QStringLiteral("-compression_level 0"));
        QTest::mouseClick(button(&dialog, QStringLiteral("Save")), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(loadAdvancedSettings(m_advancedPath),
                 (AdvancedSettings{QStringLiteral("-compression_level 0"), 2}));
        QCOMPARE(IniStore(m_advancedPath).readString(QStringLiteral("update"), QStringLiteral("url")),
                 QStringLiteral("https://127.0.0.1:1"));
    }

    void advancedReset() {
        // Lower-case section and key names still load as -vn and index 1.
        QVERIFY(TestSupport::writeFile(m_advancedPath, "[general]\ncustomparams=-vn\n[aac]\next=1\n"));
        const QByteArray stored = TestSupport::readFile(m_advancedPath);
        AdvancedSettings settings;
        AdvancedSettingsDialog dialog(settings, m_advancedPath);
        dialog.show();
        MessageBoxAnswerer answerer(QMessageBox::No);
        QTest::mouseClick(button(&dialog, QStringLiteral("Reset")), Qt::LeftButton);
        QCOMPARE(answerer.captions, QStringList{QStringLiteral("Reset")});
        QCOMPARE(answerer.texts,
                 QStringList{QStringLiteral("Reset advanced encoding settings to their defaults?")});
        // No leaves the loaded values in place.
        QCOMPARE(settings, (AdvancedSettings{QStringLiteral("-vn"), 1}));

        // Reset, then Cancel: the file stays, the next conversion uses the defaults.
        answerer.setAnswer(QMessageBox::Yes);
        QTest::mouseClick(button(&dialog, QStringLiteral("Reset")), Qt::LeftButton);
        // Yes resets to a default-constructed object, whose extension shows as .m4a.
        QCOMPARE(settings, AdvancedSettings());
        QCOMPARE(control<QComboBox>(&dialog, QStringLiteral("Output file extension"))->currentText(),
                 QStringLiteral(".m4a"));
        QTest::mouseClick(button(&dialog, QStringLiteral("Cancel")), Qt::LeftButton);
        // A reset counts as no pending change, so leaving asks nothing and writes nothing; the
        // file stays byte for byte as it was.
        QCOMPARE(answerer.captions.size(), 2); // no question on leaving
        QCOMPARE(TestSupport::readFile(m_advancedPath), stored);
        QCOMPARE(settings, AdvancedSettings());
    }

    // Numbers outside the list (7 or -1) give index -1, showing no selection, while an unparsable
    // value, binary bytes or an empty file give index 0.
    void advancedDamagedFile_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("extension");
        QTest::newRow("extension out of range") << QByteArray("[aac]\next=7\n") << -1;
        QTest::newRow("negative extension") << QByteArray("[aac]\next=-1\n") << -1;
        QTest::newRow("junk extension") << QByteArray("[aac]\next=m4b\n") << 0;
        static const char binary[] = "\x00\xff\xfe[aac\nex\x01t=1";
        // Built with an explicit length because the literal begins with a NUL byte.
        QTest::newRow("binary") << QByteArray(binary, sizeof(binary) - 1) << 0;
        QTest::newRow("empty") << QByteArray("") << 0;
    }

    void advancedDamagedFile() {
        QFETCH(QByteArray, content);
        QFETCH(int, extension);
        QVERIFY(TestSupport::writeFile(m_advancedPath, content));
        AdvancedSettings settings;
        AdvancedSettingsDialog dialog(settings, m_advancedPath);
        dialog.show();
        QCOMPARE(control<QComboBox>(&dialog, QStringLiteral("Output file extension"))->currentIndex(),
                 extension);
        QCOMPARE(settings.aacExtensionIndex, extension);
        // None of these files yields custom parameters, so the text box stays empty in every row.
        QVERIFY(control<QPlainTextEdit>(&dialog, QStringLiteral("Custom ffmpeg parameters"))
                    ->toPlainText()
                    .isEmpty());
    }
};

// Creates the application object that the widgets need and runs every private slot in turn, with
// init before each test function and each data row.
QTEST_MAIN(TestSettingsDialogs)
#include "tst_settingsdialogs.moc"
