/*
 * Walks a folder tree on a worker thread. start clears the results and runs execute there. execute
 * parses the type filters, records the device and inode of each excluded folder, and walks the
 * folder's absolute path. walkFolder works on raw byte paths: it reads a folder once, sorts its
 * entries into files and folders, checks and filters the files, then recurses into the
 * sub-folders. The stop flag is read at each folder and between entries. statusText alone is
 * locked, because only it is read while the walk runs.
 */
#include "media/FolderLister.h"

#include "base/FileNames.h"
#include "base/Log.h"
#include "base/TemporaryOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <optional>
#include <sys/stat.h>

namespace {

// Split at ";" only: blanks belong to the entries, and an empty text is an empty list.
QStringList splitTypeList(const QString& text) {
    // "mp3;;flac" gives three entries, the middle one empty; "mp3; flac" keeps " flac" with its
    // blank.
    return text.isEmpty() ? QStringList() : text.split(u';');
}

} // namespace

FolderLister::FolderLister(QObject* parent) : QObject(parent) {}

FolderLister::~FolderLister() {
    waitForFinished();
}

void FolderLister::start() {
    // Waits for an earlier walk so that it cannot write into the lists while they are cleared. The
    // stop flag is not cleared here, so after a stop the caller must call setStop(false) before
    // starting again.
    waitForFinished();
    m_files.clear();
    m_failures.clear();
    m_visitedFolders.clear();
    m_excludedIdentities.clear();
    m_outcome = Outcome::Complete;
    m_worker.start(
        QStringLiteral("FileListThread"), [this] { execute(); }, [this] { emit finished(); });
}

QString FolderLister::statusText() const {
    QMutexLocker lock(&m_statusLock);
    return m_statusText;
}

namespace {

using Identity = QPair<quint64, quint64>;

std::optional<Identity> identityOf(const QByteArray& path) {
    // stat follows symbolic links, so a link and its target give the same pair; on failure errno
    // holds the reason.
    struct stat status {};
    if (::stat(path.constData(), &status) != 0)
        return std::nullopt;
    return Identity{status.st_dev, status.st_ino};
}

// The name as text, or nothing when its bytes are not a name Qt can hand back
// to the system unchanged (not valid UTF-8).
std::optional<QString> decodedName(const QByteArray& name) {
    const QString text = QFile::decodeName(name);
    // Decoding and encoding again must give back the same bytes; any mismatch means Qt could not
    // hand this name back to the system.
    if (QFile::encodeName(text) != name)
        return std::nullopt;
    return text;
}

} // namespace

void FolderLister::execute() {
    try {
        m_ignoredFileTypes = splitTypeList(m_ignoredTypesText);
        m_addOnlyFileTypes = splitTypeList(m_addOnlyTypesText);
        for (const QString& excluded : std::as_const(m_excludedFolders)) {
            // An excluded folder that cannot be stat'ed is skipped silently and excludes nothing.
            if (const auto identity = identityOf(QFile::encodeName(excluded)))
                m_excludedIdentities.insert(*identity);
        }
        // A missing start folder is reported through the outcome alone, with no failure entry.
        if (QFileInfo(m_folder).isDir())
            walkFolder(QFile::encodeName(QDir(m_folder).absolutePath()));
        else
            m_outcome = Outcome::FolderMissing;
    } catch (const std::exception& error) {
        logException(QStringLiteral("TFileListThread.Execute"), QString::fromLocal8Bit(error.what()));
    } catch (...) {
        logException(QStringLiteral("TFileListThread.Execute"));
    }
}

bool FolderLister::accepts(const QString& filePath) const {
    // A non-empty add-only list wins outright; the ignored list is used only when it is empty.
    if (m_addOnlyFileTypes.isEmpty())
        return isNotInIgnoredList(filePath, m_ignoredFileTypes);
    return isInAddOnlyList(filePath, m_addOnlyFileTypes);
}

void FolderLister::addFailure(const QByteArray& path, const QString& reason, bool isFolder) {
    const QString shown = QFile::decodeName(path);
    logWarning(QStringLiteral("TFileListThread: ") + shown + QStringLiteral(": ") + reason);
    m_failures.append({shown, reason, isFolder});
}

void FolderLister::walkFolder(const QByteArray& folder) {
    {
        QMutexLocker lock(&m_statusLock);
        m_statusText = QFile::decodeName(folder);
    }
    if (m_stop.load()) {
        m_outcome = Outcome::Stopped;
        return;
    }
    // The same folder can be reached again through a symbolic link; walking it
    // twice would list its files twice, and a link to an ancestor would never end.
    const auto identity = identityOf(folder);
    if (!identity) {
        // errno still holds the reason from the failed stat.
        addFailure(folder, QString::fromLocal8Bit(std::strerror(errno)), true);
        return;
    }
    if (m_visitedFolders.contains(*identity))
        return;
    m_visitedFolders.insert(*identity);

    DIR* directory = ::opendir(folder.constData());
    if (!directory) {
        addFailure(folder,
                   QStringLiteral("Cannot read the folder: ") + QString::fromLocal8Bit(std::strerror(errno)),
                   true);
        return;
    }
    QList<QByteArray> files;
    QList<QByteArray> folders;
    // Avoids a double slash when the path already ends in one, as the root "/" does.
    const QByteArray prefix = folder.endsWith('/') ? folder : folder + '/';
    while (const dirent* entry = ::readdir(directory)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray path = prefix + name;
        bool isFolder = entry->d_type == DT_DIR;
        // These entry types need a stat, which follows links: a link to a folder counts as a
        // folder, while a broken link, whose stat fails, counts as a file.
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            isFolder = ::stat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        (isFolder ? folders : files).append(path);
    }
    ::closedir(directory);

    for (const QByteArray& file : std::as_const(files)) {
        if (m_stop.load())
            break;
        const QByteArray name = file.mid(prefix.size());
        const auto decoded = decodedName(name);
        if (decoded && isTemporaryOutputName(*decoded))
            continue; // an unfinished conversion's file, never a source
        // The filters see the name as shown, so that a name with stray bytes
        // and an audio extension is reported rather than passed over.
        const QString shown = QFile::decodeName(file);
        // Filtering comes before the name checks, so only files that would otherwise be listed are
        // reported as failures.
        if (!accepts(shown))
            continue;
        if (!decoded)
            addFailure(file,
                       QStringLiteral("The file name is not valid UTF-8; rename the file to convert it"),
                       false);
        else if (file.size() >= PATH_MAX)
            addFailure(file,
                       QStringLiteral("The path is longer than the system limit of %1 bytes").arg(PATH_MAX),
                       false);
        else
            m_files.append(shown);
    }
    if (!m_recursive)
        return;
    for (const QByteArray& subFolder : std::as_const(folders)) {
        if (m_stop.load())
            break;
        if (!decodedName(subFolder.mid(prefix.size()))) {
            addFailure(
                subFolder,
                QStringLiteral("The folder name is not valid UTF-8; rename the folder to convert its files"),
                true);
            continue;
        }
        if (subFolder.size() >= PATH_MAX) {
            addFailure(subFolder,
                       QStringLiteral("The path is longer than the system limit of %1 bytes").arg(PATH_MAX),
                       true);
            continue;
        }
        // Matched by device and inode, so an excluded folder is left out whatever path leads to
        // it; this is logged but is not a failure.
        if (const auto folderIdentity = identityOf(subFolder);
            folderIdentity && m_excludedIdentities.contains(*folderIdentity)) {
            logInfo(QStringLiteral("TFileListThread: leaving out ") + QFile::decodeName(subFolder) +
                    QStringLiteral(", the output folder of the conversion"));
            continue;
        }
        walkFolder(subFolder);
    }
    // Each finished level writes the outcome again, so the outermost call decides it; because the
    // flag is read afresh, a stop seen deeper down still shows here.
    m_outcome = m_stop.load() ? Outcome::Stopped : Outcome::Complete;
}
