#include "base/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace AppPaths {

QString dataFolder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("VelmoAudio"));
}

QString backendOutputFolder() {
    return QDir(dataFolder()).filePath(QStringLiteral("BackendOutput"));
}

QString userProfilesFolder() {
    return QDir(dataFolder()).filePath(QStringLiteral("Profiles"));
}

// The build passes the ways its install folders give; a build of these sources
// on their own (the fuzz targets) gets the usual ones.
#ifndef VELMO_PROGRAM_FOLDER_FROM_BIN
#define VELMO_PROGRAM_FOLDER_FROM_BIN "../share/velmo-audio-converter"
#define VELMO_TOOL_FOLDER_FROM_BIN "../libexec/velmo-audio-converter"
#endif

namespace {

// The folder the installation puts at the way given from bin/ (compiled in), when
// the program runs installed; in the build tree, the executable's folder.
QString folderFromBin(const char* wayFromBin) {
    const QString binFolder = QCoreApplication::applicationDirPath();
    const auto follow = [&](const char* way) {
        return QDir::cleanPath(binFolder + u'/' + QString::fromUtf8(way));
    };
    if (!QFileInfo(follow(VELMO_PROGRAM_FOLDER_FROM_BIN)).isDir())
        return binFolder;
    return follow(wayFromBin);
}

} // namespace

QString programFolder() {
    return folderFromBin(VELMO_PROGRAM_FOLDER_FROM_BIN);
}

QString toolFolder() {
    return folderFromBin(VELMO_TOOL_FOLDER_FROM_BIN);
}

QString coverstampPath() {
    return QDir(toolFolder()).filePath(QStringLiteral("coverstamp"));
}

namespace {

bool ensurePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return false;
    return true;
}

// Fresh folders of this process, removed with their pictures when it ends.
QStringList& freshFolders() {
    static QStringList folders;
    return folders;
}

void removeFreshFolders() {
    for (const QString& folder : std::as_const(freshFolders()))
        QDir(folder).removeRecursively();
    freshFolders().clear();
}

} // namespace

QString tempCoverArtFolder() {
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QFileInfo(runtimeDir).isDir()) {
        const QString path = QDir(runtimeDir).filePath(QStringLiteral("VelmoTempCoverArt"));
        if (ensurePrivateFolder(path))
            return path;
    }
    // No private place of a known name: the shared temporary folder gets a
    // new folder of an unpredictable name that only we can use, so nobody
    // can have made it first.
    QByteArray pattern =
        QFile::encodeName(QDir(QDir::tempPath()).filePath(QStringLiteral("VelmoTempCoverArt-XXXXXX")));
    if (!::mkdtemp(pattern.data()))
        return QString();
    const QString path = QFile::decodeName(pattern);
    if (freshFolders().isEmpty() && QCoreApplication::instance())
        qAddPostRoutine(removeFreshFolders);
    freshFolders().append(path);
    return path;
}

QString bundledToolSubFolder() {
    return QStringLiteral("ffmpeg/");
}

QString findTool(const QString& name) {
    const QString bundled = QDir(toolFolder()).filePath(bundledToolSubFolder() + name);
    const QFileInfo info(bundled);
    if (info.isFile() && info.isExecutable())
        return bundled;
    return QStandardPaths::findExecutable(name);
}

} // namespace AppPaths
