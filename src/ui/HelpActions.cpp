/*
 * Wires the Help commands of MainActions to their work. The constructor connects Donate, mail and
 * Change log at once. setDialogs, called later, connects About and builds the update-check runner.
 * The runner exists only when an update dialog is passed, and its busy and abort signals reach the
 * progress dialog only when that dialog is passed too. The mail to the developers is assembled as
 * a mailto URL whose query carries the subject and a body template.
 */
#include "ui/HelpActions.h"

#include "base/AppPaths.h"
#include "base/ProductLinks.h"
#include "ui/AboutDialog.h"
#include "ui/DesktopSession.h"
#include "ui/ProgressDialog.h"
#include "ui/UpdateCheckRunner.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QUrlQuery>

// The change-log path starts as changelog.txt in the program folder; setChangeLogPath can replace
// it before the command runs.
HelpActions::HelpActions(MainWindow& window, DesktopSession& session)
    : QObject(&window), m_window(window), m_session(session),
      m_changeLogPath(QDir(AppPaths::programFolder()).filePath(QStringLiteral("changelog.txt"))) {
    const MainActions& actions = window.actions();
    connect(actions.donate, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(ProductLinks::donatePage())); });
    connect(actions.sendMail, &QAction::triggered, this,
            [this] { QDesktopServices::openUrl(developerMailUrl(m_window.versionText())); });
    connect(actions.changeLog, &QAction::triggered, this, &HelpActions::openChangeLog);
}

HelpActions::~HelpActions() = default;

void HelpActions::setDialogs(const MainWindow::Dialogs& dialogs) {
    const MainActions& actions = m_window.actions();
    if (dialogs.about)
        connect(actions.about, &QAction::triggered, dialogs.about, &AboutDialog::open);
    if (!dialogs.update)
        return;
    m_updateCheck =
        new UpdateCheckRunner(*dialogs.update, m_session.paths().advancedSettingsFilePath, &m_window);
    connect(actions.checkForUpdates, &QAction::triggered, m_updateCheck, &UpdateCheckRunner::checkNow);
    // The setting is read when started fires, not when the connection is made, so a value loaded
    // or changed before start-up is the one used.
    connect(&m_window, &MainWindow::started, this, [this] {
        if (m_session.programSettings().checkUpdatesOnStart)
            m_updateCheck->checkAfterStart();
    });
    if (dialogs.progress) {
        connect(m_updateCheck, &UpdateCheckRunner::busyStarted, dialogs.progress,
                &ProgressDialog::showProgress);
        connect(m_updateCheck, &UpdateCheckRunner::busyEnded, dialogs.progress,
                &ProgressDialog::hideProgress);
        connect(dialogs.progress, &ProgressDialog::abortRequested, m_updateCheck,
                &UpdateCheckRunner::abortWait);
    }
}

void HelpActions::openChangeLog() const {
    // A missing path, or a folder with that name, does nothing and shows no message.
    if (QFileInfo(m_changeLogPath).isFile())
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_changeLogPath));
}

QUrl HelpActions::developerMailUrl(const QString& versionText) {
    const QString lineBreak = QStringLiteral("\r\n");
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), versionText);
    // The body reads: version text, CRLF, "Bugs: ", three CRLFs, "Suggestions: ", three CRLFs,
    // leaving empty lines to write under each heading.
    query.addQueryItem(QStringLiteral("body"), versionText + lineBreak + QStringLiteral("Bugs: ") +
                                                   lineBreak.repeated(3) + QStringLiteral("Suggestions: ") +
                                                   lineBreak.repeated(3));
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The address goes into the path, giving mailto:address?subject=...&body=...; QUrlQuery takes
    // care of encoding the text.
    url.setPath(ProductLinks::contactMailAddress());
    url.setQuery(query);
    return url;
}
