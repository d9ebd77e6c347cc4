/*
 * Builds a corpus of short audio files in a temporary folder, most by running ffmpeg on a
 * generated sine tone and three by assembling container bytes directly, then measures each one by
 * decoding it with ffmpeg and reading its progress output. One test copies a file per extension
 * into a folder and runs FileAdder's folder scan in process; a data-driven test runs velmo-convert
 * once per format, parses its "Done" lines and compares each output's decoded length with its
 * source's. m_sources and m_sourceSeconds are filled in initTestCase and share indexes; m_cells
 * and m_changed grow with each format row and are printed by cleanupTestCase. Every external
 * program goes through runAll, at most two processes at a time.
 */
#include "TestSupport.h"
#include "engine/FileAdder.h"
#include "engine/FileListModel.h"
#include "engine/LogModel.h"

#include <QRegularExpression>
#include <QtEndian>
#include <QtTest>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

// Real-world inputs: a file of every audio kind the local ffmpeg can write (and
// three written by hand), added through the extension gate and converted by
// velmo-convert to each of the eight formats at the stored defaults. Every
// output must decode to the length of its source. The matrix of outcomes and
// the changed settings go to the test's output at the end.
class TestInputCorpus : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;

    // Joins a name onto the temporary folder, which is removed when the test object is destroyed.
    QString path(const QString& name) const { return QDir(m_folder.path()).filePath(name); }
    // With no name this returns the corpus folder itself, which is how the whole corpus is handed
    // to velmo-convert as one input.
    QString corpus(const QString& name = QString()) const { return path(QStringLiteral("corpus/") + name); }

    // One source: half a second of tone at the rate and layout, written with the
    // arguments (codec, muxer) into a file of the name.
    struct Source {
        QString name;
        // The defaults matter only for fields that the brace lists in encodableSources leave out;
        // every entry there sets rate, layout and arguments, so all of them keep seconds at 0.5.
        int sampleRate = 44100;
        QString layout;
        // Placed after the generated input and before the output path, so "-f" here overrides the
        // muxer ffmpeg would otherwise pick from the file's extension.
        QStringList arguments;
        double seconds = 0.5;
    };

    // Splits on single spaces, so no single argument can itself contain a space.
    static QStringList args(const char* text) { return QString::fromLatin1(text).split(u' '); }

    static QList<Source> encodableSources() {
        QList<Source> sources = {
            {QStringLiteral("pcm-u8.wav"), 11025, QStringLiteral("mono"), args("-c:a pcm_u8")},
            {QStringLiteral("pcm-s16.wav"), 44100, QStringLiteral("stereo"), args("-c:a pcm_s16le")},
            {QStringLiteral("pcm-s24.wav"), 96000, QStringLiteral("stereo"), args("-c:a pcm_s24le")},
            {QStringLiteral("pcm-s32.wav"), 48000, QStringLiteral("mono"), args("-c:a pcm_s32le")},
            {QStringLiteral("pcm-float.wav"), 22050, QStringLiteral("stereo"), args("-c:a pcm_f32le")},
            // More than two channels make ffmpeg write WAVE_FORMAT_EXTENSIBLE.
            {QStringLiteral("extensible-5.1.wav"), 48000, QStringLiteral("5.1"), args("-c:a pcm_s16le")},
            {QStringLiteral("aiff.aiff"), 44100, QStringLiteral("stereo"), args("-c:a pcm_s16be")},
            {QStringLiteral("aif.aif"), 32000, QStringLiteral("mono"), args("-c:a pcm_s24be -f aiff")},
            {QStringLiteral("alaw.aifc"), 8000, QStringLiteral("mono"), args("-c:a pcm_alaw -f aiff")},
            {QStringLiteral("mulaw.aifc"), 11025, QStringLiteral("stereo"), args("-c:a pcm_mulaw -f aiff")},
            {QStringLiteral("caf.caf"), 32000, QStringLiteral("stereo"), args("-c:a pcm_s16le")},
            {QStringLiteral("w64.w64"), 16000, QStringLiteral("mono"), args("-c:a pcm_s16le")},
            {QStringLiteral("mulaw.au"), 8000, QStringLiteral("mono"), args("-c:a pcm_mulaw")},
            {QStringLiteral("snd.snd"), 22050, QStringLiteral("stereo"), args("-c:a pcm_s16be -f au")},
            {QStringLiteral("voc.voc"), 11025, QStringLiteral("mono"), args("-c:a pcm_u8")},
            {QStringLiteral("vorbis.oga"), 22050, QStringLiteral("stereo"), args("-c:a libvorbis -f ogg")},
            {QStringLiteral("vorbis-8k.oga"), 8000, QStringLiteral("mono"), args("-c:a libvorbis -f ogg")},
            {QStringLiteral("vorbis.ogg"), 44100, QStringLiteral("stereo"), args("-c:a libvorbis")},
            {QStringLiteral("opus.opus"), 48000, QStringLiteral("stereo"), args("-c:a libopus")},
            {QStringLiteral("speex.spx"), 16000, QStringLiteral("mono"), args("-c:a libspeex")},
            {QStringLiteral("flac-5.1.flac"), 96000, QStringLiteral("5.1"), args("-c:a flac")},
            {QStringLiteral("wavpack.wv"), 44100, QStringLiteral("stereo"), args("-c:a wavpack")},
            {QStringLiteral("true-audio.tta"), 48000, QStringLiteral("stereo"), args("-c:a tta")},
            {QStringLiteral("layer2.mp2"), 32000, QStringLiteral("stereo"), args("-c:a mp2")},
            {QStringLiteral("layer2.mpa"), 44100, QStringLiteral("mono"), args("-c:a mp2 -f mp2")},
            {QStringLiteral("lame.mp3"), 44100, QStringLiteral("stereo"), args("-c:a libmp3lame")},
            {QStringLiteral("lame-8k.mp3"), 8000, QStringLiteral("mono"), args("-c:a libmp3lame")},
            {QStringLiteral("dolby-5.1.ac3"), 48000, QStringLiteral("5.1(side)"), args("-c:a ac3")},
            {QStringLiteral("dolby-plus.eac3"), 48000, QStringLiteral("5.1(side)"), args("-c:a eac3")},
            {QStringLiteral("dolby-plus.ec3"), 44100, QStringLiteral("stereo"), args("-c:a eac3 -f eac3")},
            {QStringLiteral("aac.m4a"), 44100, QStringLiteral("stereo"), args("-c:a aac")},
            {QStringLiteral("aac-book.m4b"), 22050, QStringLiteral("mono"), args("-c:a aac -f ipod")},
            {QStringLiteral("aac-ringtone.m4r"), 44100, QStringLiteral("stereo"), args("-c:a aac -f ipod")},
            {QStringLiteral("adts.aac"), 24000, QStringLiteral("mono"), args("-c:a aac -f adts")},
            {QStringLiteral("aac-phone.3ga"), 16000, QStringLiteral("mono"), args("-c:a aac -f 3gp")},
            {QStringLiteral("alac.m4a"), 88200, QStringLiteral("stereo"), args("-c:a alac")},
            {QStringLiteral("wma1.wma"), 22050, QStringLiteral("stereo"), args("-c:a wmav1")},
            {QStringLiteral("wma2.wma"), 44100, QStringLiteral("stereo"), args("-c:a wmav2")},
            {QStringLiteral("vorbis-5.1.mka"), 48000, QStringLiteral("5.1"), args("-c:a libvorbis")},
            {QStringLiteral("opus.weba"), 48000, QStringLiteral("stereo"), args("-c:a libopus -f webm")},
            {QStringLiteral("dts-5.1.dts"), 48000, QStringLiteral("5.1(side)"), args("-c:a dca -strict -2")},
            {QStringLiteral("dts-master.dtsma"), 48000, QStringLiteral("stereo"),
             args("-c:a dca -strict -2 -f dts")},
            {QStringLiteral("truehd.thd"), 48000, QStringLiteral("stereo"), args("-c:a truehd -strict -2")},
        };
        // Added only when this encoder is linked in; otherwise no corpus file ends in ".amr", and
        // everyAudioExtensionIsAdded falls back to its demuxer and decoder check for that
        // extension.
        if (avcodec_find_encoder_by_name("libopencore_amrnb"))
            sources.append({QStringLiteral("speech.amr"), 8000, QStringLiteral("mono"),
                            args("-c:a libopencore_amrnb -b:a 12.2k")});
        return sources;
    }

    // Kinds no encoder here writes; their files are laid out byte by byte.
    static QByteArray dsfFile() {
        // One block of 4096 bytes per channel and 22 blocks: 0.26 s of DSD64 stereo.
        constexpr quint32 blockSize = 4096;
        // 4096 * 22 = 90112 bytes per channel; two channels give a sample area of 180224 bytes.
        constexpr quint64 perChannel = blockSize * 22;
        const QByteArray samples(int(perChannel * 2), char(0x69)); // DSD silence
        QByteArray fmt = QByteArrayLiteral("fmt ");
        // The 52 is this chunk's own length: 4 bytes of "fmt ", 8 of the length itself, six 4-byte
        // fields, one 8-byte field and two more 4-byte fields add up to 52.
        fmt += le<quint64>(52) + le<quint32>(1) + le<quint32>(0) + le<quint32>(2) + le<quint32>(2) +
               le<quint32>(2822400) + le<quint32>(1) + le<quint64>(perChannel * 8) + le<quint32>(blockSize) +
               le<quint32>(0);
        // The data chunk's length counts its own 12-byte head ("data" plus the 8-byte length) as
        // well as the samples.
        const QByteArray data = QByteArrayLiteral("data") + le<quint64>(12 + samples.size()) + samples;
        // 28 is the head chunk written on the next line: 4 bytes of "DSD " and three 8-byte
        // fields.
        const quint64 total = 28 + fmt.size() + data.size();
        return QByteArrayLiteral("DSD ") + le<quint64>(28) + le<quint64>(total) + le<quint64>(0) + fmt + data;
    }

    static QByteArray dffFile() {
        const QByteArray samples(88200 * 2, char(0x69)); // 0.25 s of DSD64 stereo, interleaved bytes
        const QByteArray name = QByteArrayLiteral("not compressed");
        // The name is stored behind a one-byte length; "not compressed" has 14 bytes, so the field
        // is 4 + 1 + 14 = 19 bytes.
        QByteArray compression = QByteArrayLiteral("DSD ") + char(name.size()) + name;
        // An odd field is padded to an even size, turning the 19 bytes above into 20.
        if (compression.size() % 2)
            compression += '\0';
        // Each property is wrapped by iffChunk, so every sub-chunk carries an 8-byte big-endian
        // length.
        const QByteArray properties = QByteArrayLiteral("SND ") + iffChunk("FS  ", be<quint32>(2822400)) +
                                      iffChunk("CHNL", be<quint16>(2) + QByteArrayLiteral("SLFTSRGT")) +
                                      iffChunk("CMPR", compression);
        const QByteArray body = QByteArrayLiteral("DSD ") + iffChunk("FVER", be<quint32>(0x01050000)) +
                                iffChunk("PROP", properties) + iffChunk("DSD ", samples);
        // The outer length covers the body only, not the 12 bytes of "FRM8" and the length field
        // itself.
        return QByteArrayLiteral("FRM8") + be<quint64>(body.size()) + body;
    }

    static QByteArray svxFile() {
        constexpr int rate = 8000;
        // rate / 2 gives 4000 one-byte samples; at this rate that is half a second.
        QByteArray samples(rate / 2, '\0');
        for (int i = 0; i < samples.size(); ++i)
            samples[i] = char(qRound(100 * std::sin(2 * M_PI * 440 * i / rate)));
        // These fields add up to 4 + 4 + 4 + 2 + 1 + 1 + 4 = 20 bytes, the length written ahead of
        // the header on the next line.
        const QByteArray header = be<quint32>(quint32(samples.size())) + be<quint32>(0) + be<quint32>(0) +
                                  be<quint16>(rate) + char(1) + char(0) + be<quint32>(0x10000);
        const QByteArray body = QByteArrayLiteral("8SVXVHDR") + be<quint32>(header.size()) + header +
                                QByteArrayLiteral("BODY") + be<quint32>(samples.size()) + samples;
        // Unlike iffChunk, this form uses 4-byte lengths, so it is built by hand instead of
        // through that helper.
        return QByteArrayLiteral("FORM") + be<quint32>(body.size()) + body;
    }

    // The width comes from the type argument: le<quint64>(52) gives 8 bytes and le<quint32>(1)
    // gives 4, so the caller picks each field's size by the type it names.
    template <typename T> static QByteArray le(T value) {
        const T stored = qToLittleEndian(value);
        // Copies the value's bytes after the byte swap, so the result has the stored layout on any
        // host.
        return QByteArray(reinterpret_cast<const char*>(&stored), sizeof stored);
    }
    template <typename T> static QByteArray be(T value) {
        const T stored = qToBigEndian(value);
        return QByteArray(reinterpret_cast<const char*>(&stored), sizeof stored);
    }
    static QByteArray iffChunk(const char* id, const QByteArray& body) {
        // The length written is the unpadded body size; the pad byte below is added after the body
        // and is not counted.
        QByteArray chunk = QByteArray(id, 4) + be<quint64>(body.size()) + body;
        if (body.size() % 2)
            chunk += '\0';
        return chunk;
    }

    // Runs the programs two at a time, as many as the machine's two cores take;
    // gives each one's exit code (-1 when it crashed) and standard output.
    struct Finished {
        int exitCode = -1;
        QString out;
        QString err;
    };
    static QList<Finished> runAll(const QString& program, const QList<QStringList>& argumentLists) {
        // The limit that also caps the 300 s wait per process in collect below.
        constexpr int parallel = 2;
        // Results are placed by the index of their argument list, so they keep input order even
        // when the processes finish out of order.
        QList<Finished> results(argumentLists.size());
        QList<std::pair<int, QProcess*>> running;
        // Always waits on the oldest running process, even if a later one has already ended; this
        // keeps the bookkeeping to a simple queue.
        auto collect = [&] {
            auto [index, process] = running.takeFirst();
            process->waitForFinished(300000);
            // A crash or other abnormal end records -1 instead of the exit code, which a caller
            // then treats as a failure.
            results[index] = {process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1,
                              QString::fromUtf8(process->readAllStandardOutput()),
                              QString::fromUtf8(process->readAllStandardError())};
            // The process was created with new and has no parent, so it is deleted here after its
            // output has been read.
            delete process;
        };
        for (int index = 0; index < argumentLists.size(); ++index) {
            // Once two are running, the oldest is waited for before another one starts.
            if (running.size() == parallel)
                collect();
            auto* process = new QProcess;
            process->start(program, argumentLists.at(index));
            running.append({index, process});
        }
        // Drains whatever is still running after the last start.
        while (!running.isEmpty())
            collect();
        return results;
    }

    // Every file decoded to its end: the decoded length in seconds, or -1 when
    // decoding failed.
    static QList<double> decodedSeconds(const QStringList& files) {
        QList<QStringList> commands;
        // The file is decoded in full into the null muxer, and "-progress pipe:1" writes key=value
        // progress lines to standard output; "-map 0:a:0" picks the first audio stream.
        for (const QString& file : files)
            commands << QStringList{QStringLiteral("-nostdin"),
                                    QStringLiteral("-v"),
                                    QStringLiteral("error"),
                                    QStringLiteral("-i"),
                                    file,
                                    QStringLiteral("-map"),
                                    QStringLiteral("0:a:0"),
                                    QStringLiteral("-f"),
                                    QStringLiteral("null"),
                                    QStringLiteral("-"),
                                    QStringLiteral("-nostats"),
                                    QStringLiteral("-progress"),
                                    QStringLiteral("pipe:1")};
        QList<double> seconds;
        static const QRegularExpression outTime(QStringLiteral("out_time_us=(\\d+)"));
        for (const Finished& run : runAll(QStringLiteral("ffmpeg"), commands)) {
            // Progress is reported in several blocks; only the last out_time_us marks the end of
            // the decoded audio.
            QRegularExpressionMatch last;
            for (auto match = outTime.globalMatch(run.out); match.hasNext();)
                last = match.next();
            // Microseconds to seconds, so out_time_us=500000 gives 0.5. A nonzero exit, or no
            // progress line at all, gives -1.
            seconds << (run.exitCode == 0 && last.hasMatch() ? last.captured(1).toDouble() / 1e6 : -1);
        }
        return seconds;
    }

    static QStringList formats() {
        // The order here sets both the data rows and the columns of the final table.
        return {QStringLiteral("mp3"), QStringLiteral("aac"),  QStringLiteral("ogg"),  QStringLiteral("opus"),
                QStringLiteral("wma"), QStringLiteral("flac"), QStringLiteral("alac"), QStringLiteral("wav")};
    }

    QStringList m_sources;                           // the corpus files, absolute
    QList<double> m_sourceSeconds;                   // their decoded lengths
    // Filled one format row at a time and read only by cleanupTestCase.
    QHash<QString, QHash<QString, QString>> m_cells; // format -> source name -> outcome
    // One line for each output whose "Done" line carried a note in parentheses.
    QStringList m_changed;

private slots:
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        // Set in the test's own environment, so the in-process FileAdder and every child started
        // by runAll, which does not set an environment, use the temporary settings folder.
        qputenv("XDG_CONFIG_HOME", path(QStringLiteral("config")).toUtf8());
        QVERIFY(QDir().mkpath(corpus()));
        QList<QStringList> commands;
        for (const Source& source : encodableSources()) {
            // The lavfi sine source is generated at the source's rate and length, and aformat
            // forces its channel layout before it reaches the encoder.
            QStringList command{QStringLiteral("-nostdin"),
                                QStringLiteral("-v"),
                                QStringLiteral("error"),
                                QStringLiteral("-f"),
                                QStringLiteral("lavfi"),
                                QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2")
                                    .arg(source.sampleRate)
                                    .arg(source.seconds),
                                QStringLiteral("-af"),
                                QStringLiteral("aformat=channel_layouts=") + source.layout};
            // Builds each full command: generator arguments, then the source's codec and muxer
            // arguments, then the output file.
            commands << (command << source.arguments << corpus(source.name));
            // Appended in the same order as commands, so made.at(index) below belongs to
            // m_sources.at(index).
            m_sources << corpus(source.name);
        }
        const QList<Finished> made = runAll(QStringLiteral("ffmpeg"), commands);
        for (int index = 0; index < made.size(); ++index)
            QVERIFY2(made.at(index).exitCode == 0,
                     qPrintable(m_sources.at(index) + u' ' + made.at(index).err));

        // These three are written after the ffmpeg-made files, so they take the last three indexes
        // of m_sources.
        QVERIFY(TestSupport::writeFile(corpus(QStringLiteral("dsd.dsf")), dsfFile()));
        QVERIFY(TestSupport::writeFile(corpus(QStringLiteral("dsd-interchange.dff")), dffFile()));
        QVERIFY(TestSupport::writeFile(corpus(QStringLiteral("amiga.8svx")), svxFile()));
        m_sources << corpus(QStringLiteral("dsd.dsf")) << corpus(QStringLiteral("dsd-interchange.dff"))
                  << corpus(QStringLiteral("amiga.8svx"));
        m_sourceSeconds = decodedSeconds(m_sources);
        // Every source, hand-built ones included, must decode to some length; a file ffmpeg cannot
        // read would make every later length check meaningless.
        for (int index = 0; index < m_sources.size(); ++index)
            QVERIFY2(m_sourceSeconds.at(index) > 0, qPrintable(m_sources.at(index)));
    }

    // Every extension of the audio table stands for a kind the linked FFmpeg
    // reads: a file of each kind goes through a folder's extension gate and is
    // added. Kinds nothing here can write are checked for their demuxer and
    // decoder instead.
    void everyAudioExtensionIsAdded() {
        struct Unwritable {
            const char* extension;
            const char* demuxer;
            const char* decoder;
        };
        // Extensions with no corpus file must be listed here; ".amr" is included because
        // speech.amr exists only when its encoder is linked.
        const QList<Unwritable> unwritable = {
            {".ape", "ape", "ape"},   {".tak", "tak", "tak"},   {".shn", "shn", "shorten"},
            {".mpc", "mpc8", "mpc8"}, {".amr", "amr", "amrnb"},
        };
        const QString gated = path(QStringLiteral("gated"));
        QVERIFY(QDir().mkpath(gated));
        QStringList copied;
        QStringList extensions = FileAdder::AudioExtensions;
        // Without this, an extension listed twice would copy the same file twice and throw off the
        // count check at the end.
        extensions.removeDuplicates();
        for (const QString& extension : std::as_const(extensions)) {
            // ".ra" is skipped here because its file is written separately below.
            if (extension == QLatin1String(".ra"))
                continue;
            // Takes the first corpus file with this ending, so ".m4a" is covered by aac.m4a and
            // not alac.m4a.
            const auto source = std::find_if(m_sources.cbegin(), m_sources.cend(),
                                             [&](const QString& file) { return file.endsWith(extension); });
            if (source != m_sources.cend()) {
                // The copy's extension is upper-cased, so a gate that compared extensions
                // case-sensitively would miss the file and fail the missing check.
                const QString copy = gated + QStringLiteral("/kind") + extension.toUpper();
                QVERIFY(QFile::copy(*source, copy));
                copied << copy;
                continue;
            }
            const auto known =
                std::find_if(unwritable.cbegin(), unwritable.cend(),
                             [&](const Unwritable& kind) { return extension == kind.extension; });
            // An extension without a corpus file that is not in the list above fails the test, so
            // new extensions need a test file or a listed demuxer and decoder.
            QVERIFY2(known != unwritable.cend(), qPrintable(extension + QStringLiteral(" has no test file")));
            QVERIFY2(av_find_input_format(known->demuxer), known->demuxer);
            QVERIFY2(avcodec_find_decoder_by_name(known->decoder), known->decoder);
        }
        // ffmpeg writes RealAudio files without a length, which no conversion
        // can be measured against; the kind is only added here.
        const QString real = gated + QStringLiteral("/kind.ra");
        QVERIFY(TestSupport::RunFFmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"),
                                                   QStringLiteral("-i"),
                                                   QStringLiteral("sine=sample_rate=8000:duration=1")} +
                                       args("-c:a real_144 -f rm") + QStringList{real}));
        // Counted as copied, so the scan must pick it up even though it is never converted.
        copied << real;
        // Not an audio extension; since added must equal copied in size, picking this file up
        // would fail the count check.
        QVERIFY(TestSupport::writeFile(gated + QStringLiteral("/notes.txt"), "not audio"));

        FileListModel files;
        LogModel log;
        FileAdder adder(files, log, path(QStringLiteral("covers")));
        adder.addFolder(gated, false);
        QStringList added;
        for (const MediaFile& file : files.mediaFiles())
            added << file.filePath;
        QStringList missing;
        for (const QString& file : std::as_const(copied)) {
            if (!added.contains(file))
                missing << file;
        }
        // The last log message is printed with the list of missing files to show why the scan
        // passed them over.
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u' ') + u'\n' + log.entries().last().message));
        QCOMPARE(added.size(), copied.size());
        // Every file that went through the gate must also have been added without failure.
        QCOMPARE(adder.failedCount(), 0);
    }

    // The corpus to one format at the stored defaults: every file is added and
    // converted, every output decodes to its source's length within 0.2 s.
    void corpusConvertsToEveryFormat_data() {
        QTest::addColumn<QString>("format");
        // One row per format, named after it, so a failure report names the format.
        for (const QString& format : formats())
            QTest::newRow(qPrintable(format)) << format;
    }
    void corpusConvertsToEveryFormat() {
        QFETCH(QString, format);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        QProcess run;
        run.setProcessEnvironment(env);
        // The whole corpus folder is one input, so velmo-convert itself must find and convert
        // every file; "-j 2" runs two conversions at once.
        run.start(QDir(TestSupport::programDir()).filePath(QStringLiteral("velmo-convert")),
                  {QStringLiteral("-f"), format, QStringLiteral("-j"), QStringLiteral("2"),
                   QStringLiteral("-o"), path(QStringLiteral("out-") + format), corpus()});
        QVERIFY(run.waitForFinished(600000));
        const QString out = QString::fromUtf8(run.readAllStandardOutput());
        // Both streams are shown on failure, because the reason may be in either one.
        QVERIFY2(run.exitCode() == 0, qPrintable(out + QString::fromUtf8(run.readAllStandardError())));

        // "Done (note): source -> output"
        static const QRegularExpression doneLine(QStringLiteral("^Done(?: \\((.*)\\))?: (.*) -> (.*)$"),
                                                 QRegularExpression::MultilineOption);
        QHash<QString, QString> outputs;
        QHash<QString, QString> notes;
        for (auto match = doneLine.globalMatch(out); match.hasNext();) {
            // For "Done: a -> b" group 1 is empty, group 2 is the source and group 3 the output; a
            // note in parentheses goes into group 1.
            const QRegularExpressionMatch done = match.next();
            outputs.insert(done.captured(2), done.captured(3));
            if (!done.captured(1).isEmpty())
                notes.insert(done.captured(2), done.captured(1));
        }
        // Each source must have its own "Done" line; a source without one shrinks this map and
        // fails here.
        QCOMPARE(outputs.size(), m_sources.size());

        QStringList decoded;
        // Kept in m_sources order, so seconds.at(row) belongs to m_sources.at(row).
        for (const QString& source : std::as_const(m_sources))
            decoded << outputs.value(source);
        const QList<double> seconds = decodedSeconds(decoded);
        QCOMPARE(seconds.size(), decoded.size());
        QStringList wrong;
        for (int row = 0; row < m_sources.size(); ++row) {
            const QString name = QFileInfo(m_sources.at(row)).fileName();
            const double expected = m_sourceSeconds.at(row);
            // A 0.5 s source passes at an output length of 0.62 s and fails at 0.75 s; -1 from a
            // failed decode never passes.
            const bool good = seconds.at(row) >= 0 && std::abs(seconds.at(row) - expected) <= 0.2;
            const QString note = notes.value(m_sources.at(row));
            // The cell is "ok" or "WRONG", with " *" added when velmo-convert reported a note for
            // that file.
            m_cells[format][name] = (good ? QStringLiteral("ok") : QStringLiteral("WRONG")) +
                                    (note.isEmpty() ? QString() : QStringLiteral(" *"));
            if (!note.isEmpty())
                m_changed << name + QStringLiteral(" to ") + format + QStringLiteral(": ") + note;
            // Listed so that all wrong files of a format are reported together instead of stopping
            // at the first.
            if (!good)
                wrong << QStringLiteral("%1: %2 s for %3 s").arg(name).arg(seconds.at(row)).arg(expected);
        }
        // Checked only after the loop, so every cell of this format is recorded even when the row
        // fails.
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(u'\n')));
    }

    // The matrix of what was run, and the files whose settings were changed.
    void cleanupTestCase() {
        // Nothing ran for any format, so there is no table to print.
        if (m_cells.isEmpty())
            return;
        QStringList matrix = {QStringLiteral("| input | ") + formats().join(QStringLiteral(" | ")) +
                              QStringLiteral(" |")};
        for (const QString& source : std::as_const(m_sources)) {
            const QString name = QFileInfo(source).fileName();
            QString line = QStringLiteral("| ") + name + u' ';
            // "-" marks a format row that ended before recording this source, for example at the
            // count check above.
            for (const QString& format : formats())
                line += QStringLiteral("| ") + m_cells.value(format).value(name, QStringLiteral("-")) + u' ';
            matrix << line + u'|';
        }
        // noquote keeps the table's lines and separators exactly as built, without quotes.
        qInfo().noquote() << u'\n' + matrix.join(u'\n') + QStringLiteral("\n\n* changed:\n") +
                                 m_changed.join(u'\n');
    }
};

// Creates a QCoreApplication without a GUI and runs the private slots in order: initTestCase, the
// tests, then cleanupTestCase.
QTEST_GUILESS_MAIN(TestInputCorpus)
#include "tst_inputcorpus.moc"
