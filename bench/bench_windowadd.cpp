// Adding many files through the main window: 10,000 small files, dropped on
// the window (offscreen) as one folder, against probing the same files with the
// probe alone (the same FileProbe the add queue uses, in a plain loop: no window,
// no list, no thread hand-off). Prints the time ratio
// (target 1.2 or less), the longest stall of the window's event loop during the
// add, seen by a 5 ms timer (target 50 ms or less), and the peak memory of the
// add (target below 250 MB). The rounds alternate; the best of each counts.

#include "media/FileProbe.h"
#include "ui/DesktopSession.h"
#include "ui/FileAddCommands.h"
#include "ui/ProgramWindows.h"

#include "TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace {

// VELMO_BENCH_FILES and VELMO_BENCH_ROUNDS make a shorter run, for profiling.
const int FileCount = qEnvironmentVariableIntValue("VELMO_BENCH_FILES") > 0
                          ? qEnvironmentVariableIntValue("VELMO_BENCH_FILES")
                          : 10000;
const int Rounds = qEnvironmentVariableIntValue("VELMO_BENCH_ROUNDS") > 0
                       ? qEnvironmentVariableIntValue("VELMO_BENCH_ROUNDS")
                       : 2;
constexpr int StallProbeMs = 5;

// The peak resident size since the last reset, in kB (VmHWM).
qint64 peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

// Starts the peak over from the present size (Linux 4.0 and later).
void resetPeakResident() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

qint64 probeOnly(const QStringList& files, const QString& coverFolder, int& failures) {
    FileProbe probe(nullptr, coverFolder);
    const std::atomic<bool> neverStopped{false};
    QElapsedTimer clock;
    clock.start();
    for (const QString& file : files) {
        const ProbeResult result = probe.probe(file, neverStopped);
        if (!result.errorText.isEmpty() || result.audioStreams.isEmpty())
            ++failures;
    }
    return clock.elapsed();
}

struct WindowRound {
    qint64 ms = 0;
    qint64 longestStallMs = 0;
    qint64 peakKb = 0;
    int rows = 0;
};

WindowRound throughTheWindow(const ProgramPaths& paths, const QString& folder) {
    WindowRound result;
    resetPeakResident();
    ProgramWindows windows(paths);
    windows.mainWindow.show();
    QCoreApplication::processEvents();

    // The probe: a timer that should fire every 5 ms; its worst lateness is the
    // longest time the window could not answer.
    QElapsedTimer sinceLastTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(StallProbeMs);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        result.longestStallMs = qMax(result.longestStallMs, sinceLastTick.elapsed() - StallProbeMs);
        sinceLastTick.restart();
    });

    QElapsedTimer clock;
    clock.start();
    sinceLastTick.start();
    probe.start();
    windows.mainWindow.adding().addPaths({folder});
    probe.stop();
    result.ms = clock.elapsed();
    result.rows = windows.mainWindow.session().files().rowCount();
    result.peakKb = peakResidentKb();
    return result;
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", QDir(home.path()).filePath(QStringLiteral("runtime")).toUtf8());
    QDir().mkpath(QDir(home.path()).filePath(QStringLiteral("runtime")));
    QFile::setPermissions(QDir(home.path()).filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QApplication app(argc, argv);

    ProgramPaths paths;
    QString error;
    if (!ProgramStartup::prepare(paths, error)) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(error));
        return 1;
    }

    // One small MP3, linked under 10,000 names: every name is a file of its own
    // to the adder and the probe, while the disk holds it once.
    const QString folder = QDir(home.path()).filePath(QStringLiteral("many files"));
    QDir().mkpath(folder);
    const QString source = QDir(home.path()).filePath(QStringLiteral("source.mp3"));
    if (!TestSupport::makeTone(source, 0.5)) {
        std::fprintf(stderr, "could not make the source file\n");
        return 1;
    }
    QStringList files;
    for (int index = 0; index < FileCount; ++index) {
        const QString name =
            QDir(folder).filePath(QStringLiteral("track %1.mp3").arg(index, 5, 10, QLatin1Char('0')));
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(name).constData()) != 0) {
            std::fprintf(stderr, "could not link %s\n", qPrintable(name));
            return 1;
        }
        files << name;
    }

    qint64 bestProbeMs = -1;
    WindowRound best;
    int failures = 0;
    for (int round = 1; round <= Rounds; ++round) {
        const qint64 probeMs = probeOnly(files, paths.tempCoverArtFolderPath, failures);
        const WindowRound window = throughTheWindow(paths, folder);
        std::printf(
            "round %d: probe only %lld ms, through the window %lld ms (%d rows), longest stall %lld ms, "
            "peak %lld MB\n",
            round, static_cast<long long>(probeMs), static_cast<long long>(window.ms), window.rows,
            static_cast<long long>(window.longestStallMs), static_cast<long long>(window.peakKb / 1024));
        if (window.rows != FileCount)
            ++failures;
        if (bestProbeMs < 0 || probeMs < bestProbeMs)
            bestProbeMs = probeMs;
        if (best.ms == 0 || window.ms < best.ms)
            best = window;
    }

    std::printf("files: %d, failures: %d\n", FileCount, failures);
    std::printf("time through the window / probe only: %.3f (target <= 1.2)\n",
                bestProbeMs > 0 ? double(best.ms) / double(bestProbeMs) : 0.0);
    std::printf("longest event-loop stall during the add: %lld ms (target <= 50)\n",
                static_cast<long long>(best.longestStallMs));
    std::printf("peak memory of the add: %lld MB (target < 250)\n",
                static_cast<long long>(best.peakKb / 1024));
    return failures == 0 ? 0 : 1;
}
