/*
 * Runs JobGenerator over hand-built MediaFile lists and checks the jobs it makes. Each job holds
 * the ffmpeg arguments as a list, a readable command line with quoted paths, the source and
 * destination paths, its row in the window's list, and any cover picture or refusal. A pass is
 * started with start once the files, profile, output folder and extension are set. It runs in the
 * background, so results are read after waitForFinished or the finished signal. initTestCase sends
 * the program log into the temporary folder, and init clears the log and the out folder before
 * every test, so log text and existing outputs belong to one test only.
 */
#include "base/FileNames.h"
#include "base/Log.h"
#include "engine/JobGenerator.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Makes a file with one audio stream of 61500 ms at the given rate. A picture path adds a CoverArt
// whose stream index follows the audio stream's.
MediaFile mediaFile(const QString& path, int sampleRate = 44100, int streamIndex = 0,
                    const QString& picture = QString()) {
    MediaFile file;
    file.filePath = path;
    AudioStream stream;
    stream.streamIndex = streamIndex;
    stream.samplingRate = sampleRate;
    stream.duration = 61500;
    file.audioStreams.append(stream);
    if (!picture.isEmpty()) {
        CoverArt artwork;
        artwork.streamIndex = streamIndex + 1;
        artwork.tempFilePath = picture;
        file.coverArtStreams.append(artwork);
    }
    return file;
}

// A profile of the given codec and method, with bit rate 192, quality 2, compression 5 and the
// source's own sample rate. Each test changes only what it checks.
EncodingProfile profile(OutputCodec codec, EncodeType method) {
    EncodingProfile p;
    p.codecId = codec;
    p.encodeType = method;
    p.bitrate = QStringLiteral("192");
    p.quality = QStringLiteral("2");
    p.compression = QStringLiteral("5");
    p.sampleRate = QStringLiteral("Original");
    return p;
}

// True when sequence appears as neighbouring items in list. For example, with list {a, b, c} and
// sequence {b, c}, the window at i = 1 matches. The bound i + size <= list size keeps every window
// inside the list, and an empty sequence matches at i = 0.
bool containsSequence(const QStringList& list, const QStringList& sequence) {
    for (qsizetype i = 0; i + sequence.size() <= list.size(); ++i) {
        if (list.mid(i, sequence.size()) == sequence)
            return true;
    }
    return false;
}

} // namespace

class TestJobGenerator : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_logFolder;

    // Runs one pass over the files and returns its jobs.
    QList<Job> generate(JobGenerator& generator, const QList<MediaFile>& files,
                        const EncodingProfile& profile) {
        // The output folder and extension are filled in only when a test has not set its own, so a
        // test can preset them on the generator.
        generator.setMediaFiles(files);
        generator.setProfile(profile);
        if (generator.outputFolder().isEmpty())
            generator.setOutputFolder(m_dir.filePath(QStringLiteral("out")));
        if (generator.outputExt().isEmpty())
            generator.setOutputExt(outputExtension(profile.codecId, 0));
        // A refused start only warns, and the wait and the job read still run, so the refusal
        // surfaces as a wrong job count in the calling test.
        if (!generator.start())
            qWarning("Start refused");
        generator.waitForFinished();
        return generator.jobs();
    }

private slots:
    void initTestCase();
    void init();

    void exampleLine();
    void options_data();
    void options();
    void resamplingIsLogged_data();
    void resamplingIsLogged();
    void coverArt_data();
    void coverArt();
    void oddPathsReachFFmpegIntact_data();
    void oddPathsReachFFmpegIntact();
    void relativePathsBecomeAbsolute();
    void customParameters_data();
    void customParameters();
    void refusedFileUnlessOwnParameters_data();
    void refusedFileUnlessOwnParameters();
    void overwriteOptions_data();
    void overwriteOptions();
    void skippedFilesAreLogged();
    void collidingOutputsGetDistinctNames_data();
    void collidingOutputsGetDistinctNames();
    void outputThatIsASourceGetsANewName();
    void sourceReachedThroughAnAliasIsNotAnOutput();
    void listIndexCountsSkippedFiles();
    void failureEndsThePassAndKeepsTheJobs_data();
    void failureEndsThePassAndKeepsTheJobs();
    void progressAndFinishedSignal();
    void stopEndsThePassEarly();
    void resetAndRestart();
};

void TestJobGenerator::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_logFolder = m_dir.filePath(QStringLiteral("log"));
    // The program log goes into the temporary folder for the whole test run.
    configureProgramLog(m_logFolder);
}

void TestJobGenerator::init() {
    // Removing the log file and the out folder before each test keeps log text and existing
    // outputs from carrying over. Tests that touch files under out/Mp3 rely on this.
    QFile::remove(programLogFilePath());
    QDir(m_dir.filePath(QStringLiteral("out"))).removeRecursively();
}

void TestJobGenerator::exampleLine() {
    JobGenerator generator;
    // Even with folder structure off, the output gets a folder named after the codec:
    // /srv/Out/Mp3/a.mp3.
    generator.setOutputFolder(QStringLiteral("/srv/Out"));
    generator.setCreateFolderStruct(false);
    EncodingProfile mp3 = profile(OutputCodec::Mp3, EncodeType::Cbr);
    // A 96000 Hz source with 44100 chosen is resampled with soxr to 44100.
    mp3.sampleRate = QStringLiteral("44100");
    mp3.changeSampleRate = true;
    const auto jobs = generate(generator, {mediaFile(QStringLiteral("/music/a.flac"), 96000)}, mp3);
    QCOMPARE(jobs.size(), 1);
    const Job& job = jobs[0];
    // The readable line quotes each path and keeps a blank for every empty option, hence its runs
    // of blanks. The argument list holds the same options without quotes or empty items.
    QCOMPARE(job.commandLine,
             QStringLiteral(" -y -threads 1 -i \"/music/a.flac\"  -map 0:0  -c:a libmp3lame -vn "
                            "-b:a 192k -af aresample=resampler=soxr -ar 44100    \"/srv/Out/Mp3/a.mp3\""));
    QCOMPARE(job.arguments, QStringList({"-y", "-threads", "1", "-i", "/music/a.flac", "-map", "0:0", "-c:a",
                                         "libmp3lame", "-vn", "-b:a", "192k", "-af",
                                         "aresample=resampler=soxr", "-ar", "44100", "/srv/Out/Mp3/a.mp3"}));
    QCOMPARE(job.sourceFilePath, QStringLiteral("/music/a.flac"));
    QCOMPARE(job.destinationFilePath, QStringLiteral("/srv/Out/Mp3/a.mp3"));
    QCOMPARE(job.fileListIndex, 0);
    // The file has no cover stream, so the job has no picture path.
    QVERIFY(job.tempCoverArtFilePath.isEmpty());
}

void TestJobGenerator::options_data() {
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("chosenRate");
    QTest::addColumn<int>("sourceRate");
    // Each row's setting picks the one profile change it makes: managed, bd16, bd24, mono, stereo,
    // quality N or level N, as options() reads it.
    QTest::addColumn<QString>(
        "setting"); // "managed", "BitDepth::Bits16", "BitDepth::Bits24", "mono", "quality 0.5", "level 8"
    QTest::addColumn<QStringList>("expected");
    // absent names text that must not appear in the command line. A single % checks that no
    // placeholder was left unfilled.
    QTest::addColumn<QString>("absent");

    const QString original = QStringLiteral("Original");
    // The resampleTo48k rows expect a resample to 48000: Opus from 44100 whether chosen or
    // original, and Vorbis and WMA from 96000. A chosen 16000 or 22050 is written as -ar alone,
    // while an Opus source already at 48000 or 24000 and an MP3 source at 96000 get no -ar at all.
    const QStringList resampleTo48k{"-af", "aresample=resampler=soxr", "-ar", "48000"};
    QTest::newRow("Opus chosen 44100 -> 48000")
        << int(OutputCodec::Opus) << int(EncodeType::Cbr) << "44100" << 44100 << "" << resampleTo48k << "";
    QTest::newRow("Opus chosen 16000") << int(OutputCodec::Opus) << int(EncodeType::Cbr) << "16000" << 44100
                                       << "" << QStringList{"-ar", "16000"} << "";
    QTest::newRow("Opus original 44100 source")
        << int(OutputCodec::Opus) << int(EncodeType::Cbr) << original << 44100 << "" << resampleTo48k << "";
    QTest::newRow("Opus original 48000 source") << int(OutputCodec::Opus) << int(EncodeType::Cbr) << original
                                                << 48000 << "" << QStringList{"-vbr", "off"} << "-ar";
    QTest::newRow("Opus original 24000 source") << int(OutputCodec::Opus) << int(EncodeType::Cbr) << original
                                                << 24000 << "" << QStringList{"-b:a", "192k"} << "-ar";
    // Opus in quality mode still writes -b:a 192k, followed by -vbr on, where CBR writes -vbr off.
    QTest::newRow("Opus quality keeps the bit rate")
        << int(OutputCodec::Opus) << int(EncodeType::Quality) << original << 48000 << ""
        << QStringList{"-b:a", "192k", "-vbr", "on"} << "%";
    QTest::newRow("Vorbis original 96000 source")
        << int(OutputCodec::Ogg) << int(EncodeType::Cbr) << original << 96000 << "" << resampleTo48k << "";
    QTest::newRow("WMA original 96000 source")
        << int(OutputCodec::Wma) << int(EncodeType::Cbr) << original << 96000 << "" << resampleTo48k << "";
    QTest::newRow("WMA chosen 96000 -> 48000")
        << int(OutputCodec::Wma) << int(EncodeType::Cbr) << "96000" << 44100 << "" << resampleTo48k << "";
    QTest::newRow("WMA chosen 22050") << int(OutputCodec::Wma) << int(EncodeType::Cbr) << "22050" << 44100
                                      << "" << QStringList{"-ar", "22050"} << "";
    QTest::newRow("MP3 original 96000 source") << int(OutputCodec::Mp3) << int(EncodeType::Cbr) << original
                                               << 96000 << "" << QStringList{"-b:a", "192k"} << "-ar";
    // Managed Vorbis pins the minimum and maximum to the bit rate, 128 in this row; plain CBR must
    // not write minrate.
    QTest::newRow("Vorbis managed 128")
        << int(OutputCodec::Ogg) << int(EncodeType::Cbr) << original << 44100 << "managed"
        << QStringList{"-b:a", "128k", "-minrate", "128k", "-maxrate", "128k"} << "";
    QTest::newRow("Vorbis plain CBR")
        << int(OutputCodec::Ogg) << int(EncodeType::Cbr) << original << 44100 << ""
        << QStringList{"-c:a", "libvorbis", "-vn", "-b:a", "192k"} << "minrate";
    QTest::newRow("Vorbis quality") << int(OutputCodec::Ogg) << int(EncodeType::Quality) << original << 44100
                                    << "" << QStringList{"-q:a", "2"} << "%";
    // MP3 in quality mode writes -q:a 2 and no -b:a.
    QTest::newRow("MP3 quality") << int(OutputCodec::Mp3) << int(EncodeType::Quality) << original << 44100
                                 << "" << QStringList{"-c:a", "libmp3lame", "-vn", "-q:a", "2"} << "-b:a";
    QTest::newRow("AAC quality 0.5") << int(OutputCodec::Aac) << int(EncodeType::Quality) << original << 44100
                                     << "quality 0.5" << QStringList{"-q:a", "0.5", "-movflags", "faststart"}
                                     << "%";
    QTest::newRow("AAC CBR") << int(OutputCodec::Aac) << int(EncodeType::Cbr) << original << 44100 << ""
                             << QStringList{"-c:a", "aac", "-vn", "-b:a", "192k"} << "%";
    QTest::newRow("FLAC level 8") << int(OutputCodec::Flac) << int(EncodeType::Compression) << original
                                  << 44100 << "level 8" << QStringList{"-compression_level", "8"} << "%";
    // FLAC gets s16 or s32 as its sample format and ALAC the planar s16p or s32p, while WAV
    // changes its pcm codec instead of writing a sample format.
    QTest::newRow("FLAC 16 bit") << int(OutputCodec::Flac) << int(EncodeType::Compression) << original
                                 << 44100 << "bd16" << QStringList{"-sample_fmt", "s16"} << "";
    QTest::newRow("FLAC 24 bit") << int(OutputCodec::Flac) << int(EncodeType::Compression) << original
                                 << 44100 << "bd24" << QStringList{"-sample_fmt", "s32"} << "";
    QTest::newRow("ALAC 16 bit") << int(OutputCodec::Alac) << int(EncodeType::None) << original << 44100
                                 << "bd16" << QStringList{"-c:a", "alac", "-vn", "-sample_fmt", "s16p"}
                                 << "%";
    QTest::newRow("ALAC 24 bit") << int(OutputCodec::Alac) << int(EncodeType::None) << original << 44100
                                 << "bd24" << QStringList{"-sample_fmt", "s32p"} << "%";
    QTest::newRow("WAV 16 bit") << int(OutputCodec::Wav) << int(EncodeType::None) << original << 44100
                                << "bd16" << QStringList{"-vn", "-c:a", "pcm_s16le"} << "sample_fmt";
    QTest::newRow("WAV 24 bit") << int(OutputCodec::Wav) << int(EncodeType::None) << original << 44100
                                << "bd24" << QStringList{"-vn", "-c:a", "pcm_s24le"} << "sample_fmt";
    // WAV with nothing changed writes no -c:a.
    QTest::newRow("WAV without changes") << int(OutputCodec::Wav) << int(EncodeType::None) << original
                                         << 44100 << "" << QStringList{"-map", "0:0", "-vn"} << "-c:a";
    QTest::newRow("mono") << int(OutputCodec::Mp3) << int(EncodeType::Cbr) << original << 44100 << "mono"
                          << QStringList{"-ac", "1"} << "";
    QTest::newRow("stereo") << int(OutputCodec::Wma) << int(EncodeType::Cbr) << original << 44100 << "stereo"
                            << QStringList{"-c:a", "wmav2", "-vn", "-b:a", "192k", "-ac", "2"} << "";
}

void TestJobGenerator::options() {
    QFETCH(int, codec);
    QFETCH(int, method);
    QFETCH(QString, chosenRate);
    QFETCH(int, sourceRate);
    QFETCH(QString, setting);
    QFETCH(QStringList, expected);
    QFETCH(QString, absent);

    EncodingProfile p = profile(OutputCodec(codec), EncodeType(method));
    p.sampleRate = chosenRate;
    // Any chosen rate other than Original turns resampling on.
    p.changeSampleRate = chosenRate != QLatin1String("Original");
    if (setting == QLatin1String("managed")) {
        p.oggManagedBitrateMode = true;
        p.bitrate = QStringLiteral("128");
    } else if (setting.startsWith(QLatin1String("bd"))) {
        p.changeBitDepth = true;
        p.bitDepth = setting == QLatin1String("bd16") ? BitDepth::Bits16 : BitDepth::Bits24;
    } else if (setting == QLatin1String("mono") || setting == QLatin1String("stereo")) {
        p.changeChannel = true;
        p.channel = setting == QLatin1String("mono") ? ChannelType::Mono : ChannelType::Stereo;
    } else if (setting.startsWith(QLatin1String("quality "))) {
        // Rows starting with quality or level take the number after the prefix: "quality 0.5"
        // gives 0.5 and "level 8" gives 8.
        p.quality = setting.mid(8);
    } else if (setting.startsWith(QLatin1String("level "))) {
        p.compression = setting.mid(6);
    }

    JobGenerator generator;
    const auto jobs =
        generate(generator, {mediaFile(m_dir.filePath(QStringLiteral("src/a.flac")), sourceRate)}, p);
    QCOMPARE(jobs.size(), 1);
    const Job& job = jobs[0];
    // The command line begins with a blank, as in exampleLine.
    QVERIFY2(job.commandLine.startsWith(u' '), qPrintable(job.commandLine));
    QVERIFY2(containsSequence(job.arguments, expected), qPrintable(job.arguments.join(u'|')));
    if (!absent.isEmpty())
        QVERIFY2(!job.commandLine.contains(absent), qPrintable(job.commandLine));
    // The readable text names the same options as the argument list.
    QVERIFY2(job.commandLine.simplified().contains(expected.join(u' ')), qPrintable(job.commandLine));
    // Every row requires the destination to be the final argument.
    QCOMPARE(job.arguments.last(), job.destinationFilePath);
}

void TestJobGenerator::resamplingIsLogged_data() {
    QTest::addColumn<int>("codec");
    QTest::addColumn<QString>("chosenRate");
    QTest::addColumn<QString>("logged");
    // Opus at 44100 and WMA at 96000 are resampled, and the log line names the limit they are
    // resampled to. Opus at 16000 and WMA at 48000 need no change, so the log must not mention
    // resampling at all.
    QTest::newRow("Opus 44100") << int(OutputCodec::Opus) << "44100"
                                << "resampling to OGG_MAX_SR";
    QTest::newRow("Opus 16000") << int(OutputCodec::Opus) << "16000"
                                << "";
    QTest::newRow("WMA 96000") << int(OutputCodec::Wma) << "96000"
                               << "resampling to WMA_MAX_SR";
    QTest::newRow("WMA 48000") << int(OutputCodec::Wma) << "48000"
                               << "";
}

void TestJobGenerator::resamplingIsLogged() {
    QFETCH(int, codec);
    QFETCH(QString, chosenRate);
    QFETCH(QString, logged);
    EncodingProfile p = profile(OutputCodec(codec), EncodeType::Cbr);
    p.sampleRate = chosenRate;
    p.changeSampleRate = true;
    JobGenerator generator;
    const QString source = m_dir.filePath(QStringLiteral("src/a.flac"));
    generate(generator, {mediaFile(source)}, p);
    const QString log = TestSupport::programLogText();
    if (logged.isEmpty()) {
        QVERIFY2(!log.contains(QLatin1String("resampling")), qPrintable(log));
    } else {
        // The expected line holds the thread tag, then the source path, then the reason.
        QVERIFY2(log.contains(QStringLiteral("|info|TFFmpegCommandLineGenerator.IdThreadRun ") + source +
                              u' ' + logged),
                 qPrintable(log));
    }
}

void TestJobGenerator::coverArt_data() {
    QTest::addColumn<int>("codec");
    QTest::addColumn<bool>("copy");
    QTest::addColumn<bool>("pictureOnDisk");
    QTest::addColumn<QStringList>("pictureOptions"); // empty: not carried

    // FLAC and ALAC copy the picture stream as an attached picture, and MP3 re-encodes it with
    // mjpeg. Rows with an empty list expect no picture in the command.
    const QStringList attached{"-c:v", "copy", "-disposition:v", "attached_pic"};
    QTest::newRow("MP3") << int(OutputCodec::Mp3) << true << true << QStringList{"-c:v", "mjpeg"};
    QTest::newRow("FLAC") << int(OutputCodec::Flac) << true << true << attached;
    QTest::newRow("ALAC") << int(OutputCodec::Alac) << true << true << attached;
    QTest::newRow("AAC") << int(OutputCodec::Aac) << true << true << QStringList();
    QTest::newRow("Vorbis") << int(OutputCodec::Ogg) << true << true << QStringList();
    QTest::newRow("Opus") << int(OutputCodec::Opus) << true << true << QStringList();
    QTest::newRow("WAV") << int(OutputCodec::Wav) << true << true << QStringList();
    QTest::newRow("MP3, copying off") << int(OutputCodec::Mp3) << false << true << QStringList();
    QTest::newRow("MP3, picture gone") << int(OutputCodec::Mp3) << true << false << QStringList();
}

void TestJobGenerator::coverArt() {
    QFETCH(int, codec);
    QFETCH(bool, copy);
    QFETCH(bool, pictureOnDisk);
    QFETCH(QStringList, pictureOptions);

    // The picture's name holds %INPUT%, so any substitution into its path would show up as a
    // changed argument.
    const QString picture = m_dir.filePath(QStringLiteral("cover %INPUT%.jpg"));
    // Removed first because the rows share the name; pictureOnDisk decides whether it is made
    // again.
    QFile::remove(picture);
    if (pictureOnDisk)
        QVERIFY(TestSupport::touch(picture));
    // FLAC needs the compression method, and every other codec here uses CBR.
    EncodingProfile p =
        profile(OutputCodec(codec),
                OutputCodec(codec) == OutputCodec::Flac ? EncodeType::Compression : EncodeType::Cbr);
    JobGenerator generator;
    generator.setCopyCoverArt(copy);
    const auto jobs =
        generate(generator, {mediaFile(m_dir.filePath(QStringLiteral("src/a.flac")), 44100, 0, picture)}, p);
    QCOMPARE(jobs.size(), 1);
    const Job& job = jobs[0];
    // The picture is handed to the cover-art tool whether or not ffmpeg carries it.
    QCOMPARE(job.tempCoverArtFilePath, picture);
    // Not carried: the picture is not an input, there is no second map, and -vn drops any video
    // from the source.
    if (pictureOptions.isEmpty()) {
        QVERIFY2(!job.arguments.contains(picture), qPrintable(job.arguments.join(u'|')));
        QVERIFY(!containsSequence(job.arguments, {"-map", "1:0"}));
        QVERIFY(job.arguments.contains(QStringLiteral("-vn")));
    } else {
        // Carried: the picture is the second input, its map 1:0 comes right before -c:a, and -vn
        // is left out so the picture stream survives.
        QVERIFY(containsSequence(job.arguments, {"-i", picture}));
        QVERIFY(containsSequence(job.arguments, QStringList{"-map", "1:0"} + QStringList{"-c:a"}));
        QVERIFY2(containsSequence(job.arguments, pictureOptions), qPrintable(job.arguments.join(u'|')));
        QVERIFY(job.commandLine.contains(QStringLiteral("-i \"") + picture + u'"'));
        QVERIFY(!job.arguments.contains(QStringLiteral("-vn")));
    }
}

void TestJobGenerator::oddPathsReachFFmpegIntact_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("blanks") << "a  b c.flac";
    QTest::newRow("double quotes") << "say \"hi\".flac";
    QTest::newRow("backslashes") << "back\\slash\\\".flac";
    QTest::newRow("placeholders") << "%INPUT% %OUTPUT% %BITRATE% %CUSTOMPARAM%.flac";
    QTest::newRow("leading dash") << "-y.flac";
    QTest::newRow("protocol prefix") << "http:evil.flac";
    QTest::newRow("newline") << "two\nlines.flac";
    QTest::newRow("other scripts") << "Мелодия 音楽 ♫.flac";
    QTest::newRow("single quote and dollar") << "it's $HOME `x`.flac";
}

void TestJobGenerator::oddPathsReachFFmpegIntact() {
    QFETCH(QString, name);
    // The folder name holds a placeholder too, so both folder and file names are checked for text
    // left untouched.
    const QString folder = m_dir.filePath(QStringLiteral("odd %STREAMINDEX%"));
    const QString source = folder + u'/' + name;
    JobGenerator generator;
    EncodingProfile p = profile(OutputCodec::Mp3, EncodeType::Cbr);
    p.changeChannel = true;
    p.channel = ChannelType::Mono;
    const auto jobs = generate(generator, {mediaFile(source)}, p);
    QCOMPARE(jobs.size(), 1);
    const Job& job = jobs[0];
    // Folder structure is on by default, so the source's whole folder path is recreated under
    // out/Mp3, and only the extension changes.
    const QString output = m_dir.filePath(QStringLiteral("out/Mp3")) + folder + u'/' +
                           pathWithoutExtension(name) + QStringLiteral(".mp3");
    QCOMPARE(job.sourceFilePath, source);
    QCOMPARE(job.destinationFilePath, output);
    QVERIFY(containsSequence(job.arguments, {"-i", source}));
    QCOMPARE(job.arguments.last(), output);
    // The source path appears exactly once, so it was neither split into several arguments nor
    // repeated in another option.
    QCOMPARE(job.arguments.count(source), 1);
    // The readable text holds both paths literally, inside double quotes.
    QVERIFY(job.commandLine.contains(QStringLiteral("-i \"") + source + u'"'));
    QVERIFY(job.commandLine.endsWith(u'"' + output + u'"'));
    // Mono adds -ac 1 right after the bit rate.
    QVERIFY(containsSequence(job.arguments, {"-b:a", "192k", "-ac", "1"}));
}

void TestJobGenerator::relativePathsBecomeAbsolute() {
    // The working folder is changed to the temporary folder and restored before the comparisons,
    // so a failed comparison leaves later tests in the original folder.
    const QString saved = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    JobGenerator generator;
    generator.setOutputFolder(QStringLiteral("rel-out"));
    generator.setCreateFolderStruct(false);
    // The names begin with a dash, so left relative they could be read as ffmpeg options. All
    // three must come out as absolute paths.
    const QString picture = QStringLiteral("-cover.jpg");
    QVERIFY(TestSupport::touch(picture));
    generator.setCopyCoverArt(true);
    const auto jobs = generate(generator, {mediaFile(QStringLiteral("-i.flac"), 44100, 0, picture)},
                               profile(OutputCodec::Mp3, EncodeType::Cbr));
    QDir::setCurrent(saved);
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs[0].sourceFilePath, m_dir.filePath(QStringLiteral("-i.flac")));
    QCOMPARE(jobs[0].destinationFilePath, m_dir.filePath(QStringLiteral("rel-out/Mp3/-i.mp3")));
    QCOMPARE(jobs[0].tempCoverArtFilePath, m_dir.filePath(QStringLiteral("-cover.jpg")));
    // Every argument that names one of the three files must be absolute.
    for (const QString& argument : jobs[0].arguments) {
        if (argument.contains(QLatin1String(".flac")) || argument.contains(QLatin1String(".jpg")) ||
            argument.contains(QLatin1String(".mp3")))
            QVERIFY2(QDir::isAbsolutePath(argument), qPrintable(argument));
    }
}

void TestJobGenerator::customParameters_data() {
    QTest::addColumn<int>("codec");
    QTest::addColumn<QString>("custom");
    QTest::addColumn<QStringList>("expected");
    // Custom text is split at blanks, but a double-quoted part stays one argument without its
    // quotes, and a double blank makes no empty argument. %BITRATE% is filled with the profile's
    // 192 and %INPUT% is left as typed. %CHANNEL%, with no channel change, leaves only -vn.
    QTest::newRow("quoted value stays one argument")
        << int(OutputCodec::Mp3) << "-metadata \"title=A B\"  -id3v2_version 3"
        << QStringList{"-metadata", "title=A B", "-id3v2_version", "3"};
    QTest::newRow("bit rate filled") << int(OutputCodec::Mp3) << "-maxrate %BITRATE%k"
                                     << QStringList{"-maxrate", "192k"};
    QTest::newRow("input left as typed") << int(OutputCodec::Mp3) << "-metadata comment=%INPUT%"
                                         << QStringList{"-metadata", "comment=%INPUT%"};
    QTest::newRow("channel filled") << int(OutputCodec::Flac) << "%CHANNEL% -vn" << QStringList{"-vn"};
}

void TestJobGenerator::customParameters() {
    QFETCH(int, codec);
    QFETCH(QString, custom);
    QFETCH(QStringList, expected);
    JobGenerator generator;
    AdvancedSettings advanced;
    advanced.customFFmpegParams = custom;
    generator.setAdvancedSettings(advanced);
    const auto jobs =
        generate(generator, {mediaFile(m_dir.filePath(QStringLiteral("src/a.flac")))},
                 profile(OutputCodec(codec), OutputCodec(codec) == OutputCodec::Flac ? EncodeType::Compression
                                                                                     : EncodeType::Cbr));
    QCOMPARE(jobs.size(), 1);
    const QStringList& arguments = jobs[0].arguments;
    // The user's options must come right before the destination path.
    QVERIFY2(containsSequence(arguments, expected + QStringList{jobs[0].destinationFilePath}),
             qPrintable(arguments.join(u'|')));
    QVERIFY(!jobs[0].commandLine.contains(QLatin1String("%CHANNEL%")));
}

// FLAC has no frame header for 768000 Hz: the job carries the refusal, unless
// the user's own ffmpeg options (which may resample) are in play.
void TestJobGenerator::refusedFileUnlessOwnParameters_data() {
    QTest::addColumn<QString>("custom");
    QTest::addColumn<bool>("refused");
    QTest::newRow("no options of the user's") << "" << true;
    QTest::newRow("the user's own resampling") << "-ar 384000" << false;
}

void TestJobGenerator::refusedFileUnlessOwnParameters() {
    QFETCH(QString, custom);
    QFETCH(bool, refused);
    JobGenerator generator;
    AdvancedSettings advanced;
    advanced.customFFmpegParams = custom;
    generator.setAdvancedSettings(advanced);
    // A stereo FLAC source at 768000 Hz is encoded to FLAC. The job keeps all its arguments, and
    // its refusal is set only when the user gave no options of their own.
    MediaFile file = mediaFile(m_dir.filePath(QStringLiteral("src/a.flac")), 768000);
    file.audioStreams.first().channels = 2;
    file.audioStreams.first().channelLayout = QStringLiteral("stereo");
    const auto jobs = generate(generator, {file}, profile(OutputCodec::Flac, EncodeType::Compression));
    QCOMPARE(jobs.size(), 1);
    QCOMPARE(jobs[0].refusal.isEmpty(), !refused);
    QVERIFY(!jobs[0].arguments.isEmpty()); // still a whole job, for the log and a dry run
}

void TestJobGenerator::overwriteOptions_data() {
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("expectedName"); // empty: skipped
    // a.mp3 and a_1.mp3 already exist. A new name passes over both and lands on a_2, overwrite
    // reuses a.mp3, and skip makes no job but records row 0.
    QTest::newRow("new name") << 0 << "a_2.mp3";
    QTest::newRow("overwrite") << 1 << "a.mp3";
    QTest::newRow("skip") << 2 << "";
}

void TestJobGenerator::overwriteOptions() {
    QFETCH(int, option);
    QFETCH(QString, expectedName);
    const QString outFolder = m_dir.filePath(QStringLiteral("out/Mp3"));
    QVERIFY(TestSupport::touch(outFolder + QStringLiteral("/a.mp3")));
    QVERIFY(TestSupport::touch(outFolder + QStringLiteral("/a_1.mp3")));
    JobGenerator generator;
    generator.setCreateFolderStruct(false);
    // fromOrdinal turns the row's number into an OverwriteOption: 0 new name, 1 overwrite, 2 skip,
    // as the data rows name them.
    generator.setOverwriteOption(fromOrdinal<OverwriteOption>(option));
    const auto jobs = generate(generator, {mediaFile(m_dir.filePath(QStringLiteral("src/a.flac")))},
                               profile(OutputCodec::Mp3, EncodeType::Cbr));
    if (expectedName.isEmpty()) {
        QVERIFY(jobs.isEmpty());
        QCOMPARE(generator.skippedRows(), QList<qint32>{0});
    } else {
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].destinationFilePath, outFolder + u'/' + expectedName);
        QCOMPARE(jobs[0].arguments.last(), outFolder + u'/' + expectedName);
        QVERIFY(generator.skippedRows().isEmpty());
    }
}

void TestJobGenerator::skippedFilesAreLogged() {
    const QString outFolder = m_dir.filePath(QStringLiteral("out/Mp3"));
    QList<MediaFile> files;
    for (const char* name : {"x", "y", "z"}) {
        files << mediaFile(m_dir.filePath(QStringLiteral("src/%1.flac").arg(QLatin1String(name))));
        QVERIFY(TestSupport::touch(outFolder + QStringLiteral("/%1.mp3").arg(QLatin1String(name))));
    }
    JobGenerator generator;
    generator.setCreateFolderStruct(false);
    generator.setOverwriteOption(OverwriteOption::Skip);
    QVERIFY(generate(generator, files, profile(OutputCodec::Mp3, EncodeType::Cbr)).isEmpty());
    // Each skipped file is recorded by its row in the list.
    QCOMPARE(generator.skippedRows(), QList<qint32>({0, 1, 2}));
    const QString log = TestSupport::programLogText();
    for (const char* name : {"x", "y", "z"}) {
        // One info line for each skipped output, with its full path. The count of 3 shows that
        // none is logged twice.
        const QString line = QStringLiteral("|info|Skipping ") + outFolder +
                             QStringLiteral("/%1.mp3 because it already exists|").arg(QLatin1String(name));
        QVERIFY2(log.contains(line), qPrintable(log));
    }
    QCOMPARE(log.count(QLatin1String("|Skipping ")), 3);
}

void TestJobGenerator::collidingOutputsGetDistinctNames_data() {
    QTest::addColumn<int>("option");
    QTest::addColumn<QStringList>("names");
    // New name gives a.mp3 for the first file, then a_2 because a_1 is on disk, then a_3. Skip
    // gives the same names, since a name already used in this run is renamed rather than skipped.
    QTest::newRow("new name") << 0 << QStringList{"a.mp3", "a_2.mp3", "a_3.mp3"};
    // Re-running with "overwrite" replaces the names of the earlier run instead
    // of adding a_3, a_4, ... each time.
    QTest::newRow("overwrite") << 1 << QStringList{"a.mp3", "a_1.mp3", "a_2.mp3"};
    QTest::newRow("skip") << 2 << QStringList{"a.mp3", "a_2.mp3", "a_3.mp3"};
}

void TestJobGenerator::collidingOutputsGetDistinctNames() {
    QFETCH(int, option);
    QFETCH(QStringList, names);
    // Two sources of the same name in different folders, flattened into one
    // folder; a third output name is already on disk.
    const QString outFolder = m_dir.filePath(QStringLiteral("out/Mp3"));
    QVERIFY(TestSupport::touch(outFolder + QStringLiteral("/a_1.mp3")));
    // The third source is a wav, so it collides as well, because only the stem and the output
    // extension make the name.
    const QList<MediaFile> files{mediaFile(m_dir.filePath(QStringLiteral("one/a.flac"))),
                                 mediaFile(m_dir.filePath(QStringLiteral("two/a.flac"))),
                                 mediaFile(m_dir.filePath(QStringLiteral("three/a.wav")))};
    JobGenerator generator;
    generator.setCreateFolderStruct(false);
    generator.setOverwriteOption(fromOrdinal<OverwriteOption>(option));
    const auto jobs = generate(generator, files, profile(OutputCodec::Mp3, EncodeType::Cbr));
    QCOMPARE(jobs.size(), 3);
    for (int index = 0; index < 3; ++index)
        QCOMPARE(jobs[index].destinationFilePath, outFolder + u'/' + names.at(index));
    // The log names the first clash and the name chosen instead for the second file.
    QVERIFY(TestSupport::programLogText().contains(
        outFolder + QStringLiteral("/a.mp3 is already used in this run, writing ") + outFolder + u'/' +
        names.at(1) + QStringLiteral(" instead")));
}

void TestJobGenerator::outputThatIsASourceGetsANewName() {
    // Converting a folder that already holds earlier results: the output of
    // a.flac would be the source b/Mp3/a.mp3 of the same run.
    const QString base = m_dir.filePath(QStringLiteral("b"));
    const QString earlier = base + QStringLiteral("/Mp3/a.mp3");
    QVERIFY(TestSupport::touch(earlier));
    JobGenerator generator;
    // The trailing slash is kept in the output paths, which is why the expected paths contain //.
    generator.setOutputFolder(base + u'/');
    generator.setCreateFolderStruct(false);
    generator.setOverwriteOption(OverwriteOption::Overwrite);
    const auto jobs = generate(generator, {mediaFile(base + QStringLiteral("/a.flac")), mediaFile(earlier)},
                               profile(OutputCodec::Mp3, EncodeType::Cbr));
    QCOMPARE(jobs.size(), 2);
    // a.flac would map onto b/Mp3/a.mp3, which is a source of this run, so it becomes a_1 even
    // under Overwrite. The second source then takes a_2.
    QCOMPARE(jobs[0].destinationFilePath, base + QStringLiteral("//Mp3/a_1.mp3"));
    // The second source maps onto itself.
    QCOMPARE(jobs[1].destinationFilePath, base + QStringLiteral("//Mp3/a_2.mp3"));
    for (const Job& job : jobs)
        QVERIFY(QDir::cleanPath(job.destinationFilePath) != QDir::cleanPath(earlier));
}

// The output folder reached through a symbolic link: the output path's text
// differs from the source's, but it is the same file and must not be written.
void TestJobGenerator::sourceReachedThroughAnAliasIsNotAnOutput() {
    const QString real = m_dir.filePath(QStringLiteral("alias-real"));
    const QString alias = m_dir.filePath(QStringLiteral("alias-link"));
    const QString source = real + QStringLiteral("/Mp3/x.mp3");
    QVERIFY(TestSupport::touch(source));
    // The link makes alias-link/Mp3/x.mp3 the same file as the source, under different text.
    QVERIFY(QFile::link(real, alias));
    // Both new name (0) and overwrite (1) must move the output to x_1.mp3.
    for (const int option : {0, 1}) {
        JobGenerator generator;
        generator.setOutputFolder(alias);
        generator.setCreateFolderStruct(false);
        generator.setOverwriteOption(fromOrdinal<OverwriteOption>(option));
        const auto jobs =
            generate(generator, {mediaFile(source)}, profile(OutputCodec::Mp3, EncodeType::Cbr));
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(jobs[0].destinationFilePath, alias + QStringLiteral("/Mp3/x_1.mp3"));
    }
}

// A job names the row of its file in the list the window shows, skipped files counted.
void TestJobGenerator::listIndexCountsSkippedFiles() {
    const QString outFolder = m_dir.filePath(QStringLiteral("out/Mp3"));
    QList<MediaFile> files;
    // Seven files; outputs 1.mp3 and 4.mp3 already exist and are skipped.
    for (int i = 0; i < 7; ++i)
        files << mediaFile(m_dir.filePath(QStringLiteral("src/%1.flac").arg(i)));
    QVERIFY(TestSupport::touch(outFolder + QStringLiteral("/1.mp3")));
    QVERIFY(TestSupport::touch(outFolder + QStringLiteral("/4.mp3")));
    JobGenerator generator;
    generator.setCreateFolderStruct(false);
    generator.setOverwriteOption(OverwriteOption::Skip);
    const auto jobs = generate(generator, files, profile(OutputCodec::Mp3, EncodeType::Cbr));
    QCOMPARE(generator.skippedRows(), QList<qint32>({1, 4}));
    QList<qint32> listIndexes;
    for (const Job& job : jobs)
        listIndexes << job.fileListIndex;
    // The remaining jobs keep their list rows 0, 2, 3, 5 and 6 rather than being renumbered 0 to
    // 4.
    QCOMPARE(listIndexes, QList<qint32>({0, 2, 3, 5, 6}));
}

void TestJobGenerator::failureEndsThePassAndKeepsTheJobs_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("WMA rate not a number") << "rate";
    QTest::newRow("selected stream outside the list") << "stream";
}

void TestJobGenerator::failureEndsThePassAndKeepsTheJobs() {
    QFETCH(QString, failure);
    QList<MediaFile> files{mediaFile(m_dir.filePath(QStringLiteral("src/0.flac"))),
                           mediaFile(m_dir.filePath(QStringLiteral("src/1.flac"))),
                           mediaFile(m_dir.filePath(QStringLiteral("src/2.flac")))};
    EncodingProfile p = profile(OutputCodec::Wma, EncodeType::Cbr);
    if (failure == QLatin1String("rate")) {
        p.changeSampleRate = true;
        // A rate written with a comma and a unit cannot be read as a number, so the pass fails on
        // the first file and makes no job.
        p.sampleRate = QStringLiteral("44,1 kHz");
    } else {
        // The file has one audio stream but stream 4 is selected. File 0 gets its job before file
        // 1 fails, and that job is kept.
        files[1].selectedStreamIndex = 4;
    }
    JobGenerator generator;
    const auto jobs = generate(generator, files, p);
    QVERIFY(!generator.running());
    // The failure leaves an error text and an exception line in the program log, and the pass has
    // ended.
    QVERIFY(!generator.errorText().isEmpty());
    QCOMPARE(jobs.size(), failure == QLatin1String("rate") ? 0 : 1);
    QVERIFY(TestSupport::programLogText().contains(
        QLatin1String("|exception|TFFmpegCommandLineGenerator.IdThreadRun|")));

    // The next pass starts clean.
    files[1].selectedStreamIndex = 0;
    generator.reset();
    generate(generator, files, profile(OutputCodec::Wma, EncodeType::Cbr));
    QVERIFY(generator.errorText().isEmpty());
    QCOMPARE(generator.jobs().size(), 3);
}

void TestJobGenerator::progressAndFinishedSignal() {
    JobGenerator generator;
    QSignalSpy finished(&generator, &JobGenerator::finished);
    const QString last = m_dir.filePath(QStringLiteral("src/b.flac"));
    generator.setMediaFiles({mediaFile(m_dir.filePath(QStringLiteral("src/a.flac"))), mediaFile(last)});
    generator.setProfile(profile(OutputCodec::Mp3, EncodeType::Cbr));
    generator.setOutputFolder(m_dir.filePath(QStringLiteral("out")));
    generator.setOutputExt(QStringLiteral(".mp3"));
    QVERIFY(generator.start());
    // The pass runs in the background and may finish before wait starts listening, so a count of
    // one is also accepted.
    QVERIFY(finished.wait(10000) || finished.count() == 1);
    QCOMPARE(finished.count(), 1);
    QVERIFY(!generator.running());
    // Progress counts the files done, 2 of 2, and currentFile is the last file handled.
    QCOMPARE(generator.progress(), 2);
    QCOMPARE(generator.currentFile(), last);
    QCOMPARE(generator.jobs().size(), 2);
}

void TestJobGenerator::stopEndsThePassEarly() {
    QList<MediaFile> files;
    const MediaFile file = mediaFile(m_dir.filePath(QStringLiteral("src/a.flac")));
    // Two hundred thousand copies of one file give the pass enough work that stop lands before the
    // pass is done.
    for (int i = 0; i < 200000; ++i)
        files << file;
    JobGenerator generator;
    generator.setMediaFiles(files);
    generator.setProfile(profile(OutputCodec::Mp3, EncodeType::Cbr));
    generator.setOutputFolder(m_dir.filePath(QStringLiteral("out")));
    generator.setOutputExt(QStringLiteral(".mp3"));
    generator.setOverwriteOption(OverwriteOption::Overwrite);
    QVERIFY(generator.start());
    QVERIFY(!generator.start()); // one pass at a time
    generator.stop();
    QVERIFY(generator.waitForFinished(60000));
    QVERIFY(!generator.running());
    // Fewer jobs than files shows that the pass ended early.
    QVERIFY(generator.jobs().size() < files.size());
}

void TestJobGenerator::resetAndRestart() {
    const QString outFolder = m_dir.filePath(QStringLiteral("out/Mp3"));
    QVERIFY(TestSupport::touch(outFolder + QStringLiteral("/a.mp3")));
    JobGenerator generator;
    generator.setCreateFolderStruct(false);
    // sameAsSource is switched on and then off again before the first pass, so that pass runs with
    // it off.
    generator.setSameAsSource(true);
    generator.setOverwriteOption(OverwriteOption::Skip);
    const QList<MediaFile> files{mediaFile(m_dir.filePath(QStringLiteral("src/a.flac")))};
    generator.setSameAsSource(false);
    generate(generator, files, profile(OutputCodec::Mp3, EncodeType::Cbr));
    // a.mp3 exists and the option is Skip, so row 0 is skipped.
    QCOMPARE(generator.skippedRows(), QList<qint32>{0});

    generator.setSameAsSource(true);
    // reset clears the jobs and returns the folder, extension, sameAsSource and folder structure
    // to their defaults, including the sameAsSource set just before it. skippedRows stays as it
    // was.
    generator.reset();
    QVERIFY(generator.jobs().isEmpty());
    QVERIFY(generator.outputFolder().isEmpty());
    QVERIFY(generator.outputExt().isEmpty());
    QVERIFY(!generator.sameAsSource());
    QVERIFY(generator.createFolderStruct());
    QCOMPARE(generator.skippedRows(), QList<qint32>{0}); // kept until the next Start

    // Each Start makes exactly one pass over the files.
    generator.setOverwriteOption(OverwriteOption::Overwrite);
    // generate sets the out folder and extension again because reset emptied them. With Overwrite,
    // nothing is skipped.
    generate(generator, files, profile(OutputCodec::Mp3, EncodeType::Cbr));
    QVERIFY(generator.skippedRows().isEmpty());
    QCOMPARE(generator.jobs().size(), 1);
    generate(generator, files, profile(OutputCodec::Mp3, EncodeType::Cbr));
    // No reset comes between the two passes, so the second pass's job is added to the first's,
    // which gives 2.
    QCOMPARE(generator.jobs().size(), 2);
}

QTEST_GUILESS_MAIN(TestJobGenerator)
#include "tst_jobgenerator.moc"
