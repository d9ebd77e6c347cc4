/*
 * Tests the help commands of the main window: donate, mail to developers, About, the change log
 * and the update check. A UrlCatcher takes over the desktop handlers for web, mail and file
 * addresses, so each test reads what would have opened from its opened list, which init clears
 * before every test. Update checks talk to a LocalHttpsServer on loopback using a certificate made
 * once in initTestCase. The Program helper points the check at a given service and trusts only
 * that certificate. MessageBoxAnswerer records the text and caption of each message box the check
 * raises, and init turns the start-up check off so only tests calling setCheckAtStart(true) see
 * it.
 */
#include "base/ProductLinks.h"
#include "base/ProgramVersion.h"
#include "ui/DesktopSession.h"
#include "ui/HelpActions.h"
#include "ui/ProgramWindows.h"
#include "ui/UpdateCheckRunner.h"

#include "LocalHttpsServer.h"
#include "MessageBoxAnswerer.h"
#include "TestSupport.h"
#include "WidgetTestSupport.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrlQuery>
#include <QtTest>

// Takes the addresses the program hands to the web browser or mail program.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Registers this object for each scheme with the slot named "open", so
    // QDesktopServices::openUrl hands such addresses to it instead of a browser, mail program or
    // file viewer.
    UrlCatcher() {
        for (const QString& scheme : schemes())
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    // Unregisters every scheme, so QDesktopServices never calls a destroyed handler.
    ~UrlCatcher() override {
        for (const QString& scheme : schemes())
            QDesktopServices::unsetUrlHandler(scheme);
    }
    static QStringList schemes() {
        return {QStringLiteral("https"), QStringLiteral("http"), QStringLiteral("mailto"),
                QStringLiteral("file")};
    }
    // Each address given to open, in call order; tests compare the whole list, which is why init
    // empties it first.
    QList<QUrl> opened;

public slots:
    // Qt finds this slot by the name given to setUrlHandler, so the name and its single QUrl
    // parameter must stay as they are.
    void open(const QUrl& url) { opened.append(url); }
};

namespace {

// Returns the first push button under window whose text matches exactly, or nullptr when none
// does.
QPushButton* button(QWidget* window, const QString& text) {
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    for (QPushButton* button : buttons) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// True when any top-level widget is a visible QMessageBox; changeLog uses it to show that a failed
// open raises no error box.
bool anyMessageBoxVisible() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(),
                       [](QWidget* w) { return qobject_cast<QMessageBox*>(w) && w->isVisible(); });
}

} // namespace

class TestHelpActions : public QObject {
    Q_OBJECT
private:
    // Holds the settings files and the certificate for the whole run and is removed when the test
    // object is destroyed.
    QTemporaryDir m_home;
    ProgramPaths m_paths;
    // Empty until initTestCase succeeds; options() and every LocalHttpsServer dereference it.
    std::optional<TestCertificate> m_certificate;
    // A member, so its handlers stay registered from the first test to the last.
    UrlCatcher m_urls;

    // The program's windows, their update check pointed at `service` and
    // trusting the test's certificate only.
    struct Program {
        ProgramWindows windows;
        // Declared after windows, so it binds to an already built mainWindow; swapping the member
        // order would bind it before construction.
        MainWindow& window;
        UpdateCheckRunner* updateCheck;
        Program(const ProgramPaths& paths, const QUrl& service, const DownloadOptions& options)
            : windows(paths), window(windows.mainWindow), updateCheck(window.help().updateCheck()) {
            // Writes the advanced settings with the service address once the windows exist; the
            // file is replaced each time.
            TestSupport::writeFile(paths.advancedSettingsFilePath,
                                   "[update]\nurl=" + service.toString().toUtf8() + "\n");
            updateCheck->setDownloadOptions(options);
        }
        // Waits until the window is active because tests send shortcut key clicks to it, which
        // need focus.
        void show() {
            window.show();
            window.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
    };

    // Trusts only the test certificate; the 1500 ms timeout keeps failing checks short.
    DownloadOptions options() const {
        DownloadOptions options;
        options.ssl.setCaCertificates({m_certificate->certificate});
        options.timeoutMs = 1500;
        return options;
    }

    // A handler that returns the same JSON body for every request, whatever its path.
    static LocalHttpsServer::Handler answer(const QByteArray& json) {
        return [json](const LocalHttpsServer::Request&) { return LocalHttpsServer::json(json); };
    }

    // Whether the check after start-up runs is a stored setting.
    void setCheckAtStart(bool on) {
        // Replaces the whole settings file with Active=1 or Active=0 under [Update].
        QVERIFY(TestSupport::writeFile(m_paths.settingsFilePath,
                                       QByteArray("[Update]\nActive=") + (on ? "1" : "0") + "\n"));
    }

    // Port 1 on loopback, where the tests expect nothing to listen, so a check there fails to
    // connect; used where the update result does not matter.
    static QUrl closedPort() { return QUrl(QStringLiteral("https://127.0.0.1:1")); }

private slots:
    // Runs once before all tests.
    void initTestCase() {
        QVERIFY(m_home.isValid());
        m_paths = WidgetTestSupport::preparedPaths(m_home.path());
        m_certificate = makeTestCertificate(m_home.path(), QStringLiteral("server"));
        QVERIFY2(m_certificate, "openssl could not make a certificate");
    }

    // Runs before each test, giving every test an empty address list and the start-up check turned
    // off.
    void init() {
        m_urls.opened.clear();
        setCheckAtStart(false);
    }

    // Ctrl+D and the toolbar button both open the donate page; Ctrl+M opens a mailto address whose
    // subject and body both start with the version text.
    void donateAndMail() {
        Program program(m_paths, closedPort(), options());
        program.show();
        QTest::keyClick(&program.window, Qt::Key_D, Qt::ControlModifier);
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(ProductLinks::donatePage())});
        auto* donateButton = program.window.toolBar()->widgetForAction(program.window.actions().donate);
        QTest::mouseClick(donateButton, Qt::LeftButton);
        QCOMPARE(m_urls.opened.size(), 2);
        QCOMPARE(m_urls.opened.at(1), QUrl(ProductLinks::donatePage()));

        QTest::keyClick(&program.window, Qt::Key_M, Qt::ControlModifier);
        QCOMPARE(m_urls.opened.size(), 3);
        const QString version = program.window.versionText();
        QCOMPARE(version, QStringLiteral("Velmo Audio Converter 1.1.0." VELMO_BUILD_NUMBER));
        const QString encodedVersion = QString(version).replace(u' ', QStringLiteral("%20"));
        QCOMPARE(m_urls.opened.at(2).toString(QUrl::FullyEncoded),
                 QStringLiteral("mailto:") + ProductLinks::contactMailAddress() +
                     QStringLiteral("?subject=") + encodedVersion + QStringLiteral("&body=") +
                     encodedVersion +
                     QStringLiteral("%0D%0ABugs:%20%0D%0A%0D%0A%0D%0ASuggestions:%20%0D%0A%0D%0A%0D%0A"));
    }

    // Characters a mail link gives a meaning to stay text of the subject.
    void mailLinkEncodesItsText() {
        // Raw "&", "=", "?" and "#" would split the query or start a fragment; decoding the
        // subject and body must give back the exact input.
        const QUrl url = HelpActions::developerMailUrl(QStringLiteral("Velmo & Co 1.1.0.7?x=1#2"));
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                 QStringLiteral("Velmo & Co 1.1.0.7?x=1#2"));
        QVERIFY(QUrlQuery(url)
                    .queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded)
                    .startsWith(QStringLiteral("Velmo & Co 1.1.0.7?x=1#2\r\nBugs: \r\n")));
    }

    // F1 opens About as the active modal widget; its version label matches the status text and the
    // notice ends its year range at the current year.
    void aboutBox() {
        Program program(m_paths, closedPort(), options());
        program.show();
        AboutDialog& about = program.windows.aboutDialog;
        QTest::keyClick(&program.window, Qt::Key_F1);
        QTRY_VERIFY(about.isVisible());
        QCOMPARE(QApplication::activeModalWidget(), &about); // the main window waits
        QCOMPARE(about.windowTitle(), QStringLiteral("About"));
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("version"))->text(), program.window.versionText());
        const QString notice = about.findChild<QLabel*>(QStringLiteral("notice"))->text();
        QVERIFY2(notice.contains(QStringLiteral("2017-%1").arg(QDate::currentDate().year())),
                 qPrintable(notice));
        // notice(year) shows "2017 " alone for 2017 and "2017-2018" for 2018, so a range appears
        // only after the first year.
        QVERIFY(AboutDialog::notice(2017).contains(QStringLiteral("2017 ")));
        QVERIFY(!AboutDialog::notice(2017).contains(u'-'));
        QVERIFY(AboutDialog::notice(2018).contains(QStringLiteral("2017-2018")));

        QLabel* homepage = nullptr;
        for (QLabel* label : about.findChildren<QLabel*>()) {
            if (label->accessibleName() == QStringLiteral("Homepage"))
                homepage = label;
        }
        QVERIFY(homepage);
        // Emits the label's signal directly with the text "home"; the test expects the home page
        // to open.
        emit homepage->linkActivated(QStringLiteral("home"));
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(ProductLinks::homePage())});

        // Escape and the Close button each hide the dialog.
        QTest::keyClick(&about, Qt::Key_Escape);
        QVERIFY(!about.isVisible());
        QTest::keyClick(&program.window, Qt::Key_F1);
        QTRY_VERIFY(about.isVisible());
        QTest::mouseClick(button(&about, QStringLiteral("Close")), Qt::LeftButton);
        QVERIFY(!about.isVisible());
    }

    // Change log opens changelog.txt beside the program as a file address; a missing file opens
    // nothing and shows no message box.
    void changeLog() {
        Program program(m_paths, closedPort(), options());
        const QString beside = TestSupport::programDir() + QStringLiteral("/changelog.txt");
        QVERIFY2(QFileInfo::exists(beside), "the build puts changelog.txt beside the program");
        program.window.actions().changeLog->trigger();
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl::fromLocalFile(beside)});

        m_urls.opened.clear();
        program.window.help().setChangeLogPath(m_home.filePath(QStringLiteral("missing/changelog.txt")));
        program.window.actions().changeLog->trigger();
        QVERIFY(m_urls.opened.isEmpty());
        QVERIFY(!anyMessageBoxVisible());
    }

    // "Check for updates..." shows the progress dialog and says when nothing is new.
    void manualCheckFindsNothingNew_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("same version, trailing line break")
            << "{\"VersionStr\": \"" + releaseVersion().toUtf8() + "\\n\"}";
        QTest::newRow("not JSON") << QByteArray("<html><body>Service unavailable</body></html>");
    }

    // The manual check shows the progress dialog at once with Abort enabled, then an Info box, and
    // sends one request to /version/latest/2.
    void manualCheckFindsNothingNew() {
        QFETCH(QByteArray, body);
        LocalHttpsServer server(*m_certificate);
        QVERIFY(server.listen());
        server.setHandler(answer(body));
        Program program(m_paths, server.url(), options());
        program.show();
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        program.window.actions().checkForUpdates->trigger();
        ProgressDialog& progress = program.windows.progressDialog;
        QVERIFY(progress.isVisible());
        QCOMPARE(progress.stateText(), QStringLiteral("Checking program update..."));
        QVERIFY(progress.isAbortEnabled());
        // Up to 15 s, since the check runs over a real TLS connection.
        QTRY_COMPARE_WITH_TIMEOUT(answerer.texts, QStringList{QStringLiteral("You have the latest version.")},
                                  15000);
        QCOMPARE(answerer.captions, QStringList{QStringLiteral("Info")});
        QVERIFY(!progress.isVisible());
        QVERIFY(!program.windows.updateDialog.isVisible());
        QCOMPARE(server.requests().size(), 1);
        QCOMPARE(server.requests().constFirst().path, QByteArray("/version/latest/2"));
    }

    // A relative link is joined to the web site, an absolute one is kept as is, and an empty one
    // falls back to the web site itself.
    void startCheckFindsANewVersion_data() {
        QTest::addColumn<QByteArray>("link");
        QTest::addColumn<QUrl>("opened");
        QTest::newRow("relative link") << QByteArray("/download/linux")
                                       << QUrl(ProductLinks::webSite() + QStringLiteral("/download/linux"));
        QTest::newRow("absolute link") << (ProductLinks::webSite() + QStringLiteral("/get?v=1.0.9")).toUtf8()
                                       << QUrl(ProductLinks::webSite() + QStringLiteral("/get?v=1.0.9"));
        QTest::newRow("no link") << QByteArray() << QUrl(ProductLinks::webSite());
    }

    // Half a second after the window first shows, a check runs in the
    // background; a version other than ours opens "New Version".
    void startCheckFindsANewVersion() {
        QFETCH(QByteArray, link);
        QFETCH(QUrl, opened);
        LocalHttpsServer server(*m_certificate);
        QVERIFY(server.listen());
        server.setHandler(
            answer("{\"VersionStr\": \"1.0.9\", \"ChangeLog\": \"<h3>Fixes</h3><ul><li>Opus</li></ul>\", "
                   "\"DownloadLink\": \"" +
                   link + "\"}"));
        setCheckAtStart(true);
        Program program(m_paths, server.url(), options());
        // The start-up check must stay in the background, so busyStarted, which the manual check
        // uses, must not fire.
        QSignalSpy busyStarted(program.updateCheck, &UpdateCheckRunner::busyStarted);
        program.show();
        UpdateDialog& dialog = program.windows.updateDialog;
        // After 200 ms no request has arrived, which shows the check waits before running.
        QTest::qWait(200);
        QVERIFY(server.requests().isEmpty()); // half a second after start, not at once
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isVisible(), 15000);
        QVERIFY(busyStarted.isEmpty());
        QVERIFY(!program.windows.progressDialog.isVisible());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("New Version"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("version"))->text(),
                 QStringLiteral("There is a new version: 1.0.9 (Your current version is %1)")
                     .arg(releaseVersion()));
        QVERIFY(dialog.findChild<QTextBrowser*>()->toPlainText().contains(QStringLiteral("Opus")));

        QTest::mouseClick(button(&dialog, QStringLiteral("Download")), Qt::LeftButton);
        QCOMPARE(m_urls.opened, QList<QUrl>{opened});
        QVERIFY(!dialog.isVisible());

        // Once per program run.
        program.window.hide();
        program.show();
        QTest::qWait(800);
        QCOMPARE(server.requests().size(), 1);
    }

    // init left the setting off, so a full second after show no request has arrived and no dialog
    // shows.
    void startCheckFollowsTheSetting() {
        LocalHttpsServer server(*m_certificate);
        QVERIFY(server.listen());
        server.setHandler(answer(R"({"VersionStr": "1.0.9"})"));
        Program program(m_paths, server.url(), options());
        program.show();
        QTest::qWait(1000);
        QVERIFY(server.requests().isEmpty());
        QVERIFY(!program.windows.updateDialog.isVisible());
    }

    // Scenario 0 answers our own version, 1 answers HTTP 500, 2 points the check at a closed port.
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
        // Scenario 2 never reaches this handler because the check goes to closedPort().
        server.setHandler([scenario](const LocalHttpsServer::Request&) -> LocalHttpsServer::Response {
            if (scenario == 0)
                return LocalHttpsServer::json("{\"VersionStr\": \"" + releaseVersion().toUtf8() + "\"}");
            return {500, "no", {}};
        });
        setCheckAtStart(true);
        // Only log text written after this point is searched, so earlier tests' "Checking
        // update..." lines don't count.
        const qsizetype logStart = TestSupport::programLogText().size();
        Program program(m_paths, scenario == 2 ? closedPort() : server.url(), options());
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        program.show();
        // The log says the check began: against a local server it may begin and
        // end between two looks at whether it runs.
        QTRY_VERIFY(
            TestSupport::programLogText().mid(logStart).contains(QStringLiteral("Checking update...")));
        QTRY_VERIFY_WITH_TIMEOUT(!program.updateCheck->isRunning(), 15000);
        // Gives a late message box time to appear before checking that none did.
        QTest::qWait(100);
        QVERIFY(answerer.captions.isEmpty());
        QVERIFY(!program.windows.updateDialog.isVisible());
        QVERIFY(!program.windows.progressDialog.isVisible());
        // With HTTP 500 the test expects three requests in total, one first try plus further
        // tries.
        if (scenario == 1)
            QCOMPARE(server.requests().size(), 3);
    }

    // Abort in the progress dialog ends a check whose request the server has received, hides the
    // dialog and shows no message box.
    void abortEndsTheWait() {
        LocalHttpsServer server(*m_certificate);
        QVERIFY(server.listen());
        server.setHandler([](const LocalHttpsServer::Request&) {
            return LocalHttpsServer::Response{200, {}, {}, false};
        });
        // Ten seconds, so during the test only Abort, not the timeout, can end the wait.
        DownloadOptions slow = options();
        slow.timeoutMs = 10000;
        Program program(m_paths, server.url(), slow);
        program.show();
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        program.window.actions().checkForUpdates->trigger();
        ProgressDialog& progress = program.windows.progressDialog;
        QTRY_COMPARE(server.requests().size(), 1);
        QTest::mouseClick(button(&progress, QStringLiteral("Abort")), Qt::LeftButton);
        QVERIFY(!progress.isVisible());
        QVERIFY(!program.updateCheck->isRunning());
        // After abort the main window is usable again, or no modal widget is left blocking it.
        QVERIFY(program.window.isEnabled() || QApplication::activeModalWidget() == nullptr);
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
        // Gives any image or stylesheet fetch 300 ms to reach the server before checking that none
        // did.
        QTest::qWait(300);
        QVERIFY(server.requests().isEmpty());
        // Neither the local nor the remote picture was loaded as a document resource.
        QVERIFY(browser->document()
                    ->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(picture))
                    .isNull());
        QVERIFY(browser->document()->resource(QTextDocument::ImageResource, remotePicture).isNull());

        // A file: link must not open; an https link does.
        emit browser->anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        QVERIFY(m_urls.opened.isEmpty());
        emit browser->anchorClicked(QUrl(QStringLiteral("https://velmoaudio.org/n")));
        QCOMPARE(m_urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://velmoaudio.org/n"))});
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }
};

// QTEST_MAIN builds the application and runs each private slot in turn, calling init before every
// test.
QTEST_MAIN(TestHelpActions)
#include "tst_helpactions.moc"
