/*
 * Checks FileManager::showFile against a private dbus-daemon started once for the whole run. When
 * a service owns the org.freedesktop.FileManager1 name, the file's URI must reach that service's
 * ShowItems method and nothing else may open. When no one owns the name, or the connection never
 * reached a bus, the file's folder must be opened instead. QDesktopServices hands file URLs to
 * OpenedUrls, so the folder fallback is recorded rather than launched. The cases run in
 * declaration order, and the first releases the name and its connections so that the second sees
 * an empty bus.
 */
#include "system/FileManager.h"

#include <QDBusConnection>
#include <QDesktopServices>
#include <QProcess>
#include <QUrl>
#include <QtTest>

// Stands in for a desktop's file manager on the bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Every URI received, appended in call order, so a count above 1 means ShowItems was called
    // more than once.
    QStringList shownItems;
public slots:
    // ExportAllSlots exports this under the slot's own name as the bus method; the second argument
    // is ignored.
    void ShowItems(const QStringList& uris, const QString&) { shownItems += uris; }
};

// Receives what would go to the desktop's default handler of folders.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.append(url); }
};

// "Open File Directory": the file manager of the session shows the file
// selected; without one the folder opens. A bus of the test's own stands in
// for the desktop session.
class TestFileManager : public QObject {
    Q_OBJECT

    QProcess m_bus;
    QString m_address;
    QTemporaryDir m_folder;
    OpenedUrls m_opened;

    // Each name is a separate client on the test bus, and the same name is later passed to
    // disconnectFromBus to drop it.
    QDBusConnection connect(const QString& name) { return QDBusConnection::connectToBus(m_address, name); }

private slots:
    void initTestCase() {
        QVERIFY(m_folder.isValid());
        m_bus.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                    QStringLiteral("--print-address=1")});
        QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is needed (Debian: dbus)");
        QTRY_VERIFY(m_bus.canReadLine());
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        // From here on, every file URL that QDesktopServices is asked to open goes to
        // m_opened.open instead of a desktop program, until cleanupTestCase unsets it.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_opened, "open");
    }

    void cleanupTestCase() {
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        m_bus.kill();
        m_bus.waitForFinished();
    }

    void fileManagerShowsTheFile() {
        QDBusConnection service = connect(QStringLiteral("file manager"));
        QVERIFY(service.isConnected());
        FakeFileManager manager;
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                       QDBusConnection::ExportAllSlots));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        QDBusConnection program = connect(QStringLiteral("program"));
        // The space, # and % only survive if the path is encoded as a proper file URI, since
        // converting the received URI back must give the exact path.
        const QString file = QDir(m_folder.path()).filePath(QStringLiteral("a song #1 100%.mp3"));
        m_opened.urls.clear();
        FileManager::showFile(file, program);
        QTRY_COMPARE(manager.shownItems.size(), 1);
        QCOMPARE(QUrl(manager.shownItems.first()).toLocalFile(), file);
        // Gives a wrongly triggered folder fallback time to arrive before checking that none did.
        QTest::qWait(100);
        QVERIFY(m_opened.urls.isEmpty());

        service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("file manager"));
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
    }

    void withoutAFileManagerTheFolderOpens() {
        QDBusConnection program = connect(QStringLiteral("lonely program"));
        const QString file = QDir(m_folder.path()).filePath(QStringLiteral("song.flac"));
        m_opened.urls.clear();
        FileManager::showFile(file, program);
        QTRY_COMPARE(m_opened.urls.size(), 1);
        QCOMPARE(m_opened.urls.first(), QUrl::fromLocalFile(m_folder.path()));
        QDBusConnection::disconnectFromBus(QStringLiteral("lonely program"));

        // No session bus at all.
        m_opened.urls.clear();
        // A connection looked up by a name that was never connected is not connected, and the
        // plain QCOMPARE with no waiting requires the folder to be opened before showFile returns.
        FileManager::showFile(file, QDBusConnection(QStringLiteral("never connected")));
        QCOMPARE(m_opened.urls.size(), 1);
    }
};

QTEST_MAIN(TestFileManager)
#include "tst_filemanager.moc"
