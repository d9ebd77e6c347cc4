#pragma once

#include <QDBusConnection>
#include <QString>

// A message in the desktop's own notification area (org.freedesktop.Notifications),
// for when the program's window is not in view. The call never waits; where no
// notification service runs, nothing is shown and the log says so.
namespace DesktopNotification {

// iconPath: a picture file or an icon name; empty for the program's icon.
void send(const QString& summary, const QString& body, const QString& iconPath = QString(),
          const QDBusConnection& bus = QDBusConnection::sessionBus());

} // namespace DesktopNotification
