/*
 * Sets up a last-moment crash report. install copies the report folder, program name and version
 * into fixed buffers, warms up backtrace, and gives the signal handlers an alternate stack. It
 * then registers onFatalSignal for five fatal signals and onTerminate for std::terminate.
 * Whichever path runs first claims the Reporting flag and kills every child recorded through
 * childStarted. writeReport then writes a time-stamped file with raw write calls and stack buffers
 * only, after which the process ends by the original signal or abort. On later runs pendingReports
 * lists the unshown reports and markShown takes one off that list.
 */
#include "base/CrashReport.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <execinfo.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

namespace CrashReport {

namespace {

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Size of the Children table; a pid started while all slots are taken is not recorded and so not
// killed on a crash.
constexpr int MaxChildren = 64;
// pendingReports matches only names ending in this; markShown appends ShownSuffix, so a shown
// report ends in ".txt.shown" and drops out of the list.
constexpr char PendingSuffix[] = ".txt";
constexpr char ShownSuffix[] = ".shown";

// Prepared when installed; read by the handlers, which may not allocate.
char ReportFolder[4096];
char ProgramName[128];
char Version[64];
// Zero marks a free slot; childStarted and childEnded claim and clear slots with compare-exchange,
// so the crash path can read them without a lock.
std::atomic<pid_t> Children[MaxChildren];
// Set by the first crash path to run; a later fault or terminate sees true and goes straight to
// ending the process.
std::atomic<bool> Reporting{false};
alignas(16) char AlternateStack[64 * 1024];

void writeText(int fd, const char* text) {
    size_t left = std::strlen(text);
    // Loops because write may take fewer bytes than asked; a zero or negative result ends the
    // attempt silently, as nothing more can be done in a handler.
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= size_t(written);
    }
}

// Decimal digits of a number, zero-padded to `width`, into `out` (no allocation).
void formatNumber(char* out, unsigned long long value, int width) {
    char digits[24];
    int count = 0;
    // Digits come out lowest first, are padded with zeros, then reversed: value 7 with width 2
    // fills digits with "70" and out gets "07". At most 23 characters plus the terminator are
    // written, so out needs 24 bytes.
    do {
        digits[count++] = char('0' + value % 10);
        value /= 10;
    } while (value > 0 && count < 23);
    while (count < width && count < 23)
        digits[count++] = '0';
    for (int index = 0; index < count; ++index)
        out[index] = digits[count - 1 - index];
    out[count] = '\0';
}

// Civil date of days since 1970-01-01 (proleptic Gregorian), arithmetic only.
void civilDate(long long days, long long& year, unsigned& month, unsigned& day) {
    // Shifts the count so that years start in March, putting the leap day at a year's end; 146097
    // is the number of days in 400 years, and the era division rounds down for negative counts.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    // Months count from March as 0, so shiftedMonth 10 and 11 are January and February of the next
    // calendar year, hence the extra year for month 1 or 2.
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = (long long)yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// "2024_01_31_08_05_07" in UTC, the program's time-stamp form.
void timeStamp(char* out, std::time_t now) {
    long long year = 0;
    unsigned month = 0;
    unsigned day = 0;
    civilDate(now / 86400, year, month, day);
    // For a second of day of 29107 the parts are 8 hours, 5 minutes and 7 seconds, written
    // "08_05_07".
    const long long secondOfDay = now % 86400;
    const unsigned long long parts[] = {(unsigned long long)year,
                                        month,
                                        day,
                                        (unsigned long long)(secondOfDay / 3600),
                                        (unsigned long long)(secondOfDay / 60 % 60),
                                        (unsigned long long)(secondOfDay % 60)};
    char* at = out;
    for (int index = 0; index < 6; ++index) {
        formatNumber(at, parts[index], index == 0 ? 4 : 2);
        at += std::strlen(at);
        *at++ = index < 5 ? '_' : '\0';
    }
}

const char* signalName(int signalNumber) {
    switch (signalNumber) {
    case SIGSEGV:
        return "SIGSEGV (invalid memory access)";
    case SIGBUS:
        return "SIGBUS (bus error)";
    case SIGFPE:
        return "SIGFPE (arithmetic error)";
    case SIGILL:
        return "SIGILL (illegal instruction)";
    case SIGABRT:
        return "SIGABRT (abort)";
    default:
        return "fatal signal";
    }
}

// Sends SIGKILL to each recorded pid; kill may be called from a signal handler, and free slots are
// skipped.
void endChildren() {
    for (auto& child : Children) {
        const pid_t pid = child.load();
        if (pid > 0)
            ::kill(pid, SIGKILL);
    }
}

// Writes the report and returns; `what` is the signal's or the exception's text.
void writeReport(const char* kind, const char* what) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    timeStamp(stamp, now);
    char pid[24];
    formatNumber(pid, (unsigned long long)::getpid(), 1);

    char path[4096 + 96];
    path[0] = '\0';
    std::strcat(path, ReportFolder);
    std::strcat(path, "/crash_");
    std::strcat(path, stamp);
    std::strcat(path, "_");
    std::strcat(path, pid);
    std::strcat(path, PendingSuffix);
    ::mkdir(ReportFolder, 0700);
    // The mkdir just above creates the folder on first use and its result is ignored; the file is
    // readable by the owner only.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        char seconds[24];
        formatNumber(seconds, (unsigned long long)now, 1);
        writeText(fd, ProgramName);
        writeText(fd, " crash report\nTime (UTC): ");
        writeText(fd, stamp);
        writeText(fd, " (");
        writeText(fd, seconds);
        writeText(fd, ")\nVersion: ");
        writeText(fd, Version);
        writeText(fd, "\nProcess: ");
        writeText(fd, pid);
        writeText(fd, "\n");
        writeText(fd, kind);
        writeText(fd, ": ");
        writeText(fd, what);
        writeText(fd, "\nBacktrace:\n");
        void* frames[64];
        // backtrace_symbols_fd writes the symbolised frames straight to the descriptor instead of
        // allocating strings.
        const int count = ::backtrace(frames, 64);
        ::backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }
    // Standard error gets a line either way, naming the report file or the folder that could not
    // be written.
    writeText(STDERR_FILENO, ProgramName);
    if (fd >= 0) {
        writeText(STDERR_FILENO, ": the program crashed; the report is ");
        writeText(STDERR_FILENO, path);
        writeText(STDERR_FILENO, "\n");
    } else {
        writeText(STDERR_FILENO, ": the program crashed; no report could be written to ");
        writeText(STDERR_FILENO, ReportFolder);
        writeText(STDERR_FILENO, "\n");
    }
}

extern "C" void onFatalSignal(int signalNumber) {
    // exchange returns the earlier flag, so only the first crash path writes a report; another
    // fatal signal arriving meanwhile re-enters here, finds it set and only ends the process.
    if (!Reporting.exchange(true)) {
        endChildren();
        // Holds the number, a space and the signal's name, built with strcat in stack buffers.
        char what[80];
        what[0] = '\0';
        char number[8];
        formatNumber(number, (unsigned long long)signalNumber, 1);
        std::strcat(what, number);
        std::strcat(what, " ");
        std::strcat(what, signalName(signalNumber));
        writeReport("Signal", what);
    }
    // Ends the program as the signal would have, for the shell and core dumps.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

[[noreturn]] void onTerminate() {
    if (!Reporting.exchange(true)) {
        endChildren();
        // Not a signal handler: finding the exception's text may allocate.
        std::string what = "unknown exception";
        // current_exception is empty when terminate was called with no exception in flight;
        // rethrowing is the way to reach a message, and types not derived from std::exception keep
        // "unknown exception".
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& error) {
                // typeid(...).name() gives the implementation's type name, which may be mangled.
                what = std::string(typeid(error).name()) + ": " + error.what();
            } catch (...) {
            }
        } else {
            what = "std::terminate without an exception";
        }
        writeReport("Exception", what.c_str());
    }
    ::signal(SIGABRT, SIG_DFL);
    // SIGABRT was reset to its default action first, so abort ends the process without entering
    // onFatalSignal.
    std::abort();
}

void copyText(char* target, size_t size, const QByteArray& text) {
    // Copies at most size - 1 bytes and always terminates, so a long text is cut; size must be at
    // least 1.
    const size_t length = std::min(size - 1, size_t(text.size()));
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

QString reportFolderOf(const QString& dataFolder) {
    return QDir(dataFolder).filePath(QStringLiteral("CrashReports"));
}

} // namespace

// The buffers are filled before any handler is registered, so a crash at any later point finds
// complete texts.
void install(const QString& dataFolder, const QString& programName, const QString& version) {
    copyText(ReportFolder, sizeof ReportFolder, QFile::encodeName(reportFolderOf(dataFolder)));
    copyText(ProgramName, sizeof ProgramName, programName.toUtf8());
    copyText(Version, sizeof Version, version.toUtf8());
    // backtrace() loads its unwinder on first use; that must not happen in a handler.
    void* frames[2];
    ::backtrace(frames, 2);

    // A stack overflow leaves no stack to report on: the handler gets its own.
    stack_t stack{};
    stack.ss_sp = AlternateStack;
    stack.ss_size = sizeof AlternateStack;
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND restores the default action as the handler starts, so a repeat of the same
    // signal inside it ends the process; SA_NODEFER leaves it unblocked so the final raise acts at
    // once.
    action.sa_flags = SA_ONSTACK | SA_NODEFER | SA_RESETHAND;
    for (const int signalNumber : FatalSignals)
        ::sigaction(signalNumber, &action, nullptr);
    std::set_terminate(onTerminate);
}

void childStarted(qint64 pid) {
    // Claims the first slot holding 0; with all slots used the pid is dropped silently.
    for (auto& child : Children) {
        pid_t expected = 0;
        if (child.compare_exchange_strong(expected, pid_t(pid)))
            return;
    }
}

void childEnded(qint64 pid) {
    // Clears the first slot holding this pid; an unrecorded pid leaves the table unchanged.
    for (auto& child : Children) {
        pid_t expected = pid_t(pid);
        if (child.compare_exchange_strong(expected, 0))
            return;
    }
}

QStringList pendingReports(const QString& dataFolder) {
    const QDir folder(reportFolderOf(dataFolder));
    QStringList reports;
    // Name order is time order because the stamp starts with a zero-padded year.
    for (const QString& name : folder.entryList({QStringLiteral("crash_*") + QLatin1String(PendingSuffix)},
                                                QDir::Files, QDir::Name))
        reports.append(folder.filePath(name));
    return reports;
}

void markShown(const QString& reportPath) {
    // The rename's result is ignored; on failure the report stays pending and is listed again.
    QFile::rename(reportPath, reportPath + QLatin1String(ShownSuffix));
}

} // namespace CrashReport
