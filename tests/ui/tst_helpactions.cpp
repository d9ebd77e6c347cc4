#include "base/Log.h"
#include "base/ProductLinks.h"
#include "base/ProgramVersion.h"
#include "ui/AboutDialog.h"
#include "ui/HelpActions.h"
#include "ui/UpdateCheckRunner.h"
#include "ui/UpdateDialog.h"

#include "LocalHttpsServer.h"
#include "MessageBoxAnswerer.h"
#include "TestSupport.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Takes the addresses the program hands to the web browser or mail program.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() {
        for (const QString& scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlCatcher() override {
        for (const QString& scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }
    static QStringList schemes() {
        return {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("mailto"),
                QStringLiteral("file")};
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

namespace {

QPushButton* button(QWidget* window, const QString& text) {
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

bool anyMessageBoxVisible() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](QWidget* w) { return qobject_cast<QMessageBox*>(w) && w->isVisible(); });
}

} // namespace

class TestHelpActions : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::optional<TestCertificate> m_certificate;
    UrlCatcher m_urls;

    // A window with the Help menu whose update check asks the server and
    // trusts the test's certificate only.
    struct Window {
        QMainWindow window;
        UpdateCheckRunner* updateCheck;
        HelpActions* help;
        Window(const QUrl& documentUrl, const DownloadOptions& options) {
            updateCheck = new UpdateCheckRunner(&window, documentUrl, options);
            help = new HelpActions(&window, updateCheck);
            help->addTo(window.menuBar()->addMenu(QStringLiteral("Help")));
            window.show();
            window.activateWindow();
        }
    };

    DownloadOptions options() const {
        DownloadOptions options;
        options.ssl.setCaCertificates({m_certificate->certificate});
        options.timeoutMs = 1500;
        return options;
    }

    static LocalHttpsServer::Handler answer(const QByteArray& json) {
        return [json](const LocalHttpsServer::Request&) { return LocalHttpsServer::json(json); };
    }

private slots:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        configureProgramLog(m_home.filePath(QStringLiteral("log")));
        m_certificate = makeTestCertificate(m_home.path(), QStringLiteral("server"));
        QVERIFY2(m_certificate, "openssl could not make a certificate");
    }

    void init() { m_urls.opened.clear(); }

    void menuAndShortcuts() {
        Window w(QUrl(QStringLiteral("https://127.0.0.1:1/version/latest/2")), options());
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QStringList items;
        const QList<QAction*> actions = w.window.menuBar()->actions().constFirst()->menu()->actions();
        for (const QAction* action : actions)
            items.append(action->text() + u' ' + action->shortcut().toString());
        QCOMPARE(items, (QStringList{QStringLiteral("Donate Ctrl+D"),
                                     QStringLiteral("Send mail to developers Ctrl+M"),
                                     QStringLiteral("Check for updates... "), QStringLiteral("Change log "),
                                     QStringLiteral("About F1")}));

        QTest::keyClick(&w.window, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(ProductLinks::donatePage())});

        QTest::keyClick(&w.window, Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(m_urls.opened.size(), 2);
        const QString version = programNameAndVersion();
        QVERIFY(version.startsWith(QStringLiteral("Velmo Audio Converter 1.1.0.")));
        QString encodedVersion = version;
        encodedVersion.replace(u' ', QStringLiteral("%20"));
        QCOMPARE(m_urls.opened.at(1).toString(QUrl::FullyEncoded),
                 QStringLiteral("mailto:") + ProductLinks::contactMailAddress() +
                     QStringLiteral("?subject=") + encodedVersion + QStringLiteral("&body=") +
                     encodedVersion +
                     QStringLiteral("%0D%0ABugs:%20%0D%0A%0D%0A%0D%0ASuggestions:%20%0D%0A%0D%0A%0D%0A"));
        QCOMPARE(m_urls.opened.at(1), HelpActions::developerMailUrl());
    }

    void aboutBox() {
        Window w(QUrl(QStringLiteral("https://127.0.0.1:1/version/latest/2")), options());
        QVERIFY(QTest::qWaitForWindowActive(&w.window));
        QTest::keyClick(&w.window, Qt::Key_F1);
        AboutDialog* about = w.help->aboutDialog();
        QTRY_VERIFY(about->isVisible());
        QCOMPARE(about->windowTitle(), QStringLiteral("About"));
        QCOMPARE(about->findChild<QLabel*>(QStringLiteral("version"))->text(), programNameAndVersion());
        QVERIFY(about->findChild<QLabel*>(QStringLiteral("notice"))
                    ->text()
                    .contains(QStringLiteral("2017-%1").arg(QDate::currentDate().year())));
        QVERIFY(AboutDialog::notice(2017).contains(QStringLiteral("2017 ")));
        QVERIFY(!AboutDialog::notice(2017).contains(u'-'));
        QVERIFY(AboutDialog::notice(2018).contains(QStringLiteral("2017-2018")));

        QLabel* homepage = nullptr;
        for (QLabel* label : about->findChildren<QLabel*>()) {
            if (label->accessibleName() == QStringLiteral("Homepage"))
                homepage = label;
        }
        QVERIFY(homepage);
        emit homepage->linkActivated(QStringLiteral("home"));
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(ProductLinks::homePage())});

        QTest::keyClick(about, Qt::Key_Escape);
        QVERIFY(!about->isVisible());
        QTest::keyClick(&w.window, Qt::Key_F1);
        QTRY_VERIFY(about->isVisible());
        QTest::mouseClick(button(about, QStringLiteral("Close")), Qt::LeftButton);
        QVERIFY(!about->isVisible());
    }

    void changeLogBesideTheProgram() {
        Window w(QUrl(QStringLiteral("https://127.0.0.1:1/version/latest/2")), options());
        const QString beside = TestSupport::programDir() + QStringLiteral("/changelog.txt");
        QVERIFY2(QFileInfo::exists(beside), "the build puts changelog.txt beside the program");
        w.help->changeLogAction()->trigger();
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl::fromLocalFile(beside)});

        m_urls.opened.clear();
        w.help->setChangeLogPath(m_home.filePath(QStringLiteral("missing/changelog.txt")));
        w.help->changeLogAction()->trigger();
        QVERIFY(m_urls.opened.isEmpty());
        QVERIFY(!anyMessageBoxVisible());
    }

    // "Check for updates..." shows the progress dialog and reports what it found.
    void manualCheckFindsNothingNew_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("same version, trailing line break")
            << "{\"VersionStr\": \"" + releaseVersion().toUtf8() + "\\n\"}";
        QTest::newRow("not JSON") << QByteArray("<html><body>Service unavailable</body></html>");
    }

    void manualCheckFindsNothingNew() {
        QFETCH(QByteArray, body);
        LocalHttpsServer server(*m_certificate);
        QVERIFY(server.listen());
        server.setHandler(answer(body));
        Window w(server.url(QStringLiteral("/version/latest/2")), options());
        QSignalSpy busyStarted(w.updateCheck, &UpdateCheckRunner::busyStarted);
        QSignalSpy busyEnded(w.updateCheck, &UpdateCheckRunner::busyEnded);
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        w.help->checkForUpdatesAction()->trigger();
        QCOMPARE(busyStarted.size(), 1);
        QCOMPARE(busyStarted.at(0).at(0).toString(), QStringLiteral("Checking program update..."));
        QCOMPARE(busyStarted.at(0).at(1).toBool(), true);
        QTRY_COMPARE_WITH_TIMEOUT(answerer.texts, QStringList{QStringLiteral("You have the latest version.")},
                                  15000);
        QCOMPARE(answerer.captions, QStringList{QStringLiteral("Info")});
        QCOMPARE(busyEnded.size(), 1);
        QVERIFY(!w.updateCheck->updateDialog()->isVisible());
    }

    void startCheckFindsANewVersion_data() {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QUrl>("opened");
        QTest::newRow("relative link") << QByteArray("/download/linux")
                                       << QUrl(ProductLinks::webSite() + QStringLiteral("/download/linux"));
        QTest::newRow("absolute link") << (ProductLinks::webSite() + QStringLiteral("/get?v=1.0.9")).toUtf8()
                                       << QUrl(ProductLinks::webSite() + QStringLiteral("/get?v=1.0.9"));
        QTest::newRow("no link") << QByteArray() << QUrl(ProductLinks::webSite());
    }

    // The check after start says nothing while it runs and shows the "New
    // Version" window when the service names another version.
    void startCheckFindsANewVersion() {
        QFETCH(QByteArray, link);
        QFETCH(QUrl, opened);
        LocalHttpsServer server(*m_certificate);
        QVERIFY(server.listen());
        server.setHandler(
            answer("{\"VersionStr\": \"1.0.9\", \"ChangeLog\": \"<h3>Fixes</h3><ul><li>Opus</li></ul>\", "
                   "\"DownloadLink\": \"" +
                   link + "\"}"));
        Window w(server.url(QStringLiteral("/version/latest/2")), options());
        QSignalSpy busyStarted(w.updateCheck, &UpdateCheckRunner::busyStarted);
        w.updateCheck->checkAfterStart();
        UpdateDialog* dialog = w.updateCheck->updateDialog();
        QVERIFY(!dialog->isVisible());
        QTest::qWait(200);
        QVERIFY(server.requests().isEmpty()); // half a second after start, not at once
        QTRY_VERIFY_WITH_TIMEOUT(dialog->isVisible(), 15000);
        QVERIFY(busyStarted.isEmpty());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("New Version"));
        QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("version"))->text(),
                 QStringLiteral("There is a new version: 1.0.9 (Your current version is %1)")
                     .arg(releaseVersion()));
        QVERIFY(dialog->findChild<QTextBrowser*>()->toPlainText().contains(QStringLiteral("Opus")));

        QTest::mouseClick(button(dialog, QStringLiteral("Download")), Qt::LeftButton);
        QCOMPARE(m_urls.opened, QList<QUrl>{opened});
        QVERIFY(!dialog->isVisible());

        // Once per program run.
        w.updateCheck->checkAfterStart();
        QTest::qWait(700);
        QCOMPARE(server.requests().size(), 1);
    }

    void startCheckIsSilent_data() {
        QTest::addColumn<int>("scenario");
        QTest::newRow("same version") << 0;
        QTest::newRow("HTTP 500") << 1;
        QTest::newRow("nobody listens") << 2;
    }

    void startCheckIsSilent() {
        QFETCH(int, scenario);
        LocalHttpsServer server(*m_certificate);
        QVERIFY(server.listen());
        server.setHandler([scenario](const LocalHttpsServer::Request&) -> LocalHttpsServer::Response {
            if (scenario == 0)
                return LocalHttpsServer::json("{\"VersionStr\": \"" + releaseVersion().toUtf8() + "\"}");
            return {500, "no", {}};
        });
        QUrl url = server.url(QStringLiteral("/version/latest/2"));
        if (scenario == 2)
            url.setPort(1);
        Window w(url, options());
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        w.updateCheck->checkAfterStart();
        QTRY_VERIFY(w.updateCheck->isRunning());
        QTRY_VERIFY_WITH_TIMEOUT(!w.updateCheck->isRunning(), 15000);
        QTest::qWait(100);
        QVERIFY(answerer.captions.isEmpty());
        QVERIFY(!w.updateCheck->updateDialog()->isVisible());
    }

    void abortEndsTheWait() {
        LocalHttpsServer server(*m_certificate);
        QVERIFY(server.listen());
        server.setHandler([](const LocalHttpsServer::Request&) {
            return LocalHttpsServer::Response{200, {}, {}, false};
        });
        DownloadOptions slow = options();
        slow.timeoutMs = 10000;
        Window w(server.url(QStringLiteral("/version/latest/2")), slow);
        QSignalSpy busyEnded(w.updateCheck, &UpdateCheckRunner::busyEnded);
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        w.help->checkForUpdatesAction()->trigger();
        QTRY_COMPARE(server.requests().size(), 1);
        w.updateCheck->abort();
        QCOMPARE(busyEnded.size(), 1);
        QVERIFY(!w.updateCheck->isRunning());
        QTest::qWait(200);
        QVERIFY(answerer.captions.isEmpty());
    }

    // The change log comes from the network: its scripts are text, its
    // pictures are never fetched, local or remote, and only web links open.
    void changeLogLoadsNothing() {
        LocalHttpsServer server(*m_certificate);
        QVERIFY(server.listen());
        const QString picture = m_home.filePath(QStringLiteral("local.png"));
        QVERIFY(TestSupport::makePicture(picture));
        const QUrl remotePicture = server.url(QStringLiteral("/pixel.png"));
        UpdateDialog dialog;
        dialog.showUpdate(
            {QStringLiteral("2.0"),
             QString(),
             QStringLiteral(
                 "<script>document.write('x')</script><p>Fixed</p>"
                 "<img src=\"%1\"><img src=\"%2\">"
                 "<link rel=stylesheet href=\"%3\">"
                 "<a href=\"file:///etc/passwd\">local</a> <a href=\"https://velmoaudio.org/n\">notes</a>")
                 .arg(remotePicture.toString(), QUrl::fromLocalFile(picture).toString(),
                      server.url(QStringLiteral("/style.css")).toString()),
             {},
             {}});
        auto* browser = dialog.findChild<QTextBrowser*>();
        QVERIFY(browser->toPlainText().contains(QStringLiteral("Fixed")));
        QTest::qWait(300);
        QVERIFY(server.requests().isEmpty());
        QVERIFY(browser->document()
                    ->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture))
                    .isNull());
        QVERIFY(browser->document()->resource(QTextDocument::ImageResource, remotePicture).isNull());

        emit browser->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        QVERIFY(m_urls.opened.isEmpty());
        emit browser->anchorClicked(QUrl(QStringLiteral("https://velmoaudio.org/n")));
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://velmoaudio.org/n"))});
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }
};

QTEST_MAIN(TestHelpActions)
#include "tst_helpactions.moc"
