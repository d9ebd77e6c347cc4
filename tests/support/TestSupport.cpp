/*
 * Builds test fixtures by running the real ffmpeg and ffprobe as child processes, and provides
 * small whole-file read and write helpers. The media helpers all go through RunFFmpeg, which adds
 * quiet, non-interactive, overwrite options and reports failure through its return value. ffprobe
 * output comes back as JSON for callers such as attachedPictureCount to parse.
 */
#include "TestSupport.h"

#include "base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtDebug>

#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

bool RunFFmpeg(const QStringList& arguments, QString* errorOutput) {
    QProcess process;
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                              QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")} +
                      arguments);
    // Allows five minutes; on a timeout, or when ffmpeg never started, the error text is a fixed
    // message instead of ffmpeg's output.
    if (!process.waitForFinished(300000)) {
        if (errorOutput)
            *errorOutput = QStringLiteral("ffmpeg did not finish");
        return false;
    }
    const QString err = QString::fromUtf8(process.readAllStandardError());
    if (errorOutput)
        *errorOutput = err;
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    // A failure is also printed with its arguments, so the test log shows which command broke.
    if (!ok)
        qWarning().noquote() << "ffmpeg" << arguments.join(u' ') << "failed:" << err;
    return ok;
}

QByteArray runFFprobe(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("ffprobe"), QStringList{QStringLiteral("-v"), QStringLiteral("error"),
                                                         QStringLiteral("-of"), QStringLiteral("json")} +
                                                 arguments);
    // The wait's result is ignored: whatever standard output holds is returned, which is empty if
    // ffprobe failed or is missing.
    process.waitForFinished(120000);
    return process.readAllStandardOutput();
}

int attachedPictureCount(const QString& path) {
    // Empty or invalid output parses to an empty object, which gives a count of 0.
    const QJsonObject probe =
        QJsonDocument::fromJson(runFFprobe({QStringLiteral("-show_entries"),
                                            QStringLiteral("stream_disposition=attached_pic"), path}))
            .object();
    int count = 0;
    for (const QJsonValue& stream : probe[QStringLiteral("streams")].toArray())
        count += stream[QStringLiteral("disposition")][QStringLiteral("attached_pic")].toInt();
    return count;
}

bool makeTone(const QString& path, double seconds, int sampleRate, int channels,
              const QStringList& extraArgs) {
    const QString source =
        QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(sampleRate).arg(seconds);
    QStringList args{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source};
    args << QStringLiteral("-ac") << QString::number(channels);
    args << extraArgs << path;
    return RunFFmpeg(args);
}

QStringList makeMinuteTones(const QString& folder, int count) {
    QDir().mkpath(folder);
    QStringList files;
    for (int index = 0; index < count; ++index) {
        const QString file =
            QDir(folder).filePath(QStringLiteral("long%1.flac").arg(index, 2, 10, QChar(u'0')));
        // The first file is 220 Hz and each later one 20 Hz higher, so index 3 is 280 Hz.
        RunFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=60").arg(220 + 20 * index),
                   QStringLiteral("-ac"), QStringLiteral("2"), file});
        files << file;
    }
    return files;
}

bool makePicture(const QString& path, int width, int height, const QString& color) {
    const QString source = QStringLiteral("color=c=%1:s=%2x%3").arg(color).arg(width).arg(height);
    // Takes one frame of the colour source; ffmpeg picks the image format from the path's
    // extension.
    return RunFFmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), source,
                      QStringLiteral("-frames:v"), QStringLiteral("1"), path});
}

bool writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Truncate replaces any earlier content; the result is true only when the whole buffer was
    // written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

bool touch(const QString& path) {
    return writeFile(path, QByteArray());
}

bool writeScript(const QString& path, const QByteArray& text) {
    // Adds the owner's execute bit to whatever permissions writeFile left.
    return writeFile(path, text) &&
           QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString readText(const QString& path) {
    return QString::fromUtf8(readFile(path));
}

QString programLogText() {
    return readText(programLogFilePath());
}

QString programDir() {
    // VELMO_PROGRAM_DIR is a compile-time macro, so the path is fixed when the tests are built.
    return QStringLiteral(VELMO_PROGRAM_DIR);
}

qint64 endedProcessId() {
    // The child exits at once through _exit, skipping exit handlers; waitpid reaps it, so the
    // returned id belongs to a process that has already ended.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace TestSupport
