/*
 * Builds the session's state from defaults when it is constructed; the stored settings replace
 * them only when loadSettings is called.
 */
#include "ui/DesktopSession.h"

#include "settings/AdvancedSettingsFile.h"
#include "settings/LanguageCodes.h"

// Members start in declaration order, so the codec table exists before the main settings are built
// from it. The list and log also exist before the adder and run that take them.
DesktopSession::DesktopSession(const ProgramPaths& paths)
    : m_paths(paths), m_codecTable(buildCodecTable()),
      m_languageCodes(loadLanguageCodes(languageCodesFilePath())),
      m_programSettings(defaultProgramSettings(machineThreadCountCeiling())),
      m_mainSettings(defaultMainSettings(m_codecTable)),
      m_adder(m_files, m_log, paths.tempCoverArtFolderPath), m_run(m_files, m_log) {
    // An empty resolved path falls back to the bare name "ffmpeg".
    m_run.setFFmpegPath(paths.ffmpegPath.isEmpty() ? QStringLiteral("ffmpeg") : paths.ffmpegPath);
    m_run.setCoverArtWriterPath(paths.coverWriterPath);
    m_run.setBackendOutputFolder(paths.backendOutputFolderPath);
}

void DesktopSession::loadSettings() {
    m_programSettings = loadProgramSettings(m_paths.settingsFilePath, machineThreadCountCeiling());
    m_mainSettings = loadMainSettings(m_paths.settingsFilePath, m_codecTable);
    m_advancedSettings = loadAdvancedSettings(m_paths.advancedSettingsFilePath);
    ensureOutputFolder(m_programSettings.outputFolder, QStringLiteral("TMainForm.LoadSettings"));
    m_adder.setLastOpenedDirectory(m_mainSettings.lastOpenedDirectory);
}

void DesktopSession::saveMainSettings() {
    // Takes the adder's last folder first so the file gets the current one; the :: calls the free
    // function of the same name.
    m_mainSettings.lastOpenedDirectory = m_adder.lastOpenedDirectory();
    ::saveMainSettings(m_paths.settingsFilePath, m_mainSettings);
}

AddSettings DesktopSession::addSettings() const {
    AddSettings settings;
    settings.ignoredTypes = m_programSettings.ignoredTypes;
    settings.addOnlyTypes = m_programSettings.addOnlyTypes;
    settings.preferredLanguage = preferredLanguage(m_programSettings, m_languageCodes);
    settings.outputFolder = m_programSettings.outputFolder;
    return settings;
}
