/*
 * Exercises the update check from several sides: parsing a version document against the local
 * release version, resolving download links, reading the document address from an advanced.ini
 * override, and running full checks against a local HTTPS server. initTestCase points
 * XDG_CONFIG_HOME and the program log into a temporary directory, so every later test reads
 * settings and log text from there. Log assertions record the log's length before an action and
 * then search only the text appended after it. Network tests start a server with one of two
 * generated certificates and run a check through the check helper, which waits for the finished
 * signal and returns its UpdateDocument.
 */
#include "base/Log.h"
#include "base/ProductLinks.h"
#include "base/ProgramVersion.h"
#include "update/UpdateAddresses.h"
#include "update/UpdateCheck.h"

#include "LocalHttpsServer.h"
#include "TestSupport.h"

#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

// Lets QSignalSpy's stored QVariant be turned back into the UpdateDocument carried by
// UpdateCheck::finished, as the check helper does.
Q_DECLARE_METATYPE(UpdateDocument)

class TestUpdateCheck : public QObject {
    Q_OBJECT
private:
    // Holds the config directory, the log file and both certificates for the whole run, so every
    // test case shares them.
    QTemporaryDir m_home;
    // The certificate the server presents in most tests, and the only authority options() trusts;
    // it is set in initTestCase, so options() must not be called before that.
    std::optional<TestCertificate> m_trusted;
    // A certificate never added to any trust list, used to show that an unknown server is refused.
    std::optional<TestCertificate> m_stranger;

    // A client that trusts the test's own certificate and nothing else, with short waits.
    DownloadOptions options() const {
        DownloadOptions options;
        // Replacing the CA list means neither the system authorities nor the stranger certificate
        // are accepted.
        options.ssl.setCaCertificates({m_trusted->certificate});
        // The 1500 ms here is the figure the failures test expects in the timeout reason.
        options.timeoutMs = 1500;
        return options;
    }

    // The program log written since `from` (a length of the log text).
    static QString logSince(qsizetype from) { return TestSupport::programLogText().mid(from); }

    // Runs one check against the server and returns what it found.
    UpdateDocument check(LocalHttpsServer& server, const DownloadOptions& options) {
        UpdateCheck check(options);
        // The spy is attached before start, so a finished signal emitted early is not missed.
        QSignalSpy finished(&check, &UpdateCheck::finished);
        check.start(server.url(QStringLiteral("/version/latest/2")));
        // A missing signal only warns: value(0) on an empty spy gives an empty argument list, so
        // the helper then returns a default-constructed UpdateDocument, which the callers' checks
        // reject.
        if (!finished.wait(20000))
            qWarning("the check did not end");
        // The first argument of the first finished emission holds the result.
        return finished.value(0).value(0).value<UpdateDocument>();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        // Set before any settings are read, so the run never touches the user's own configuration.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        // Routes the program log into the temporary directory; the log assertions read it back
        // through programLogText.
        configureProgramLog(m_home.filePath(QStringLiteral("log")));
        m_trusted = makeTestCertificate(m_home.path(), QStringLiteral("trusted"));
        m_stranger = makeTestCertificate(m_home.path(), QStringLiteral("stranger"));
        // If either optional is empty the suite stops here, before any test dereferences it.
        QVERIFY2(m_trusted && m_stranger, "openssl could not make a certificate");
        QVERIFY(QSslSocket::supportsSsl());
    }

    // Each row gives a raw body, whether it should count as new, the version text expected in the
    // result, and a fragment the log must contain; rows with no fragment check only the common
    // parsing line.
    void parse_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("newVersion");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("logLine");

        // The local version is spliced into raw JSON, so these rows follow whatever release this
        // build reports.
        const QByteArray local = releaseVersion().toUtf8();
        // The JSON escape \r\n becomes a real CR LF inside the value; once trimmed it equals the
        // local version, so nothing is new and the version stays empty.
        QTest::newRow("same, trailing line break")
            << "{\"VersionStr\": \"" + local + "\\r\\n\"}" << false << QString()
            << QStringLiteral("Local version ") + releaseVersion();
        QTest::newRow("same, blanks and tabs") << "{\"VersionStr\": \" \\t" + local + " \"}" << false
                                               << QString() << QStringLiteral("Remote version");
        // A version that differs from the local one counts as new even when it is lower: 1.0.9 is
        // reported as new.
        QTest::newRow("lower counts as new")
            << QByteArray(R"({"VersionStr": "1.0.9"})") << true << QStringLiteral("1.0.9")
            << QStringLiteral("Remote version: 1.0.9 Local version ") + releaseVersion();
        QTest::newRow("higher") << QByteArray(R"({"VersionStr": "1.2.0", "Other": [1]})") << true
                                << QStringLiteral("1.2.0") << QString();
        // Only codes up to 32 are trimmed: a no-break space makes another version.
        QTest::newRow("no-break space is not trimmed") << "{\"VersionStr\": \"" + local + "\\u00a0\"}" << true
                                                       << releaseVersion() + QChar(0xa0) << QString();
        QTest::newRow("case matters")
            << QByteArray(R"({"VersionStr": "1.1.0-RC"})") << true << QStringLiteral("1.1.0-RC") << QString();
        // Blank, missing and non-string values all end in the same too-short message, so each is
        // handled as an empty version.
        QTest::newRow("empty version") << QByteArray(R"({"VersionStr": "  "})") << false << QString()
                                       << QStringLiteral("LVersionStr is too short");
        QTest::newRow("no version") << QByteArray(R"({"Title": "x"})") << false << QString()
                                    << QStringLiteral("LVersionStr is too short");
        QTest::newRow("version not a text") << QByteArray(R"({"VersionStr": 2})") << false << QString()
                                            << QStringLiteral("LVersionStr is too short");
        // A top-level array is valid JSON but holds no object to read, so it takes the too-short
        // path rather than the not-JSON one.
        QTest::newRow("an array") << QByteArray(R"(["VersionStr", "1.0.9"])") << false << QString()
                                  << QStringLiteral("LVersionStr is too short");
        QTest::newRow("not JSON") << QByteArray("<html>Gateway timeout</html>") << false << QString()
                                  << QStringLiteral("not JSON");
        // Truncated JSON fails to parse and is reported as not JSON.
        QTest::newRow("cut off") << QByteArray("{\"VersionStr\": \"1.0") << false << QString()
                                 << QStringLiteral("not JSON");
        // The explicit length 5 keeps the embedded zero byte in the array; only the common parsing
        // line is checked.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{\x01", 5) << false << QString() << QString();
        // A UTF-8 byte-order mark before the object must not stop parsing.
        QTest::newRow("UTF-8 byte-order mark") << QByteArray("\xEF\xBB\xBF{\"VersionStr\": \"1.0.9\"}")
                                               << true << QStringLiteral("1.0.9") << QString();
        // Encodes the body as UTF-16 little-endian with a byte-order mark, so the parser must
        // detect the encoding; the é checks that non-ASCII text survives.
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        QTest::newRow("UTF-16 with byte-order mark")
            << QByteArray(utf16.encode(QStringLiteral("{\"VersionStr\": \"2.0 \u00e9\"}"))) << true
            << QStringLiteral("2.0 \u00e9") << QString();
    }

    void parse() {
        QFETCH(QByteArray, body);
        QFETCH(bool, newVersion);
        QFETCH(QString, version);
        QFETCH(QString, logLine);
        // Log length before parsing; only the text after it is searched.
        const qsizetype logStart = TestSupport::programLogText().size();
        const UpdateDocument document = parseUpdateDocument(body, releaseVersion());
        QCOMPARE(document.newVersion, newVersion);
        QCOMPARE(document.info.version, version);
        const QString log = logSince(logStart);
        // Every row, including the failing ones, must reach the parser's opening log line.
        QVERIFY(log.contains(QStringLiteral("Parsing version json...")));
        QVERIFY2(log.contains(logLine), qPrintable(log));
    }

    // The extra fields are filled only when the version differs; with equal versions the whole
    // info stays default.
    void parseReadsTheRestOnlyWhenNew() {
        const QByteArray body =
            R"({"VersionStr": "1.0.9", "DownloadLink": "/download", "ChangeLog": "<p>x</p>", )"
            R"("Title": "Release", "ReleaseDateTime": "2024-05-01"})";
        const UpdateInfo expected{QStringLiteral("1.0.9"), QStringLiteral("/download"),
                                  QStringLiteral("<p>x</p>"), QStringLiteral("Release"),
                                  QStringLiteral("2024-05-01")};
        QCOMPARE(parseUpdateDocument(body, releaseVersion()).info, expected);
        // Passing 1.0.9 as the local version makes the same body unchanged, so even the version
        // field stays empty.
        QCOMPARE(parseUpdateDocument(body, QStringLiteral("1.0.9")).info, UpdateInfo());
    }

    // Links starting with a slash and relative links are joined to the web site with exactly one
    // slash, absolute https links pass through, and an empty link or another scheme falls back to
    // the site itself.
    void downloadPage_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("expected");
        const QString site = ProductLinks::webSite();
        QTest::newRow("none") << QString() << site;
        QTest::newRow("path from the root")
            << QStringLiteral("/download/1.2") << site + QStringLiteral("/download/1.2");
        // "download?v=1.2" gains a leading slash: site + "/download?v=1.2".
        QTest::newRow("relative path")
            << QStringLiteral("download?v=1.2") << site + QStringLiteral("/download?v=1.2");
        QTest::newRow("on the site") << site + QStringLiteral("/get/velmo.deb")
                                     << site + QStringLiteral("/get/velmo.deb");
        QTest::newRow("another site") << QStringLiteral("https://mirror.example.org/velmo")
                                      << QStringLiteral("https://mirror.example.org/velmo");
        // Non-web schemes are replaced by the site address rather than opened.
        QTest::newRow("a script") << QStringLiteral("javascript:alert(1)") << site;
        QTest::newRow("a local file") << QStringLiteral("file:///etc/passwd") << site;
    }

    void downloadPage() {
        QFETCH(QString, link);
        QFETCH(QString, expected);
        QCOMPARE(downloadPageUrl(link), QUrl(expected));
    }

    void documentAddress_data() {
        QTest::addColumn<QByteArray>("advancedIni");
        QTest::addColumn<QString>("expected");
        const QString service = ProductLinks::updateService() + QStringLiteral("/version/latest/2");
        QTest::newRow("no file") << QByteArray() << service;
        // Unrelated sections leave the default service address.
        QTest::newRow("other keys only") << QByteArray("[general]\ncustomparams=-af volume=2\n") << service;
        QTest::newRow("override") << QByteArray("[update]\nurl=https://127.0.0.1:8443\n")
                                  << QStringLiteral("https://127.0.0.1:8443/version/latest/2");
        QTest::newRow("override with a path, any case")
            << QByteArray("[UPDATE]\nURL=https://updates.example.org/velmo/\n")
            << QStringLiteral("https://updates.example.org/velmo/version/latest/2");
        // Plain HTTP and an unparsable value both fall back to the service address.
        QTest::newRow("plain HTTP refused") << QByteArray("[update]\nurl=http://127.0.0.1:8080\n") << service;
        QTest::newRow("junk refused") << QByteArray("[update]\nurl=\x01\xff not an address\n") << service;
    }

    void documentAddress() {
        QFETCH(QByteArray, advancedIni);
        QFETCH(QString, expected);
        // Every row uses the same path, so removing it first keeps one row's file from leaking
        // into the next.
        const QString path = m_home.filePath(QStringLiteral("address/advanced.ini"));
        QFile::remove(path);
        // An empty row writes no file at all, testing the missing-file case.
        if (!advancedIni.isEmpty())
            QVERIFY(TestSupport::writeFile(path, advancedIni));
        QCOMPARE(updateDocumentUrl(path), QUrl(expected));
    }

    void newVersionOverHttps() {
        LocalHttpsServer server(*m_trusted);
        QVERIFY(server.listen());
        server.setHandler([](const LocalHttpsServer::Request& request) {
            // Any other path gets a 404, so a wrong request path would make the check fail.
            if (request.path != "/version/latest/2")
                return LocalHttpsServer::Response{404, "no", {}};
            return LocalHttpsServer::json(
                R"({"VersionStr": "1.0.9", "DownloadLink": "/download", "ChangeLog": "<b>Fixes</b>"})");
        });
        const UpdateDocument found = check(server, options());
        QVERIFY(found.newVersion);
        QCOMPARE(found.info.version, QStringLiteral("1.0.9"));
        QCOMPARE(found.info.changeLog, QStringLiteral("<b>Fixes</b>"));
        // A single request shows that a successful answer is not retried.
        QCOMPARE(server.requests().size(), 1);
        const QByteArray agent = server.requests().constFirst().headers.value("user-agent");
        QCOMPARE(agent, Downloader::userAgent().toUtf8());
        // The agent must begin with the program's token and the current release version.
        QVERIFY(agent.startsWith("VelmoAudioConverter/" + releaseVersion().toUtf8()));
    }

    void sameVersionOverHttps() {
        LocalHttpsServer server(*m_trusted);
        QVERIFY(server.listen());
        server.setHandler([](const LocalHttpsServer::Request&) {
            // The value ends in an escaped line break, which must be trimmed before comparing.
            return LocalHttpsServer::json("{\"VersionStr\": \"" + releaseVersion().toUtf8() + "\\n\"}");
        });
        QVERIFY(!check(server, options()).newVersion);
    }

    void redirectsFollowed() {
        LocalHttpsServer server(*m_trusted);
        QVERIFY(server.listen());
        server.setHandler([](const LocalHttpsServer::Request& request) {
            if (request.path == "/version/latest/2")
                return LocalHttpsServer::Response{302, {}, {{"Location", "/moved/latest"}}};
            return LocalHttpsServer::json(R"({"VersionStr": "1.3.0"})");
        });
        QCOMPARE(check(server, options()).info.version, QStringLiteral("1.3.0"));
    }

    // Every way the answer can fail ends as nothing new, with one error line
    // per attempt and the empty-answer line once.
    void failures_data() {
        // scenario picks the handler branch, attempts is the number of "Download attempt" lines
        // expected, and reason is a case-insensitive fragment of the error text.
        QTest::addColumn<int>("scenario");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("reason");
        QTest::newRow("HTTP 500") << 0 << 3 << QStringLiteral("(HTTP 500)");
        QTest::newRow("never answers") << 1 << 3 << QStringLiteral("no answer within 1500 ms");
        QTest::newRow("redirect loop") << 2 << 3 << QStringLiteral("redirect");
        // The body exceeds 1 << 20 = 1048576 bytes because of the JSON around the padding,
        // matching the size limit named in the reason.
        QTest::newRow("over 1 MiB") << 3 << 3 << QStringLiteral("larger than 1048576 bytes");
        // An empty body is a successful download, so no attempt fails, yet it still ends in the
        // empty-version line.
        QTest::newRow("empty body") << 4 << 0 << QString();
    }

    void failures() {
        QFETCH(int, scenario);
        QFETCH(int, attempts);
        QFETCH(QString, reason);
        LocalHttpsServer server(*m_trusted);
        QVERIFY(server.listen());
        server.setHandler([scenario](const LocalHttpsServer::Request&) -> LocalHttpsServer::Response {
            switch (scenario) {
            case 0:
                return {500, "Internal error", {}};
            case 1:
                // For the "never answers" row this response leaves the client waiting until its
                // 1500 ms timeout.
                return {200, {}, {}, false};
            case 2:
                // Redirects the document path to itself, an endless loop the client must give up
                // on.
                return {301, {}, {{"Location", "/version/latest/2"}}};
            case 3:
                return LocalHttpsServer::json("{\"VersionStr\": \"1.0.9\", \"ChangeLog\": \"" +
                                              QByteArray(1 << 20, 'x') + "\"}");
            default:
                // An empty JSON body.
                return LocalHttpsServer::json({});
            }
        });
        const qsizetype logStart = TestSupport::programLogText().size();
        QVERIFY(!check(server, options()).newVersion);
        const QString log = logSince(logStart);
        // Each failing row logs three attempts, numbered 1 to 3 in the loop below.
        QCOMPARE(log.count(QStringLiteral("Download attempt")), attempts);
        for (int attempt = 1; attempt <= attempts; ++attempt)
            QVERIFY2(log.contains(QStringLiteral("Download attempt %1 of 3 failed").arg(attempt)),
                     qPrintable(log));
        QVERIFY2(log.contains(reason, Qt::CaseInsensitive), qPrintable(log));
        // The empty-answer line appears exactly once, however many attempts failed.
        QCOMPARE(log.count(QStringLiteral("Log version string is empty")), 1);
        // When the download yields nothing, the parser is not reached at all.
        QVERIFY(!log.contains(QStringLiteral("Parsing version json")));
        // For the HTTP 500 row each attempt reaches the server, so the request count must equal
        // the attempt count.
        if (scenario == 0)
            QCOMPARE(server.requests().size(), 3);
    }

    void untrustedCertificateRefused() {
        LocalHttpsServer server(*m_stranger);
        QVERIFY(server.listen());
        server.setHandler([](const LocalHttpsServer::Request&) {
            return LocalHttpsServer::json(R"({"VersionStr": "1.0.9"})");
        });
        const qsizetype logStart = TestSupport::programLogText().size();
        QVERIFY(!check(server, options()).newVersion);
        // The handshake fails before any request is made, so the server records none.
        QVERIFY(server.requests().isEmpty());
        const QString log = logSince(logStart);
        // A refused certificate still uses all three attempts.
        QCOMPARE(log.count(QStringLiteral("Download attempt")), 3);
        QVERIFY2(log.contains(QStringLiteral("certificate"), Qt::CaseInsensitive), qPrintable(log));
    }

    // The program's own settings trust the system's authorities only: the
    // test's certificate is refused too.
    void defaultTrustRefusesTheTestCertificate() {
        LocalHttpsServer server(*m_trusted);
        QVERIFY(server.listen());
        DownloadOptions options;
        options.timeoutMs = 1500;
        // A single attempt is enough to see the refusal and keeps the run short.
        options.attempts = 1;
        QVERIFY(!check(server, options).newVersion);
        QVERIFY(server.requests().isEmpty());
    }

    void abortEndsTheWait() {
        LocalHttpsServer server(*m_trusted);
        QVERIFY(server.listen());
        server.setHandler([](const LocalHttpsServer::Request&) {
            return LocalHttpsServer::Response{200, {}, {}, false};
        });
        DownloadOptions slow = options();
        // With a long timeout, only abort, not the timeout, can end the check within the test.
        slow.timeoutMs = 10000;
        UpdateCheck check(slow);
        QSignalSpy finished(&check, &UpdateCheck::finished);
        check.start(server.url(QStringLiteral("/version/latest/2")));
        // Waits until the request has reached the server, so abort hits a check that is in flight.
        QTRY_COMPARE(server.requests().size(), 1);
        QVERIFY(check.isRunning());
        check.abort();
        QVERIFY(!check.isRunning());
        // Abort emits no finished signal: 300 ms pass without one.
        QVERIFY(!finished.wait(300));
    }
};

// Runs the suite without a GUI application object.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
