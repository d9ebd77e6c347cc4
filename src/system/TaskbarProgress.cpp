/*
 * Shows conversion progress on the desktop launcher by broadcasting Unity LauncherEntry Update
 * signals for the program's desktop entry. setProgress shows a bar and the number of items left,
 * and clear hides both. Every call sends the full set of properties, so each signal stands on its
 * own.
 */
#include "system/TaskbarProgress.h"

#include <QDBusMessage>

namespace {

const QString ObjectPath = QStringLiteral("/com/velmo/AudioConverter/LauncherEntry");
const QString Interface = QStringLiteral("com.canonical.Unity.LauncherEntry");

} // namespace

TaskbarProgress::TaskbarProgress(const QDBusConnection& bus, const QString& desktopFileId)
    : m_bus(bus), m_appUri(QStringLiteral("application://") + desktopFileId) {}

void TaskbarProgress::setProgress(int value, int maximum) {
    // Example: value 3 of 10 gives 0.3 and a visible count of 7. Value 10 of 10 gives 1.0 with the
    // count hidden. A maximum of 0 gives 0.0.
    const double fraction = maximum > 0 ? qBound(0.0, double(value) / maximum, 1.0) : 0.0;
    send({{QStringLiteral("progress"), fraction},
          {QStringLiteral("progress-visible"), true},
          {QStringLiteral("count"), qint64(qMax(0, maximum - value))},
          {QStringLiteral("count-visible"), maximum > value}});
}

void TaskbarProgress::clear() {
    send({{QStringLiteral("progress"), 0.0},
          {QStringLiteral("progress-visible"), false},
          {QStringLiteral("count"), qint64(0)},
          {QStringLiteral("count-visible"), false}});
}

void TaskbarProgress::send(const QVariantMap& properties) {
    if (!m_bus.isConnected())
        return;
    // A signal: whoever shows the launcher listens, and nobody need answer.
    QDBusMessage update = QDBusMessage::createSignal(ObjectPath, Interface, QStringLiteral("Update"));
    update << m_appUri << properties;
    m_bus.send(update);
}
