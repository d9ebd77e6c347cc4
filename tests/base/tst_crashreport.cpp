#include "base/CrashReport.h"

#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace {

// The crashing side: this same program, started again with VELMO_CRASH_MODE.
// It installs the handlers, starts a child of its own (as a converter would
// be), prints the child's id and crashes as asked, before QtTest even starts.
int crashAsAsked(const QByteArray& mode) {
    CrashReport::install(qEnvironmentVariable("VELMO_CRASH_DATA"), QStringLiteral("crash-test"),
                         QStringLiteral("1.2.3.4"));
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "120", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    CrashReport::childStarted(child);
    std::printf("%d\n", int(child));
    std::fflush(stdout);
    if (mode == "signal")
        ::raise(SIGSEGV);
    throw std::runtime_error("boom from the test");
}

[[maybe_unused]] const int crashed =
    qEnvironmentVariableIsSet("VELMO_CRASH_MODE") ? crashAsAsked(qgetenv("VELMO_CRASH_MODE")) : 0;

bool processRuns(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    return !line.mid(line.lastIndexOf(')') + 2).startsWith('Z');
}

} // namespace

class TestCrashReport : public QObject {
    Q_OBJECT

private slots:
    // Both kinds of crash leave a report in the data folder with the time, the
    // version, what happened and a backtrace; the children are ended and the
    // path is on standard error. The next start finds the report once.
    void crashLeavesAReport_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("what");
        QTest::newRow("fatal signal") << "signal"
                                      << "Signal: 11 SIGSEGV";
        QTest::newRow("uncaught exception") << "exception"
                                            << "boom from the test";
    }
    void crashLeavesAReport() {
        QFETCH(QString, mode);
        QFETCH(QString, what);
        QTemporaryDir data;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMO_CRASH_MODE"), mode);
        env.insert(QStringLiteral("VELMO_CRASH_DATA"), data.path());
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::CrashExit);
        QCOMPARE(process.exitCode(), mode == QLatin1String("signal") ? SIGSEGV : SIGABRT);

        const pid_t child = pid_t(process.readAllStandardOutput().trimmed().toInt());
        QVERIFY(child > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!processRuns(child), 10000);

        const QStringList reports = CrashReport::pendingReports(data.path());
        QCOMPARE(reports.size(), 1);
        QVERIFY(process.readAllStandardError().contains(QFile::encodeName(reports.first())));
        const QString report = TestSupport::readText(reports.first());
        QVERIFY2(report.contains(what), qPrintable(report));
        QVERIFY(report.startsWith(QStringLiteral("crash-test crash report\n")));
        QVERIFY(report.contains(QStringLiteral("Version: 1.2.3.4\n")));
        QVERIFY(
            QRegularExpression(QStringLiteral("Time \\(UTC\\): \\d{4}_\\d\\d_\\d\\d_\\d\\d_\\d\\d_\\d\\d"))
                .match(report)
                .hasMatch());
        const QString backtrace = report.section(QStringLiteral("Backtrace:\n"), 1);
        QVERIFY2(backtrace.count(u'\n') >= 2, qPrintable(report));

        CrashReport::markShown(reports.first());
        QVERIFY(CrashReport::pendingReports(data.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCrashReport)
#include "tst_crashreport.moc"
