#pragma once

#include "engine/ConversionRun.h"
#include "engine/FileAdder.h"
#include "engine/FileListModel.h"
#include "engine/LogModel.h"
#include "model/AdvancedSettings.h"
#include "model/CodecTable.h"
#include "settings/MainSettings.h"
#include "settings/ProgramSettings.h"
#include "system/ProgramStartup.h"

#include <QStringList>

// What the desktop program keeps besides its windows: the folders and tools
// resolved at start-up, the stored settings, and the engine's list, window log,
// adder and run that the windows show and command. The main window owns it.
class DesktopSession {
public:
    explicit DesktopSession(const ProgramPaths& paths);
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    const ProgramPaths& paths() const { return m_paths; }
    const CodecTable& codecTable() const { return m_codecTable; }
    const QStringList& languageCodes() const { return m_languageCodes; }

    // The settings window's options. It edits this object and everything else
    // reads it when it needs a value, so an edit counts at once.
    ProgramSettings& programSettings() { return m_programSettings; }
    // What the main window keeps in settings.ini (last folder and filter, player
    // volume, codec panel, "When Done:").
    MainSettings& mainSettings() { return m_mainSettings; }
    // advanced.ini's custom parameters and AAC extension; the advanced
    // settings window edits this object, a run copies it when it starts.
    AdvancedSettings& advancedSettings() { return m_advancedSettings; }

    // Reads settings.ini into both records and advanced.ini into its own, and
    // makes the output folder when it is missing.
    void loadSettings();
    // Writes the main window's keys; the other keys of the file stay.
    void saveMainSettings();

    // What an add operation takes from the settings in effect right now.
    AddSettings addSettings() const;

    FileListModel& files() { return m_files; }
    LogModel& log() { return m_log; }
    FileAdder& adder() { return m_adder; }
    ConversionRun& run() { return m_run; }

private:
    ProgramPaths m_paths;
    CodecTable m_codecTable;
    QStringList m_languageCodes;
    ProgramSettings m_programSettings;
    MainSettings m_mainSettings;
    AdvancedSettings m_advancedSettings;
    FileListModel m_files;
    LogModel m_log;
    FileAdder m_adder;
    ConversionRun m_run;
};
