/*
 * Builds a two-tab dialog over a shared AdvancedSettings reference. Each edit goes straight into
 * that object through signal handlers, and showSettings pushes a record into the controls. Save
 * writes the object to the file path, and each showing the program asks for reloads the file
 * first. Reset only changes what is in memory; nothing reaches the file until Save.
 */
#include "ui/AdvancedSettingsDialog.h"

#include "model/Codecs.h"
#include "settings/AdvancedSettingsFile.h"
#include "ui/MessageBoxes.h"
#include "ui/SettingsWindowLayout.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

AdvancedSettingsDialog::AdvancedSettingsDialog(AdvancedSettings& settings, const QString& settingsPath,
                                               QWidget* parent)
    : QDialog(parent), m_settings(settings), m_settingsPath(settingsPath) {
    setWindowTitle(QStringLiteral("Advanced Settings"));
    setWindowModality(Qt::WindowModal);

    auto* general = new QWidget;
    auto* generalLayout = new QVBoxLayout(general);
    auto* paramsLabel = new QLabel(QStringLiteral("Custom ffmpeg parameters:"));
    m_customParams = new QPlainTextEdit;
    m_customParams->setAccessibleName(QStringLiteral("Custom ffmpeg parameters"));
    m_customParams->setTabChangesFocus(true);
    paramsLabel->setBuddy(m_customParams);
    generalLayout->addWidget(paramsLabel);
    generalLayout->addWidget(m_customParams);
    // Runs on every keystroke, so the shared object always holds what the box shows.
    connect(m_customParams, &QPlainTextEdit::textChanged, this, [this] {
        // One line, as the command line and the stored key take it.
        m_settings.customFFmpegParams = joinCustomParamLines(m_customParams->toPlainText());
    });

    auto* aac = new QWidget;
    auto* aacLayout = new QFormLayout(aac);
    m_aacExtension = new QComboBox;
    m_aacExtension->addItems(AacExtensions);
    m_aacExtension->setAccessibleName(QStringLiteral("Output file extension"));
    aacLayout->addRow(QStringLiteral("Output file extension:"), m_aacExtension);
    connect(m_aacExtension, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_settings.aacExtensionIndex = index; });

    auto* tabs = new QTabWidget;
    tabs->setAccessibleName(QStringLiteral("Advanced Settings"));
    tabs->addTab(general, QStringLiteral("General"));
    tabs->addTab(aac, QStringLiteral("Advanced Audio Coding"));

    layOutSettingsWindow(
        *this, tabs, [this] { resetToDefaults(); },
        [this] {
            // accept follows whether or not the write succeeded; the in-memory values stay in
            // effect either way.
            save();
            accept();
        });
    // Fills the controls from the object as it is now; showEvent replaces this with the file's
    // contents when the dialog is shown.
    showSettings(m_settings);
}

void AdvancedSettingsDialog::showEvent(QShowEvent* event) {
    // Spontaneous shows come from the window system, such as restoring after minimising. Only a
    // show the program asks for reloads, so unsaved edits survive a minimise but not a reopening.
    if (!event->spontaneous())
        showSettings(loadAdvancedSettings(m_settingsPath));
    QDialog::showEvent(event);
}

void AdvancedSettingsDialog::showSettings(const AdvancedSettings& settings) {
    m_customParams->setPlainText(settings.customFFmpegParams);
    // -1, an index outside the list, shows no selection; ".m4a" is then used.
    m_aacExtension->setCurrentIndex(settings.aacExtensionIndex);
    // Setting the controls above fires the handlers, which write their own versions into the
    // object; this last assignment makes the object equal the given record exactly.
    m_settings = settings;
}

void AdvancedSettingsDialog::resetToDefaults() {
    if (askQuestion(this, QStringLiteral("Reset"),
                    QStringLiteral("Reset advanced encoding settings to their defaults?")))
        showSettings(AdvancedSettings());
}

void AdvancedSettingsDialog::save() {
    QString errorText;
    if (!saveAdvancedSettings(m_settingsPath, m_settings, &errorText))
        showSaveError(this, m_settingsPath, errorText);
}
