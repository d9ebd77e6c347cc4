/*
 * Widget tests of the encoding settings column, run against one temporary home that initTestCase
 * prepares once. init deletes the settings file and empties the user preset folder before each
 * test, so every test starts as a first start. Some tests build a lone EncodingPanel from the
 * codec table, with no window around it. Others build the whole program through Program, and two
 * Programs in a row on the same paths show what the first left behind. Dialogs that the panel
 * opens and waits on are answered by watchers from whenShown or answerInput, so each watcher is
 * armed before the click that opens its dialog.
 */
#include "TestSupport.h"
#include "WidgetTestSupport.h"
#include "model/EncodingProfileBuilder.h"
#include "settings/MainSettings.h"
#include "ui/ArtworkBox.h"
#include "ui/DesktopSession.h"
#include "ui/EncodingColumn.h"
#include "ui/EncodingPanel.h"
#include "ui/FileAddCommands.h"
#include "ui/FileListView.h"
#include "ui/PresetListController.h"
#include "ui/ProgramWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace WidgetTestSupport;

namespace {

// Gives the shown text of a page's six lists in a fixed order: method, bit rate, quality, sample
// rate, channel, bit depth. A list the page lacks gives "-", so pages of every codec compare as
// six entries; the WAV page, for example, starts with three "-".
QStringList shownTexts(const CodecPageControls& page) {
    QStringList texts;
    for (const QComboBox* list :
         {page.method, page.bitrate, page.quality, page.sampleRate, page.channel, page.bitDepth})
        texts << (list ? list->currentText() : QStringLiteral("-"));
    return texts;
}

// Gives every entry of the list in order, not just the shown one; the list must exist.
QStringList itemTexts(const QComboBox* list) {
    QStringList texts;
    for (int index = 0; index < list->count(); ++index)
        texts << list->itemText(index);
    return texts;
}

// Chooses an entry the way the user does: the list's own "activated" follows.
void choose(QComboBox* list, int position) {
    // Setting the index alone emits only the index-change signals, because Qt emits activated for
    // user choices only, so the test emits it by hand to make the panel's handlers run.
    list->setFocus();
    list->setCurrentIndex(position);
    emit list->activated(position);
}

// Arms a watcher for the next input dialog, so it must come before the click that opens that
// dialog; the dialog gets the text and is accepted, and with no dialog the watcher ends silently
// after whenShown's default time.
void answerInput(const QString& text) {
    whenShown<QInputDialog>([text](QInputDialog* dialog) {
        dialog->setTextValue(text);
        dialog->accept();
    });
}

} // namespace

// The encoding settings column: what its lists offer and show, how they become
// a run's profile, and the preset list over the built-in and the user's presets.
class TestEncodingPanel : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Set once in initTestCase and used by every test; init clears the settings file and user
    // presets under these paths.
    ProgramPaths m_paths;
    // Built once and passed to each lone panel; it also computes the expected defaults, presets
    // and profiles.
    CodecTable m_table = buildCodecTable();

    // A file name inside the temporary home.
    QString path(const QString& name) const { return QDir(m_home.path()).filePath(name); }

    // The whole program for one test: building it shows the main window, and leaving the scope
    // destroys every window. settingsAreShownAndKept and createdPresetIsListedAndKept build a
    // second Program on the same paths after the first's scope ends.
    struct Program {
        explicit Program(const ProgramPaths& paths) : windows(paths) {
            windows.mainWindow.show();
            // Waits until the window is on screen, so that clicks and focus reach its widgets.
            QVERIFY(QTest::qWaitForWindowExposed(&windows.mainWindow));
        }
        MainWindow& window() { return windows.mainWindow; }
        EncodingPanel& panel() { return windows.mainWindow.encodingColumn().panel(); }
        PresetListController& presets() { return windows.mainWindow.encodingColumn().presets(); }
        ProgramWindows windows;
    };

private slots:
    // Runs once before every test: the temporary home must exist, and preparedPaths stops the
    // whole run if start-up fails there.
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_paths = preparedPaths(m_home.path());
    }

    // Every test starts as a first start: no settings and no user presets.
    void init() {
        // Without the settings file the next Program starts from the main window's defaults; the
        // preset folder is removed and made again, so it is present but empty.
        QFile::remove(m_paths.settingsFilePath);
        QDir(m_paths.userProfileFolderPath).removeRecursively();
        QDir().mkpath(m_paths.userProfileFolderPath);
    }

    // Filled from the codec table, before any setting is applied: the table's defaults.
    void listsBeforeTheSettings() {
        // A panel built on its own, outside the main window, so nothing applies the main window's
        // defaults to it.
        EncodingPanel panel(m_table, QString());
        QCOMPARE(itemTexts(panel.formatList()), formatListTexts());
        QCOMPARE(panel.currentPage(), 0);
        const QString none = QStringLiteral("-");
        QCOMPARE(shownTexts(panel.page(OutputCodec::Mp3)),
                 (QStringList{QStringLiteral("CBR"), QStringLiteral("128"), QStringLiteral("5"),
                              QStringLiteral("44100"), QStringLiteral("Stereo"), none}));
        QCOMPARE(shownTexts(panel.page(OutputCodec::Ogg)),
                 (QStringList{QStringLiteral("CBR"), QStringLiteral("112"), QStringLiteral("4"),
                              QStringLiteral("32000"), QStringLiteral("Stereo"), none}));
        // WAV has no method, bit rate or quality list, so shownTexts puts "-" in those three
        // places.
        QCOMPARE(shownTexts(panel.page(OutputCodec::Wav)),
                 (QStringList{none, none, none, QStringLiteral("Original"), QStringLiteral("Original"),
                              QStringLiteral("Original")}));
        QVERIFY(!panel.page(OutputCodec::Mp3).quality->isEnabled());
        QCOMPARE(itemTexts(panel.page(OutputCodec::Mp3).sampleRate),
                 (QStringList{QStringLiteral("Original"), QStringLiteral("48000"), QStringLiteral("44100"),
                              QStringLiteral("32000"), QStringLiteral("22050"), QStringLiteral("16000")}));
        // FLAC offers nine sample rates, more than MP3's six listed above.
        QCOMPARE(panel.page(OutputCodec::Flac).sampleRate->count(), 9);
        // The last AAC quality entry reads "22"; profileFromThePanel's "aac last quality" row
        // expects "2.2" in the profile for it, so the profile's text is not the list's text.
        QCOMPARE(itemTexts(panel.page(OutputCodec::Aac).quality).last(), QStringLiteral("22"));
        QCOMPARE(itemTexts(panel.postEncodeList()),
                 (QStringList{QStringLiteral("Do nothing"), QStringLiteral("Open output folder"),
                              QStringLiteral("Close program"), QStringLiteral("Shutdown PC")}));
        // Only Mp3, AAC and Ogg have a method list; Opus and WMA a bit rate without one.
        QVERIFY(!panel.page(OutputCodec::Opus).method && panel.page(OutputCodec::Opus).bitrate);
        QVERIFY(!panel.page(OutputCodec::Wma).method && !panel.page(OutputCodec::Wma).quality);
    }

    // A first start shows the main window's own defaults; what was chosen is
    // back after a restart, except the bit depths, which start at "Original".
    void settingsAreShownAndKept() {
        {
            Program program(m_paths);
            EncodingPanel& panel = program.panel();
            // Compares with the main window's defaults, not with the table's: MP3's bit rate shows
            // 192 here but 128 in a lone panel.
            QCOMPARE(panel.positions(), defaultMainSettings(m_table).panel);
            QCOMPARE(panel.page(OutputCodec::Mp3).bitrate->currentText(), QStringLiteral("192"));
            QCOMPARE(panel.page(OutputCodec::Mp3).sampleRate->currentText(), QStringLiteral("Original"));
            QCOMPARE(panel.page(OutputCodec::Flac).quality->currentText(), QStringLiteral("12"));
            QVERIFY(!panel.page(OutputCodec::Ogg).oggManaged->isChecked());

            // Positions are list indices. Here the format is FLAC, FLAC's bit depth is entry 2 and
            // its sample rate entry 3, and AAC's method is entry 1. After the restart these read
            // "44100" for the sample rate, "Quality" for the method and "Original" for the bit
            // depth.
            CodecPanelPositions chosen = panel.positions();
            chosen.format = ordinal(OutputCodec::Flac);
            chosen.page(OutputCodec::Flac).bitDepth = 2;
            chosen.page(OutputCodec::Flac).sampleRate = 3;
            chosen.page(OutputCodec::Aac).method = 1;
            chosen.opusVbr = true;
            panel.setPositions(chosen);
            // The action after encoding is set apart from the positions and checked on its own
            // after the restart.
            panel.setPostEncodeAction(PostEncodeAction::OpenOutputFolder);
            // The window must accept the close; if it refused, the test fails here before the
            // restart.
            QVERIFY(program.window().close());
        }
        // A second program on the same paths, which reads the settings the first one left behind.
        Program program(m_paths);
        EncodingPanel& panel = program.panel();
        QCOMPARE(panel.formatList()->currentIndex(), ordinal(OutputCodec::Flac));
        QCOMPARE(panel.currentPage(), ordinal(OutputCodec::Flac));
        QCOMPARE(panel.page(OutputCodec::Flac).sampleRate->currentText(), QStringLiteral("44100"));
        // Entry 2 was chosen above, yet the bit depth starts at "Original" again.
        QCOMPARE(panel.page(OutputCodec::Flac).bitDepth->currentText(), QStringLiteral("Original"));
        QCOMPARE(panel.page(OutputCodec::Aac).method->currentText(), QStringLiteral("Quality"));
        QVERIFY(panel.page(OutputCodec::Aac).quality->isEnabled());
        QVERIFY(panel.page(OutputCodec::Opus).opusVbr->isChecked());
        QCOMPARE(panel.postEncodeAction(), PostEncodeAction::OpenOutputFolder);
    }

    // A stored position outside its list leaves the list without a selection,
    // and the profile still asks ffmpeg for something sensible.
    void storedPositionOutsideItsList() {
        // Bit rate position 40 lies beyond MP3's list and sample rate -3 before any list, so both
        // lists end with index -1. The profile then falls back to "128" and "Original", the same
        // texts a lone panel shows as the table's defaults.
        QVERIFY(TestSupport::writeFile(m_paths.settingsFilePath, "[mp3]\nb=40\nsr=-3\n"));
        Program program(m_paths);
        const CodecPageControls& mp3 = program.panel().page(OutputCodec::Mp3);
        QCOMPARE(mp3.bitrate->currentIndex(), -1);
        QCOMPARE(mp3.sampleRate->currentIndex(), -1);
        const EncodingProfile profile = program.panel().encodingProfile();
        QCOMPARE(profile.bitrate, QStringLiteral("128"));
        QCOMPARE(profile.sampleRate, QStringLiteral("Original"));
    }

    // MP3 and AAC take a bit rate or a quality by their method; Ogg Vorbis's
    // managed mode goes with the bit rate.
    void methodListEnablesItsLists_data() {
        // Only these three codecs have a method list.
        QTest::addColumn<int>("codec");
        QTest::newRow("mp3") << ordinal(OutputCodec::Mp3);
        QTest::newRow("aac") << ordinal(OutputCodec::Aac);
        QTest::newRow("ogg") << ordinal(OutputCodec::Ogg);
    }
    void methodListEnablesItsLists() {
        QFETCH(int, codec);
        EncodingPanel panel(m_table, QString());
        const CodecPageControls& page = panel.page(OutputCodec(codec));
        // The order 1, 0, 1 enters each method from the other, not only from the starting state.
        // Plain setCurrentIndex is enough here, because the lists turn on and off with the index
        // change itself, without activated.
        for (int method : {1, 0, 1}) {
            page.method->setCurrentIndex(method);
            QCOMPARE(page.bitrate->isEnabled(), method == 0);
            QCOMPARE(page.quality->isEnabled(), method == 1);
            // Only Ogg's page has the managed box; for MP3 and AAC it is null and this check is
            // skipped.
            if (page.oggManaged)
                QCOMPARE(page.oggManaged->isEnabled(), method == 0);
        }
    }

    // What the panel shows is what the run gets.
    void profileFromThePanel_data() {
        QTest::addColumn<int>("codec");
        QTest::addColumn<int>("method");
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("check");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("bitrate");
        QTest::addColumn<QString>("qualityText");
        QTest::addColumn<int>("encodeType");
        // The last AAC quality entry (index 21, shown as "22") must reach the profile as "2.2"
        // with a quality encode type.
        QTest::newRow("aac last quality")
            << ordinal(OutputCodec::Aac) << 1 << 21 << false << QString() << QString()
            << QStringLiteral("2.2") << ordinal(EncodeType::Quality);
        QTest::newRow("aac tenth quality")
            << ordinal(OutputCodec::Aac) << 1 << 9 << false << QString() << QString() << QStringLiteral("1")
            << ordinal(EncodeType::Quality);
        // Method 0 with "200" typed, which is not an entry: the typed text becomes the bit rate
        // and the encode type is CBR.
        QTest::newRow("mp3 typed 200")
            << ordinal(OutputCodec::Mp3) << 0 << 0 << false << QStringLiteral("200") << QStringLiteral("200")
            << QString() << ordinal(EncodeType::Cbr);
        // WMA has no method list, so only the typed bit rate and the CBR encode type are checked.
        QTest::newRow("wma typed 200")
            << ordinal(OutputCodec::Wma) << 0 << 0 << false << QStringLiteral("200") << QStringLiteral("200")
            << QString() << ordinal(EncodeType::Cbr);
        // With Opus's VBR box checked, the profile keeps the bit rate 112 but its encode type
        // becomes Quality, with no quality text.
        QTest::newRow("opus vbr keeps the rate")
            << ordinal(OutputCodec::Opus) << 0 << 0 << true << QString() << QStringLiteral("112") << QString()
            << ordinal(EncodeType::Quality);
        // Ogg's quality entry 9 gives "10", while AAC's entry 9 gives "1".
        QTest::newRow("ogg quality") << ordinal(OutputCodec::Ogg) << 1 << 9 << false << QString() << QString()
                                     << QStringLiteral("10") << ordinal(EncodeType::Quality);
    }
    void profileFromThePanel() {
        QFETCH(int, codec);
        QFETCH(int, method);
        QFETCH(int, quality);
        QFETCH(bool, check);
        QFETCH(QString, typed);
        QFETCH(QString, bitrate);
        QFETCH(QString, qualityText);
        QFETCH(int, encodeType);
        EncodingPanel panel(m_table, QString());
        // Shown, so that typed keys and focus reach the lists.
        panel.show();
        // Through choose, so the format list's activated switches the page as a user's choice
        // does.
        choose(panel.formatList(), codec);
        const CodecPageControls& page = panel.page(OutputCodec(codec));
        // Each control is set only where the page has it: Opus and WMA have no method list, and
        // only Opus has the VBR box.
        if (page.method)
            page.method->setCurrentIndex(method);
        if (page.quality)
            page.quality->setCurrentIndex(quality);
        if (page.opusVbr)
            page.opusVbr->setChecked(check);
        if (!typed.isEmpty()) {
            // Selecting all first makes the typed keys replace the shown bit rate instead of
            // adding to it.
            page.bitrate->lineEdit()->selectAll();
            QTest::keyClicks(page.bitrate->lineEdit(), typed);
            QCOMPARE(page.bitrate->currentText(), typed);
        }
        // The profile is read straight from the panel, as a run would take it.
        const EncodingProfile profile = panel.encodingProfile();
        QCOMPARE(ordinal(profile.codecId), codec);
        QCOMPARE(ordinal(profile.encodeType), encodeType);
        QCOMPARE(profile.bitrate, bitrate);
        QCOMPARE(profile.quality, qualityText);
        // Exactly what the shared builder makes of the same positions and text.
        QCOMPARE(profile.bitrate,
                 createEncodingProfile(m_table, panel.positions(), panel.typedBitrate()).bitrate);
    }

    // Only whole numbers can be typed as a bit rate.
    void typedBitrateTakesDigitsOnly() {
        // A lone MP3 page whose bit rate field is cleared before typing.
        EncodingPanel panel(m_table, QString());
        panel.show();
        QComboBox* bitrate = panel.page(OutputCodec::Mp3).bitrate;
        bitrate->lineEdit()->clear();
        // Of the keys 2, x, 0, space and k, only the digits land, so the field reads "20".
        QTest::keyClicks(bitrate->lineEdit(), QStringLiteral("2x0 k"));
        QCOMPARE(bitrate->currentText(), QStringLiteral("20"));
    }

    // During a run only "When Done:" can be changed.
    void convertingLocksAllButWhenDone() {
        EncodingPanel panel(m_table, QString());
        panel.show();
        // While converting, the format, preset, add-preset and advanced-settings controls and the
        // codec lists are off; only the list of what to do when done stays on.
        panel.setConverting(true);
        QVERIFY(!panel.formatList()->isEnabled());
        QVERIFY(!panel.presetList()->isEnabled());
        QVERIFY(!panel.addPresetButton()->isEnabled());
        QVERIFY(!panel.advancedSettingsButton()->isEnabled());
        QVERIFY(!panel.page(OutputCodec::Mp3).bitrate->isEnabled());
        QVERIFY(panel.postEncodeList()->isEnabled());
        // Unlocking brings back the bit rate list, which MP3's CBR method keeps on.
        panel.setConverting(false);
        QVERIFY(panel.page(OutputCodec::Mp3).bitrate->isEnabled());
        // A list the method keeps off stays off.
        QVERIFY(!panel.page(OutputCodec::Mp3).quality->isEnabled());
    }

    // The format list alone switches the page and reloads the presets of that
    // format; the first is selected without changing the panel.
    void formatSwitchReloadsPresets() {
        // At start the MP3 presets are listed, with the manager's first MP3 preset selected.
        Program program(m_paths);
        EncodingPanel& panel = program.panel();
        const PresetManager& manager = program.presets().manager();
        QCOMPARE(panel.presetList()->currentText(), manager.presetsOfCodec(OutputCodec::Mp3).first().title);

        // Positions are kept from before the switch: afterwards only the format may differ from
        // them.
        const CodecPanelPositions before = panel.positions();
        choose(panel.formatList(), ordinal(OutputCodec::Opus));
        QCOMPARE(panel.currentPage(), ordinal(OutputCodec::Opus));
        QVERIFY(!program.presets().listedPresets().isEmpty());
        // listedPresets holds indices into the manager's full list, and every one must be an Opus
        // preset.
        for (int index : program.presets().listedPresets())
            QCOMPARE(manager.presets().at(index).codecId, OutputCodec::Opus);
        // The list shows exactly the listed presets, one entry for each index.
        QCOMPARE(panel.presetList()->count(), program.presets().listedPresets().size());
        QCOMPARE(panel.presetList()->currentIndex(), 0);
        // Selecting the first Opus preset did not apply it: the positions differ from before only
        // in their format.
        CodecPanelPositions expected = before;
        expected.format = ordinal(OutputCodec::Opus);
        QCOMPARE(panel.positions(), expected);

        // Back on MP3, even the format equals what was stored before, so the round trip changed
        // nothing.
        choose(panel.formatList(), ordinal(OutputCodec::Mp3));
        QCOMPARE(manager.presets().at(program.presets().listedPresets().first()).codecId, OutputCodec::Mp3);
        QCOMPARE(panel.positions(), before);
    }

    // Choosing a preset sets the page of its format from it.
    void choosingAPresetSetsThePanel() {
        Program program(m_paths);
        EncodingPanel& panel = program.panel();
        choose(panel.formatList(), ordinal(OutputCodec::Flac));
        // A position in the preset list maps to an index in the manager's full list; both are
        // needed to reach a preset.
        const QList<int>& listed = program.presets().listedPresets();
        const QList<Preset>& presets = program.presets().manager().presets();
        // The list position of the last 16-bit FLAC preset, or -1 if there is none, which fails
        // the next check.
        int sixteenBit = -1;
        for (int entry = 0; entry < listed.size(); ++entry)
            if (presets.at(listed.at(entry)).bitDepth == BitDepth::Bits16)
                sixteenBit = entry;
        QVERIFY(sixteenBit >= 0);
        choose(panel.presetList(), sixteenBit);
        QCOMPARE(panel.page(OutputCodec::Flac).bitDepth->currentText(), QStringLiteral("16"));
        // Compares with applyPreset over the panel's present positions: once the preset has been
        // applied, applying it again gives the same positions.
        QCOMPARE(panel.positions(),
                 applyPreset(m_table, presets.at(listed.at(sixteenBit)), panel.positions()));
    }

    // A new preset is listed and selected at once and is there after a restart.
    void createdPresetIsListedAndKept() {
        {
            Program program(m_paths);
            EncodingPanel& panel = program.panel();
            // Ogg, quality method, quality entry 7; after the restart that entry reads "8".
            choose(panel.formatList(), ordinal(OutputCodec::Ogg));
            panel.page(OutputCodec::Ogg).method->setCurrentIndex(1);
            panel.page(OutputCodec::Ogg).quality->setCurrentIndex(7);
            const int countBefore = panel.presetList()->count();
            // Armed before the click, because the click returns only after the name dialog has
            // closed.
            answerInput(QStringLiteral("Night/Drive"));
            QTest::mouseClick(panel.addPresetButton(), Qt::LeftButton);
            QCOMPARE(panel.presetList()->count(), countBefore + 1);
            // The title keeps its "/", while the file name on disk has "_" in its place:
            // Night_Drive.prf.
            QCOMPARE(panel.presetList()->currentText(), QStringLiteral("Night/Drive"));
            QVERIFY(QFileInfo::exists(
                QDir(m_paths.userProfileFolderPath).filePath(QStringLiteral("Night_Drive.prf"))));

            // A cancelled name box saves nothing.
            whenShown<QInputDialog>([](QInputDialog* dialog) { dialog->reject(); });
            // The watcher that rejects was armed just before, so the name dialog is cancelled and
            // the count stays one above the start.
            QTest::mouseClick(panel.addPresetButton(), Qt::LeftButton);
            QCOMPARE(panel.presetList()->count(), countBefore + 1);
        }
        Program program(m_paths);
        EncodingPanel& panel = program.panel();
        // After the restart the user preset is found again under the Ogg format.
        choose(panel.formatList(), ordinal(OutputCodec::Ogg));
        const int entry = panel.presetList()->findText(QStringLiteral("Night/Drive"));
        QVERIFY(entry >= 0);
        // Quality is moved to entry 0 first, so a quality of "8" afterwards can only come from the
        // preset.
        panel.page(OutputCodec::Ogg).quality->setCurrentIndex(0);
        choose(panel.presetList(), entry);
        QCOMPARE(panel.page(OutputCodec::Ogg).method->currentText(), QStringLiteral("Quality"));
        QCOMPARE(panel.page(OutputCodec::Ogg).quality->currentText(), QStringLiteral("8"));
    }

    // A list without a selection cannot make a preset: the error is logged and
    // shown, and nothing is saved.
    void presetOfAnIncompletePanelIsRefused() {
        // Channel position 9 lies outside MP3's channel list, so that list has no selection when
        // the program starts.
        QVERIFY(TestSupport::writeFile(m_paths.settingsFilePath, "[mp3]\nch=9\n"));
        Program program(m_paths);
        EncodingPanel& panel = program.panel();
        const int count = panel.presetList()->count();
        // Two watchers are armed: the name dialog is answered first, then the error box, which
        // gets 40000 ms to appear.
        answerInput(QStringLiteral("Broken"));
        QString shown;
        whenShown<QMessageBox>(
            [&shown](QMessageBox* box) {
                // Caption and text are joined with '|' so one compare checks both.
                shown = box->windowTitle() + u'|' + box->text();
                box->accept();
            },
            40000);
        QTest::mouseClick(panel.addPresetButton(), Qt::LeftButton);
        // QTRY polls with the event loop running until the error box has been seen, or until its
        // time runs out.
        QTRY_COMPARE(shown,
                     QStringLiteral("Error|Problem occured while saving the preset. Please see logs."));
        QCOMPARE(panel.presetList()->count(), count);
        // The log's last entry explains the failure that the box shows.
        QVERIFY(program.window().session().log().entries().last().message.startsWith(
            QStringLiteral("Error while saving the preset. ")));
        // No preset file was written.
        QVERIFY(QDir(m_paths.userProfileFolderPath).entryList({QStringLiteral("*.prf")}).isEmpty());
    }

    // The user's own presets can be renamed and deleted from the list's menu;
    // built-in ones cannot.
    void userPresetsCanBeRenamedAndDeleted() {
        Program program(m_paths);
        EncodingPanel& panel = program.panel();
        PresetListController& presets = program.presets();
        // The first listed MP3 preset is built in, and it is the one selected.
        QVERIFY(!presets.manager().presets().at(presets.listedPresets().first()).userPreset);
        const QString firstTitle = panel.presetList()->itemText(0);
        bool looked = false;
        bool asked = false;
        // A one-shot look 200 ms later: if renaming had opened a name dialog, that dialog would
        // still be modal then and is rejected, so the test cannot hang.
        QTimer::singleShot(200, this, [&] {
            looked = true;
            if (auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
                asked = true;
                dialog->reject();
            }
        });
        presets.renameSelected(); // a built-in preset: no question, no change
        // Waits until the look has run, so asked covers the whole 200 ms.
        QTRY_VERIFY(looked);
        QVERIFY(!asked);
        QCOMPARE(panel.presetList()->itemText(0), firstTitle);

        // A new user preset is selected at once, so the current index is its entry.
        answerInput(QStringLiteral("Mine"));
        QTest::mouseClick(panel.addPresetButton(), Qt::LeftButton);
        const int mine = panel.presetList()->currentIndex();
        // Answered before the rename, which asks for the new name in a dialog.
        answerInput(QStringLiteral("Mine, louder"));
        presets.renameSelected();
        QCOMPARE(panel.presetList()->itemText(mine), QStringLiteral("Mine, louder"));

        // Deleting asks a Yes/No question, and Yes is clicked.
        whenShown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        presets.deleteSelected();
        QCOMPARE(panel.presetList()->findText(QStringLiteral("Mine, louder")), -1);
        // Once the preset is gone, the selection falls back to entry 0 and its file is removed
        // from the folder.
        QCOMPARE(panel.presetList()->currentIndex(), 0);
        QVERIFY(QDir(m_paths.userProfileFolderPath).entryList({QStringLiteral("*.prf")}).isEmpty());

        // The menu offers both only for the user's own presets.
        QTimer::singleShot(100, [] {
            // Runs inside the menu's own event loop, opened by the request below.
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            // The first preset, a built-in one, is selected again, so every action of the menu
            // must be off.
            for (QAction* action : menu->actions())
                QVERIFY(!action->isEnabled());
            // Closing ends the menu's loop, so the emit below returns.
            menu->close();
        });
        // Emitting the signal runs the list's menu handler directly, as a right click at (5, 5)
        // would.
        emit panel.presetList()->customContextMenuRequested(QPoint(5, 5));
    }

    // The artwork box shows the row's cover picture, or the placeholder.
    void artworkOfTheCurrentRow() {
        Program program(m_paths);
        MainWindow& window = program.window();
        ArtworkBox* artwork = program.panel().artwork();
        // The placeholder picture lives in the program folder.
        const QString placeholder = QDir(m_paths.programFolder).filePath(QStringLiteral("img/coverart.jpg"));
        QCOMPARE(artwork->picturePath(), placeholder);
        QCOMPARE(artwork->size(), QSize(251, 166));

        const QString picture = path(QStringLiteral("cover.png"));
        // A 320 by 160 picture, a 2:1 shape.
        QVERIFY(TestSupport::makePicture(picture, 320, 160, QStringLiteral("blue")));
        const QString withCover = path(QStringLiteral("with cover.mp3"));
        // Builds an MP3 file from a one-second sine and the picture, which is marked as its
        // attached cover.
        QVERIFY(TestSupport::RunFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("sine=duration=1"), QStringLiteral("-i"), picture,
                                        QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                                        QStringLiteral("1"), QStringLiteral("-disposition:v"),
                                        QStringLiteral("attached_pic"), withCover}));
        const QString plain = path(QStringLiteral("plain.flac"));
        QVERIFY(TestSupport::makeTone(plain, 1));
        // One file with a cover and one without, listed in that order.
        window.adding().addPaths({withCover, plain});
        QCOMPARE(window.session().files().rowCount(), 2);

        FileListView* list = window.fileList();
        // A click in the middle of row 0's first cell.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->model()->index(0, 0)).center());
        // The picture shown must be the temporary copy taken from row 0's first cover stream.
        const QString extracted =
            window.session().files().mediaFiles().first().coverArtStreams.first().tempFilePath;
        QCOMPARE(artwork->picturePath(), extracted);
        // Scaled in proportion into the box: 2:1 becomes 251 by about 125.
        QCOMPARE(artwork->pixmap().deviceIndependentSize().width(), 251.0);
        // 251 / 2 = 125.5, so a height within 1 of that allows for rounding.
        QVERIFY(qAbs(artwork->pixmap().deviceIndependentSize().height() - 125.5) <= 1);

        // Row 1, the FLAC tone, has no cover, so the placeholder comes back.
        QTest::keyClick(list, Qt::Key_Down);
        QCOMPARE(artwork->picturePath(), placeholder);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(artwork->picturePath(), extracted);
        // The extracted copy gone: the placeholder again.
        QVERIFY(QFile::remove(extracted));
        // Moving away and back makes row 0 be read again, and with its copy gone it shows the
        // placeholder.
        QTest::keyClick(list, Qt::Key_Down);
        QTest::keyClick(list, Qt::Key_Up);
        QCOMPARE(artwork->picturePath(), placeholder);
    }
};

QTEST_MAIN(TestEncodingPanel)
#include "tst_encodingpanel.moc"
