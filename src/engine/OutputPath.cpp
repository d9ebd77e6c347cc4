/*
 * Builds output paths by string work alone, and maps output extensions to ffmpeg muxer names
 * through a fixed table looked up without regard to case.
 */
#include "engine/OutputPath.h"

#include "base/FileNames.h"

#include <QDir>
#include <QHash>

namespace {
QString withTrailingSlash(const QString& path) {
    return path.endsWith(u'/') ? path : path + u'/';
}

// The folder of a path without its final "/", except for the root itself.
QString folderOf(const QString& path) {
    // A path without "/" has no folder and gives an empty string; "/song.flac" gives "/".
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QString();
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

QString fileName(const QString& path) {
    return path.mid(path.lastIndexOf(u'/') + 1);
}
} // namespace

QString outputFilePath(const QString& sourceFilePath, const QString& outputFolderPath, bool sameAsSource,
                       bool createFolderTree, const QString& outputExt, const QString& formatName) {
    const QString name = pathWithoutExtension(fileName(sourceFilePath));
    const QString base = sameAsSource ? folderOf(sourceFilePath) : outputFolderPath;
    QString folder = withTrailingSlash(base + u'/' + formatName + u'/');
    if (createFolderTree) {
        // ".." segments are resolved first, so that a source path cannot lead the
        // tree out of the format folder.
        QString tree = withTrailingSlash(QDir::cleanPath(folderOf(sourceFilePath)));
        while (tree.startsWith(u'/'))
            tree.remove(0, 1);
        // cleanPath keeps ".." only at the front of a relative path, so stripping the leading
        // "../" pieces removes every one.
        while (tree.startsWith(QLatin1String("../")))
            tree.remove(0, 3);
        folder = withTrailingSlash(folder + tree);
    }
    return folder + name + outputExt;
}

QString ffmpegMuxerOf(const QString& outputExt) {
    static const QHash<QString, QString> muxers = {
        {QStringLiteral(".mp3"), QStringLiteral("mp3")},  {QStringLiteral(".m4a"), QStringLiteral("ipod")},
        {QStringLiteral(".m4b"), QStringLiteral("ipod")}, {QStringLiteral(".aac"), QStringLiteral("adts")},
        {QStringLiteral(".ogg"), QStringLiteral("ogg")},  {QStringLiteral(".opus"), QStringLiteral("opus")},
        {QStringLiteral(".wma"), QStringLiteral("asf")},  {QStringLiteral(".flac"), QStringLiteral("flac")},
        {QStringLiteral(".wav"), QStringLiteral("wav")}};
    // The extension is lowercased first, so ".MP3" finds "mp3"; an extension not in the table
    // gives an empty QString.
    return muxers.value(outputExt.toLower());
}
