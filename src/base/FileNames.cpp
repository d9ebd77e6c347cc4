/*
 * Answers questions about paths and files: the extension helpers split a name at its last dot and
 * uniqueFileName and the list filters build on them, fileCreationTime feeds isOlderThanDays, and
 * openRegularFile opens a file only after checking its open descriptor is a regular file.
 */
#include "base/FileNames.h"

#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Position of the extension's dot in the path, or -1.
qsizetype extensionDot(const QString& path) {
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder: "a.b/c" has dot 1 and slash 3, so no
    // extension; a name such as ".hidden" is wholly an extension.
    return dot > path.lastIndexOf(u'/') ? dot : -1;
}
} // namespace

QString fileExtension(const QString& path) {
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? QString() : path.mid(dot);
}

QString pathWithoutExtension(const QString& path) {
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? path : path.left(dot);
}

QString uniqueFileName(const QString& path) {
    if (!QFileInfo::exists(path))
        return path;
    const QString stem = pathWithoutExtension(path);
    const QString extension = fileExtension(path);
    for (qint64 n = 1;; ++n) {
        // Counts up from 1 with no bound until a name is free: "a/x.txt" gives "a/x_1.txt",
        // "a/x_2.txt" and on.
        const QString candidate = stem + u'_' + QString::number(n) + extension;
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QDateTime fileCreationTime(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return QDateTime();
    const QDateTime birth = info.birthTime();
    return birth.isValid() ? birth : info.metadataChangeTime();
}

bool isOlderThanDays(const QString& path, int days) {
    return isOlderThanDays(path, days, QDateTime::currentDateTime());
}

bool isOlderThanDays(const QString& path, int days, const QDateTime& now) {
    const QDateTime created = fileCreationTime(path);
    if (!created.isValid())
        return false;
    // Whole days are truncated: created 3 days 23 hours ago gives 3, which is not more than days =
    // 3. A creation time after now gives a negative count.
    const qint64 wholeDays = created.secsTo(now) / (24 * 60 * 60);
    return wholeDays > days;
}

bool openRegularFile(QFile& file, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    // Opened without waiting, so that a FIFO without a writer cannot hold us,
    // and checked on the open descriptor, so that nothing can be swapped in between.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return fail(QStringLiteral("not a regular file"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file.errorString());
    }
    return true;
}

namespace {
QString normalisedExtension(const QString& path) {
    // ".FLAC" becomes "flac", matching list entries written without a dot.
    return QLocale().toLower(fileExtension(path).remove(u'.'));
}

bool extensionListed(const QString& path, const QStringList& list) {
    const QString extension = normalisedExtension(path);
    const QLocale locale;
    for (const QString& entry : list) {
        if (locale.toLower(entry) == extension)
            return true;
    }
    return false;
}
} // namespace

bool isInAddOnlyList(const QString& path, const QStringList& list) {
    // An empty add-only list accepts every file, while an empty ignored list ignores none.
    return list.isEmpty() || extensionListed(path, list);
}

bool isNotInIgnoredList(const QString& path, const QStringList& list) {
    return !extensionListed(path, list);
}
