/*
 * Shows a file in the desktop's file manager through ShowItems. When there is no bus, or the call
 * fails or times out, it opens the file's folder instead. The call is asynchronous: a watcher
 * parented to the application object outlives showFile and handles the reply.
 */
#include "system/FileManager.h"

#include "base/Log.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace FileManager {

namespace {

// A file manager that is installed but not running is started by the bus,
// which takes a moment; one that never answers must not leave the user waiting long.
constexpr int CallTimeoutMs = 5000;

void openFolder(const QString& filePath) {
    // The file's absolutePath is its folder, so the desktop opens the folder and not the file
    // itself.
    const QString folder = QFileInfo(filePath).absolutePath();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        logWarning(QStringLiteral("Cannot open the folder ") + folder);
}

} // namespace

void showFile(const QString& filePath, const QDBusConnection& bus) {
    if (!bus.isConnected()) {
        openFolder(filePath);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // ShowItems takes URIs, so the absolute path becomes an encoded file: URL; the empty string is
    // the startup id.
    call << QStringList{QUrl::fromLocalFile(QFileInfo(filePath).absoluteFilePath())
                            .toString(QUrl::FullyEncoded)}
         << QString();
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(call, CallTimeoutMs), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [filePath](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         if (!finished->isError())
                             return;
                         logInfo(QStringLiteral("No file manager shows ") + filePath + QStringLiteral(": ") +
                                 finished->error().message());
                         // A call that runs past CallTimeoutMs also ends here as an error.
                         openFolder(filePath);
                     });
}

} // namespace FileManager
