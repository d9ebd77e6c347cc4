/*
 * Tests the preset layer: turning codec panel selections into presets and back, and how
 * PresetManager writes, reads, lists, renames and removes preset files kept in a built-in folder
 * and a user folder. Each folder may hold a profiles.dat list that names the .prf files to show.
 * init gives every test, and every data row, its own numbered pair of folders inside one temporary
 * directory, so lists and files from earlier tests are never seen. A second PresetManager built on
 * the same folders shows what a restart would read back, after the first one has gone out of
 * scope.
 */
#include "base/Log.h"
#include "model/EncodingProfileBuilder.h"
#include "settings/IniStore.h"
#include "settings/PresetManager.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

// Lets QTest data columns and QFETCH carry whole CodecPagePositions values, as
// panelToPresetAndBack_data does.
Q_DECLARE_METATYPE(CodecPagePositions)

namespace {

// Keeps list order, so one QCOMPARE checks both which presets are listed and where each one sits.
QStringList titles(const QList<Preset>& profiles) {
    QStringList list;
    for (const Preset& profile : profiles)
        list.append(profile.title);
    return list;
}

// A panel where every list of every page is without a selection.
CodecPanelPositions emptyPanel() {
    CodecPanelPositions panel;
    // Every page is written, so no codec keeps a default position; six -1s fill the same six
    // fields that the data rows' page literals set.
    for (CodecPagePositions& page : panel.pages)
        page = {-1, -1, -1, -1, -1, -1};
    return panel;
}

} // namespace

// QTest runs the private slots in declaration order: initTestCase once, then init before each test
// function and before each of its data rows.
class TestPresets : public QObject {
    Q_OBJECT
private:
    // Holds the log and every per-test folder for the whole run; QTemporaryDir deletes it when the
    // fixture is destroyed.
    QTemporaryDir m_dir;
    // Capability table that every conversion indexes by codec ordinal; it is built once and only
    // read by the tests.
    CodecTable m_table = buildCodecTable();
    // Built-in and user folders of the current test, replaced by init before each run.
    QString m_builtIn;
    QString m_user;

    // Only codec and title are set, and every other field keeps Preset's defaults; tests pass an
    // empty title when saveUserPreset supplies the name.
    Preset presetFile(OutputCodec codec, const QString& title) {
        Preset profile;
        profile.codecId = codec;
        profile.title = title;
        return profile;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Set once, before any test runs, so the log file lies in the temporary directory with
        // everything else.
        configureProgramLog(m_dir.filePath(QStringLiteral("log")));
    }

    void init() {
        // Fresh folders for every test: the user list decides what is listed.
        static int round = 0;
        ++round;
        m_builtIn = m_dir.filePath(QStringLiteral("builtin%1").arg(round));
        m_user = m_dir.filePath(QStringLiteral("user%1").arg(round));
        QVERIFY(QDir().mkpath(m_builtIn) && QDir().mkpath(m_user));
    }

    // Each row gives a codec and a full page of list positions; only the Ogg row turns on managed
    // bit rate and only the Opus row turns on VBR.
    void panelToPresetAndBack_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<CodecPagePositions>("page");
        QTest::addColumn<bool>("managed");
        QTest::addColumn<bool>("vbr");
        QTest::newRow("mp3 quality 44100 mono")
            << int(OutputCodec::Mp3) << CodecPagePositions{1, 3, 0, 2, 1, 0} << false << false;
        QTest::newRow("aac cbr 8000")
            << int(OutputCodec::Aac) << CodecPagePositions{0, 10, 21, 7, 2, 0} << false << false;
        QTest::newRow("ogg managed") << int(OutputCodec::Ogg) << CodecPagePositions{0, 2, 5, 3, 0, 0} << true
                                     << false;
        QTest::newRow("opus vbr") << int(OutputCodec::Opus) << CodecPagePositions{0, 4, 0, 1, 2, 0} << false
                                  << true;
        QTest::newRow("wma") << int(OutputCodec::Wma) << CodecPagePositions{0, 1, 0, 6, 1, 0} << false
                             << false;
        QTest::newRow("flac 24 bit 96000")
            << int(OutputCodec::Flac) << CodecPagePositions{0, 0, 8, 1, 2, 2} << false << false;
        QTest::newRow("alac 16 bit") << int(OutputCodec::Alac) << CodecPagePositions{0, 0, 0, 8, 1, 1}
                                     << false << false;
        QTest::newRow("wav original")
            << int(OutputCodec::Wav) << CodecPagePositions{0, 0, 0, 0, 0, 0} << false << false;
    }
    // Round trip from panel to preset, through a file, back to a preset and then onto a panel,
    // compared as EncodingProfile fields rather than raw positions.
    void panelToPresetAndBack() {
        QFETCH(int, format);
        QFETCH(CodecPagePositions, page);
        QFETCH(bool, managed);
        QFETCH(bool, vbr);
        const auto codec = OutputCodec(format);
        // Default positions keep the other codecs' pages valid; only the chosen codec's page is
        // replaced by the row's values.
        CodecPanelPositions panel = defaultPanelPositions(m_table);
        panel.format = format;
        panel.page(codec) = page;
        panel.oggManagedBitrate = managed;
        panel.opusVbr = vbr;

        QString error;
        // On failure the returned value is empty and error holds the reason, which QVERIFY2 then
        // prints.
        const auto preset = presetFromPanel(m_table, panel, QStringLiteral("x"), &error);
        QVERIFY2(preset, qPrintable(error));
        // A preset made from the panel is always flagged as a user preset.
        QVERIFY(preset->userPreset);

        // Through a file, as a restart would do.
        PresetManager manager(m_builtIn, m_user);
        // Returns the path it wrote, or an empty string with error filled if the write failed.
        const QString written = manager.writeProfileToFile(*preset, m_user + QStringLiteral("/x.prf"),
                                                           QStringLiteral("x"), &error);
        QVERIFY2(!written.isEmpty(), qPrintable(error));
        const auto reread = PresetManager::readPresetFromFile(written, true);
        QVERIFY(reread);
        // Whole-preset equality, so every field must survive being written to and read from the
        // file.
        QCOMPARE(*reread, *preset);

        CodecPanelPositions other = defaultPanelPositions(m_table);
        // Starts from a panel showing another format (Wav when the row is Mp3, else Mp3), so the
        // format check proves that applyPreset switches it.
        other.format = ordinal(OutputCodec(codec) == OutputCodec::Mp3 ? OutputCodec::Wav : OutputCodec::Mp3);
        const CodecPanelPositions applied = applyPreset(m_table, *reread, other);
        QCOMPARE(applied.format, format);
        // The page's meaningful lists come back; lists the format lacks keep what they had.
        const EncodingProfile expected = createEncodingProfile(m_table, panel);
        const EncodingProfile actual = createEncodingProfile(m_table, applied);
        QCOMPARE(actual.encodeType, expected.encodeType);
        QCOMPARE(actual.bitrate, expected.bitrate);
        QCOMPARE(actual.quality, expected.quality);
        QCOMPARE(actual.compression, expected.compression);
        QCOMPARE(actual.sampleRate, expected.sampleRate);
        QCOMPARE(actual.channel, expected.channel);
        QCOMPARE(actual.bitDepth, expected.bitDepth);
        QCOMPARE(actual.oggManagedBitrateMode, expected.oggManagedBitrateMode);
    }

    // Files store enumeration values, not list positions: MP3 sample-rate position 2 is written as
    // SampleRate Index 3, while FLAC bit-depth position 2 is written as 2, and reading maps both
    // back to positions.
    void storedValuesAreEnumerationValues() {
        CodecPanelPositions panel = defaultPanelPositions(m_table);
        panel.page(OutputCodec::Mp3).sampleRate = 2; // 44100 in the MP3 list
        const auto mp3 = presetFromPanel(m_table, panel, QStringLiteral("mp3"));
        QVERIFY(mp3);
        // The same panel is switched to FLAC; its changed MP3 page no longer affects the second
        // preset.
        panel.format = ordinal(OutputCodec::Flac);
        panel.page(OutputCodec::Flac).bitDepth = 2;
        const auto flac = presetFromPanel(m_table, panel, QStringLiteral("flac"));
        QVERIFY(flac);

        PresetManager manager(m_builtIn, m_user);
        const QString mp3Path =
            manager.writeProfileToFile(*mp3, m_user + QStringLiteral("/mp3.prf"), mp3->title);
        const QString flacPath =
            manager.writeProfileToFile(*flac, m_user + QStringLiteral("/flac.prf"), flac->title);
        // A result of -1, the default passed in, would mean the section or key is missing.
        QCOMPARE(IniStore(mp3Path).readInteger(QStringLiteral("SampleRate"), QStringLiteral("Index"), -1), 3);
        QCOMPARE(IniStore(flacPath).readInteger(QStringLiteral("BitDepth"), QStringLiteral("Index"), -1), 2);

        const CodecPanelPositions start = defaultPanelPositions(m_table);
        const auto mp3Read = PresetManager::readPresetFromFile(mp3Path, true);
        QCOMPARE(applyPreset(m_table, *mp3Read, start).page(OutputCodec::Mp3).sampleRate, 2);
        const auto flacRead = PresetManager::readPresetFromFile(flacPath, true);
        const CodecPanelPositions applied = applyPreset(m_table, *flacRead, start);
        // Checked through the list's display text: FLAC position 2 must read "24", and an unset
        // position of -1 gives an empty string from value() and fails.
        QCOMPARE(displayTexts(m_table[ordinal(OutputCodec::Flac)].supportedBitDepths)
                     .value(applied.page(OutputCodec::Flac).bitDepth),
                 QStringLiteral("24"));
    }

    // Values the MP3 lists do not offer, an out-of-range bit rate index and a quality index of -1
    // must leave the MP3 page exactly as it started.
    void valuesOutsideTheFormatsListsLeaveThePanel() {
        Preset preset = presetFile(OutputCodec::Mp3, QStringLiteral("odd"));
        preset.sampleRate = SampleRate::Hz96000; // MP3 offers no 96000
        preset.encodingType = EncodeType::Compression;
        preset.bitrateIndex = 11;
        preset.qualityIndex = -1;
        preset.channel = ChannelType::FourPointOne;
        const CodecPanelPositions start = defaultPanelPositions(m_table);
        QCOMPARE(applyPreset(m_table, preset, start).page(OutputCodec::Mp3), start.page(OutputCodec::Mp3));

        // Here both values are offered by WAV, so its page moves to sample-rate position 1 and
        // bit-depth position 2, while other pages stay as they were.
        preset = presetFile(OutputCodec::Wav, QStringLiteral("wav"));
        preset.bitDepth = BitDepth::Bits24;
        preset.sampleRate = SampleRate::Hz96000;
        const CodecPanelPositions wav = applyPreset(m_table, preset, start);
        QCOMPARE(wav.page(OutputCodec::Wav).sampleRate, 1);
        QCOMPARE(wav.page(OutputCodec::Wav).bitDepth, 2);
        QCOMPARE(wav.page(OutputCodec::Mp3), start.page(OutputCodec::Mp3));
    }

    // An empty MP3 or FLAC page reports the channel layout message; 8 and -1 are not codecs and
    // fail on the codec check instead.
    void presetFromPanelRefusesMissingSelections_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("error");
        QTest::newRow("mp3") << int(OutputCodec::Mp3) << QStringLiteral("No channel layout is selected.");
        QTest::newRow("flac") << int(OutputCodec::Flac) << QStringLiteral("No channel layout is selected.");
        QTest::newRow("unknown format") << 8 << QStringLiteral("Unable to decidec the selected codec type.");
        QTest::newRow("no format") << -1 << QStringLiteral("Unable to decidec the selected codec type.");
    }
    void presetFromPanelRefusesMissingSelections() {
        QFETCH(int, format);
        QFETCH(QString, error);
        CodecPanelPositions panel = emptyPanel();
        panel.format = format;
        QString reason;
        QVERIFY(!presetFromPanel(m_table, panel, QStringLiteral("x"), &reason));
        QCOMPARE(reason, error);

        // Only the bit rate missing is refused too.
        if (OutputCodec(format) == OutputCodec::Mp3) {
            panel = defaultPanelPositions(m_table);
            panel.page(OutputCodec::Mp3).bitrate = 11;
            QVERIFY(!presetFromPanel(m_table, panel, QStringLiteral("x"), &reason));
            QCOMPARE(reason, QStringLiteral("No bit rate is selected."));
        }
    }

    // Two saves under the same title both succeed: the second gets the file Loud1.prf while its
    // stored title stays Loud, and a restart lists both again.
    void twoPresetsNamedLoud() {
        {
            PresetManager manager(m_builtIn, m_user);
            manager.listPresets();
            QVERIFY(manager.saveUserPreset(presetFile(OutputCodec::Mp3, {}), QStringLiteral("Loud")));
            QVERIFY(manager.saveUserPreset(presetFile(OutputCodec::Mp3, {}), QStringLiteral("Loud")));
            QCOMPARE(titles(manager.presets()),
                     (QStringList{QStringLiteral("Loud"), QStringLiteral("Loud")}));
        }
        QVERIFY(QFileInfo::exists(m_user + QStringLiteral("/Loud.prf")));
        QVERIFY(QFileInfo::exists(m_user + QStringLiteral("/Loud1.prf")));
        QCOMPARE(IniStore(m_user + QStringLiteral("/Loud1.prf"))
                     .readString(QStringLiteral("General"), QStringLiteral("Title")),
                 QStringLiteral("Loud"));

        PresetManager restarted(m_builtIn, m_user);
        restarted.listPresets();
        QCOMPARE(titles(restarted.presets()), (QStringList{QStringLiteral("Loud"), QStringLiteral("Loud")}));
        // There is no built-in list here, so the entries come from the user folder and are flagged
        // as user presets.
        QVERIFY(restarted.presets().first().userPreset);
    }

    // The title is kept as typed, while '/' and ':' become '_' in the file name; ".." is not
    // changed, and userProfilePath just appends ".prf" inside the user folder.
    void unsafeNameBecomesASafeFileName() {
        PresetManager manager(m_builtIn, m_user);
        const auto saved = manager.saveUserPreset(presetFile(OutputCodec::Opus, {}), QStringLiteral("a/b:c"));
        QVERIFY(saved);
        QCOMPARE(saved->title, QStringLiteral("a/b:c"));
        const QString file = m_user + QStringLiteral("/a_b_c.prf");
        QVERIFY(QFileInfo::exists(file));
        QCOMPARE(IniStore(file).readString(QStringLiteral("General"), QStringLiteral("Title")),
                 QStringLiteral("a/b:c"));
        QCOMPARE(manager.userProfilePath(QStringLiteral("..")), m_user + QStringLiteral("/...prf"));
    }

    // The first save into a user folder without profiles.dat writes a list that copies the
    // built-in entries and then adds the new file's full path.
    void firstUserPresetCopiesTheBuiltInList() {
        QVERIFY(TestSupport::writeFile(m_builtIn + QStringLiteral("/one.prf"),
                                       "[General]\nTitle=One\nCodec=0\n"));
        QVERIFY(TestSupport::writeFile(m_builtIn + QStringLiteral("/two.prf"),
                                       "[General]\nTitle=Two\nCodec=3\n"));
        // The built-in list uses CRLF line ends; the user list is split on '\n' only and compared
        // without '\r', so the written lines carry no carriage return.
        QVERIFY(
            TestSupport::writeFile(m_builtIn + QStringLiteral("/profiles.dat"), "one.prf\r\ntwo.prf\r\n"));
        {
            PresetManager manager(m_builtIn, m_user);
            manager.listPresets();
            QCOMPARE(titles(manager.presets()), (QStringList{QStringLiteral("One"), QStringLiteral("Two")}));
            QVERIFY(manager.saveUserPreset(presetFile(OutputCodec::Mp3, {}), QStringLiteral("Größer")));
            // presetsOfCodec keeps list order: the Codec=0 file lists under Mp3 ahead of the new
            // preset, and the Codec=3 file lists under Opus.
            QCOMPARE(titles(manager.presetsOfCodec(OutputCodec::Mp3)),
                     (QStringList{QStringLiteral("One"), QStringLiteral("Größer")}));
            QCOMPARE(titles(manager.presetsOfCodec(OutputCodec::Opus)), QStringList{QStringLiteral("Two")});
        }
        // Read as UTF-8, so the non-ASCII title must appear unchanged in the stored path.
        const QString userList =
            QString::fromUtf8(TestSupport::readFile(m_user + QStringLiteral("/profiles.dat")));
        QCOMPARE(userList.split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("one.prf"), QStringLiteral("two.prf"),
                              m_user + QStringLiteral("/Größer.prf")}));

        PresetManager restarted(m_builtIn, m_user);
        restarted.listPresets();
        QCOMPARE(titles(restarted.presets()),
                 (QStringList{QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Größer")}));
        // After the restart, entries copied from the built-in list still count as built-in
        // although the user list names them; only the saved one is a user preset.
        QCOMPARE(restarted.presets()[2].userPreset, true);
        QCOMPARE(restarted.presets()[0].userPreset, false);
    }

    // The user's own presets can be renamed and deleted; built-in ones never.
    // A deletion before the user had a list makes one from the list in use.
    void renameAndRemoveUserPresets() {
        QVERIFY(TestSupport::writeFile(m_builtIn + QStringLiteral("/one.prf"), "[General]\nTitle=One\n"));
        QVERIFY(TestSupport::writeFile(m_builtIn + QStringLiteral("/profiles.dat"), "one.prf\n"));
        {
            PresetManager manager(m_builtIn, m_user);
            manager.listPresets();
            QVERIFY(manager.saveUserPreset(presetFile(OutputCodec::Mp3, {}), QStringLiteral("Loud")));
            QVERIFY(manager.saveUserPreset(presetFile(OutputCodec::Mp3, {}), QStringLiteral("Soft")));
            // Index 0 is the built-in One, so the two saves sit at 1 and 2.
            QCOMPARE(manager.presetFilePath(1), m_user + QStringLiteral("/Loud.prf"));

            QString error;
            // Built-in entries refuse both renaming and removal, with the message shown; index 7
            // is past the end and is refused too.
            QVERIFY(!manager.renameUserPreset(0, QStringLiteral("Mine now"), &error));
            QCOMPARE(error, QStringLiteral("Built-in presets cannot be changed."));
            QVERIFY(!manager.removeUserPreset(0, &error));
            QVERIFY(!manager.removeUserPreset(7, &error));

            // A title with '/' is accepted on rename; removing index 2 deletes Soft.prf from disk,
            // while the built-in one.prf is kept.
            QVERIFY(manager.renameUserPreset(1, QStringLiteral("Louder / still"), &error));
            QVERIFY(manager.removeUserPreset(2, &error));
            QCOMPARE(titles(manager.presets()),
                     (QStringList{QStringLiteral("One"), QStringLiteral("Louder / still")}));
            QVERIFY(!QFileInfo::exists(m_user + QStringLiteral("/Soft.prf")));
            QVERIFY(QFileInfo::exists(m_builtIn + QStringLiteral("/one.prf")));
        }
        PresetManager restarted(m_builtIn, m_user);
        restarted.listPresets();
        QCOMPARE(titles(restarted.presets()),
                 (QStringList{QStringLiteral("One"), QStringLiteral("Louder / still")}));
        // Removing the renamed preset after a restart must leave no .prf at all in the user
        // folder, so the rename left no extra file behind.
        QVERIFY(restarted.removeUserPreset(1));
        QCOMPARE(titles(restarted.presets()), QStringList{QStringLiteral("One")});

        PresetManager again(m_builtIn, m_user);
        again.listPresets();
        QCOMPARE(titles(again.presets()), QStringList{QStringLiteral("One")});
        QVERIFY(QDir(m_user).entryList({QStringLiteral("*.prf")}).isEmpty());
    }

    // A user file named by the built-in list (no user list yet): deleting it
    // writes the user list without it, and the built-in list stays as it is.
    void removingBeforeTheUserHasAList() {
        QVERIFY(TestSupport::writeFile(m_builtIn + QStringLiteral("/one.prf"), "[General]\nTitle=One\n"));
        QVERIFY(TestSupport::writeFile(m_user + QStringLiteral("/mine.prf"), "[General]\nTitle=Mine\n"));
        QVERIFY(TestSupport::writeFile(m_builtIn + QStringLiteral("/profiles.dat"), "one.prf\nmine.prf\n"));
        PresetManager manager(m_builtIn, m_user);
        manager.listPresets();
        // mine.prf is found in the user folder, so it counts as a user preset even though the
        // built-in list names it.
        QVERIFY(manager.presets().at(1).userPreset);
        QVERIFY(manager.removeUserPreset(1));
        // The rewritten user list keeps only the remaining entry, with '\n' line ends.
        QCOMPARE(TestSupport::readText(m_user + QStringLiteral("/profiles.dat")),
                 QStringLiteral("one.prf\n"));
        QCOMPARE(TestSupport::readText(m_builtIn + QStringLiteral("/profiles.dat")),
                 QStringLiteral("one.prf\nmine.prf\n"));
    }

    // A name found in both folders resolves to the built-in file and is flagged as built-in.
    void builtInHidesUserFileOfTheSameName() {
        QVERIFY(
            TestSupport::writeFile(m_builtIn + QStringLiteral("/same.prf"), "[General]\nTitle=Built in\n"));
        QVERIFY(TestSupport::writeFile(m_user + QStringLiteral("/same.prf"), "[General]\nTitle=Mine\n"));
        QVERIFY(TestSupport::writeFile(m_user + QStringLiteral("/only.prf"), "[General]\nTitle=Only mine\n"));
        // Entries written elsewhere name their files by any path; only the name counts.
        QVERIFY(
            TestSupport::writeFile(m_user + QStringLiteral("/profiles.dat"),
                                   "C:\\Users\\x\\AppData\\same.prf\n/old/home/only.prf\nmissing.prf\n\n"));
        // missing.prf has no file in either folder and the blank line names nothing, so just two
        // presets result.
        PresetManager manager(m_builtIn, m_user);
        manager.listPresets();
        QCOMPARE(titles(manager.presets()),
                 (QStringList{QStringLiteral("Built in"), QStringLiteral("Only mine")}));
        QCOMPARE(manager.presets()[0].userPreset, false);
        QCOMPARE(manager.presets()[1].userPreset, true);
    }

    // An existing but empty user list is used as it is; nothing is listed, and the manager does
    // not fall back to the built-in list.
    void userListNamingNoFilesListsNothing() {
        QVERIFY(TestSupport::writeFile(m_builtIn + QStringLiteral("/one.prf"), "[General]\nTitle=One\n"));
        QVERIFY(TestSupport::writeFile(m_builtIn + QStringLiteral("/profiles.dat"), "one.prf\n"));
        QVERIFY(TestSupport::writeFile(m_user + QStringLiteral("/profiles.dat"), ""));
        PresetManager manager(m_builtIn, m_user);
        manager.listPresets();
        QVERIFY(manager.presets().isEmpty());
    }

    // Neither folder exists: listing gives nothing rather than failing.
    void missingListFilesListNothing() {
        PresetManager manager(m_builtIn + QStringLiteral("/nothing"), m_user + QStringLiteral("/nothing"));
        manager.listPresets();
        QVERIFY(manager.presets().isEmpty());
        QVERIFY(manager.profilesList().isEmpty());
    }

    // Rows: file content, whether the file is listed, and the expected sampleRate and bitDepth
    // values after reading. Damaged or empty content still yields a listed preset with 0 defaults,
    // out-of-range values fall back to 0, section and key names match in any case, and only an
    // unknown codec drops the file.
    void badPresetFiles_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<int>("bitDepth");
        QTest::newRow("empty") << QByteArray() << true << 0 << 0;
        // The explicit length of 11 keeps the embedded zero byte and the byte after it in the
        // content.
        QTest::newRow("junk") << QByteArray("\x01\xff\xfe[[[==\n\x00\x07", 11) << true << 0 << 0;
        QTest::newRow("sections without keys") << QByteArray("[General]\n[Bitrate]\n") << true << 0 << 0;
        QTest::newRow("enumerations out of range")
            << QByteArray(
                   "[General]\nCodec=5\nEncodingType=9\n[SampleRate]\nIndex=300\n[BitDepth]\nIndex=-1\n")
            << true << 0 << 0;
        QTest::newRow("valid values")
            << QByteArray("[general]\ncodec=5\n[samplerate]\nindex=8\n[bitdepth]\nindex=2\n") << true << 8
            << 2;
        QTest::newRow("unknown codec")
            << QByteArray("[General]\nTitle=Future\nCodec=12\n") << false << 0 << 0;
        QTest::newRow("duplicate keys")
            << QByteArray("[General]\nCodec=1\nCodec=5\n[BitDepth]\nIndex=1\n") << true << 0 << 1;
    }
    void badPresetFiles() {
        QFETCH(QByteArray, content);
        QFETCH(bool, listed);
        QFETCH(int, sampleRate);
        QFETCH(int, bitDepth);
        QVERIFY(TestSupport::writeFile(m_user + QStringLiteral("/bad.prf"), content));
        QVERIFY(TestSupport::writeFile(m_user + QStringLiteral("/profiles.dat"), "bad.prf\n"));
        PresetManager manager(m_builtIn, m_user);
        manager.listPresets();
        QCOMPARE(manager.presets().size(), listed ? 1 : 0);
        if (!listed) {
            // A dropped file must leave an entry in the log text with the reading routine's name.
            QVERIFY(TestSupport::programLogText().contains(
                QStringLiteral("TProfileManager.ReadProfileFromFile")));
            return;
        }
        const Preset& profile = manager.presets().first();
        QCOMPARE(int(profile.sampleRate), sampleRate);
        QCOMPARE(int(profile.bitDepth), bitDepth);
        // The encoding type stays within the enumeration whatever the file held.
        QVERIFY(int(profile.encodingType) <= ordinal(EncodeType::None));
        // Applying it never produces a panel without a usable profile.
        const CodecPanelPositions applied = applyPreset(m_table, profile, defaultPanelPositions(m_table));
        QCOMPARE(createEncodingProfile(m_table, applied).codecId, profile.codecId);
    }

    // The user folder path lies under a plain file, so it cannot be created. Saving fails with an
    // error, the list and profilesList keep only the built-in entry, the blocking file keeps its
    // contents, and both log texts appear.
    void unwritableUserFolderLosesNothing() {
        QVERIFY(TestSupport::writeFile(m_builtIn + QStringLiteral("/one.prf"), "[General]\nTitle=One\n"));
        QVERIFY(TestSupport::writeFile(m_builtIn + QStringLiteral("/profiles.dat"), "one.prf\n"));
        const QString blocker = m_dir.filePath(QStringLiteral("blocker"));
        QVERIFY(TestSupport::writeFile(blocker, "a file, not a folder"));
        PresetManager manager(m_builtIn, blocker + QStringLiteral("/Profiles"));
        manager.listPresets();
        QString error;
        QVERIFY(!manager.saveUserPreset(presetFile(OutputCodec::Mp3, {}), QStringLiteral("New"), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(titles(manager.presets()), QStringList{QStringLiteral("One")});
        QCOMPARE(manager.profilesList(), QStringList{QStringLiteral("one.prf")});
        QCOMPARE(TestSupport::readFile(blocker), QByteArray("a file, not a folder"));
        QVERIFY(TestSupport::programLogText().contains(QStringLiteral("AddPresetBtnClick")));
        QVERIFY(TestSupport::programLogText().contains(QStringLiteral("Error while saving the preset. ")));
    }

    // Checks the presets shipped in the program folder: every list entry loads, every codec has
    // one or more presets, and each preset's stored values select an entry in every list its codec
    // offers.
    void shippedPresets() {
        const QString folder = TestSupport::programDir() + QStringLiteral("/profiles");
        PresetManager manager(folder, m_user);
        manager.listPresets();
        // Equal sizes mean every entry in the shipped list became a preset.
        QCOMPARE(manager.presets().size(), manager.profilesList().size());
        for (int codec = 0; codec < OutputCodecCount; ++codec)
            QVERIFY2(!manager.presetsOfCodec(OutputCodec(codec)).isEmpty(),
                     qPrintable(QString::number(codec)));
        for (const Preset& preset : manager.presets()) {
            QVERIFY(!preset.title.isEmpty());
            QVERIFY(!preset.userPreset);
            // Every stored value is one the format offers, so applying it sets every list.
            const CodecPanelPositions applied = applyPreset(m_table, preset, emptyPanel());
            const CodecCapabilities& codec = m_table[ordinal(preset.codecId)];
            const CodecPagePositions& page = applied.page(preset.codecId);
            QVERIFY2(page.sampleRate >= 0 && page.channel >= 0, qPrintable(preset.title));
            QVERIFY2(codec.supportedBitDepths.isEmpty() || page.bitDepth >= 0, qPrintable(preset.title));
            QVERIFY2(codec.supportedBitrates.isEmpty() || page.bitrate >= 0, qPrintable(preset.title));
            QVERIFY2(codec.supportedQualities.isEmpty() || page.quality >= 0, qPrintable(preset.title));
            // Only MP3, AAC and Ogg pages are checked for a method selection.
            const bool hasMethodList = preset.codecId == OutputCodec::Mp3 ||
                                       preset.codecId == OutputCodec::Aac ||
                                       preset.codecId == OutputCodec::Ogg;
            QVERIFY2(!hasMethodList || page.method >= 0, qPrintable(preset.title));
            // For Opus, the VBR switch must be on exactly when the encoding type is Quality.
            QVERIFY2(preset.codecId != OutputCodec::Opus ||
                         preset.opusVbr == (preset.encodingType == EncodeType::Quality),
                     qPrintable(preset.title));
        }
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPresets)
#include "tst_presets.moc"
