#pragma once

#include <QDBusConnection>
#include <QString>

// The run's progress on the program's taskbar button or dock icon, through the
// launcher-entry signal that KDE Plasma and docks honour for a desktop file.
// Nothing listening, or no session bus, leaves it silently absent.
class TaskbarProgress {
public:
    static constexpr const char* DesktopFileId = "velmo-audio-converter.desktop";

    explicit TaskbarProgress(const QDBusConnection& bus = QDBusConnection::sessionBus(),
                             const QString& desktopFileId = QString::fromLatin1(DesktopFileId));

    // Shows value of maximum as the progress and the files still to do as the count.
    void setProgress(int value, int maximum);
    // Takes the progress and the count away.
    void clear();

private:
    void send(const QVariantMap& properties);

    QDBusConnection m_bus;
    QString m_appUri;
};
