// A whole run through the main window, as the user starts it with "Convert"
// (offscreen, real ffmpeg): 16 files of 60 s FLAC to MP3 CBR 192 in 2 slots,
// against plain ffmpeg processes started by "xargs -P 2" with the very argument
// lists the window's run uses, at the same low priority, alternating the two.
// Prints the wall-time ratio (target at most 1.03) and the program's own
// processor time as a share of its ffmpeg processes' (target at most 2 %).
// The wall-time target is judged on the median of the rounds' ratios: on a
// shared machine a round now and then finds ffmpeg slowed (its processes need
// a fifth more processor time for the same work), on either side, and that one
// round moves the ratio of the totals by more than the target's margin. The
// ratio of the totals is printed as well.

#include "TestSupport.h"
#include "engine/ConversionRun.h"
#include "settings/Presets.h"
#include "settings/ProgramSettings.h"
#include "ui/DesktopSession.h"
#include "ui/EncodingColumn.h"
#include "ui/EncodingPanel.h"
#include "ui/FileAddCommands.h"
#include "ui/ProgramWindows.h"
#include "ui/RunCommands.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int FileCount = 16;
constexpr int Rounds = 7;

double seconds(const timeval& time) {
    return time.tv_sec + time.tv_usec / 1e6;
}

// User and system processor time of this process, or of its waited-for children.
double processorSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor time the whole machine spent busy (the "cpu" line of /proc/stat).
double machineBusySeconds() {
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QStringList fields = QString::fromLatin1(file.readLine()).split(u' ', Qt::SkipEmptyParts);
    double ticks = 0;
    for (const int field : {1, 2, 3, 6, 7, 8})
        ticks += fields.value(field).toDouble();
    return ticks / sysconf(_SC_CLK_TCK);
}

struct Measured {
    double wall = 0;
    double own = 0;      // this process
    double children = 0; // ffmpeg (and the cover-art tool) processes
    double others = 0;   // everything else on the machine meanwhile
};

template <typename Run> Measured measure(Run run) {
    Measured result;
    const double ownBefore = processorSeconds(RUSAGE_SELF);
    const double childrenBefore = processorSeconds(RUSAGE_CHILDREN);
    const double busyBefore = machineBusySeconds();
    QElapsedTimer timer;
    timer.start();
    run();
    result.wall = timer.nsecsElapsed() / 1e9;
    result.own = processorSeconds(RUSAGE_SELF) - ownBefore;
    result.children = processorSeconds(RUSAGE_CHILDREN) - childrenBefore;
    result.others = std::max(0.0, machineBusySeconds() - busyBefore - result.own - result.children);
    return result;
}

// One job a line for xargs, every argument in double quotes.
QByteArray xargsInput(const QList<Job>& jobs) {
    QByteArray lines;
    for (const Job& job : jobs) {
        QStringList quoted;
        for (const QString& argument : job.arguments)
            quoted << u'"' + argument + u'"';
        lines += quoted.join(u' ').toUtf8() + '\n';
    }
    return lines;
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir work;
    qputenv("XDG_CONFIG_HOME", QDir(work.path()).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", QDir(work.path()).filePath(QStringLiteral("runtime")).toUtf8());
    QDir().mkpath(QDir(work.path()).filePath(QStringLiteral("runtime")));
    QFile::setPermissions(QDir(work.path()).filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QApplication app(argc, argv);

    const QStringList sources =
        TestSupport::makeMinuteTones(QDir(work.path()).filePath(QStringLiteral("sources")), FileCount);

    ProgramPaths paths;
    QString error;
    if (!ProgramStartup::prepare(paths, error)) {
        std::fprintf(stderr, "start-up failed: %s\n", qPrintable(error));
        return 1;
    }
    // The check for a new version after start-up (network attempts and a proxy
    // lookup) is start-up work, not the run's, and would land in a measured round.
    ProgramSettings stored = defaultProgramSettings(machineThreadCountCeiling());
    stored.checkUpdatesOnStart = false;
    if (!saveProgramSettings(paths.settingsFilePath, stored, &error)) {
        std::fprintf(stderr, "could not store the settings: %s\n", qPrintable(error));
        return 1;
    }
    ProgramWindows windows(paths);
    MainWindow& window = windows.mainWindow;
    window.show();
    DesktopSession& session = window.session();
    const QString ours = QDir(work.path()).filePath(QStringLiteral("window"));
    ProgramSettings& settings = session.programSettings();
    settings.outputFolder = ours;
    settings.threadCount = 2;
    settings.overwriteOption = ordinal(OverwriteOption::Overwrite);
    settings.copyCoverArt = false;
    settings.createFolderStruct = false;
    EncodingPanel& panel = window.encodingColumn().panel();
    CodecPanelPositions positions = panel.positions();
    positions.format = ordinal(OutputCodec::Mp3);
    positions.page(OutputCodec::Mp3).method = 0;
    positions.page(OutputCodec::Mp3).bitrate =
        int(buildCodecTable().first().supportedBitrates.indexOf(QStringLiteral("192")));
    panel.setPositions(positions);
    window.adding().addPaths(sources);
    if (session.files().rowCount() != FileCount) {
        std::fprintf(stderr, "only %d of %d files were added\n", session.files().rowCount(), FileCount);
        return 1;
    }

    // The baseline writes where the window would, into a folder of its own.
    RunSettings baselineSettings = window.runCommands().runSettings();
    const QString baseline = QDir(work.path()).filePath(QStringLiteral("xargs"));
    baselineSettings.outputFolder = baseline;
    const QList<Job> jobs = session.run().generateJobs(baselineSettings);
    QDir().mkpath(baseline + QStringLiteral("/Mp3"));
    const QString jobsFile = QDir(work.path()).filePath(QStringLiteral("jobs.txt"));
    TestSupport::writeFile(jobsFile, xargsInput(jobs));
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));

    auto runWindow = [&] {
        QEventLoop loop;
        QObject::connect(&session.run(), &ConversionRun::runFinished, &loop, &QEventLoop::quit);
        QObject::connect(&session.run(), &ConversionRun::runStopped, &loop, &QEventLoop::quit);
        QTimer::singleShot(0, window.actions().convert, &QAction::trigger);
        loop.exec();
    };
    auto runXargs = [&] {
        QProcess process;
        process.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral(
                 "nice -n 19 ionice -c 3 xargs -P 2 -L 1 \"$0\" -nostdin -y -loglevel error < \"$1\""),
             ffmpeg, jobsFile});
        process.waitForFinished(-1);
        if (process.exitCode() != 0)
            std::fprintf(stderr, "xargs failed: %s\n", process.readAllStandardError().constData());
    };

    Measured windowTotal;
    Measured xargsTotal;
    std::vector<double> roundRatios;
    for (int round = 0; round < Rounds; ++round) {
        const bool windowFirst = round % 2 == 0;
        Measured measured[2];
        for (int turn = 0; turn < 2; ++turn) {
            const bool isWindow = (turn == 0) == windowFirst;
            QDir(isWindow ? ours : baseline).removeRecursively();
            QDir().mkpath((isWindow ? ours : baseline) + QStringLiteral("/Mp3"));
            measured[isWindow ? 0 : 1] = isWindow ? measure(runWindow) : measure(runXargs);
        }
        const int failed = session.run().progress().totalFailedCount();
        const int made = int(QDir(ours + QStringLiteral("/Mp3")).entryList({QStringLiteral("*.mp3")}).size());
        if (failed != 0 || made != FileCount)
            std::fprintf(stderr, "round %d: the window's run made %d MP3s, %d failed\n", round + 1, made,
                         failed);
        std::printf("  round %d (%s first): window %.2f s wall, own %.3f s CPU, children %.2f s CPU; "
                    "xargs %.2f s wall, %.2f s CPU; others %.1f s CPU\n",
                    round + 1, windowFirst ? "window" : "xargs", measured[0].wall, measured[0].own,
                    measured[0].children, measured[1].wall, measured[1].children,
                    measured[0].others + measured[1].others);
        std::fflush(stdout);
        roundRatios.push_back(measured[0].wall / measured[1].wall);
        for (Measured* total : {&windowTotal, &xargsTotal}) {
            const Measured& one = measured[total == &windowTotal ? 0 : 1];
            total->wall += one.wall;
            total->own += one.own;
            total->children += one.children;
            total->others += one.others;
        }
    }
    std::sort(roundRatios.begin(), roundRatios.end());
    const double medianRatio = roundRatios[roundRatios.size() / 2];
    std::printf("Main window, 16 x 60 s FLAC to MP3 CBR 192, 2 slots, %d rounds: window %.2f s, xargs -P 2 "
                "ffmpeg %.2f s on average (ratio of the totals %.3f); median of the rounds' wall ratios %.3f "
                "(target at most 1.03); the program's own CPU %.3f s is %.2f %% of its children's %.2f s "
                "(target at most 2 %%)\n",
                Rounds, windowTotal.wall / Rounds, xargsTotal.wall / Rounds,
                windowTotal.wall / xargsTotal.wall, medianRatio, windowTotal.own / Rounds,
                100 * windowTotal.own / windowTotal.children, windowTotal.children / Rounds);
    if ((windowTotal.others + xargsTotal.others) / (2 * Rounds) > 1.0)
        std::printf(
            "   other processes took %.1f s of processor time per run on average: the machine was busy, "
            "so the figures are rough\n",
            (windowTotal.others + xargsTotal.others) / (2 * Rounds));
    return 0;
}
