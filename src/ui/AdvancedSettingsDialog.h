#pragma once

#include "model/AdvancedSettings.h"

#include <QDialog>

class QComboBox;
class QPlainTextEdit;

// "Advanced Settings": the custom ffmpeg parameters and the AAC extension of
// advanced.ini. Like the settings window it edits the program's one
// AdvancedSettings object in place: what is typed is used by the next
// "Convert", saved or not, until the next showing reloads the file. "Cancel"
// neither writes nor reverts.
class AdvancedSettingsDialog : public QDialog {
    Q_OBJECT
public:
    AdvancedSettingsDialog(AdvancedSettings& settings, const QString& settingsPath,
                           QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showSettings(const AdvancedSettings& settings);
    void resetToDefaults();
    void save();

    AdvancedSettings& m_settings;
    QString m_settingsPath;
    QPlainTextEdit* m_customParams;
    QComboBox* m_aacExtension;
};
