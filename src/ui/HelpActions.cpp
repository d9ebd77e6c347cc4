#include "ui/HelpActions.h"

#include "base/AppPaths.h"
#include "base/ProductLinks.h"
#include "base/ProgramVersion.h"
#include "ui/AboutDialog.h"
#include "ui/UpdateCheckRunner.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QUrlQuery>
#include <QWidget>

namespace {

QAction* makeAction(QWidget* window, const QString& text, const QKeySequence& shortcut = {}) {
    auto* action = new QAction(text, window);
    action->setShortcut(shortcut);
    window->addAction(action); // the shortcut works with the menu closed
    return action;
}

} // namespace

HelpActions::HelpActions(QWidget* window, UpdateCheckRunner* updateCheck)
    : QObject(window),
      m_changeLogPath(QDir(AppPaths::programFolder()).filePath(QStringLiteral("changelog.txt"))),
      m_updateCheck(updateCheck), m_aboutDialog(new AboutDialog(window)) {
    m_donate = makeAction(window, QStringLiteral("Donate"), QKeySequence(Qt::CTRL | Qt::Key_D));
    m_mail =
        makeAction(window, QStringLiteral("Send mail to developers"), QKeySequence(Qt::CTRL | Qt::Key_M));
    m_checkForUpdates = makeAction(window, QStringLiteral("Check for updates..."));
    m_changeLog = makeAction(window, QStringLiteral("Change log"));
    m_about = makeAction(window, QStringLiteral("About"), QKeySequence(Qt::Key_F1));

    connect(m_donate, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(ProductLinks::donatePage())); });
    connect(m_mail, &QAction::triggered, this, [] { QDesktopServices::openUrl(developerMailUrl()); });
    connect(m_checkForUpdates, &QAction::triggered, m_updateCheck, &UpdateCheckRunner::checkNow);
    connect(m_changeLog, &QAction::triggered, this, [this] {
        if (QFileInfo(m_changeLogPath).isFile())
            QDesktopServices::openUrl(QUrl::fromLocalFile(m_changeLogPath));
    });
    connect(m_about, &QAction::triggered, m_aboutDialog, &AboutDialog::open);
}

void HelpActions::addTo(QMenu* menu) const {
    menu->addActions({m_donate, m_mail, m_checkForUpdates, m_changeLog, m_about});
}

QUrl HelpActions::developerMailUrl() {
    const QString version = programNameAndVersion();
    const QString lineBreak = QStringLiteral("\r\n");
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), version);
    query.addQueryItem(QStringLiteral("body"), version + lineBreak + QStringLiteral("Bugs: ") +
                                                   lineBreak.repeated(3) + QStringLiteral("Suggestions: ") +
                                                   lineBreak.repeated(3));
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(ProductLinks::contactMailAddress());
    url.setQuery(query);
    return url;
}
