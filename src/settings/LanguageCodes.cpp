/*
 * Reads the list of language codes kept in the program folder, one code per line. Whitespace
 * around each code is trimmed and blank lines are skipped. A file that cannot be opened is logged
 * and gives an empty list.
 */
#include "settings/LanguageCodes.h"

#include "base/AppPaths.h"
#include "base/FileNames.h"
#include "base/Log.h"

#include <QDir>
#include <QFile>

QStringList loadLanguageCodes(const QString& path) {
    QFile file(path);
    QString error;
    if (!openRegularFile(file, &error)) {
        logError(QStringLiteral("Unable to read the language list %1: %2").arg(path, error));
        return {};
    }
    QStringList codes;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString& line : lines) {
        const QString code = line.trimmed();
        if (!code.isEmpty())
            codes.append(code);
    }
    return codes;
}

QString languageCodesFilePath() {
    return QDir(AppPaths::programFolder()).filePath(QStringLiteral("langcodes.dat"));
}
