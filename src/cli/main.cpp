// velmo-convert: converts files and folders with the engine of the window, from
// the command line. Defaults come from the user's stored settings; options
// override them for this run and are never written back.

#include "base/CrashReport.h"
#include "base/Log.h"
#include "cli/CliOptions.h"
#include "cli/CliSettings.h"
#include "cli/StatusPrinter.h"
#include "cli/StopSignals.h"
#include "engine/ConversionRun.h"
#include "engine/FileAdder.h"
#include "engine/FileListModel.h"
#include "engine/LogModel.h"
#include "engine/OutputPath.h"
#include "model/CodecTable.h"
#include "settings/AdvancedSettingsFile.h"
#include "settings/LanguageCodes.h"
#include "settings/MainSettings.h"
#include "settings/PresetManager.h"
#include "settings/ProgramSettings.h"
#include "system/ProgramStartup.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitFailed = 1;
constexpr int ExitUsage = 2;
constexpr int ExitInterrupted = 130;

void printError(const QString& text) {
    std::fputs(("velmo-convert: " + text + u'\n').toLocal8Bit().constData(), stderr);
}

void printOut(const QString& text) {
    std::fputs((text + u'\n').toLocal8Bit().constData(), stdout);
}

void printPresets(const PresetManager& presets) {
    for (int codec = 0; codec < OutputCodecCount; ++codec) {
        printOut(cliFormatName(OutputCodec(codec)));
        for (const Preset& preset : presets.presetsOfCodec(OutputCodec(codec)))
            printOut(QStringLiteral("  - ") + preset.title);
    }
}

// What one invocation composes: the list, the window log and the run over them,
// with the terminal printer as their view.
struct Session {
    Session(const ProgramPaths& paths, bool liveStatus) : printer(files, run, liveStatus) {
        run.setFFmpegPath(paths.ffmpegPath.isEmpty() ? QStringLiteral("ffmpeg") : paths.ffmpegPath);
        run.setCoverArtWriterPath(paths.coverWriterPath);
        run.setBackendOutputFolder(paths.backendOutputFolderPath);
        run.setPostEncodeAction(PostEncodeAction::DoNothing);
    }
    ~Session() {
        // The cover pictures this run extracted are not needed any more.
        files.clear();
    }

    void printAddError(const QString& text) {
        ++addFailures;
        printer.printLine(QStringLiteral("Error: ") + text, true);
    }

    FileListModel files;
    LogModel log;
    ConversionRun run{files, log};
    StatusPrinter printer;
    int addFailures = 0;
    bool interrupted = false;
};

QString addFailuresText(int count) {
    return QString::number(count) + QStringLiteral(" files could not be added. Please see the lines above.");
}

// The paths as given, made absolute, so that every line and log entry names a file fully.
QStringList absolutePaths(const QStringList& paths) {
    QStringList absolute;
    for (const QString& path : paths)
        absolute.append(QFileInfo(path).absoluteFilePath());
    return absolute;
}

// The rows the overwrite option skips get a line each, naming the existing file.
void reportSkipped(Session& session, const RunSettings& settings, const QList<int>& rows) {
    const QString extension =
        outputExtension(settings.profile.codecId, settings.advancedSettings.aacExtensionIndex);
    for (int row : rows) {
        const QString output = outputFilePath(
            QFileInfo(session.files.mediaFiles().at(row).filePath).absoluteFilePath(), settings.outputFolder,
            false, settings.createFolderStruct, extension, formatName(settings.profile.codecId));
        session.printer.printLine(QStringLiteral("Skipping ") + output +
                                  QStringLiteral(" because it already exists"));
    }
}

int dryRun(Session& session, const RunSettings& settings) {
    if (session.files.mediaFiles().isEmpty()) {
        printError(QStringLiteral("Please add audio files."));
        return ExitFailed;
    }
    QList<int> skipped;
    const QList<Job> jobs = session.run.generateJobs(settings, &skipped);
    reportSkipped(session, settings, skipped);
    bool refused = false;
    for (const Job& job : jobs) {
        printOut(job.destinationFilePath);
        printOut(QStringLiteral("  ") + session.run.ffmpegPath() + job.commandLine);
        if (!job.note.isEmpty())
            printOut(QStringLiteral("  ") + job.note);
        if (!job.refusal.isEmpty()) {
            printOut(QStringLiteral("  Error: ") + job.refusal);
            refused = true;
        }
    }
    std::fflush(stdout);
    return session.addFailures > 0 || refused ? ExitFailed : ExitSuccess;
}

int convert(QCoreApplication& app, Session& session, const RunSettings& settings) {
    ConversionRun& run = session.run;
    bool finished = false;
    QObject::connect(&run, &ConversionRun::messageRequested, &session.printer,
                     [&](MessageKind kind, const QString& text) {
                         session.printer.printLine(messageKindText(kind) + QStringLiteral(": ") + text,
                                                   kind == MessageKind::Error);
                     });
    QObject::connect(&run, &ConversionRun::runFinished, &app, [&](const RunResult& result) {
        // After Ctrl+C the stop's own line tells what happened. Files that could
        // not even be added failed too: no "successfully" then.
        if (!session.interrupted && (result.failedCount > 0 || session.addFailures == 0))
            session.printer.printLine(result.message, result.failedCount > 0);
        if (!session.interrupted && session.addFailures > 0)
            session.printer.printLine(addFailuresText(session.addFailures), true);
        if (run.state() != ConversionRun::State::Stopping) {
            finished = true;
            app.exit(0);
        }
    });
    QObject::connect(&run, &ConversionRun::runStopped, &app, [&] {
        session.printer.printLine(QStringLiteral("Encoding stopped by user."), true);
        finished = true;
        app.exit(0);
    });

    const StartResult started = run.start(settings);
    reportSkipped(session, settings, run.skippedRows());
    if (started == StartResult::Started && !finished)
        app.exec();
    session.printer.finish();

    if (session.interrupted)
        return ExitInterrupted;
    if (started != StartResult::Started) {
        // Every file skipped by the overwrite option counts as done; anything else
        // that kept the run from starting is a failure.
        return started == StartResult::NothingToDo && session.addFailures == 0 ? ExitSuccess : ExitFailed;
    }
    const bool anyFailed =
        session.addFailures > 0 || run.progress().totalFailedCount() > 0 || !run.stoppedRows().isEmpty();
    return anyFailed ? ExitFailed : ExitSuccess;
}

} // namespace

int main(int argc, char* argv[]) {
    // A reader that goes away (`velmo-convert ... | head`) ends the printing,
    // not the conversion.
    ::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    // From the very start, so that a stop request is never the default "killed".
    StopSignals stopSignals;
    QCoreApplication::setApplicationName(QStringLiteral("velmo-convert"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMO_VERSION));

    CliOptions options;
    QString error;
    if (!parseCliOptions(QCoreApplication::arguments(), options, error)) {
        printError(error);
        return ExitUsage;
    }
    if (options.help) {
        std::fputs(cliHelpText().toLocal8Bit().constData(), stdout);
        return ExitSuccess;
    }

    ProgramPaths paths;
    if (!ProgramStartup::prepare(paths, error)) {
        printError(error);
        return stopSignals.received() ? ExitInterrupted : ExitFailed;
    }
    if (stopSignals.received())
        return ExitInterrupted;
    CrashReport::install(paths.dataFolder, QStringLiteral("velmo-convert"), QStringLiteral(VELMO_VERSION));

    const CodecTable table = buildCodecTable();
    PresetManager presets(paths.profileFolderPath, paths.userProfileFolderPath);
    presets.listPresets();
    if (options.listPresets) {
        printPresets(presets);
        return ExitSuccess;
    }

    const ProgramSettings program = loadProgramSettings(paths.settingsFilePath, machineThreadCountCeiling());
    const MainSettings mainSettings = loadMainSettings(paths.settingsFilePath, table);
    const AdvancedSettings advanced = loadAdvancedSettings(paths.advancedSettingsFilePath);
    const QStringList languageCodes = loadLanguageCodes(languageCodesFilePath());
    const StoredSettings stored{program, mainSettings, advanced, languageCodes, presets.presets()};
    CliRun cliRun;
    if (!buildCliRun(options, stored, table, cliRun, error)) {
        printError(error);
        return ExitUsage;
    }
    if (paths.ffmpegPath.isEmpty() && !options.dryRun) {
        printError(
            QStringLiteral("ffmpeg was not found: install it (Debian: apt install ffmpeg) or put it in ") +
            paths.toolFolder + u'/' + paths.toolSubFolder);
        logError(QStringLiteral("velmo-convert: ffmpeg was not found"));
        return ExitFailed;
    }

    const bool liveStatus = ::isatty(STDOUT_FILENO) == 1 && !options.dryRun;
    Session session(paths, liveStatus);
    FileAdder adder(session.files, session.log, paths.tempCoverArtFolderPath);
    adder.setSettings(cliRun.add);
    QObject::connect(&adder, &FileAdder::fileFailed, &session.printer,
                     [&](const QString&, const QString& text) { session.printAddError(text); });
    QObject::connect(&adder, &FileAdder::fileWarning, &session.printer,
                     [&](const QString&, const QString& text) {
                         session.printer.printLine(QStringLiteral("Warning: ") + text, true);
                     });
    const auto requestStop = [&] {
        if (session.interrupted)
            return;
        session.interrupted = true;
        logWarning(QStringLiteral("velmo-convert: stop requested by a signal"));
        if (adder.isBusy())
            adder.abort();
        session.run.stop();
    };
    QObject::connect(&stopSignals, &StopSignals::stopRequested, &app, requestStop);
    if (stopSignals.received())
        requestStop();

    // Named files are added whatever their extension, or fail with the reason;
    // the files of named folders pass the extension gate.
    if (liveStatus)
        session.printer.printLine(QStringLiteral("Adding files..."));
    adder.addNamedPaths(absolutePaths(options.paths));
    QCoreApplication::processEvents(); // a stop request that arrived while adding
    if (session.interrupted) {
        session.printer.printLine(QStringLiteral("Stopped."), true);
        return ExitInterrupted;
    }
    return options.dryRun ? dryRun(session, cliRun.run) : convert(app, session, cliRun.run);
}
