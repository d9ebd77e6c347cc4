/*
 * start hands the address to the Downloader, whose finished signal reaches downloaded. That emits
 * either the parsed UpdateDocument or, on failure or an empty body, a default one meaning nothing
 * new.
 */
#include "update/UpdateCheck.h"

#include "base/Log.h"
#include "base/ProgramVersion.h"

UpdateCheck::UpdateCheck(DownloadOptions options, QObject* parent)
    : QObject(parent), m_downloader(std::move(options)) {
    connect(&m_downloader, &Downloader::finished, this, &UpdateCheck::downloaded);
}

void UpdateCheck::start(const QUrl& documentUrl) {
    logInfo(QStringLiteral("Checking update..."));
    m_downloader.get(documentUrl);
}

void UpdateCheck::abort() {
    // Only a running check is logged; abort is passed on either way.
    if (m_downloader.isRunning())
        logInfo(QStringLiteral("Update check aborted"));
    m_downloader.abort();
}

void UpdateCheck::downloaded(const QByteArray& body, bool ok) {
    // An answer with an empty body says as little as no answer at all.
    if (!ok || body.isEmpty()) {
        logInfo(QStringLiteral("Log version string is empty"));
        emit finished({});
        return;
    }
    emit finished(parseUpdateDocument(body, releaseVersion()));
}
