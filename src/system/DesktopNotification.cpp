/*
 * Sends one desktop notification as an asynchronous Notify call on the given bus and returns
 * without waiting. A watcher owned by the application object takes the reply. It deletes itself
 * later and writes to the log only when the call failed.
 */
#include "system/DesktopNotification.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QVariantMap>

namespace DesktopNotification {

namespace {

constexpr int ExpireTimeoutMs = 10000; // as long as the program's own popup stays

} // namespace

void send(const QString& summary, const QString& body, const QString& iconPath, const QDBusConnection& bus) {
    // Without a bus there is no call and no log line.
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("velmo-audio-converter")}};
    // A replaces_id of 0 asks for a new notification instead of replacing one, and the empty list
    // means no action buttons.
    call << QStringLiteral("Velmo Audio Converter") << uint(0)
         << (iconPath.isEmpty() ? QStringLiteral("velmo-audio-converter") : iconPath) << summary << body
         << QStringList() << hints << ExpireTimeoutMs;
    // The watcher is parented to the application so it outlives this function until the reply
    // arrives.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            if (finished->isError())
                logInfo(QStringLiteral("No desktop notification: ") + finished->error().message());
        });
}

} // namespace DesktopNotification
