// Probing speed: the in-process probe against running `ffprobe -show_streams`
// once per file, over 1,000 generated MP3, FLAC and M4A files of which a third
// carry a cover picture. Prints both times and their ratio (target: 0.2 or less).

#include "media/FFmpegDecoder.h"
#include "media/FileProbe.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>

namespace {

// Both timing loops run over this many copies, and the per-file figures divide by it.
constexpr int FileCount = 1000;

// Fills both lists in encoder order (MP3, FLAC, M4A), three entries each: a plain tone, then the
// same tone with the picture attached by stream copy, so the audio is not re-encoded. Returns
// false at the first failed step, with the lists partly filled.
bool makeSources(const QDir& dir, QStringList& withCover, QStringList& plain) {
    const QStringList encoders{QStringLiteral("libmp3lame"), QStringLiteral("flac"), QStringLiteral("aac")};
    const QStringList extensions{QStringLiteral("mp3"), QStringLiteral("flac"), QStringLiteral("m4a")};
    for (int i = 0; i < encoders.size(); ++i) {
        const QString tone = dir.filePath(QStringLiteral("source.") + extensions[i]);
        if (!TestSupport::makeTone(tone, 3.0, 44100, 2, {QStringLiteral("-c:a"), encoders[i]}))
            return false;
        plain << tone;
        // The picture is written again on each pass at the same path, so every covered file gets
        // the same 500x500 image.
        const QString picture = dir.filePath(QStringLiteral("cover.jpg"));
        const QString covered = dir.filePath(QStringLiteral("covered.") + extensions[i]);
        if (!TestSupport::makePicture(picture, 500, 500, QStringLiteral("orange")) ||
            !TestSupport::RunFFmpeg({QStringLiteral("-i"), tone, QStringLiteral("-i"), picture,
                                     QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                                     QStringLiteral("1"), QStringLiteral("-c"), QStringLiteral("copy"),
                                     QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"),
                                     covered}))
            return false;
        withCover << covered;
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    QTemporaryDir work;
    QTemporaryDir covers;
    if (ffprobe.isEmpty() || !work.isValid() || !covers.isValid()) {
        std::fprintf(stderr, "needs ffprobe and a temporary folder\n");
        return 1;
    }
    const QDir dir(work.path());
    QStringList withCover;
    QStringList plain;
    if (!makeSources(dir, withCover, plain)) {
        std::fprintf(stderr, "could not make the source files\n");
        return 1;
    }
    QStringList files;
    for (int i = 0; i < FileCount; ++i) {
        // Every index divisible by 3 takes a covered file: 0, 3, …, 999 gives 334 of the 1,000. (i
        // / 3) % 3 cycles the formats within each kind: i = 0 and 1 give covered and plain MP3, i
        // = 3 and 4 covered and plain FLAC.
        const QStringList& kinds = i % 3 == 0 ? withCover : plain;
        const QString source = kinds[(i / 3) % kinds.size()];
        // Each copy gets its own path with the source's suffix, so the probe meets 1,000 separate
        // files of the three types.
        const QString copy =
            dir.filePath(QStringLiteral("file %1.%2").arg(i).arg(QFileInfo(source).suffix()));
        QFile::copy(source, copy);
        files << copy;
    }

    FFmpegDecoder decoder;
    FileProbe probe(&decoder, covers.path());
    // The probe is given this as its stop flag, and it stays false for the whole loop.
    const std::atomic<bool> notStopped{false};
    int failures = 0;
    QElapsedTimer clock;
    clock.start();
    // A result with error text counts as a failure. The same counter also takes the ffprobe
    // failures below, so the exit code covers both tools.
    for (const QString& file : std::as_const(files))
        if (!probe.probe(file, notStopped).errorText.isEmpty())
            ++failures;
    const qint64 probeMs = clock.elapsed();

    clock.restart();
    // One process per file, run one after another, so this time includes starting ffprobe 1,000
    // times.
    for (const QString& file : std::as_const(files)) {
        QProcess process;
        process.start(ffprobe,
                      {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"), file});
        // A run that passes the 60 s limit or exits non-zero counts as a failure.
        if (!process.waitForFinished(60000) || process.exitCode() != 0)
            ++failures;
        process.readAllStandardOutput();
    }
    const qint64 ffprobeMs = clock.elapsed();

    std::printf("files: %d (a third with a 500x500 cover), failures: %d\n", FileCount, failures);
    std::printf("probe:   %lld ms (%.2f ms per file)\n", static_cast<long long>(probeMs),
                static_cast<double>(probeMs) / FileCount);
    std::printf("ffprobe: %lld ms (%.2f ms per file)\n", static_cast<long long>(ffprobeMs),
                static_cast<double>(ffprobeMs) / FileCount);
    // Example: 400 ms against 4,000 ms prints 0.100, within the target. A zero ffprobe time prints
    // 0 instead of dividing by zero.
    std::printf("ratio probe/ffprobe: %.3f (target <= 0.2)\n",
                ffprobeMs > 0 ? static_cast<double>(probeMs) / static_cast<double>(ffprobeMs) : 0.0);
    return failures == 0 ? 0 : 1;
}
