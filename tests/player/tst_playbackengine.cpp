/*
 * Exercises a PlaybackEngine from start to finish on real media files that ffmpeg generates in a
 * temporary folder. The tests cover opening, playing to the end, pausing, choosing a stream,
 * volume, failures, rapid reopening and stopping, and destruction. A Recorder attached to each
 * engine turns every signal into a text event in arrival order and keeps positions apart, so whole
 * sequences can be compared. Thread counts from /proc/self/task, taken before and after, show
 * whether the engine leaves a worker behind. SDL uses its dummy driver for the whole run, and
 * single tests switch drivers through ScopedEnv before tryOpen.
 */
#include "player/PlaybackEngine.h"

#include "MediaFixtures.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using State = PlaybackEngine::State;

namespace {

// Only bounds the QTRY waits: they return as soon as their condition holds, so a passing run never
// waits this long.
constexpr int WaitMs = 30000; // generous: the machine may be busy with other builds

// Every signal of an engine in the order it came, with the positions apart.
struct Recorder {
    // Durations and positions arrive in microseconds, so a 1.5 s file is recorded as "opened
    // 1500000".
    QStringList events; // "opened 1500000", "failed <text>", "Play", "Pause", ...
    // Kept apart from events because there are many of them, which keeps the exact comparisons of
    // events short.
    QList<qint64> positions;

    // Each signal appends to the same list, so the list order is the order in which the handlers
    // ran.
    explicit Recorder(PlaybackEngine& engine) {
        QObject::connect(&engine, &PlaybackEngine::fileOpened,
                         [this](qint64 duration) { events << QStringLiteral("opened %1").arg(duration); });
        QObject::connect(&engine, &PlaybackEngine::openFailed,
                         [this](const QString& text) { events << QStringLiteral("failed ") + text; });
        QObject::connect(&engine, &PlaybackEngine::stateChanged, [this](State state) {
            // The state's enumerator name is turned into text through QMetaEnum, so State::Play is
            // recorded as "Play"; this needs State registered with the meta-object system.
            events << QString::fromLatin1(QMetaEnum::fromType<State>().valueToKey(static_cast<int>(state)));
        });
        QObject::connect(&engine, &PlaybackEngine::positionChanged,
                         [this](qint64 position) { positions << position; });
    }
    // Matches whole events only, so "opened" alone never matches "opened 1500000".
    bool has(const QString& event) const { return events.contains(event); }
};

int threadCount() {
    // Each entry of /proc/self/task is one thread of this process, so the count is Linux-only.
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

// Sets an environment variable for one scope; SDL reads its driver choice when
// the audio starts, which the engine does for every file.
class ScopedEnv {
public:
    // Records whether the variable existed as well as its old value, so the destructor can tell
    // "unset" apart from "set to empty".
    ScopedEnv(const char* name, const QByteArray& value) : m_name(name), m_old(qgetenv(name)) {
        m_had = qEnvironmentVariableIsSet(name);
        qputenv(name, value);
    }
    ~ScopedEnv() {
        // Puts back exactly what was there before, or removes the variable if it had not been set.
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    // Keeps the pointer rather than a copy, so the name must outlive the object; every caller here
    // passes a string literal.
    const char* m_name;
    QByteArray m_old;
    bool m_had = false;
};

// What the disk driver wrote: interleaved float frames, with the silence the
// device plays before the start, in gaps and after the end left out.
struct Heard {
    qint64 frames = 0;
    float peak = 0;
    double frequency = 0; // of the first channel, from its zero crossings
};

// Frames whose channels are all exactly zero are skipped entirely, so they count neither as frames
// nor as crossings. Sign changes of channel 0 between kept frames are counted, and two crossings
// make one period. For example, 1000 Hz heard for 44100 frames at 44100 Hz gives about 2000
// crossings, and 2000 / 2 / 1 s = 1000 Hz.
Heard listen(const QByteArray& raw, int channels, int sampleRate) {
    const auto* samples = reinterpret_cast<const float*>(raw.constData());
    // Frames = bytes / 4 / channels; the integer division drops a trailing partial frame.
    const qsizetype total = raw.size() / qsizetype(sizeof(float)) / channels;
    Heard heard;
    int crossings = 0;
    float previous = 0;
    for (qsizetype i = 0; i < total; ++i) {
        const float* frame = samples + i * channels;
        if (std::all_of(frame, frame + channels, [](float s) { return s == 0.0f; }))
            continue;
        for (int c = 0; c < channels; ++c)
            heard.peak = std::max(heard.peak, std::abs(frame[c]));
        // The first kept frame has no predecessor, so its sign is never compared with the initial
        // zero.
        if (heard.frames > 0 && (previous < 0) != (frame[0] < 0))
            ++crossings;
        previous = frame[0];
        ++heard.frames;
    }
    // With nothing heard, frequency stays 0, which is what the silent row expects.
    if (heard.frames > 0)
        heard.frequency = crossings / 2.0 / (double(heard.frames) / sampleRate);
    return heard;
}

} // namespace

// Every media file is made once in initTestCase and shared by all tests; the files are removed
// with m_dir when the test object goes.
class TestPlaybackEngine : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_shortFlac;  // 1.5 s
    QString m_longFlac;   // 4 s
    QString m_twoStreams; // 440 Hz for 0.5 s, and a second stream of 1000 Hz for 1 s
    QString m_film;       // a film stream first, an audio stream second
    // One second of picture and no audio stream at all.
    QString m_filmOnly;

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Never a sound from the tests, whatever the machine has.
        qputenv("SDL_AUDIODRIVER", "dummy");
        m_shortFlac = m_dir.filePath(QStringLiteral("short tone.flac"));
        QVERIFY(TestSupport::makeTone(m_shortFlac, 1.5));
        m_longFlac = m_dir.filePath(QStringLiteral("long.flac"));
        QVERIFY(TestSupport::makeTone(m_longFlac, 4));
        m_twoStreams = m_dir.filePath(QStringLiteral("two streams.mka"));
        // Both inputs are mapped, so the file holds two separate audio streams. The pan filter
        // makes each stream stereo with the same sample on both channels, which is why listen
        // reads only channel 0.
        QVERIFY(TestSupport::RunFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=0.5"),
                                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=1"),
                                        QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                                        QStringLiteral("1"), QStringLiteral("-af"),
                                        QStringLiteral("pan=stereo|c0=c0|c1=c0"), QStringLiteral("-c:a"),
                                        QStringLiteral("flac"), m_twoStreams}));
        m_film = m_dir.filePath(QStringLiteral("film.mkv"));
        QVERIFY(MediaFixtures::makeFilmWithCover(m_film, QStringLiteral("green"), QStringLiteral("red")));
        m_filmOnly = m_dir.filePath(QStringLiteral("film only.mkv"));
        QVERIFY(TestSupport::RunFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("testsrc=d=1:s=64x48"), QStringLiteral("-c:v"),
                                        QStringLiteral("mpeg4"), m_filmOnly}));
    }

    // Both rows must end in exactly one Stop, however the stop comes about.
    void playsToTheEndThenStops_data() {
        QTest::addColumn<bool>("receiverStopsOnEnd");
        QTest::newRow("the engine stops itself") << false;
        QTest::newRow("the receiver of End stops") << true;
    }

    void playsToTheEndThenStops() {
        QFETCH(bool, receiverStopsOnEnd);
        const int threadsBefore = threadCount();
        PlaybackEngine engine;
        Recorder recorder(engine);
        if (receiverStopsOnEnd) {
            // The stop happens inside the End notification itself, so the engine must accept stop
            // while it is emitting and still report Stop only once.
            connect(&engine, &PlaybackEngine::stateChanged, &engine, [&engine](State state) {
                if (state == State::End)
                    engine.stop();
            });
        }
        engine.tryOpen(m_shortFlac);
        QVERIFY(engine.isActive());
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(QStringLiteral("Stop")), WaitMs);
        // The exact list also proves that nothing else, such as a second Stop or a Pause, was
        // emitted.
        QCOMPARE(recorder.events, QStringList({QStringLiteral("opened 1500000"), QStringLiteral("Play"),
                                               QStringLiteral("End"), QStringLiteral("Stop")}));
        QVERIFY(!engine.isActive());

        // At least three positions are needed for the growth check to mean something; the last one
        // must lie within 30 ms of the 1.5 s end.
        QVERIFY(recorder.positions.size() >= 3);
        for (qsizetype i = 1; i < recorder.positions.size(); ++i)
            QVERIFY2(recorder.positions[i] > recorder.positions[i - 1], "positions only grow");
        QVERIFY(std::abs(recorder.positions.last() - 1500000) < 30000);
        // Compared immediately after Stop, so the worker threads must already be joined once Stop
        // has been seen.
        QCOMPARE(threadCount(), threadsBefore);
    }

    void pauseHoldsThePosition() {
        PlaybackEngine engine;
        Recorder recorder(engine);
        // The exact event list compared later proves that this call emitted nothing.
        engine.togglePause(); // nothing open yet: nothing happens
        engine.tryOpen(m_longFlac);
        // Pausing only after 0.2 s of progress makes sure the pause hits a file that is really
        // playing.
        QTRY_VERIFY_WITH_TIMEOUT(engine.position() > 200000, WaitMs);

        engine.togglePause();
        QVERIFY(engine.isPaused());
        QTest::qWait(100); // a callback under way finishes its buffer
        // The position is sampled after the buffer in flight is done; it must not move during 600
        // ms of pause.
        const qint64 held = engine.position();
        QTest::qWait(600);
        QCOMPARE(engine.position(), held);

        engine.togglePause();
        QVERIFY(!engine.isPaused());
        QTRY_VERIFY_WITH_TIMEOUT(engine.position() > held, WaitMs);
        engine.stop();
        QCOMPARE(recorder.events,
                 QStringList({QStringLiteral("opened 4000000"), QStringLiteral("Play"),
                              QStringLiteral("Pause"), QStringLiteral("Resume"), QStringLiteral("Stop")}));
        // Stopping resets the position to 0.
        QCOMPARE(engine.position(), 0);
    }

    // SDL's disk driver writes what the device plays to a file: the chosen
    // stream's tone, at the chosen volume, and all of it.
    void playsTheChosenStreamAtTheVolume_data() {
        // Volume runs from 0 to 128: 64 halves the 0.125 peak to 0.0625, and 500 is clamped to
        // 128. Index -1 lets the engine pick the main stream, which here is the 440 Hz one.
        QTest::addColumn<int>("streamIndex");
        QTest::addColumn<int>("volume");
        QTest::addColumn<double>("frequency");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<float>("peak");
        // ffmpeg's sine source has an amplitude of 1/8.
        QTest::newRow("first stream, full volume") << 0 << 128 << 440.0 << 0.5 << 0.125f;
        QTest::newRow("second stream, full volume") << 1 << 128 << 1000.0 << 1.0 << 0.125f;
        QTest::newRow("main stream") << -1 << 128 << 440.0 << 0.5 << 0.125f;
        QTest::newRow("second stream, half volume") << 1 << 64 << 1000.0 << 1.0 << 0.0625f;
        // At volume 0 every frame is zero, so listen keeps nothing and reports peak and frequency
        // as 0.
        QTest::newRow("second stream, silent") << 1 << 0 << 0.0 << 1.0 << 0.0f;
        QTest::newRow("volume above the range") << 1 << 500 << 1000.0 << 1.0 << 0.125f;
    }

    void playsTheChosenStreamAtTheVolume() {
        QFETCH(int, streamIndex);
        QFETCH(int, volume);
        QFETCH(double, frequency);
        QFETCH(double, seconds);
        QFETCH(float, peak);
        const QString output = m_dir.filePath(QStringLiteral("heard.raw"));
        // Removing the output first makes sure an earlier row's output can never be read as this
        // row's.
        QFile::remove(output);
        // Both ScopedEnv objects are declared before the engine, so they are destroyed after it
        // and the disk driver stays in place for the whole playback.
        const ScopedEnv driver("SDL_AUDIODRIVER", "disk");
        const ScopedEnv file("SDL_DISKAUDIOFILE", QFile::encodeName(output));

        PlaybackEngine engine;
        Recorder recorder(engine);
        engine.setVolume(volume);
        // The stored volume is the clamped value, so 500 reads back as 128.
        QCOMPARE(engine.volume(), std::clamp(volume, 0, 128));
        engine.tryOpen(m_twoStreams, streamIndex);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(QStringLiteral("Stop")), WaitMs);
        // Matroska keeps no length per stream: the file's is reported.
        QCOMPARE(recorder.events.first(), QStringLiteral("opened 1000000"));
        // The last position follows the chosen stream's own length, 0.5 s or 1 s, even though
        // "opened" reported the file's 1 s.
        QVERIFY(std::abs(recorder.positions.last() - seconds * 1000000) < 30000);

        // Two channels at 44100 Hz, matching the pan filter and the sample rate of the generated
        // file.
        const Heard heard = listen(TestSupport::readFile(output), 2, 44100);
        QVERIFY2(std::abs(heard.peak - peak) <= 0.01f, qPrintable(QString::number(heard.peak)));
        // Frequency and length can only be measured when something was heard.
        if (volume > 0) {
            QVERIFY2(std::abs(heard.frequency - frequency) < frequency * 0.02,
                     qPrintable(QString::number(heard.frequency)));
            // The tone's own zero samples count as silence: 1000 Hz has one in 441.
            QVERIFY2(std::abs(heard.frames - seconds * 44100) <= 150,
                     qPrintable(QString::number(heard.frames)));
        }
    }

    void failsToOpen_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("streamIndex");
        QTest::addColumn<QString>("reason");
        const QString text = m_dir.filePath(QStringLiteral("notes.mp3"));
        // Fifty repeats give the probe a body of plain text to reject rather than an almost empty
        // file.
        QVERIFY(TestSupport::writeFile(text, QByteArray("just some words, no sound\n").repeated(50)));
        QTest::newRow("text with an audio name") << text << -1 << QStringLiteral("Invalid data found");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("gone.flac")) << -1
                                 << QStringLiteral("No such file or directory");
        QTest::newRow("folder") << m_dir.path() << -1 << QStringLiteral("Is a directory");
        QTest::newRow("film without sound") << m_filmOnly << -1 << QStringLiteral("no audio stream");
        QTest::newRow("the film's picture stream")
            << m_film << 0 << QStringLiteral("stream 0 is not an audio stream");
        QTest::newRow("an index past the streams")
            << m_film << 7 << QStringLiteral("stream 7 is not an audio stream");
        // An empty path must fail like a missing file, not be treated as some default.
        QTest::newRow("nothing chosen") << QString() << -1 << QStringLiteral("No such file or directory");
    }

    void failsToOpen() {
        QFETCH(QString, path);
        QFETCH(int, streamIndex);
        QFETCH(QString, reason);
        const int threadsBefore = threadCount();
        PlaybackEngine engine;
        Recorder recorder(engine);
        engine.tryOpen(path, streamIndex);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.events.isEmpty(), WaitMs);
        // The extra 50 ms would catch a late state change or Stop arriving after the failure.
        QTest::qWait(50);
        QCOMPARE(recorder.events.size(), 1); // no state, no Stop
        // Every failure message starts with the path and ": ", followed by the reason.
        const QString expected = path + QStringLiteral(": ");
        QVERIFY2(recorder.events.first().startsWith(QStringLiteral("failed ") + expected),
                 qPrintable(recorder.events.first()));
        QVERIFY2(engine.lastError().contains(reason), qPrintable(engine.lastError()));
        // The signal text and lastError must be the same string.
        QCOMPARE(QStringLiteral("failed ") + engine.lastError(), recorder.events.first());
        QVERIFY(!engine.isActive());
        // A failed open must not leave a thread running either.
        QCOMPARE(threadCount(), threadsBefore);
    }

    void playsTheSoundOfAFilm() {
        PlaybackEngine engine;
        Recorder recorder(engine);
        // Stream 1 is the film's audio; stream 0 is its picture, which failsToOpen shows is
        // rejected.
        engine.tryOpen(m_film, 1);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(QStringLiteral("Stop")), WaitMs);
        QCOMPARE(recorder.events, QStringList({QStringLiteral("opened 1000000"), QStringLiteral("Play"),
                                               QStringLiteral("End"), QStringLiteral("Stop")}));
    }

    void withoutAnAudioDeviceOpeningFails() {
        // An unknown driver makes the audio device fail to open, after the file itself was read
        // successfully.
        const ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
        PlaybackEngine engine;
        Recorder recorder(engine);
        engine.tryOpen(m_shortFlac);
        QTRY_VERIFY_WITH_TIMEOUT(!recorder.events.isEmpty(), WaitMs);
        // A single event means the failure came without any Play or Stop.
        QCOMPARE(recorder.events.size(), 1);
        QVERIFY2(engine.lastError().startsWith(m_shortFlac + QStringLiteral(": no audio output (")),
                 qPrintable(engine.lastError()));
        QVERIFY(!engine.isActive());
    }

    // Stops at every moment of opening and playing, and files opened over each
    // other: every open file reports its own length, a stop reports Stop once,
    // nothing of a stopped file comes later, and no thread is left.
    void rapidOpenAndStop() {
        // Rounds alternate between the short and the long file. Rounds with round % 4 == 0 stop
        // right after tryOpen; the others wait (round * 7) % 60 ms first, for example 3 ms in
        // round 9. Rounds with round % 3 == 2 are left playing, so the next tryOpen must stop
        // them.
        const int threadsBefore = threadCount();
        PlaybackEngine engine;
        Recorder recorder(engine);
        bool stillPlaying = false;
        for (int round = 0; round < 40; ++round) {
            const bool longOne = round % 2 == 1;
            recorder.events.clear();
            engine.tryOpen(longOne ? m_longFlac : m_shortFlac);
            // Opening over a file that plays stops it first.
            QCOMPARE(recorder.events, stillPlaying ? QStringList{QStringLiteral("Stop")} : QStringList());
            recorder.events.clear();
            if (round % 4 != 0)
                QTest::qWait((round * 7) % 60);
            // Whatever arrived during the wait, an "opened" must carry this round's length and
            // never that of an earlier file.
            for (const QString& event : std::as_const(recorder.events)) {
                if (event.startsWith(QStringLiteral("opened ")))
                    QCOMPARE(event,
                             longOne ? QStringLiteral("opened 4000000") : QStringLiteral("opened 1500000"));
            }
            stillPlaying = round % 3 == 2;
            if (stillPlaying)
                continue;
            engine.stop();
            // Exactly one Stop, and it is the last event, even when stop interrupts a file that is
            // still opening.
            QCOMPARE(recorder.events.count(QStringLiteral("Stop")), 1);
            QCOMPARE(recorder.events.last(), QStringLiteral("Stop"));
            QVERIFY(!engine.isActive());
        }
        // After the last stop, 300 ms of silence shows that nothing of any earlier file is still
        // on its way.
        engine.stop();
        recorder.events.clear();
        QTest::qWait(300);
        QCOMPARE(recorder.events, QStringList());
        QCOMPARE(threadCount(), threadsBefore);
    }

    void destroyedWhilePlaying() {
        const int threadsBefore = threadCount();
        auto engine = std::make_unique<PlaybackEngine>();
        Recorder recorder(*engine);
        engine->tryOpen(m_longFlac);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.has(QStringLiteral("Play")), WaitMs);
        // Compared right after destruction, so the destructor must join its threads before it
        // returns.
        engine.reset();
        QCOMPARE(threadCount(), threadsBefore);
        QTest::qWait(100); // anything still posted to the gone engine is dropped
    }
};

// Starts a QCoreApplication without a GUI, whose event loop the QTRY waits and qWait calls spin to
// deliver the engine's signals.
QTEST_GUILESS_MAIN(TestPlaybackEngine)
#include "tst_playbackengine.moc"
