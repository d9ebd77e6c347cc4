#pragma once

#include "update/Downloader.h"
#include "update/UpdateCheck.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QWidget;
class UpdateDialog;

// The window side of the update check. The check after start-up runs in the
// background and says nothing unless a new version is out; the check the
// user asks for shows the progress dialog (through the busy signals, with
// "Abort") and reports "You have the latest version." when nothing is new.
// A new version opens the "New Version" window.
class UpdateCheckRunner : public QObject {
    Q_OBJECT
public:
    UpdateCheckRunner(QWidget* window, const QUrl& documentUrl, DownloadOptions options = {});
    ~UpdateCheckRunner() override;

    // Half a second from now, once per program run.
    void checkAfterStart();
    // At once, reporting; a check that runs already is started again.
    void checkNow();
    bool isRunning() const { return m_check.isRunning(); }

    UpdateDialog* updateDialog() const { return m_dialog; }

    // The wait for the answer ends; nothing is reported.
    void abort();

signals:
    void busyStarted(const QString& stateText, bool abortable, const QString& message);
    void busyEnded();

private:
    void start(bool reportLatest);
    void finished(const UpdateDocument& result);
    void endBusy();

    QWidget* m_window;
    UpdateCheck m_check;
    UpdateDialog* m_dialog;
    QTimer m_startDelay;
    bool m_startCheckDone = false;
    bool m_reportLatest = false;
    bool m_busy = false;
};
