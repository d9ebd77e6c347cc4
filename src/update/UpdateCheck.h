#pragma once

#include "update/Downloader.h"
#include "update/UpdateDocument.h"

#include <QObject>
#include <QUrl>

// One check for a newer release: fetches the update document and reads it.
// Every way it can fail (no network, a refused certificate, an HTTP error, a
// time-out, an answer that is no update document) ends as "nothing new", with
// the reason in the program log.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit UpdateCheck(DownloadOptions options = {}, QObject* parent = nullptr);

    // documentUrl: see updateDocumentUrl().
    void start(const QUrl& documentUrl);
    // Ends a running check without a result; finished is not emitted.
    void abort();
    bool isRunning() const { return m_downloader.isRunning(); }

signals:
    void finished(const UpdateDocument& result);

private:
    void downloaded(const QByteArray& body, bool ok);

    Downloader m_downloader;
};
