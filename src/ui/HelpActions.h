#pragma once

#include "ui/MainWindow.h"

#include <QObject>
#include <QString>
#include <QUrl>

class DesktopSession;
class UpdateCheckRunner;

// What the Help menu does: "Donate" and "Send mail to developers" hand an
// address to the web browser or the mail program, "Check for updates..." and
// the check after start-up run the update check, "Change log" opens
// changelog.txt of the program folder, "About" shows the about box.
class HelpActions : public QObject {
    Q_OBJECT
public:
    HelpActions(MainWindow& window, DesktopSession& session);
    ~HelpActions() override;

    // Connects the commands to the about box, the "New Version" window and the progress dialog.
    void setDialogs(const MainWindow::Dialogs& dialogs);

    UpdateCheckRunner* updateCheck() const { return m_updateCheck; }
    // "Change log" opens changelog.txt of the program folder, or another file.
    void setChangeLogPath(const QString& path) { m_changeLogPath = path; }

    // The mail to the developers: subject and body name the program and its
    // version, the body leaves room for bugs and suggestions.
    static QUrl developerMailUrl(const QString& versionText);

private:
    void openChangeLog() const;

    MainWindow& m_window;
    DesktopSession& m_session;
    QString m_changeLogPath;
    UpdateCheckRunner* m_updateCheck = nullptr;
};
