/*
 * Looks up icons by freedesktop theme name, falling back to a PNG of the same name in img/icons/
 * of the program folder, and maps each file-list row state to one of these names.
 */
#include "ui/ThemeIcons.h"

#include "base/AppPaths.h"

#include <QDir>

namespace ThemeIcons {

QIcon icon(const QString& themeName) {
    const QString bundled = QDir(AppPaths::programFolder())
                                .filePath(QStringLiteral("img/icons/") + themeName + QStringLiteral(".png"));
    // The bundled picture is used only when the current theme has no icon of that name.
    return QIcon::fromTheme(themeName, QIcon(bundled));
}

QIcon rowIcon(RowIcon state) {
    switch (state) {
    case RowIcon::Ready:
        return icon(QStringLiteral("audio-x-generic"));
    case RowIcon::Converting:
        return icon(QStringLiteral("view-refresh"));
    case RowIcon::Done:
        return icon(QStringLiteral("emblem-default"));
    case RowIcon::Failed:
        return icon(QStringLiteral("dialog-error"));
    case RowIcon::Stopped:
        return icon(QStringLiteral("dialog-warning"));
    case RowIcon::Playing:
        return icon(QStringLiteral("media-playback-start"));
    }
    // Reached only for a value outside the listed enumerators, such as one cast from an integer.
    return QIcon();
}

} // namespace ThemeIcons
