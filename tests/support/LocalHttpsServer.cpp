/*
 * Gives tests a real TLS endpoint on the loopback address. makeTestCertificate has openssl create
 * a self-signed key pair, and LocalHttpsServer serves it through QSslServer. Each accepted socket
 * goes to serve, which gathers that socket's request head in m_heads, parses the path and headers,
 * records the request, then writes the handler's response and closes. Handshake failures are only
 * counted, so a test can check that a client refused the certificate.
 */
#include "LocalHttpsServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>

std::optional<TestCertificate> makeTestCertificate(const QString& folder, const QString& name) {
    const QString keyPath = QDir(folder).filePath(name + QStringLiteral(".key"));
    const QString certificatePath = QDir(folder).filePath(name + QStringLiteral(".pem"));
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                   QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1"), QStringLiteral("-keyout"), keyPath,
                   QStringLiteral("-out"), certificatePath});
    // A missing openssl binary also ends here, since waitForFinished returns false for a process
    // that never started.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return std::nullopt;
    QFile keyFile(keyPath);
    QFile certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Loaded as PEM with key type EC, matching the -newkey ec request; a null result means the
    // file could not be parsed.
    TestCertificate made{QSslCertificate(&certificateFile, QSsl::Pem), QSslKey(&keyFile, QSsl::Ec)};
    if (made.certificate.isNull() || made.key.isNull())
        return std::nullopt;
    return made;
}

LocalHttpsServer::LocalHttpsServer(const TestCertificate& certificate, QObject* parent) : QObject(parent) {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(certificate.certificate);
    ssl.setPrivateKey(certificate.key);
    // VerifyNone keeps the server from asking the client for a certificate.
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(ssl);
    // Drains every queued socket on each signal, since several may be waiting by the time it is
    // handled.
    connect(&m_server, &QSslServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            serve(static_cast<QSslSocket*>(socket));
    });
    // Both signals raise the same counter, so failedHandshakes counts any connection the server
    // gave up on.
    connect(&m_server, &QSslServer::handshakeInterruptedOnError, this, [this] { ++m_failedHandshakes; });
    connect(&m_server, &QSslServer::errorOccurred, this,
            [this](QSslSocket*, QAbstractSocket::SocketError) { ++m_failedHandshakes; });
}

bool LocalHttpsServer::listen() {
    return m_server.listen(QHostAddress::LocalHost);
}

QUrl LocalHttpsServer::url(const QString& path) const {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral("127.0.0.1"));
    // listen passes no port, so the system picks a free one; serverPort reports it only after
    // listen succeeds.
    url.setPort(m_server.serverPort());
    url.setPath(path);
    return url;
}

LocalHttpsServer::Response LocalHttpsServer::json(const QByteArray& body) {
    return {200, body, {{"Content-Type", "application/json"}}};
}

void LocalHttpsServer::serve(QSslSocket* socket) {
    // Parenting the socket to the server deletes it with the server if the client never
    // disconnects.
    socket->setParent(this);
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_heads.remove(socket);
        socket->deleteLater();
    });
    connect(socket, &QSslSocket::readyRead, this, [this, socket] {
        // One request per connection: the head ends with an empty line.
        QByteArray& head = m_heads[socket];
        head += socket->readAll();
        if (!head.contains("\r\n\r\n"))
            return;
        Request request;
        // Splitting on '\n' leaves '\r' at each line's end, which trimmed() removes; the path is
        // the request line's second space-separated field, e.g. "/latest" from "GET /latest
        // HTTP/1.1".
        const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
        request.path = lines.value(0).split(' ').value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
        }
        // Cleared but kept in m_heads until the disconnect handler removes the entry.
        head.clear();
        m_requests.append(request);
        // With no handler set, every request gets a 404 with body "not found".
        const Response response = m_handler ? m_handler(request) : Response{404, "not found", {}};
        // Returning here writes nothing and leaves the client waiting on an open connection.
        if (!response.answer)
            return;
        QByteArray text = "HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n";
        for (const auto& [name, value] : response.headers)
            text += name + ": " + value + "\r\n";
        // Content-Length is always added here from the body size, after any headers the handler
        // gave.
        text += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
        text += "Connection: close\r\n\r\n" + response.body;
        socket->write(text);
        // disconnectFromHost closes only once the written bytes have gone out, matching the
        // Connection: close header.
        socket->disconnectFromHost();
    });
}
