#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QUrl>

#include <functional>
#include <optional>

// A throw-away certificate for 127.0.0.1, made by openssl at test time.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};
std::optional<TestCertificate> makeTestCertificate(const QString& folder, const QString& name);

// An HTTPS server on 127.0.0.1 for one test: each GET is answered by the
// handler with a status, headers and a body, or not at all. It stops with
// the object.
class LocalHttpsServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool answer = true; // false keeps the connection open without a word
    };
    using Handler = std::function<Response(const Request&)>;

    explicit LocalHttpsServer(const TestCertificate& certificate, QObject* parent = nullptr);

    bool listen();
    QUrl url(const QString& path = QString()) const;
    void setHandler(Handler handler) { m_handler = std::move(handler); }
    const QList<Request>& requests() const { return m_requests; }
    // Connections whose TLS handshake failed (the client refused the certificate).
    int failedHandshakes() const { return m_failedHandshakes; }

    static Response json(const QByteArray& body);

private:
    void serve(QSslSocket* socket);

    QSslServer m_server;
    Handler m_handler;
    QList<Request> m_requests;
    QHash<QSslSocket*, QByteArray> m_heads; // what arrived of each connection's request
    int m_failedHandshakes = 0;
};
