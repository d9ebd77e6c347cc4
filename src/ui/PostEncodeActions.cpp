/*
 * Carries out the action chosen for the end of a run, and the command that opens the output
 * folder. perform picks one of four actions. Doing nothing and opening the folder always notify;
 * closing the program never does; shutting down notifies only when the shutdown command fails,
 * after logging why. notify shows the popup, if one was set, and also sends a desktop notification
 * when the window is minimised or not active.
 */
#include "ui/PostEncodeActions.h"

#include "base/Log.h"
#include "system/DesktopNotification.h"
#include "system/ShutdownCommand.h"
#include "ui/DesktopSession.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace {

const QString ProgramTitle = QStringLiteral("Velmo Audio Converter");

} // namespace

PostEncodeActions::PostEncodeActions(MainWindow& window, DesktopSession& session)
    : QObject(&window), m_window(window), m_session(session) {
    const MainActions& actions = window.actions();
    connectCommand(actions.openOutputFolder, this, &PostEncodeActions::openOutputFolder);
    // Both actions lead to the same handler.
    connectCommand(actions.outputFolder, this, &PostEncodeActions::openOutputFolder);
}

PostEncodeActions::~PostEncodeActions() = default;

bool PostEncodeActions::openOutputFolder() {
    const QString folder = m_session.programSettings().outputFolder;
    // When the setting is empty or names no existing directory, the error box is shown and the
    // caller gets false.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        QMessageBox::critical(&m_window, QStringLiteral("Error"),
                              QStringLiteral("The output folder cannot be found."));
        return false;
    }
    // The folder exists at this point, so a failure to open it only logs a warning and still
    // counts as success.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        logWarning(QStringLiteral("Cannot open the folder ") + folder);
    return true;
}

void PostEncodeActions::notify(const QString& message, NotificationPopup::Picture picture) {
    if (m_popup) {
        m_popup->setPicture(picture);
        m_popup->showNotification(message, ProgramTitle);
    }
    // The popup is easily missed when the window is minimised or behind others.
    if (m_window.isMinimized() || !m_window.isActiveWindow())
        DesktopNotification::send(ProgramTitle, message, m_popup ? m_popup->picturePath() : QString());
}

void PostEncodeActions::perform(PostEncodeAction action, const QString& message,
                                NotificationPopup::Picture picture) {
    switch (action) {
    case PostEncodeAction::DoNothing:
        notify(message, picture);
        break;
    case PostEncodeAction::OpenOutputFolder:
        // The result is not checked, so the notification follows even after the "cannot be found"
        // box.
        openOutputFolder();
        notify(message, picture);
        break;
    case PostEncodeAction::CloseProgram:
        // Triggering the exit action closes the program the way the Exit command does, and no
        // notification is sent.
        m_window.actions().exit->trigger();
        break;
    case PostEncodeAction::ShutdownPc: {
        logInfo(QStringLiteral("Shutting the computer down."));
        QString error;
        // On failure, run fills in error; on success, nothing more happens here.
        if (!ShutdownCommand::run(&error)) {
            // The user is still there to read why the machine stays on.
            logError(QStringLiteral("Unable to shut down: ") + error);
            m_session.log().add(QStringLiteral("Unable to shut down: ") + error, MessageKind::Error);
            notify(message, picture);
        }
        break;
    }
    }
}
