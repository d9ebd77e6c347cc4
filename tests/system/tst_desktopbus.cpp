#include "system/DesktopNotification.h"
#include "system/TaskbarProgress.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

namespace {

// Stands in for the desktop's notification service.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList received; // "summary|body|icon|desktop-entry"
public slots:
    // The parameter list matches the notification interface's Notify method, so exporting all
    // slots makes it callable over the bus.
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(appName)
        Q_UNUSED(replacesId)
        Q_UNUSED(actions)
        Q_UNUSED(timeout)
        received << QStringList{summary, body, icon, hints.value(QStringLiteral("desktop-entry")).toString()}
                        .join(u'|');
        // The reply is the notification id; counting from 1 keeps it nonzero.
        return uint(received.size());
    }
};

// Listens for the launcher's updates as a dock does.
class LauncherListener : public QObject {
    Q_OBJECT
public:
    QList<QPair<QString, QVariantMap>> updates;
public slots:
    // Connected by signature to the launcher entry's Update signal, which carries the
    // application's URI and a property map.
    void update(const QString& appUri, const QVariantMap& properties) {
        updates.append({appUri, properties});
    }
};

} // namespace

// The desktop's services over a private session bus of the test's own: the
// notification service and the taskbar launcher entry, and their absence.
class TestDesktopBus : public QObject {
    Q_OBJECT

    QProcess m_daemon;
    // The daemon's address as the daemon prints it; every connection uses it.
    QString m_address;

    // A later call with the same name returns the existing connection, so cleanupTestCase can
    // close each one by name.
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(m_address, name); }

private slots:
    void initTestCase() {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty())
            QSKIP("dbus-daemon is not installed");
        // --nofork keeps the daemon a child of this process so terminate stops it, and
        // --print-address=1 writes its address to standard output, where it is read below.
        m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        QVERIFY(m_daemon.waitForStarted());
        // Waits, while running the event loop, until the address line arrives.
        QTRY_VERIFY(m_daemon.canReadLine());
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase() {
        // Both named connections are closed before the daemon they point at is stopped.
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        m_daemon.terminate();
        m_daemon.waitForFinished();
    }

    void notificationReachesTheService() {
        QDBusConnection service = connect(QStringLiteral("service"));
        QVERIFY(service.isConnected());
        NotificationService notifications;
        // ExportAllSlots exposes Notify at the object path the notification interface uses.
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                       QDBusConnection::ExportAllSlots));
        // Claiming the well-known name routes the program's calls to this object.
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

        QDBusConnection program = connect(QStringLiteral("program"));
        // Sent over a separate connection, so the message really passes through the daemon.
        DesktopNotification::send(QStringLiteral("Velmo Audio Converter"),
                                  QStringLiteral("1 files failed to convert. Please see logs."),
                                  QStringLiteral("/opt/img/error.png"), program);
        // The last field checks that send adds a desktop-entry hint naming the program.
        QTRY_COMPARE(notifications.received,
                     QStringList{QStringLiteral("Velmo Audio Converter|1 files failed to convert. Please see "
                                                "logs.|/opt/img/error.png|velmo-audio-converter")});
        // Removed so that noServiceNoBus, which runs next, finds no notification service.
        service.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    // Where nothing offers the service, or there is no bus, the call goes nowhere and nothing waits.
    void noServiceNoBus() {
        QDBusConnection program = connect(QStringLiteral("program"));
        QElapsedTimer timer;
        timer.start();
        DesktopNotification::send(QStringLiteral("a"), QStringLiteral("b"), QString(), program);
        DesktopNotification::send(QStringLiteral("a"), QStringLiteral("b"), QString(),
                                  QDBusConnection(QStringLiteral("never connected")));
        // A TaskbarProgress on a bus that was never connected must not block either.
        TaskbarProgress(QDBusConnection(QStringLiteral("never connected"))).setProgress(1, 2);
        // Taking under a second shows that none of the calls waits for a reply.
        QVERIFY(timer.elapsed() < 1000);
        QTest::qWait(200); // the failed call's answer arrives and is only logged
    }

    void taskbarProgressIsAnnounced() {
        QDBusConnection dock = connect(QStringLiteral("service"));
        LauncherListener listener;
        // An empty service and path accept the signal from any sender and object.
        QVERIFY(dock.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                             QStringLiteral("Update"), &listener, SLOT(update(QString, QVariantMap))));
        // Built on the program connection, so its signals cross the daemon to the listener.
        TaskbarProgress taskbar(connect(QStringLiteral("program")));
        taskbar.setProgress(1, 4);
        taskbar.setProgress(4, 4);
        taskbar.clear();
        // One signal per call, three in all.
        QTRY_COMPARE(listener.updates.size(), 3);
        for (const auto& update : std::as_const(listener.updates))
            QCOMPARE(update.first, QStringLiteral("application://velmo-audio-converter.desktop"));
        const QVariantMap first = listener.updates.at(0).second;
        // setProgress(1, 4) must arrive as progress 0.25, shown, with count 3.
        QCOMPARE(first.value(QStringLiteral("progress")).toDouble(), 0.25);
        QCOMPARE(first.value(QStringLiteral("progress-visible")).toBool(), true);
        QCOMPARE(first.value(QStringLiteral("count")).toLongLong(), 3);
        // At 4 of 4 the count is hidden.
        QCOMPARE(listener.updates.at(1).second.value(QStringLiteral("count-visible")).toBool(), false);
        // clear turns the progress display off.
        QCOMPARE(listener.updates.at(2).second.value(QStringLiteral("progress-visible")).toBool(), false);
    }
};

QTEST_GUILESS_MAIN(TestDesktopBus)
#include "tst_desktopbus.moc"
