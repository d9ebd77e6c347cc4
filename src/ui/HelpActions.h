#pragma once

#include <QObject>
#include <QUrl>

class AboutDialog;
class QAction;
class QMenu;
class QWidget;
class UpdateCheckRunner;

// The Help menu of the main window: "Donate", "Send mail to developers",
// "Check for updates...", "Change log" and "About", with their shortcuts.
// It owns the about box and the update check.
class HelpActions : public QObject {
    Q_OBJECT
public:
    HelpActions(QWidget* window, UpdateCheckRunner* updateCheck);

    // Adds the five items to the menu, in their order.
    void addTo(QMenu* menu) const;

    QAction* donateAction() const { return m_donate; }
    QAction* mailAction() const { return m_mail; }
    QAction* checkForUpdatesAction() const { return m_checkForUpdates; }
    QAction* changeLogAction() const { return m_changeLog; }
    QAction* aboutAction() const { return m_about; }
    AboutDialog* aboutDialog() const { return m_aboutDialog; }
    UpdateCheckRunner* updateCheck() const { return m_updateCheck; }

    // "Change log" opens changelog.txt of the program folder, or another file.
    void setChangeLogPath(const QString& path) { m_changeLogPath = path; }

    // The mail to the developers: subject and body name the program and its
    // version, the body leaves room for bugs and suggestions.
    static QUrl developerMailUrl();

private:
    QString m_changeLogPath;
    UpdateCheckRunner* m_updateCheck;
    AboutDialog* m_aboutDialog;
    QAction* m_donate;
    QAction* m_mail;
    QAction* m_checkForUpdates;
    QAction* m_changeLog;
    QAction* m_about;
};
