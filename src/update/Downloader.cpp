/*
 * Fetches one URL in a bounded number of attempts. get resets the count and starts the first
 * attempt; each has a deadline timer and a body-size limit. attemptFinished either emits the body
 * or logs the failure and, while attempts remain, starts the next after a pause. abort stops the
 * timers and drops the reply, so no finished signal follows it.
 */
#include "update/Downloader.h"

#include "base/Log.h"

#include <QNetworkReply>
#include <QNetworkRequest>

QSslConfiguration DownloadOptions::defaultSslConfiguration() {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // TLS 1.2 or later, with the server's certificate verified against the configured authorities.
    ssl.setProtocol(QSsl::TlsV1_2OrLater);
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return ssl;
}

Downloader::Downloader(DownloadOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {
    // Redirects are followed, except one from https down to http.
    m_manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_deadline.setSingleShot(true);
    m_pause.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this,
            [this] { failAttempt(QStringLiteral("no answer within %1 ms").arg(m_options.timeoutMs)); });
    connect(&m_pause, &QTimer::timeout, this, &Downloader::startAttempt);
}

Downloader::~Downloader() {
    abort();
}

QString Downloader::userAgent() {
    return QStringLiteral("VelmoAudioConverter/") + QStringLiteral(VELMO_VERSION) +
           QStringLiteral(" (Linux)");
}

bool Downloader::isRunning() const {
    // A pause between attempts counts as running, so callers see no gap while a retry waits.
    return m_reply || m_pause.isActive();
}

void Downloader::get(const QUrl& url) {
    // Any earlier download ends first, so one Downloader fetches one URL at a time.
    abort();
    m_url = url;
    m_attempt = 0;
    startAttempt();
}

void Downloader::abort() {
    m_pause.stop();
    m_deadline.stop();
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        // Disconnecting before abort keeps the reply's finished signal from reaching
        // attemptFinished, which would count a failed attempt and retry.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void Downloader::startAttempt() {
    ++m_attempt;
    // Body and failure reason belong to one attempt; a retry starts with neither.
    m_body.clear();
    m_failure.clear();
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    request.setSslConfiguration(m_options.ssl);
    request.setMaximumRedirectsAllowed(m_options.maxRedirects);
    m_reply = m_manager.get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &Downloader::readBody);
    connect(m_reply, &QNetworkReply::finished, this, &Downloader::attemptFinished);
    m_deadline.start(m_options.timeoutMs);
}

void Downloader::readBody() {
    m_body += m_reply->readAll();
    // Example: with maxBodyBytes 1000, chunks of 600 and 600 bytes reach 1200 and abort the reply
    // after the second chunk.
    if (m_body.size() > m_options.maxBodyBytes)
        failAttempt(QStringLiteral("the answer is larger than %1 bytes").arg(m_options.maxBodyBytes));
}

// Ends the running attempt with the reason; attemptFinished follows from the abort.
void Downloader::failAttempt(const QString& reason) {
    // After attemptFinished m_reply is null, so a late deadline or read does nothing.
    if (!m_reply)
        return;
    m_failure = reason;
    m_reply->abort();
}

void Downloader::attemptFinished() {
    m_deadline.stop();
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    // deleteLater, since this runs inside the reply's own finished signal.
    reply->deleteLater();
    if (m_failure.isEmpty() && reply->error() == QNetworkReply::NoError) {
        m_body += reply->readAll();
        if (m_body.size() <= m_options.maxBodyBytes) {
            emit finished(std::exchange(m_body, {}), true);
            return;
        }
        m_failure = QStringLiteral("the answer is larger than %1 bytes").arg(m_options.maxBodyBytes);
    }
    // A reason of our own replaces the network one, which after abort would only report a
    // cancelled operation.
    QString reason = m_failure.isEmpty() ? reply->errorString() : m_failure;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        reason += QStringLiteral(" (HTTP %1)").arg(status.toInt());
    logError(QStringLiteral("Download attempt %1 of %2 failed: %3: %4")
                 .arg(m_attempt)
                 .arg(m_options.attempts)
                 .arg(m_url.toDisplayString(), reason));
    m_body.clear();
    // Example: with attempts 3, failures of attempts 1 and 2 wait pauseMs and retry; the third
    // emits finished with an empty body and false.
    if (m_attempt < m_options.attempts) {
        m_pause.start(m_options.pauseMs);
        return;
    }
    emit finished({}, false);
}
