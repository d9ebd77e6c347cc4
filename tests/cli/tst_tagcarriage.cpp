#include "TagFields.h"
#include "TestSupport.h"

#include <QtTest>

using TagFields::Fields;

// Every tag of a source arrives in each output format: velmo-convert converts a
// richly tagged source, and each output's tags, as TagLib reads them, must equal
// what TagLib itself makes of the source's tags in an untagged file of that format.
class TestTagCarriage : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_source;
    TagLib::PropertyMap m_sourceTags;

    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        m_source = path(QStringLiteral("source.flac"));
        QVERIFY(TestSupport::RunFFmpeg({"-f",
                                        "lavfi",
                                        "-i",
                                        "sine=frequency=440:duration=2",
                                        "-f",
                                        "lavfi",
                                        "-i",
                                        "testsrc=size=64x64:duration=1",
                                        "-frames:v",
                                        "1",
                                        "-map",
                                        "0:a",
                                        "-map",
                                        "1:v",
                                        "-c:a",
                                        "flac",
                                        "-c:v",
                                        "mjpeg",
                                        "-disposition:v",
                                        "attached_pic",
                                        m_source}));
        m_sourceTags = TagFields::toPropertyMap(TagFields::richFields());
        QVERIFY(TagFields::write(m_source, m_sourceTags));
        QCOMPARE(TagFields::lines(TagFields::read(m_source)), TagFields::lines(m_sourceTags));
    }

    void everyTagArrives_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("coverArt");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("codecArgs"); // for the untagged file of the same format
        QTest::addColumn<Fields>("shapedFields");   // where the output rightly differs from TagLib's copy
        // What TagLib has no field name for, by the format's own names: the picture,
        // and the fields the format has no standard place for. Nothing else: no
        // field of ffmpeg's stays beside the source's.
        QTest::addColumn<QStringList>("unmapped");
        // ID3v2 and MP4 keep the totals in the number's field.
        const Fields totalsInNumbers{
            {"TRACKNUMBER", {"3/12"}}, {"DISCNUMBER", {"1/2"}}, {"TRACKTOTAL", {}}, {"DISCTOTAL", {}}};
        const QStringList mp4Unmapped{"----:com.apple.iTunes:RATING",
                                      "----:com.apple.iTunes:REPLAYGAIN_TRACK_GAIN",
                                      "----:com.apple.iTunes:VELMO_TEST_FIELD", "covr"};
        QTest::newRow("mp3") << "mp3" << true << "Mp3/source.mp3" << QStringList{"-c:a", "libmp3lame"}
                             << totalsInNumbers << QStringList{"APIC"};
        // The tags do not wait for a picture.
        QTest::newRow("mp3 without cover art")
            << "mp3" << false << "Mp3/source.mp3" << QStringList{"-c:a", "libmp3lame"} << totalsInNumbers
            << QStringList();
        QTest::newRow("aac") << "aac" << true << "AAC/source.m4a" << QStringList{"-c:a", "aac"}
                             << totalsInNumbers << mp4Unmapped;
        QTest::newRow("ogg") << "ogg" << true << "Ogg Vorbis/source.ogg" << QStringList{"-c:a", "libvorbis"}
                             << Fields() << QStringList();
        // Opus players read the R128 gain: -6.50 dB towards -18 LUFS is -11.5 dB towards -23.
        QTest::newRow("opus") << "opus" << true << "Opus/source.opus" << QStringList{"-c:a", "libopus"}
                              << Fields{{"R128_TRACK_GAIN", {"-2944"}}} << QStringList();
        // ASF keeps one author and a year; the disc's total goes with its number.
        QTest::newRow("wma")
            << "wma" << true << "WMA/source.wma" << QStringList{"-c:a", "wmav2"}
            << Fields{{"ARTIST", {"Ann Arbor; 山田 花子"}}, {"DATE", {"2019"}}, {"DISCNUMBER", {"1/2"}}}
            << QStringList{"RATING", "REPLAYGAIN_TRACK_GAIN", "TRACKTOTAL", "VELMO_TEST_FIELD", "WM/Picture"};
        QTest::newRow("flac") << "flac" << true << "FLAC/source.flac" << QStringList{"-c:a", "flac"}
                              << Fields() << QStringList();
        QTest::newRow("alac") << "alac" << true << "ALAC/source.m4a" << QStringList{"-c:a", "alac"}
                              << totalsInNumbers << mp4Unmapped;
        QTest::newRow("wav") << "wav" << true << "WAV/source.wav" << QStringList{"-c:a", "pcm_s16le"}
                             << totalsInNumbers << QStringList{"APIC"};
    }
    void everyTagArrives() {
        QFETCH(QString, format);
        QFETCH(bool, coverArt);
        QFETCH(QString, output);
        QFETCH(QStringList, codecArgs);
        QFETCH(Fields, shapedFields);
        QFETCH(QStringList, unmapped);

        const QString out = path(QStringLiteral("out"));
        QProcess convert;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        convert.setProcessEnvironment(env);
        convert.start(QDir(TestSupport::programDir()).filePath(QStringLiteral("velmo-convert")),
                      {"-f", format, coverArt ? "--cover-art" : "--no-cover-art", "--overwrite", "overwrite",
                       "--no-folder-structure", "-o", out, m_source});
        QVERIFY(convert.waitForFinished(120000));
        QVERIFY2(convert.exitCode() == 0, convert.readAll().constData());
        const QString converted = QDir(out).filePath(output);

        const QString untagged = path(QStringLiteral("untagged.") + QFileInfo(output).suffix());
        QVERIFY(TestSupport::RunFFmpeg(QStringList{"-f", "lavfi", "-i", "sine=duration=1", "-map_metadata",
                                                   "-1", "-fflags", "+bitexact", "-flags:a", "+bitexact"} +
                                       codecArgs + QStringList{untagged}));
        QVERIFY(TagFields::write(untagged, m_sourceTags));
        TagLib::PropertyMap expected = TagFields::read(untagged);
        for (auto it = shapedFields.begin(); it != shapedFields.end(); ++it) {
            expected.erase(TagFields::toTagLib(it.key()));
            for (const QString& value : it.value())
                expected.insert(TagFields::toTagLib(it.key()),
                                TagLib::StringList(TagFields::toTagLib(value)));
        }

        const TagLib::PropertyMap actual = TagFields::read(converted);
        QCOMPARE(TagFields::lines(actual), TagFields::lines(expected));
        QCOMPARE(TagFields::unmappedNames(actual), unmapped);
        // The cover arrived once, not once from ffmpeg and once more from the tag step.
        QCOMPARE(TestSupport::attachedPictureCount(converted), coverArt ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestTagCarriage)
#include "tst_tagcarriage.moc"
