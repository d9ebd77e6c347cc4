#pragma once

#include <QString>
#include <QStringList>

// What the program leaves behind when it crashes: an uncaught exception or a
// fatal signal writes a report (time, version, what happened, a backtrace) into
// the data folder, ends every child process the program started, tells the path
// on standard error and ends the program. Everything that runs at that moment is
// async-signal-safe: the paths and texts are prepared when the handler is installed.
namespace CrashReport {

// Installs the handlers for the whole process; reports go to
// <dataFolder>/CrashReports/. Call once, early, from the program's main().
void install(const QString& dataFolder, const QString& programName, const QString& version);

// Children to end when the program crashes (the runner of child processes
// keeps this up to date).
void childStarted(qint64 pid);
void childEnded(qint64 pid);

// Reports written by earlier runs that the user has not been shown yet, oldest first.
QStringList pendingReports(const QString& dataFolder);
// The user has seen the report: it stays on disk but is no longer pending.
void markShown(const QString& reportPath);

} // namespace CrashReport
