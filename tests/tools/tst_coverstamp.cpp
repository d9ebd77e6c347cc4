/*
 * Runs the coverstamp program as a separate process against audio files made by ffmpeg and TagLib,
 * then checks the results with ffprobe, TagLib and file hashes. Each helper in the unnamed
 * namespace reads one property back: exit code and standard error, a fingerprint of the decoded
 * audio, the attached pictures, the title, or a SHA-256 of the file's bytes. initTestCase makes
 * two pictures of different formats and a tagged FLAC source, which the cases share through m_dir.
 * Each case writes its own target files into that same folder, so file names differ between rows.
 */
#include "TagFields.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct ToolResult {
    int ExitCode = -1;
    QString errorOutput;
};

ToolResult runCoverstamp(const QStringList& arguments) {
    QProcess process;
    process.start(QDir(TestSupport::programDir()).filePath(QStringLiteral("coverstamp")), arguments);
    process.waitForFinished(60000);
    // A crash maps to -1, which no row expects, instead of whatever exit code QProcess reports.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// The decoded audio, codec and duration: what must not change when a picture is written.
QString audioFingerprint(const QString& path) {
    QProcess ffmpeg;
    // The md5 muxer hashes only the decoded samples of the audio streams, so a changed picture or
    // tag does not alter this part.
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-nostdin", "-loglevel", "error", "-i", path,
                                            "-map", "0:a", "-f", "md5", "-"});
    ffmpeg.waitForFinished(60000);
    const QJsonObject probe =
        QJsonDocument::fromJson(TestSupport::runFFprobe({"-select_streams", "a:0", "-show_entries",
                                                         "stream=codec_name,duration:format=duration", path}))
            .object();
    const QJsonObject stream = probe["streams"].toArray().at(0).toObject();
    // The md5 line, codec name, stream duration and container duration, joined with spaces; a
    // re-encode or a cut changes at least one of them.
    return QString::fromUtf8(ffmpeg.readAllStandardOutput()).trimmed() + u' ' +
           stream["codec_name"].toString() + u' ' + stream["duration"].toString() + u' ' +
           probe["format"].toObject()["duration"].toString();
}

struct Pictures {
    int count = 0;
    QString codec; // of the last one
};

Pictures attachedPictures(const QString& path) {
    const QJsonObject probe =
        QJsonDocument::fromJson(
            TestSupport::runFFprobe(
                {"-show_entries", "stream=codec_name:stream_disposition=attached_pic", path}))
            .object();
    Pictures pictures;
    for (const QJsonValue& stream : probe["streams"].toArray()) {
        // Only streams flagged as attached pictures count; the audio stream has the flag at 0.
        if (stream["disposition"]["attached_pic"].toInt() == 1) {
            ++pictures.count;
            pictures.codec = stream["codec_name"].toString();
        }
    }
    return pictures;
}

// The title wherever the container keeps it (format or stream tags, any case).
QString title(const QString& path) {
    const QJsonObject probe =
        QJsonDocument::fromJson(TestSupport::runFFprobe({"-show_entries", "format_tags:stream_tags", path}))
            .object();
    // Format tags are searched first, then each stream's in order; the first key equal to "title"
    // ignoring case wins, and an empty string means none was found.
    QList<QJsonObject> tagSets{probe["format"]["tags"].toObject()};
    for (const QJsonValue& stream : probe["streams"].toArray())
        tagSets << stream["tags"].toObject();
    for (const QJsonObject& tags : tagSets) {
        for (auto it = tags.begin(); it != tags.end(); ++it) {
            if (it.key().compare(QStringLiteral("title"), Qt::CaseInsensitive) == 0)
                return it.value().toString();
        }
    }
    return {};
}

QByteArray fileHash(const QString& path) {
    QFile file(path);
    // A file that cannot be opened hashes to an empty array, so a missing file compares equal
    // before and after a run.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

} // namespace

using TagFields::Fields;

class TestCoverstamp : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_jpeg;
    QString m_png;
    // Source for the --tags-from runs, holding TITLE and two ARTIST values.
    QString m_taggedSource; // FLAC

    // A tone of the given file type carrying the fields, written by TagLib.
    bool makeTaggedTone(const QString& path, const Fields& fields) {
        // Fails if either the tone or the tag write fails; the fields pass through toPropertyMap
        // into TagLib's form.
        return TestSupport::makeTone(path, 1) && TagFields::write(path, TagFields::toPropertyMap(fields));
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_jpeg = m_dir.filePath(QStringLiteral("cover.jpg"));
        m_png = m_dir.filePath(QStringLiteral("cover.png"));
        QVERIFY(TestSupport::makePicture(m_jpeg, 64, 64, QStringLiteral("red")));
        QVERIFY(TestSupport::makePicture(m_png, 48, 48, QStringLiteral("blue")));
        m_taggedSource = m_dir.filePath(QStringLiteral("tagged.flac"));
        // Its TITLE is what the tagged runs must leave in their targets.
        QVERIFY(makeTaggedTone(m_taggedSource, {{"TITLE", {"Aus der Quelle"}}, {"ARTIST", {"One", "Two"}}}));
    }

    // Each output format: the picture goes in as the one front cover and the
    // title stays; a second run with the source's tags replaces the picture and
    // the title; the audio does not change.
    void writesOneFrontCover_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("codecArgs");
        QTest::addColumn<bool>("carriedCover"); // ffmpeg already put the source's picture in
        // Rows with carriedCover start with the JPEG already in the file, so coverstamp must
        // replace it rather than add a second one; the other rows start with none.
        QTest::newRow("mp3") << "a.mp3" << QStringList{"-c:a", "libmp3lame"} << false;
        QTest::newRow("mp3 with carried cover") << "b.mp3" << QStringList{"-c:a", "libmp3lame"} << true;
        QTest::newRow("aac m4a") << "a.m4a" << QStringList{"-c:a", "aac"} << false;
        QTest::newRow("aac m4b") << "a.m4b" << QStringList{"-c:a", "aac"} << true;
        QTest::newRow("alac") << "alac.m4a" << QStringList{"-c:a", "alac"} << false;
        QTest::newRow("ogg vorbis") << "a.ogg" << QStringList{"-c:a", "libvorbis"} << false;
        QTest::newRow("opus") << "a.opus" << QStringList{"-c:a", "libopus"} << false;
        QTest::newRow("wma") << "a.wma" << QStringList{"-c:a", "wmav2"} << false;
        QTest::newRow("flac") << "a.flac" << QStringList{"-c:a", "flac"} << true;
        QTest::newRow("wav") << "a.wav" << QStringList{"-c:a", "pcm_s16le"} << false;
    }
    void writesOneFrontCover() {
        QFETCH(QString, fileName);
        QFETCH(QStringList, codecArgs);
        QFETCH(bool, carriedCover);
        const QString path = m_dir.filePath(fileName);
        // Two seconds of a 440 Hz sine from ffmpeg's lavfi source.
        QStringList args{"-f", "lavfi", "-i", "sine=frequency=440:duration=2"};
        // Adds the JPEG as a copied video stream marked attached_pic, so the file already holds
        // one picture.
        if (carriedCover)
            args << "-i" << m_jpeg << "-map"
                 << "0"
                 << "-map"
                 << "1"
                 << "-c:v"
                 << "copy"
                 << "-disposition:v"
                 << "attached_pic";
        args << codecArgs << "-metadata"
             << "title=Keep me" << path;
        QVERIFY(TestSupport::RunFFmpeg(args));
        // Confirms the starting count, 1 or 0, before coverstamp runs.
        QCOMPARE(attachedPictures(path).count, carriedCover ? 1 : 0);
        const QString audioBefore = audioFingerprint(path);

        ToolResult result = runCoverstamp({path, m_jpeg});
        QVERIFY2(result.ExitCode == 0, qPrintable(result.errorOutput));
        QCOMPARE(attachedPictures(path).count, 1);
        // ffprobe names a JPEG stream mjpeg.
        QCOMPARE(attachedPictures(path).codec, QStringLiteral("mjpeg"));
        QCOMPARE(title(path), QStringLiteral("Keep me"));

        // Second run: a PNG goes in and the source's tags replace the title; a count still of 1
        // with codec png shows the picture was replaced.
        result = runCoverstamp({"--tags-from", m_taggedSource, path, m_png});
        QVERIFY2(result.ExitCode == 0, qPrintable(result.errorOutput));
        const Pictures pictures = attachedPictures(path);
        QCOMPARE(pictures.count, 1);
        QCOMPARE(pictures.codec, QStringLiteral("png"));
        // TITLE, read by TagLib, now comes from the source.
        QCOMPARE(TagFields::read(path)["TITLE"], TagLib::StringList("Aus der Quelle"));
        // Neither run may re-encode or cut the audio.
        QCOMPARE(audioFingerprint(path), audioBefore);
        // A successful run leaves standard error empty.
        QVERIFY(result.errorOutput.isEmpty());
        // No work copy is left beside the file.
        QCOMPARE(QDir(m_dir.path()).entryList({".coverstamp*"}, QDir::Hidden | QDir::Files), QStringList());
    }

    // Each kind of tag gets the source's fields in the shape it keeps them in.
    void shapesFieldsForTheTag_data() {
        QTest::addColumn<QString>("sourceName");
        QTest::addColumn<Fields>("sourceFields");
        QTest::addColumn<QString>("targetName");
        QTest::addColumn<Fields>("expected");
        QTest::addColumn<QStringList>("absent");
        // Track 3 of 12 and disc 1 of 2, kept as separate FLAC fields, must become 3/12 and 1/2 in
        // ID3v2, and the separate total fields must disappear.
        QTest::newRow("ID3v2 keeps totals in the number")
            << "totals.flac"
            << Fields{{"TRACKNUMBER", {"3"}},
                      {"TOTALTRACKS", {"12"}},
                      {"DISCNUMBER", {"1"}},
                      {"DISCTOTAL", {"2"}}}
            << "totals.mp3" << Fields{{"TRACKNUMBER", {"3/12"}}, {"DISCNUMBER", {"1/2"}}}
            << QStringList{"TOTALTRACKS", "DISCTOTAL"};
        // The reverse case: slashed ID3v2 numbers are split into a number plus TRACKTOTAL or
        // DISCTOTAL.
        QTest::newRow("Vorbis comments keep totals apart")
            << "slashed.mp3" << Fields{{"TRACKNUMBER", {"3/12"}}, {"DISCNUMBER", {"1/2"}}} << "slashed.ogg"
            << Fields{{"TRACKNUMBER", {"3"}},
                      {"TRACKTOTAL", {"12"}},
                      {"DISCNUMBER", {"1"}},
                      {"DISCTOTAL", {"2"}}}
            << QStringList();
        // ASF keeps single values: several titles or artists become one string joined with "; ",
        // the track number drops its total, and 2019-05-04 shrinks to the year.
        QTest::newRow("ASF keeps one title, one author and a year")
            << "several.flac"
            << Fields{{"TITLE", {"Eins", "Zwei"}},
                      {"ARTIST", {"Ann Arbor", "山田 花子"}},
                      {"TRACKNUMBER", {"3/12"}},
                      {"DATE", {"2019-05-04"}}}
            << "several.wma"
            << Fields{{"TITLE", {"Eins; Zwei"}},
                      {"ARTIST", {"Ann Arbor; 山田 花子"}},
                      {"TRACKNUMBER", {"3"}},
                      {"DATE", {"2019"}}}
            << QStringList();
        // In 1/256 dB towards -23 LUFS, where ReplayGain aims at -18.
        QTest::newRow("Opus gets the R128 gains of ReplayGain")
            << "gain.flac"
            << Fields{{"REPLAYGAIN_TRACK_GAIN", {"-6.50 dB"}}, {"REPLAYGAIN_ALBUM_GAIN", {"+1.25 dB"}}}
            << "gain.opus"
            << Fields{{"REPLAYGAIN_TRACK_GAIN", {"-6.50 dB"}},
                      {"R128_TRACK_GAIN", {"-2944"}},
                      {"R128_ALBUM_GAIN", {"-960"}}}
            << QStringList();
        // Such a field in a Vorbis comment is a second picture.
        QTest::newRow("picture fields stay out")
            << "oldcover.mp3"
            << Fields{{"TITLE", {"t"}}, {"COVERART", {"aGVsbG8="}}, {"COVERARTMIME", {"image/jpeg"}}}
            << "oldcover.flac" << Fields{{"TITLE", {"t"}}} << QStringList{"COVERART", "COVERARTMIME"};
    }
    void shapesFieldsForTheTag() {
        QFETCH(QString, sourceName);
        QFETCH(Fields, sourceFields);
        QFETCH(QString, targetName);
        QFETCH(Fields, expected);
        QFETCH(QStringList, absent);
        const QString source = m_dir.filePath(sourceName);
        const QString target = m_dir.filePath(targetName);
        // The source carries the row's fields, written by TagLib.
        QVERIFY(makeTaggedTone(source, sourceFields));
        QVERIFY(
            TestSupport::RunFFmpeg({"-i", source, "-map", "0:a", target})); // with ffmpeg's copy of the tags

        // Without a picture argument, coverstamp only rewrites the tags from the source.
        const ToolResult result = runCoverstamp({"--tags-from", source, target});
        QVERIFY2(result.ExitCode == 0, qPrintable(result.errorOutput));
        const TagLib::PropertyMap tags = TagFields::read(target);
        // Every expected field is checked; for the Opus row the R128 values follow from
        // (ReplayGain − 5 dB) × 256, so (−6.50 − 5) × 256 = −2944 and (1.25 − 5) × 256 = −960.
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            const TagLib::String key = TagFields::toTagLib(it.key());
            // Multiple values are joined with | on both sides; a missing key compares as an empty
            // string, which fails unless nothing was expected.
            QCOMPARE(tags.contains(key) ? TagFields::fromTagLib(tags[key].toString("|")) : QString(),
                     it.value().join(u'|'));
        }
        // Absent keys must not be present at all, not even as empty values.
        for (const QString& key : std::as_const(absent))
            QVERIFY2(!tags.contains(TagFields::toTagLib(key)), qPrintable(key));
    }

    // Where the tags cannot or need not go, the file stays as ffmpeg made it; a
    // picture that cannot be used keeps neither the tags out nor its failure quiet.
    void tagsWithoutPictureOrPlace_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("targetName");
        QTest::addColumn<QString>("picture"); // "" for none
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("titleAfter");
        QTest::addColumn<bool>("unchanged");
        // TagLib cannot read the Matroska source, so nothing is written and the target keeps
        // ffmpeg's title byte for byte.
        QTest::newRow("source TagLib cannot read") << "film.mkv"
                                                   << "film.mp3"
                                                   << "" << 0 << "From ffmpeg" << true;
        // gone.flac is never created, so the source is missing; the run still exits 0 and leaves
        // the file untouched.
        QTest::newRow("source gone") << "gone.flac"
                                     << "gone.mp3"
                                     << "" << 0 << "From ffmpeg" << true;
        // A raw AAC stream has no tag to write into and no title to read back, so the title comes
        // back empty.
        QTest::newRow("raw AAC has no tags") << "tagged.flac"
                                             << "raw.aac"
                                             << "" << 0 << "" << true;
        // The picture file holds plain text, so the run exits 5 with one error line, yet the
        // source's title is still written.
        QTest::newRow("picture no picture, tags in") << "tagged.flac"
                                                     << "nopicture.mp3"
                                                     << "notes.jpg" << 5 << "Aus der Quelle" << false;
    }
    void tagsWithoutPictureOrPlace() {
        QFETCH(QString, source);
        QFETCH(QString, targetName);
        QFETCH(QString, picture);
        QFETCH(int, exitCode);
        QFETCH(QString, titleAfter);
        QFETCH(bool, unchanged);
        const QString sourcePath = m_dir.filePath(source);
        const QString target = m_dir.filePath(targetName);
        // Only the Matroska row needs a source made here; tagged.flac comes from initTestCase, and
        // gone.flac must stay missing.
        if (source == QStringLiteral("film.mkv"))
            QVERIFY(TestSupport::makeTone(sourcePath, 1, 44100, 2, {"-metadata", "title=Film"}));
        QVERIFY(TestSupport::makeTone(target, 1, 44100, 2, {"-metadata", "title=From ffmpeg"}));
        if (!picture.isEmpty())
            QVERIFY(TestSupport::writeFile(m_dir.filePath(picture), "no picture\n"));
        const QByteArray before = fileHash(target);

        QStringList arguments{"--tags-from", sourcePath, target};
        if (!picture.isEmpty())
            arguments << m_dir.filePath(picture);
        const ToolResult result = runCoverstamp(arguments);
        QCOMPARE(result.ExitCode, exitCode);
        // A successful run prints nothing to standard error, and a failed one prints exactly one
        // line.
        QCOMPARE(result.errorOutput.count(u'\n'), exitCode == 0 ? 0 : 1);
        // unchanged compares the whole SHA-256, so any rewrite of the bytes counts as a change,
        // even one with equal tags.
        QCOMPARE(fileHash(target) == before, unchanged);
        QCOMPARE(title(target), titleAfter);
    }

    // Every failure: its own exit code, one line saying why, and the file as it was.
    void failures_data() {
        QTest::addColumn<QString>("fileName"); // "" for no arguments at all
        QTest::addColumn<QString>("picture");
        QTest::addColumn<int>("exitCode");
        // Each cause has its own code: 2 for bad arguments, 3 for an unusable audio file, 4 for a
        // missing picture, 5 for an unreadable picture, 6 for a container that cannot hold a
        // picture.
        QTest::newRow("wrong arguments") << ""
                                         << "" << 2;
        QTest::newRow("missing file") << "missing.mp3"
                                      << "cover.jpg" << 3;
        QTest::newRow("not audio") << "junk.mp3"
                                   << "cover.jpg" << 3;
        QTest::newRow("missing picture") << "ok.flac"
                                         << "missing.jpg" << 4;
        QTest::newRow("picture that is no picture") << "ok.flac"
                                                    << "notes.jpg" << 5;
        QTest::newRow("raw aac cannot hold a picture") << "raw.aac"
                                                       << "cover.jpg" << 6;
    }
    void failures() {
        QFETCH(QString, fileName);
        QFETCH(QString, picture);
        QFETCH(int, exitCode);
        const QString path = m_dir.filePath(fileName);
        // Fills whichever of the two paths the row names with text that is neither audio nor an
        // image.
        if (fileName == QStringLiteral("junk.mp3") || picture == QStringLiteral("notes.jpg")) {
            QFile junk(m_dir.filePath(fileName == QStringLiteral("junk.mp3") ? fileName : picture));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            junk.write("this is not a picture nor a sound\n");
        }
        // These rows need a real tone, so that the failure comes from the picture or the container
        // and not from the audio.
        if (fileName == QStringLiteral("ok.flac") || fileName == QStringLiteral("raw.aac"))
            QVERIFY(TestSupport::makeTone(path, 1));
        const QByteArray before = fileHash(path);

        // The first row passes no arguments at all; every other row passes the audio path and the
        // picture path.
        const ToolResult result =
            fileName.isEmpty() ? runCoverstamp({}) : runCoverstamp({path, m_dir.filePath(picture)});
        QCOMPARE(result.ExitCode, exitCode);
        // Exactly one line, starting with the program's name.
        QCOMPARE(result.errorOutput.count(u'\n'), 1);
        QVERIFY(result.errorOutput.startsWith(QStringLiteral("coverstamp: ")));
        // The target must be byte for byte as before; for the missing file, both hashes are empty.
        QCOMPARE(fileHash(path), before);
        // raw.aac must also end up with no attached picture.
        if (fileName == QStringLiteral("raw.aac"))
            QCOMPARE(attachedPictures(path).count, 0);
    }
};

QTEST_GUILESS_MAIN(TestCoverstamp)
#include "tst_coverstamp.moc"
