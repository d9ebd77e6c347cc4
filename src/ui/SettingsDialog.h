#pragma once

#include "settings/ProgramSettings.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;

// "Settings": the general, encoding and file-adding options of settings.ini.
// The window edits the program's one ProgramSettings object in place, so an
// edit is in effect as soon as it is made; every showing reloads the file,
// which drops edits that were never saved. Closing with unsaved edits asks
// whether to save them.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    SettingsDialog(ProgramSettings& settings, const QString& settingsPath, const QStringList& languageCodes,
                   int threadCountCeiling, QWidget* parent = nullptr);

    bool hasUnsavedChanges() const { return m_changed; }

    // Every close, whatever the button, ends here: with unsaved edits it asks
    // "Save Changes"; No keeps the window open.
    void done(int result) override;

signals:
    // The "After Encode:" choice, when the window has closed: the main
    // window's "When Done:" list shows it from then on.
    void postEncodeActionChosen(int action);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* makeGeneralTab();
    QWidget* makeEncodingTab();
    QWidget* makeFileAddingTab();
    void loadFromFile();
    void showSettings();
    void markChanged();
    void selectOutputFolder();
    void resetToDefaults();
    void save();

    ProgramSettings& m_settings;
    QString m_settingsPath;
    int m_threadCountCeiling;
    bool m_changed = false;
    bool m_showing = false; // controls are being filled; their signals are no edits

    QTabWidget* m_tabs;
    QCheckBox* m_checkUpdates;
    QLineEdit* m_outputFolder;
    QCheckBox* m_createFolderStruct;
    QComboBox* m_overwrite;
    QSpinBox* m_threadCount;
    QComboBox* m_postEncode;
    QCheckBox* m_deleteUnfinished;
    QCheckBox* m_coverArt;
    QCheckBox* m_splitCue;
    QLineEdit* m_ignoredTypes;
    QLineEdit* m_addOnlyTypes;
    QComboBox* m_language;
};
