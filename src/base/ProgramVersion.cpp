#include "base/ProgramVersion.h"

#include <QFileInfo>

QString fileVersionBuild(const QString& path) {
    return QFileInfo::exists(path) ? QStringLiteral(VELMO_BUILD_NUMBER) : QString();
}

QString releaseVersion() {
    return QStringLiteral(VELMO_VERSION).section(u'.', 0, 2);
}

QString programNameAndVersion() {
    return QStringLiteral("Velmo Audio Converter ") + QStringLiteral(VELMO_VERSION);
}
