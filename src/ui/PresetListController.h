#pragma once

#include "model/CodecTable.h"
#include "settings/PresetManager.h"

#include <QList>
#include <QObject>

class EncodingPanel;
class LogModel;

// The "Preset:" list of the encoding panel: the presets of the chosen format,
// reloaded when the user picks another format; choosing one sets the panel
// from it. The add button saves the panel as a new user preset (listed at
// once); the list's context menu renames or deletes the user's own presets,
// while built-in presets stay as they are.
class PresetListController : public QObject {
    Q_OBJECT
public:
    PresetListController(EncodingPanel& panel, const CodecTable& table, LogModel& log,
                         const QString& builtInFolder, const QString& userFolder);
    ~PresetListController() override;

    // Reads every preset, then lists the chosen format's. Once, after the
    // panel shows the stored settings.
    void start();

    const PresetManager& manager() const { return m_manager; }
    // The presets the list shows, as positions in manager().presets().
    const QList<int>& listedPresets() const { return m_listed; }

    // Asks for a name and saves the panel as a new user preset.
    void addPresetFromPanel();
    // The selected entry, when it is a user preset: asks, then renames or deletes it.
    void renameSelected();
    void deleteSelected();

private:
    // Lists the presets of the panel's format and selects the first without applying it.
    void loadPresets(const QString& reason);
    void applySelected();
    void showContextMenu(const QPoint& position);
    // The selected entry's position in manager().presets(), -1 when there is none.
    int selectedPreset() const;
    bool selectedIsUserPreset() const;

    EncodingPanel& m_panel;
    const CodecTable& m_table;
    LogModel& m_log;
    PresetManager m_manager;
    QList<int> m_listed;
};
