/*
 * Opens the settings and advanced settings dialogs on request and forwards the settings dialog's
 * After Encode choice. Until setDialogs supplies the dialogs, or when one is null, the matching
 * open request is ignored.
 */
#include "ui/SettingsCommands.h"

#include "ui/AdvancedSettingsDialog.h"
#include "ui/DesktopSession.h"
#include "ui/SettingsDialog.h"

#include <QAction>

SettingsCommands::SettingsCommands(MainWindow& window, DesktopSession& session)
    : QObject(&window), m_window(window), m_session(session) {
    connect(window.actions().settings, &QAction::triggered, this, &SettingsCommands::showSettings);
}

void SettingsCommands::setDialogs(const MainWindow::Dialogs& dialogs) {
    m_dialogs = dialogs;
    if (!dialogs.settings)
        return;
    // The choice is stored in the main settings before the signal goes out, so listeners find it
    // already set.
    connect(dialogs.settings, &SettingsDialog::postEncodeActionChosen, this, [this](int action) {
        m_session.mainSettings().postEncodeAction = action;
        emit postEncodeActionChosen(action);
    });
}

void SettingsCommands::showSettings() {
    if (m_dialogs.settings)
        m_dialogs.settings->open();
}

void SettingsCommands::showAdvancedSettings() {
    if (m_dialogs.advancedSettings)
        m_dialogs.advancedSettings->open();
}
