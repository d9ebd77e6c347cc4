// The preview player's cost: the processor time the process spends while it
// plays a 60 s 44.1 kHz stereo FLAC file to its end, against the real time the
// playing takes (baseline: 1 % of one core), and the latency from the call that
// starts a file to its first audio callback (the Play report), over 20 starts,
// and the time a stop takes. The audio goes to SDL's dummy driver unless
// SDL_AUDIODRIVER names another; the dummy device takes a buffer every 23 ms as
// a real one does, but by sleeping, so on a busy machine it runs slow and the
// file takes longer than 60 s.

#include "player/PlaybackEngine.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <sys/resource.h>

namespace {

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop until the engine reports `state` or the time is up.
bool waitForState(PlaybackEngine& engine, PlaybackEngine::State state, int timeoutMs) {
    QEventLoop loop;
    bool reached = false;
    QObject::connect(&engine, &PlaybackEngine::stateChanged, &loop, [&](PlaybackEngine::State reported) {
        if (reported == state) {
            reached = true;
            loop.quit();
        }
    });
    QObject::connect(&engine, &PlaybackEngine::openFailed, &loop, &QEventLoop::quit);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return reached;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString flac = dir.filePath(QStringLiteral("minute.flac"));
    if (!TestSupport::makeTone(flac, 60)) {
        out << "could not make the 60 s FLAC file\n";
        return 1;
    }
    out << "audio driver: " << qgetenv("SDL_AUDIODRIVER") << '\n';

    PlaybackEngine engine;
    QElapsedTimer clock;
    double openedAt = 0;
    QObject::connect(&engine, &PlaybackEngine::fileOpened,
                     [&](qint64) { openedAt = double(clock.nsecsElapsed()) / 1e6; });
    QList<double> toOpened;
    QList<double> toPlay;
    QList<double> stops;
    for (int round = 0; round < 20; ++round) {
        clock.start();
        engine.tryOpen(flac);
        if (!waitForState(engine, PlaybackEngine::State::Play, 10000)) {
            out << "no sound: " << engine.lastError() << '\n';
            return 1;
        }
        toPlay << double(clock.nsecsElapsed()) / 1e6;
        toOpened << openedAt;
        clock.start();
        engine.stop();
        stops << double(clock.nsecsElapsed()) / 1e6;
    }
    const auto summary = [](QList<double> values) {
        std::sort(values.begin(), values.end());
        return QStringLiteral("median %1 ms, best %2 ms, worst %3 ms")
            .arg(values[values.size() / 2], 0, 'f', 1)
            .arg(values.first(), 0, 'f', 1)
            .arg(values.last(), 0, 'f', 1);
    };
    out << "over 20 starts of the file:\n";
    out << "  play to file opened (device open, sound about to start): " << summary(toOpened) << '\n';
    out << "  play to first audio callback: " << summary(toPlay) << '\n';
    out << "  stop, waiting for the decoding thread and the device: " << summary(stops) << '\n';
    out.flush();

    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    engine.tryOpen(flac);
    if (!waitForState(engine, PlaybackEngine::State::Stop, 120000)) {
        out << "the file did not play to its end\n";
        return 1;
    }
    const double cpu = processCpuSeconds() - cpuBefore;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double share = cpu / seconds * 100.0;
    out << QStringLiteral("60 s FLAC played in %1 s of real time using %2 s of processor time: "
                          "%3 % of one core, %4x the 1 % baseline\n")
               .arg(seconds, 0, 'f', 2)
               .arg(cpu, 0, 'f', 3)
               .arg(share, 0, 'f', 3)
               .arg(share / 1.0, 0, 'f', 2);
    return 0;
}
