#pragma once

#include <QObject>
#include <QPointer>

class DesktopSession;
class MainWindow;
class PlayerPanel;
class QAction;

// The preview player in the main window: the panel below the file list, hidden
// until the "View" menu's "Preview Player" shows it, its volume and visibility
// kept in settings.ini, stopped and disabled while a conversion runs and
// stopped when the window closes.
class PreviewPlayer : public QObject {
    Q_OBJECT
public:
    PreviewPlayer(MainWindow& window, DesktopSession& session);
    ~PreviewPlayer() override;

    PlayerPanel* panel() const;
    QAction* showAction() const { return m_showAction; }

private:
    void followRun();

    DesktopSession& m_session;
    QPointer<PlayerPanel> m_panel;
    QAction* m_showAction;
};
