/*
 * Moves a file only to a name where nothing exists: moveWithoutReplacing tries an exclusive rename
 * and, where that flag is refused, links the file under the new name and unlinks the old one;
 * moveToFreeName calls it with numbered names until one is free.
 */
#include "base/FileMove.h"

#include "base/FileNames.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

MoveOutcome moveWithoutReplacing(const QString& from, const QString& to, QString* error) {
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return MoveOutcome::Moved;
    int failure = errno;
    // EINVAL and ENOSYS mean the flag or call is unsupported, not that the target exists; link
    // then fails with EEXIST on a taken name.
    if (failure == EINVAL || failure == ENOSYS) {
        // The file system has no atomic exclusive rename; a new link to the same
        // file refuses an existing name just as well.
        if (::link(source.constData(), target.constData()) == 0) {
            ::unlink(source.constData());
            return MoveOutcome::Moved;
        }
        failure = errno;
    }
    // TargetExists leaves *error untouched; only Failed sets it.
    if (failure == EEXIST)
        return MoveOutcome::TargetExists;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(failure)) + QStringLiteral(": ") + to;
    return MoveOutcome::Failed;
}

QString moveToFreeName(const QString& from, const QString& to, QString* error) {
    const QString stem = pathWithoutExtension(to);
    const QString extension = fileExtension(to);
    QString candidate = to;
    for (qint64 n = 1;; ++n) {
        switch (moveWithoutReplacing(from, candidate, error)) {
        case MoveOutcome::Moved:
            return candidate;
        case MoveOutcome::Failed:
            return QString();
        case MoveOutcome::TargetExists:
            break;
        }
        // For to "out/song.flac" the tries are "out/song.flac", "out/song_1.flac",
        // "out/song_2.flac" and on; a Failed try ends the loop with an empty result.
        candidate = stem + u'_' + QString::number(n) + extension;
    }
}
