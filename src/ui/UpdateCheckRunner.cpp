#include "ui/UpdateCheckRunner.h"

#include "ui/UpdateDialog.h"

#include <QMessageBox>
#include <QWidget>

UpdateCheckRunner::UpdateCheckRunner(QWidget* window, const QUrl& documentUrl, DownloadOptions options)
    : QObject(window), m_window(window), m_check(documentUrl, std::move(options)),
      m_dialog(new UpdateDialog(window)) {
    m_startDelay.setSingleShot(true);
    m_startDelay.setInterval(500);
    connect(&m_startDelay, &QTimer::timeout, this, [this] {
        // A check the user started meanwhile answers for this one too.
        if (!m_check.isRunning())
            start(false);
    });
    connect(&m_check, &UpdateCheck::finished, this, &UpdateCheckRunner::finished);
}

UpdateCheckRunner::~UpdateCheckRunner() {
    m_check.abort();
}

void UpdateCheckRunner::checkAfterStart() {
    if (m_startCheckDone)
        return;
    m_startCheckDone = true;
    m_startDelay.start();
}

void UpdateCheckRunner::checkNow() {
    m_check.abort();
    start(true);
}

void UpdateCheckRunner::start(bool reportLatest) {
    m_reportLatest = reportLatest;
    if (reportLatest) {
        m_busy = true;
        emit busyStarted(QStringLiteral("Checking program update..."), true, QString());
    }
    m_check.start();
}

void UpdateCheckRunner::abort() {
    m_check.abort();
    endBusy();
}

void UpdateCheckRunner::endBusy() {
    if (std::exchange(m_busy, false))
        emit busyEnded();
}

void UpdateCheckRunner::finished(const UpdateDocument& result) {
    endBusy();
    if (result.newVersion) {
        m_dialog->showUpdate(result.info);
    } else if (m_reportLatest) {
        auto* box =
            new QMessageBox(QMessageBox::Information, QStringLiteral("Info"),
                            QStringLiteral("You have the latest version."), QMessageBox::Ok, m_window);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
}
