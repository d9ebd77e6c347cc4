#pragma once

#include "model/RowState.h"

#include <QIcon>
#include <QString>

// The program's icons: the desktop's freedesktop icon theme where it has the
// name, otherwise the picture of that name in img/icons/ of the program folder.
namespace ThemeIcons {

QIcon icon(const QString& themeName);

// The file list's state icons, in the order of RowIcon.
QIcon rowIcon(RowIcon state);

} // namespace ThemeIcons
