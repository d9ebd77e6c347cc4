// The cost of the tag step per file: `coverstamp --tags-from` (with and without a
// picture) on the output of each of the eight formats, against the baseline of
// converting the same 60 s source with ffmpeg and the very arguments velmo-convert
// gives it (taken from its --dry-run). The source carries 23 fields and a cover.
// Prints wall and processor milliseconds of both and the step's share of the
// conversion; the slot runs the step after ffmpeg, so the wall share is what a
// file takes longer.

#include "TagFields.h"
#include "TestSupport.h"
#include "base/CommandLineSplit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

struct Cost {
    double wallMs = 0;
    double processorMs = 0;
};

double childProcessorMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The mean of several runs; false when one fails.
bool measure(const QString& program, const QStringList& arguments, int runs, Cost& cost) {
    const double processorBefore = childProcessorMs();
    QElapsedTimer timer;
    timer.start();
    for (int run = 0; run < runs; ++run) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished(-1) || process.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                         process.readAll().left(400).constData());
            return false;
        }
    }
    cost.wallMs = timer.nsecsElapsed() / 1e6 / runs;
    cost.processorMs = (childProcessorMs() - processorBefore) / runs;
    return true;
}

// The ffmpeg argument list velmo-convert would run for the source, ending with the
// output path. Without cover art: the picture the dry run extracts is gone when it
// ends, and carrying it costs ffmpeg next to nothing.
QStringList ffmpegArguments(const QString& format, const QString& source, const QString& output,
                            const QString& config) {
    QProcess dryRun;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    dryRun.setProcessEnvironment(env);
    dryRun.start(QDir(TestSupport::programDir()).filePath(QStringLiteral("velmo-convert")),
                 {QStringLiteral("-n"), QStringLiteral("-f"), format, QStringLiteral("--no-cover-art"),
                  QStringLiteral("--no-folder-structure"), QStringLiteral("--overwrite"),
                  QStringLiteral("overwrite"), QStringLiteral("-o"), output, source});
    dryRun.waitForFinished(-1);
    const QStringList lines = QString::fromUtf8(dryRun.readAllStandardOutput()).split(u'\n');
    for (const QString& line : lines) {
        if (line.startsWith(QStringLiteral("  "))) {
            QStringList arguments = splitCommandLine(line.trimmed());
            arguments.removeFirst(); // the ffmpeg path
            return QStringList{QStringLiteral("-nostdin")} + arguments;
        }
    }
    return {};
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTemporaryDir work;
    const QDir dir(work.path());
    const QString source = dir.filePath(QStringLiteral("source.flac"));
    const QString cover = dir.filePath(QStringLiteral("cover.jpg"));
    if (!TestSupport::makePicture(cover, 500, 500, QStringLiteral("orange")) ||
        !TestSupport::RunFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=frequency=440:sample_rate=44100:duration=60"),
                                 QStringLiteral("-i"), cover, QStringLiteral("-map"), QStringLiteral("0:a"),
                                 QStringLiteral("-map"), QStringLiteral("1:v"), QStringLiteral("-ac"),
                                 QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("copy"),
                                 QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"), source}) ||
        !TagFields::write(source, TagFields::toPropertyMap(TagFields::richFields()))) {
        std::fprintf(stderr, "cannot make the source\n");
        return 1;
    }
    const QString coverstamp = QDir(TestSupport::programDir()).filePath(QStringLiteral("coverstamp"));
    constexpr int ConversionRuns = 3;
    constexpr int StepRuns = 20;

    std::printf("Tag step per file against converting a 60 s file (ffmpeg, velmo-convert's arguments)\n");
    std::printf("%-6s %20s %20s %24s %14s\n", "format", "conversion ms", "tags ms", "tags + picture ms",
                "share (wall)");
    std::printf("%-6s %20s %20s %24s %14s\n", "", "wall / CPU", "wall / CPU", "wall / CPU", "tags / both");
    bool allGood = true;
    for (const char* format : {"mp3", "aac", "ogg", "opus", "wma", "flac", "alac", "wav"}) {
        const QString out = dir.filePath(QString::fromLatin1(format));
        QStringList arguments =
            ffmpegArguments(QString::fromLatin1(format), source, out, dir.filePath(QStringLiteral("config")));
        if (arguments.isEmpty()) {
            std::fprintf(stderr, "%s: no command line from the dry run\n", format);
            allGood = false;
            continue;
        }
        const QString output = arguments.last();
        QDir().mkpath(QFileInfo(output).absolutePath());
        Cost conversion, tags, tagsAndPicture;
        const QString copy =
            QFileInfo(output).dir().filePath(QStringLiteral("step.") + QFileInfo(output).suffix());
        const bool measured =
            measure(QStringLiteral("ffmpeg"), arguments, ConversionRuns, conversion) &&
            QFile::copy(output, copy) &&
            measure(coverstamp, {QStringLiteral("--tags-from"), source, copy}, StepRuns, tags) &&
            measure(coverstamp, {QStringLiteral("--tags-from"), source, copy, cover}, StepRuns,
                    tagsAndPicture);
        if (!measured) {
            allGood = false;
            continue;
        }
        std::printf("%-6s %9.0f / %8.0f %9.1f / %8.1f %11.1f / %10.1f %6.1f%% / %4.1f%%\n", format,
                    conversion.wallMs, conversion.processorMs, tags.wallMs, tags.processorMs,
                    tagsAndPicture.wallMs, tagsAndPicture.processorMs, 100 * tags.wallMs / conversion.wallMs,
                    100 * tagsAndPicture.wallMs / conversion.wallMs);
        std::fflush(stdout);
    }
    return allGood ? 0 : 1;
}
