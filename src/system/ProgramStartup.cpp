/*
 * Gathers every program path from AppPaths into one ProgramPaths, then prepares the disk. The
 * order matters: the data folder must exist before the log is configured, and the log must run
 * before anything is logged or cleared. Failing to create the data folder or the user profiles
 * folder stops start-up with the text a front end shows. Other problems only reach the log.
 */
#include "system/ProgramStartup.h"

#include "base/AppPaths.h"
#include "base/FileCleanup.h"
#include "base/Log.h"
#include "system/StartupCleanup.h"

#include <QDateTime>
#include <QDir>

namespace ProgramStartup {

ProgramPaths resolvePaths() {
    ProgramPaths paths;
    paths.toolSubFolder = AppPaths::bundledToolSubFolder();
    // An empty path means the tool was not found; prepare logs which one.
    paths.ffmpegPath = AppPaths::findTool(QStringLiteral("ffmpeg"));
    paths.ffprobePath = AppPaths::findTool(QStringLiteral("ffprobe"));
    paths.coverWriterPath = AppPaths::coverstampPath();
    paths.toolFolder = AppPaths::toolFolder();
    paths.programFolder = AppPaths::programFolder();
    // Built-in presets sit in profiles/ below the program folder; both settings files sit in the
    // data folder.
    paths.profileFolderPath = QDir(paths.programFolder).filePath(QStringLiteral("profiles"));
    paths.userProfileFolderPath = AppPaths::userProfilesFolder();
    paths.dataFolder = AppPaths::dataFolder();
    paths.settingsFilePath = QDir(paths.dataFolder).filePath(QStringLiteral("settings.ini"));
    paths.advancedSettingsFilePath = QDir(paths.dataFolder).filePath(QStringLiteral("advanced.ini"));
    paths.backendOutputFolderPath = AppPaths::backendOutputFolder();
    paths.tempCoverArtFolderPath = AppPaths::tempCoverArtFolder();
    return paths;
}

bool prepare(ProgramPaths& paths, QString& fatalError) {
    // Passes the current time, so logs and dumps are judged against the clock.
    return prepare(paths, fatalError, QDateTime::currentDateTime());
}

bool prepare(ProgramPaths& paths, QString& fatalError, const QDateTime& now) {
    paths = resolvePaths();
    // Its result is not checked; only the data folder and the user profiles folder can stop
    // start-up.
    QDir().mkpath(paths.backendOutputFolderPath);
    if (!QDir().mkpath(paths.dataFolder)) {
        // The log lives in that folder, so the path goes to the user only.
        fatalError = QStringLiteral("Unable to create appdata folder.") + u' ' + paths.dataFolder;
        return false;
    }
    configureProgramLog(paths.dataFolder, QDateTime::currentDateTime());
    logInfo(QStringLiteral("FFmpeg folder: ") + paths.toolSubFolder);
    logInfo(QStringLiteral("Settings file path: ") + paths.settingsFilePath);
    logInfo(QStringLiteral("Program profiles path: ") + paths.profileFolderPath);
    logInfo(QStringLiteral("User profilesS path: ") + paths.userProfileFolderPath);
    logInfo(paths.ffmpegPath.isEmpty() ? QStringLiteral("ffmpeg was not found")
                                       : QStringLiteral("ffmpeg: ") + paths.ffmpegPath);
    logInfo(paths.ffprobePath.isEmpty() ? QStringLiteral("ffprobe was not found")
                                        : QStringLiteral("ffprobe: ") + paths.ffprobePath);
    if (paths.tempCoverArtFolderPath.isEmpty())
        logError(QStringLiteral("The private cover-art folder cannot be created."));

    // Logs and backend dumps use the given time, while the cover pictures get a cutoff one day
    // before the clock.
    clearOldLogs(paths.dataFolder, now);
    StartupCleanup::clearOldBackendOutputs(paths.backendOutputFolderPath, now);
    // Pictures of other running instances share the folder; only leftovers go.
    StartupCleanup::clearTempCoverArtFiles(paths.tempCoverArtFolderPath,
                                           QDateTime::currentDateTime().addDays(-1));

    // The log runs by now, so this failure goes into it as well as into fatalError.
    if (!QDir().mkpath(paths.userProfileFolderPath)) {
        logException(QStringLiteral("TMainForm.FormCreate"),
                     QStringLiteral("Cannot create ") + paths.userProfileFolderPath);
        fatalError =
            QStringLiteral("Unable to create appdata profiles folder.") + u' ' + paths.userProfileFolderPath;
        return false;
    }
    return true;
}

} // namespace ProgramStartup
