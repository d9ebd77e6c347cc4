#pragma once

#include "model/LogEntry.h"
#include "model/RunSettings.h"
#include "ui/MainWindow.h"

#include <QObject>

class DesktopSession;
class EncodingPanel;
class PostEncodeActions;
struct RunResult;

// "Convert" and "Stop": starts a run with the settings in effect and the
// panel's profile, shows the run's messages, keeps the window in its
// converting state while the run lasts (list and settings commands off,
// "Stop" in the place of "Convert", no list menu, the panel locked but for
// "When Done:"), asks before stopping, and at the end hands the result to the
// post-encode actions. Others follow runActiveChanged: the player stops and
// refuses to play while a run is active.
class RunCommands : public QObject {
    Q_OBJECT
public:
    RunCommands(MainWindow& window, DesktopSession& session, EncodingPanel& panel);
    ~RunCommands() override;

    void setDialogs(const MainWindow::Dialogs& dialogs);

    void convert();
    // Asks "Stop encoding process?" first.
    void stop();

    // From "Convert" until the run has finished or stopped, preparation included.
    bool isRunActive() const { return m_runActive; }
    // What "Convert" would run with now.
    RunSettings runSettings() const;
    PostEncodeActions& postEncodeActions() const { return *m_postEncode; }

signals:
    void runActiveChanged(bool active);

private:
    void setRunActive(bool active);
    void setConvertingState(bool converting);
    void showMessage(MessageKind kind, const QString& text);
    void focusRow(int row);
    void runFinished(const RunResult& result);

    MainWindow& m_window;
    DesktopSession& m_session;
    EncodingPanel& m_panel;
    PostEncodeActions* m_postEncode;
    bool m_runActive = false;
};
