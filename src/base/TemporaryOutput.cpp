#include "base/TemporaryOutput.h"

#include "base/FileNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace {

const QString Prefix = QStringLiteral(".velmo-");
const QString Suffix = QStringLiteral(".part");

// The writer's process id of a name of the current form; 0 for other names.
qint64 writerOf(const QString& fileName) {
    if (!fileName.startsWith(Prefix) || !fileName.endsWith(Suffix))
        return 0;
    const qsizetype dash = fileName.indexOf(u'-', Prefix.size());
    if (dash < 0)
        return 0;
    bool isNumber = false;
    const qint64 pid = fileName.mid(Prefix.size(), dash - Prefix.size()).toLongLong(&isNumber);
    return isNumber && pid > 0 ? pid : 0;
}

bool processRuns(qint64 pid) {
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

QString temporaryOutputPathFor(const QString& destination) {
    const QFileInfo info(destination);
    // The real extension stays inside the name, so that the cover-art tool
    // knows the container; it is kept short, so that a long destination name
    // cannot push the temporary one past the file-name limit.
    const QString extension = fileExtension(info.fileName()).left(8);
    const QString writer = Prefix + QString::number(::getpid()) + u'-';
    QString path;
    do {
        const QString random = QString::number(QRandomGenerator::global()->generate64(), 36);
        path = info.dir().filePath(writer + random + extension + Suffix);
    } while (QFileInfo::exists(path));
    return path;
}

bool isTemporaryOutputName(const QString& fileName) {
    return fileName.startsWith(Prefix) && (fileName.endsWith(Suffix) || fileName.contains(Suffix + u'.'));
}

QStringList removeStaleTemporaryOutputs(const QString& folder) {
    QStringList removed;
    const QStringList names =
        QDir(folder).entryList({Prefix + u'*' + Suffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const qint64 writer = writerOf(name);
        if (writer == 0 || processRuns(writer))
            continue;
        const QString path = QDir(folder).filePath(name);
        if (QFile::remove(path))
            removed.append(path);
    }
    return removed;
}
