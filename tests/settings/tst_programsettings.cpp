
/*
 * Tests how the program's INI settings load and save, using the two loaders that share one file.
 * loadProgramSettings reads the settings window's values and loadMainSettings reads the main
 * window's, and each is checked against its own default builder. Every test runs under a temporary
 * home set in initTestCase, so standard locations, the config folder and the program log all
 * resolve inside it. Hand-written INI text fed through TestSupport::writeFile checks how each
 * loader treats odd case, out-of-range numbers and junk. Round trips save, then reload and compare
 * whole structs.
 */
#include "base/Log.h"
#include "settings/IniStore.h"
#include "settings/LanguageCodes.h"
#include "settings/MainSettings.h"
#include "settings/ProgramSettings.h"

#include "TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

class TestProgramSettings : public QObject {
    Q_OBJECT
private:
    // Removed with its contents when the test object is destroyed, so each run starts with no
    // settings file or output folder from an earlier run.
    QTemporaryDir m_home;
    // Built once and passed to every main-settings load and default, which resolve codec page
    // positions against its lists; the FLAC default check also reads its quality list directly.
    CodecTable m_table = buildCodecTable();
    // Every file a test makes goes through here, so it lands inside the temporary home.
    QString path(const QString& name) const { return m_home.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        // Documents and Music then lie in the temporary home, not the user's.
        qputenv("HOME", QFile::encodeName(m_home.path()));
        // Keeps the per-user configuration folder inside the temporary home as well, since
        // QStandardPaths reads this variable on this platform.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral(".config"))));
        // Sends the program log into the temporary home, so later tests can check for logged
        // messages.
        configureProgramLog(m_home.filePath(QStringLiteral("log")));
    }

    void firstStartDefaults() {
        // Neither the file nor its folder exists, so both loaders fall back to defaults throughout
        // this test.
        const QString file = path(QStringLiteral("first/settings.ini"));
        // With 6 processors the ceiling is 8 and the default count is one less, 7, as the
        // threadCounts table also shows.
        const int ceiling = threadCountCeiling(6);
        const ProgramSettings settings = loadProgramSettings(file, ceiling);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY(documents.startsWith(m_home.path()));
        // The default output folder is a fixed subfolder of Documents, written with a trailing
        // slash.
        QCOMPARE(settings.outputFolder, documents + QStringLiteral("/VelmoAudio/"));
        QVERIFY(settings.checkUpdatesOnStart && settings.createFolderStruct && settings.deleteUnfinished &&
                settings.copyCoverArt && settings.splitCue);
        QCOMPARE(settings.overwriteOption, ordinal(OverwriteOption::NewFileName));
        QCOMPARE(settings.postEncodeAction, ordinal(PostEncodeAction::DoNothing));
        QCOMPARE(settings.threadCount, 7);
        QVERIFY(settings.ignoredTypes.isEmpty() && settings.addOnlyTypes.isEmpty());
        QCOMPARE(settings.preferredLanguageIndex, 0);
        // Whole-struct equality with the default builder, so a default changed on one side but not
        // the other fails here.
        QCOMPARE(settings, defaultProgramSettings(ceiling));

        const MainSettings main = loadMainSettings(file, m_table);
        // With no stored directory, the last opened directory starts at the Music location, which
        // also lies in the temporary home.
        QCOMPARE(main.lastOpenedDirectory, QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
        QCOMPARE(main.lastExtIndex, -1);
        QCOMPARE(main.volume, 75);
        QVERIFY(!main.showPlayer);
        QCOMPARE(main.panel.format, int(OutputCodec::Mp3));
        QVERIFY(!main.panel.oggManagedBitrate && !main.panel.opusVbr);
        // The stored FLAC quality is a position in the codec table's list, not a value; the
        // default position must name the entry "12".
        QCOMPARE(m_table[ordinal(OutputCodec::Flac)].supportedQualities.value(
                     main.panel.page(OutputCodec::Flac).quality),
                 QStringLiteral("12"));
        // Positions follow CodecPagePositions' field order; the MP3 and AAC defaults differ only
        // in the third field, 2 against 4.
        QCOMPARE(main.panel.page(OutputCodec::Mp3), (CodecPagePositions{0, 2, 2, 0, 0, 0}));
        QCOMPARE(main.panel.page(OutputCodec::Aac), (CodecPagePositions{0, 2, 4, 0, 0, 0}));
        QCOMPARE(main.postEncodeAction, 0);
        // The same whole-struct check as for ProgramSettings, against defaults built from the same
        // codec table.
        QCOMPARE(main, defaultMainSettings(m_table));

        // Start-up then makes the output folder.
        QVERIFY(!QFileInfo::exists(settings.outputFolder));
        // The second argument is a caller name for the log; the folder must exist afterwards.
        QVERIFY(ensureOutputFolder(settings.outputFolder, QStringLiteral("TMainForm.LoadSettings")));
        QVERIFY(QFileInfo(settings.outputFolder).isDir());
        // Loading alone does not write the settings file, even on first start.
        QVERIFY(!QFileInfo::exists(file));
    }

    void handWrittenCapitals() {
        const QString file = path(QStringLiteral("capitals.ini"));
        // Section and key names in capitals, or in lower case as in [encode] and cpu, must still
        // be found; the space inside the folder path must survive unquoted.
        QVERIFY(TestSupport::writeFile(file,
                                       "[GENERAL]\nOUTPUTFOLDER=/srv/Out put\nFORMAT=5\n[encode]\ncpu=3\n"
                                       "[MP3]\nM=1\n"));
        // The ceiling of 8 lies above the stored 3, so the count is read as written.
        QCOMPARE(loadProgramSettings(file, 8).outputFolder, QStringLiteral("/srv/Out put"));
        QCOMPARE(loadProgramSettings(file, 8).threadCount, 3);
        const MainSettings main = loadMainSettings(file, m_table);
        // FORMAT=5 under [GENERAL] selects FLAC, so the main loader also finds its keys despite
        // the capitals.
        QCOMPARE(main.panel.format, int(OutputCodec::Flac));
        QCOMPARE(main.panel.page(OutputCodec::Mp3).method, 1);
    }

    // Each row gives a processor count, the ceiling and default count derived from it, the raw CPU
    // value stored (null for an empty file) and the count that loading must yield.
    void threadCounts_data() {
        QTest::addColumn<int>("processors");
        QTest::addColumn<int>("ceiling");
        QTest::addColumn<int>("defaultCount");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("loaded");
        QTest::newRow("1 processor") << 1 << 1 << 1 << QByteArray() << 1;
        // Values below 1 load as 1, not as the default: 0 here, and -2 further down.
        QTest::newRow("1 processor, 0 stored") << 1 << 1 << 1 << QByteArray("0") << 1;
        QTest::newRow("1 processor, 12 stored") << 1 << 1 << 1 << QByteArray("12") << 1;
        QTest::newRow("6 processors") << 6 << 8 << 7 << QByteArray() << 7;
        QTest::newRow("6 processors, 8 stored") << 6 << 8 << 7 << QByteArray("8") << 8;
        // Values above the ceiling are cut to it: 9 with ceiling 8 loads as 8, and 12 with ceiling
        // 1 loads as 1.
        QTest::newRow("6 processors, 9 stored") << 6 << 8 << 7 << QByteArray("9") << 8;
        QTest::newRow("6 processors, -2 stored") << 6 << 8 << 7 << QByteArray("-2") << 1;
        // Text that is not a number falls back to the default count, 7 here.
        QTest::newRow("6 processors, junk stored") << 6 << 8 << 7 << QByteArray("many") << 7;
        QTest::newRow("2 processors") << 2 << 2 << 1 << QByteArray() << 1;
        // With 64 processors the ceiling is 32, well below the processor count, and the default is
        // again one less, 31.
        QTest::newRow("64 processors") << 64 << 32 << 31 << QByteArray() << 31;
        QTest::newRow("64 processors, 64 stored") << 64 << 32 << 31 << QByteArray("64") << 32;
    }
    void threadCounts() {
        QFETCH(int, processors);
        QFETCH(int, ceiling);
        QFETCH(int, defaultCount);
        QFETCH(QByteArray, stored);
        QFETCH(int, loaded);
        QCOMPARE(threadCountCeiling(processors), ceiling);
        QCOMPARE(defaultThreadCount(ceiling), defaultCount);
        const QString file = path(QStringLiteral("threads.ini"));
        QVERIFY(
            TestSupport::writeFile(file, stored.isNull() ? QByteArray() : "[Encode]\nCPU=" + stored + "\n"));
        // Only the ceiling is passed in, so both the clamping and the default derive from it.
        QCOMPARE(loadProgramSettings(file, ceiling).threadCount, loaded);
    }

    void programSettingsRoundTrip() {
        const QString file = path(QStringLiteral("roundtrip/settings.ini"));
        // The file's folder is made here before saving, so this round trip does not depend on
        // whether saving creates it.
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        ProgramSettings settings = defaultProgramSettings(8);
        // A non-ASCII name in a subfolder that does not yet exist, so the ä must survive save and
        // load and both levels must be created.
        settings.outputFolder = path(QStringLiteral("Ausgabe ä/Sub"));
        settings.createFolderStruct = false;
        settings.checkUpdatesOnStart = false;
        settings.overwriteOption = ordinal(OverwriteOption::Skip);
        settings.threadCount = 5;
        settings.postEncodeAction = ordinal(PostEncodeAction::ShutdownPc);
        settings.deleteUnfinished = false;
        settings.copyCoverArt = false;
        settings.ignoredTypes = QStringLiteral("mp3;wav");
        settings.addOnlyTypes = QStringLiteral("flac");
        settings.splitCue = false;
        settings.preferredLanguageIndex = 17;
        // Every field was set away from its default above, so any field that saving skipped or
        // loading misread fails the comparison.
        QVERIFY(saveProgramSettings(file, settings));
        QCOMPARE(loadProgramSettings(file, 8), settings);
        // The output folder is made with its parents.
        QVERIFY(QFileInfo(settings.outputFolder).isDir());

        // The update and folder-structure choices go out before the output folder.
        const QString text = QString::fromUtf8(TestSupport::readFile(file));
        // Compares the first occurrence of each section header in the saved text.
        QVERIFY(text.indexOf(QStringLiteral("[Update]")) < text.indexOf(QStringLiteral("[Path]")));
        QVERIFY(text.indexOf(QStringLiteral("[Path]")) < text.indexOf(QStringLiteral("[General]")));
        // The thread count is written as a bare integer on its own line, without quoting.
        QVERIFY(text.contains(QStringLiteral("CPU=5\n")));
    }

    // Overwrite options run from 0 to 2 and post-encode actions from 0 to 3; anything outside
    // falls back to 0.
    void outOfRangeChoices_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<int>("overwrite");
        QTest::addColumn<int>("post");
        QTest::newRow("too large") << QByteArray("[Encode]\nOverwrite=3\nPost=4\n") << 0 << 0;
        QTest::newRow("negative") << QByteArray("[Encode]\nOverwrite=-1\nPost=-1\n") << 0 << 0;
        QTest::newRow("last valid") << QByteArray("[Encode]\nOverwrite=2\nPost=3\n") << 2 << 3;
    }
    void outOfRangeChoices() {
        QFETCH(QByteArray, content);
        QFETCH(int, overwrite);
        QFETCH(int, post);
        const QString file = path(QStringLiteral("range.ini"));
        QVERIFY(TestSupport::writeFile(file, content));
        const ProgramSettings settings = loadProgramSettings(file, 8);
        QCOMPARE(settings.overwriteOption, overwrite);
        QCOMPARE(settings.postEncodeAction, post);
        // The main window's loader reads the same post-encode key and applies the same range
        // check.
        QCOMPARE(loadMainSettings(file, m_table).postEncodeAction, post);
    }

    void mainSettingsRoundTrip() {
        const QString file = path(QStringLiteral("main.ini"));
        // Removed first because saving can merge into an existing file, as the two-writer test
        // shows.
        QFile::remove(file);
        MainSettings settings = defaultMainSettings(m_table);
        settings.lastOpenedDirectory = QStringLiteral("/home/u/Música");
        settings.lastExtIndex = 3;
        settings.volume = 0;
        settings.showPlayer = true;
        settings.panel.format = ordinal(OutputCodec::Opus);
        settings.panel.oggManagedBitrate = true;
        settings.panel.opusVbr = true;
        // Whole pages are set by brace lists in field order, with the last field left 0 in each.
        settings.panel.page(OutputCodec::Mp3) = {1, 0, 9, 5, 1, 0};
        settings.panel.page(OutputCodec::Aac) = {1, 10, 21, 7, 2, 0};
        settings.panel.page(OutputCodec::Ogg) = {1, 3, 9, 1, 1, 0};
        settings.panel.page(OutputCodec::Opus).bitrate = 4;
        settings.panel.page(OutputCodec::Wma).sampleRate = 4;
        settings.panel.page(OutputCodec::Flac) = {0, 0, 8, 8, 1, 0};
        settings.panel.page(OutputCodec::Alac).channel = 2;
        settings.panel.page(OutputCodec::Wav).sampleRate = 3;
        settings.postEncodeAction = 2;
        QVERIFY(saveMainSettings(file, settings));
        // Each codec page and each top-level field has something changed, so the comparison
        // reaches every page's stored keys.
        QCOMPARE(loadMainSettings(file, m_table), settings);
    }

    void bitDepthsAreNeverStored() {
        const QString file = path(QStringLiteral("bitdepth.ini"));
        QFile::remove(file);
        MainSettings settings = defaultMainSettings(m_table);
        // Nonzero bit depths are set and saved, yet loading gives 0 for both, so bit depth
        // restarts at its first position.
        settings.panel.page(OutputCodec::Flac).bitDepth = 2;
        settings.panel.page(OutputCodec::Wav).bitDepth = 1;
        QVERIFY(saveMainSettings(file, settings));
        const MainSettings loaded = loadMainSettings(file, m_table);
        QCOMPARE(loaded.panel.page(OutputCodec::Flac).bitDepth, 0);
        QCOMPARE(loaded.panel.page(OutputCodec::Wav).bitDepth, 0);
    }

    void storedPositionsOutsideTheirLists() {
        const QString file = path(QStringLiteral("positions.ini"));
        QVERIFY(TestSupport::writeFile(file,
                                       "[General]\nformat=8\nVolume=500\n[mp3]\nm=2\nb=11\nq=-1\nsr=6\nch=3\n"
                                       "[aac]\nq=21\nsr=7\n[flac]\nc=13\n[wma]\nb=junk\n"));
        const MainSettings settings = loadMainSettings(file, m_table);
        // An unknown format falls back to MP3, while volume is cut to 128 rather than reset to its
        // default of 75.
        QCOMPARE(settings.panel.format, int(OutputCodec::Mp3));
        QCOMPARE(settings.volume, 128);
        // Each MP3 position outside its list loads as -1, not as its default; the last field stays
        // 0.
        QCOMPARE(settings.panel.page(OutputCodec::Mp3), (CodecPagePositions{-1, -1, -1, -1, -1, 0}));
        QCOMPARE(settings.panel.page(OutputCodec::Aac).quality, 21);
        QCOMPARE(settings.panel.page(OutputCodec::Aac).sampleRate, 7);
        QCOMPARE(settings.panel.page(OutputCodec::Flac).quality, -1);
        // Junk text gives 2 here, where an out-of-range number gives -1.
        QCOMPARE(settings.panel.page(OutputCodec::Wma).bitrate, 2);
    }

    void twoWritersKeepEachOthersKeys() {
        const QString file = path(QStringLiteral("shared.ini"));
        QFile::remove(file);
        ProgramSettings program = defaultProgramSettings(8);
        program.outputFolder = path(QStringLiteral("out"));
        program.postEncodeAction = ordinal(PostEncodeAction::ShutdownPc);
        QVERIFY(saveProgramSettings(file, program));
        MainSettings main = defaultMainSettings(m_table);
        main.volume = 33;
        main.postEncodeAction = ordinal(PostEncodeAction::OpenOutputFolder);
        // Both saves go to one file, so each must rewrite only its own keys and leave the other's
        // in place.
        QVERIFY(saveMainSettings(file, main));

        // The main window wrote last, so its post-encode action is the one kept.
        const ProgramSettings reloaded = loadProgramSettings(file, 8);
        QCOMPARE(reloaded.postEncodeAction, ordinal(PostEncodeAction::OpenOutputFolder));
        // The settings window's output folder survives the main window's later save.
        QCOMPARE(reloaded.outputFolder, program.outputFolder);
        QCOMPARE(loadMainSettings(file, m_table).volume, 33);
        // The update choice belongs to the settings window; the main window's save leaves it alone.
        program.checkUpdatesOnStart = false;
        QVERIFY(saveProgramSettings(file, program));
        QVERIFY(saveMainSettings(file, main));
        QVERIFY(!loadProgramSettings(file, 8).checkUpdatesOnStart);
        // The key appears once after four saves, so repeated saves replace it rather than add a
        // copy.
        QCOMPARE(TestSupport::readFile(file).count("Active="), 1);
    }

    void outputFolderThatCannotBeMade() {
        const QString blocker = path(QStringLiteral("blocker"));
        // A regular file sits where a folder must go, so the output folder cannot be created.
        QVERIFY(TestSupport::writeFile(blocker, "a file"));
        const QString file = path(QStringLiteral("blocked.ini"));
        ProgramSettings settings = defaultProgramSettings(8);
        settings.outputFolder = blocker + QStringLiteral("/Out");
        settings.threadCount = 3;
        // The settings are still written; the folder failure only goes to the log.
        QVERIFY(saveProgramSettings(file, settings));
        QCOMPARE(loadProgramSettings(file, 8).threadCount, 3);
        // Checks the log for the caller name that saving attaches to its failure message.
        QVERIFY(TestSupport::programLogText().contains(QStringLiteral("TSettingsForm.SaveSettings")));
    }

    void languageList() {
        // Reads the language list that ships with the built program.
        const QStringList codes =
            loadLanguageCodes(TestSupport::programDir() + QStringLiteral("/langcodes.dat"));
        // English must come first; index 0 is the default preferred-language index, so a first
        // start prefers "eng".
        QCOMPARE(codes.value(0), QStringLiteral("eng"));
        // Both three-letter forms that ISO 639-2 gives German, French and Chinese must be listed,
        // plus Japanese and "und".
        for (const char* code : {"ger", "deu", "fre", "fra", "chi", "zho", "jpn", "und"})
            QVERIFY2(codes.contains(QLatin1String(code)), code);
        static const QRegularExpression threeLetters(QStringLiteral("^[a-z]{3}$"));
        for (const QString& code : codes)
            QVERIFY2(threeLetters.match(code).hasMatch(), qPrintable(code));
        // A set built from the list has the same size only when no code appears twice.
        QCOMPARE(QSet<QString>(codes.begin(), codes.end()).size(), codes.size());

        ProgramSettings settings;
        // preferredLanguage maps the stored index straight to the list entry at that position.
        settings.preferredLanguageIndex = int(codes.indexOf(QStringLiteral("ger")));
        QCOMPARE(preferredLanguage(settings, codes), QStringLiteral("ger"));
        // An index one past the end gives an empty string rather than failing.
        settings.preferredLanguageIndex = int(codes.size());
        QCOMPARE(preferredLanguage(settings, codes), QString());
    }

    void missingLanguageListStillLoadsSettings() {
        // The folder does not exist, so reading fails, the list comes back empty and a message is
        // logged.
        const QStringList codes = loadLanguageCodes(path(QStringLiteral("nowhere/langcodes.dat")));
        QVERIFY(codes.isEmpty());
        QVERIFY(TestSupport::programLogText().contains(QStringLiteral("Unable to read the language list")));
        const QString file = path(QStringLiteral("lang.ini"));
        // PrefLang=4 points past the empty list; the rest of the file must still load.
        QVERIFY(TestSupport::writeFile(file, "[FileAdd]\nPrefLang=4\n[Encode]\nCPU=2\n"));
        const ProgramSettings settings = loadProgramSettings(file, 8);
        QCOMPARE(settings.threadCount, 2);
        QCOMPARE(preferredLanguage(settings, codes), QString());
    }

    void fileTypeLists() {
        // Entries are split on semicolons and trimmed, and empty pieces are dropped: "mp3;
        // wav;;flac " gives three types.
        QCOMPARE(fileTypeList(QStringLiteral("mp3; wav;;flac ")),
                 (QStringList{QStringLiteral("mp3"), QStringLiteral("wav"), QStringLiteral("flac")}));
        // A null string gives an empty list, not one empty entry.
        QVERIFY(fileTypeList(QString()).isEmpty());
    }
};

// Runs the slots in declaration order under a QCoreApplication, with no display needed.
QTEST_GUILESS_MAIN(TestProgramSettings)
#include "tst_programsettings.moc"
