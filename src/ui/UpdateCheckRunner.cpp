/*
 * Runs update checks for the main window. checkAfterStart arms a one-shot timer and checkNow
 * starts at once; both go through start, which replaces any running UpdateCheck with a new one.
 * m_busy records whether busyStarted was sent, so busyStarted and busyEnded come in pairs however
 * a check ends. finished shows the update dialog for a new version and, only for a requested
 * check, an info box otherwise.
 */
#include "ui/UpdateCheckRunner.h"

#include "ui/UpdateDialog.h"
#include "update/UpdateAddresses.h"

#include <QMessageBox>
#include <QWidget>

namespace {

// The check after start-up follows the window's first appearance by this much.
constexpr int StartCheckDelayMs = 500;

} // namespace

UpdateCheckRunner::UpdateCheckRunner(UpdateDialog& dialog, const QString& advancedSettingsPath,
                                     QWidget* window)
    : QObject(window), m_dialog(dialog), m_advancedSettingsPath(advancedSettingsPath), m_window(window) {
    m_startDelay.setSingleShot(true);
    m_startDelay.setInterval(StartCheckDelayMs);
    connect(&m_startDelay, &QTimer::timeout, this, [this] {
        // A check the user started meanwhile answers for this one too.
        if (!isRunning())
            start(false);
    });
}

UpdateCheckRunner::~UpdateCheckRunner() = default;

void UpdateCheckRunner::checkAfterStart() {
    // exchange returns the old flag, so only the first call arms the timer; every later call
    // returns at once.
    if (std::exchange(m_startCheckDone, true))
        return;
    m_startDelay.start();
}

void UpdateCheckRunner::checkNow() {
    start(true);
}

void UpdateCheckRunner::start(bool reportLatest) {
    // Each check has a downloader of its own; one that runs ends here.
    m_check = std::make_unique<UpdateCheck>(m_options);
    connect(m_check.get(), &UpdateCheck::finished, this, &UpdateCheckRunner::finished);
    m_reportLatest = reportLatest;
    // When a requested check restarts one that is already busy, the exchange keeps busyStarted
    // from being sent a second time.
    if (reportLatest && !std::exchange(m_busy, true))
        emit busyStarted(QStringLiteral("Checking program update..."), true, QString());
    m_check->start(updateDocumentUrl(m_advancedSettingsPath));
}

void UpdateCheckRunner::abortWait() {
    if (!m_busy)
        return;
    // m_busy is set only in start, after m_check was made, so m_check exists here.
    m_check->abort();
    endBusy();
}

void UpdateCheckRunner::endBusy() {
    if (std::exchange(m_busy, false))
        emit busyEnded();
}

void UpdateCheckRunner::finished(const UpdateDocument& result) {
    endBusy();
    if (result.newVersion) {
        m_dialog.showUpdate(result.info);
    } else if (m_reportLatest) {
        auto* box =
            new QMessageBox(QMessageBox::Information, QStringLiteral("Info"),
                            QStringLiteral("You have the latest version."), QMessageBox::Ok, m_window);
        // Deleted when closed and opened with open(), so this slot returns without waiting for
        // "OK".
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}
