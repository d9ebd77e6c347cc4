#pragma once

#include "update/Downloader.h"
#include "update/UpdateCheck.h"

#include <QObject>
#include <QTimer>
#include <memory>

class QWidget;
class UpdateDialog;

// The window side of the update check. The check after start-up runs in the
// background and says nothing unless a new version is out; the check the
// user asks for shows the progress dialog (through the busy signals, with
// "Abort") and reports "You have the latest version." when nothing is new.
// A new version opens the "New Version" window. Each check reads the service
// address from advanced.ini anew.
class UpdateCheckRunner : public QObject {
    Q_OBJECT
public:
    UpdateCheckRunner(UpdateDialog& dialog, const QString& advancedSettingsPath, QWidget* window);
    ~UpdateCheckRunner() override;

    // For the checks from now on (a test trusts its own certificate).
    void setDownloadOptions(const DownloadOptions& options) { m_options = options; }

    // Half a second from now, once per program run.
    void checkAfterStart();
    // At once, reporting; a check that runs already is started again.
    void checkNow();
    bool isRunning() const { return m_check && m_check->isRunning(); }

    // "Abort" of the progress dialog: the check the user waits for ends
    // without a report. The silent check after start goes on.
    void abortWait();

signals:
    void busyStarted(const QString& stateText, bool abortable, const QString& message);
    void busyEnded();

private:
    void start(bool reportLatest);
    void finished(const UpdateDocument& result);
    void endBusy();

    UpdateDialog& m_dialog;
    QString m_advancedSettingsPath;
    QWidget* m_window;
    DownloadOptions m_options;
    std::unique_ptr<UpdateCheck> m_check;
    QTimer m_startDelay;
    bool m_startCheckDone = false;
    bool m_reportLatest = false;
    bool m_busy = false;
};
