#pragma once

#include <QDBusConnection>
#include <QString>

// The desktop's file manager, reached through its D-Bus interface.
namespace FileManager {

// Opens the file's folder with the file selected (org.freedesktop.FileManager1
// ShowItems on the bus). When no file manager answers, or the call fails, the
// folder itself is opened with the desktop's default handler. Returns at once.
void showFile(const QString& filePath, const QDBusConnection& bus = QDBusConnection::sessionBus());

} // namespace FileManager
