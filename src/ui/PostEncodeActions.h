#pragma once

#include "model/RunSettings.h"
#include "ui/NotificationPopup.h"

#include <QObject>

class DesktopSession;
class MainWindow;

// What happens when a run has finished ("When Done:"), and "Open Output
// Folder": the result in the notification popup (and on the desktop's
// notification service when the window is not in view), the output folder in
// the file manager, the program closed as "Exit" closes it, or the machine
// powered off through the replaceable shutdown command.
class PostEncodeActions : public QObject {
    Q_OBJECT
public:
    PostEncodeActions(MainWindow& window, DesktopSession& session);
    ~PostEncodeActions() override;

    void setNotificationPopup(NotificationPopup* popup) { m_popup = popup; }

    // The run's result message and picture, then the action.
    void perform(PostEncodeAction action, const QString& message, NotificationPopup::Picture picture);
    // Opens the settings' output folder, or says "The output folder cannot be found.".
    bool openOutputFolder();
    void notify(const QString& message, NotificationPopup::Picture picture);

private:
    MainWindow& m_window;
    DesktopSession& m_session;
    NotificationPopup* m_popup = nullptr;
};
