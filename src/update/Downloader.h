#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

// How a download behaves; the defaults are the program's, tests shorten the
// waits and trust a certificate of their own.
struct DownloadOptions {
    // TLS 1.2 or later, peer certificate and host name always checked
    // against the system's certificate authorities.
    QSslConfiguration ssl = defaultSslConfiguration();
    int attempts = 3;
    int pauseMs = 50;      // between attempts
    int timeoutMs = 10000; // for the whole of one attempt, redirects included
    qint64 maxBodyBytes = 1 << 20;
    int maxRedirects = 5;

    static QSslConfiguration defaultSslConfiguration();
};

// Fetches one address by HTTPS GET, asynchronously: up to `attempts` tries,
// each bounded in time and size, redirects followed (never from HTTPS down to
// HTTP). Every failed attempt goes to the program log as an error. Nothing
// ever ignores a certificate error.
class Downloader : public QObject {
    Q_OBJECT
public:
    explicit Downloader(DownloadOptions options = {}, QObject* parent = nullptr);
    ~Downloader() override;

    // Starts a download; one at a time.
    void get(const QUrl& url);
    // Ends the download at once; finished is not emitted.
    void abort();
    bool isRunning() const;

    // "VelmoAudioConverter/1.1.0.<build> (Linux)".
    static QString userAgent();

signals:
    // The body of the first attempt that succeeded; ok is false, and the body
    // empty, when every attempt failed.
    void finished(const QByteArray& body, bool ok);

private:
    void startAttempt();
    void readBody();
    void attemptFinished();
    void failAttempt(const QString& reason);

    DownloadOptions m_options;
    QNetworkAccessManager m_manager;
    QPointer<QNetworkReply> m_reply;
    QTimer m_deadline;
    QTimer m_pause;
    QUrl m_url;
    QByteArray m_body;
    QString m_failure; // set when the attempt was ended here (time-out, size)
    int m_attempt = 0;
};
