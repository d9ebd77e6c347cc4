/*
 * Edits the program settings in a tabbed window and writes them to the settings file. Each
 * control's handler writes its value straight into the shared ProgramSettings and calls
 * markChanged. showSettings fills the controls with m_showing set, so filling counts as no change.
 * Each show the program requests reloads the file and drops edits that were never saved. done asks
 * before saving pending edits, then reports the After Encode choice.
 */
#include "ui/SettingsDialog.h"

#include "base/ProductLinks.h"
#include "ui/MessageBoxes.h"
#include "ui/SettingsWindowLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QCheckBox* checkBox(const QString& text) {
    auto* box = new QCheckBox(text);
    box->setAccessibleName(text);
    return box;
}

// A control beside its label: the label's text, without the colon, names it.
template <typename Widget> Widget* labelled(QFormLayout* form, const QString& label, Widget* widget) {
    // setBuddy lets the caption's mnemonic move focus to the control.
    auto* caption = new QLabel(label);
    caption->setBuddy(widget);
    // remove works on a copy, so the caption keeps its colon: "Thread Count:" names the spin box
    // "Thread Count".
    widget->setAccessibleName(QString(label).remove(u':'));
    form->addRow(caption, widget);
    return widget;
}

} // namespace

SettingsDialog::SettingsDialog(ProgramSettings& settings, const QString& settingsPath,
                               const QStringList& languageCodes, int threadCountCeiling, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_settingsPath(settingsPath),
      m_threadCountCeiling(std::max(1, threadCountCeiling)) {
    setWindowTitle(QStringLiteral("Settings"));
    setWindowModality(Qt::WindowModal);

    m_tabs = new QTabWidget;
    m_tabs->setAccessibleName(QStringLiteral("Settings"));
    m_tabs->addTab(makeGeneralTab(), QStringLiteral("General"));
    m_tabs->addTab(makeEncodingTab(), QStringLiteral("Encoding"));
    m_tabs->addTab(makeFileAddingTab(), QStringLiteral("File Adding"));
    // The codes and the thread range are set once the tab builders have created these controls.
    // This happens before loadFromFile, so stored values can select an entry and fit the range.
    m_language->addItems(languageCodes);
    m_threadCount->setRange(1, m_threadCountCeiling);

    layOutSettingsWindow(
        *this, m_tabs, [this] { resetToDefaults(); },
        [this] {
            // m_changed is cleared before accept, which runs done, so done does not ask again for
            // edits that save has just written.
            m_changed = false;
            save();
            accept();
        });

    // Loading comes last because showSettings touches every control built above.
    loadFromFile();
}

QWidget* SettingsDialog::makeGeneralTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    m_checkUpdates = checkBox(QStringLiteral("Check program updates at program start"));
    layout->addWidget(m_checkUpdates);
    connect(m_checkUpdates, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.checkUpdatesOnStart = on;
        markChanged();
    });

    layout->addWidget(new QLabel(QStringLiteral("Output Folder:")));
    m_outputFolder = new QLineEdit;
    m_outputFolder->setReadOnly(true);
    m_outputFolder->setAccessibleName(QStringLiteral("Output Folder"));
    auto* select = new QPushButton(QStringLiteral("Select"));
    select->setAccessibleName(QStringLiteral("Select"));
    connect(select, &QPushButton::clicked, this, &SettingsDialog::selectOutputFolder);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_outputFolder, 1);
    folderRow->addWidget(select);
    layout->addLayout(folderRow);

    m_createFolderStruct = checkBox(QStringLiteral("Create folder structure in the output folder"));
    layout->addWidget(m_createFolderStruct);
    connect(m_createFolderStruct, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.createFolderStruct = on;
        markChanged();
    });
    layout->addStretch();
    return tab;
}

QWidget* SettingsDialog::makeEncodingTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    auto* form = new QFormLayout;
    layout->addLayout(form);

    m_overwrite = labelled(form, QStringLiteral("Overwrite Option:"), new QComboBox);
    // The stored option is the combo index, so the order of these texts fixes the values in the
    // file; the same holds for the After Encode list.
    m_overwrite->addItems(OverwriteOptionTexts);
    connect(m_overwrite, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_settings.overwriteOption = index;
        markChanged();
    });

    m_threadCount = labelled(form, QStringLiteral("Thread Count:"), new QSpinBox);
    // The spin box clamps to 1..ceiling, so a stored count above the ceiling is shown clamped.
    connect(m_threadCount, &QSpinBox::valueChanged, this, [this](int count) {
        m_settings.threadCount = count;
        markChanged();
    });

    m_postEncode = labelled(form, QStringLiteral("After Encode:"), new QComboBox);
    m_postEncode->addItems(PostEncodeActionTexts);
    connect(m_postEncode, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_settings.postEncodeAction = index;
        markChanged();
    });

    m_deleteUnfinished = checkBox(QStringLiteral("When stopped, delete unfinished files"));
    layout->addWidget(m_deleteUnfinished);
    connect(m_deleteUnfinished, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.deleteUnfinished = on;
        markChanged();
    });
    m_coverArt = checkBox(QStringLiteral("Copy cover art from source"));
    layout->addWidget(m_coverArt);
    connect(m_coverArt, &QCheckBox::toggled, this, [this](bool on) {
        m_settings.copyCoverArt = on;
        markChanged();
    });
    layout->addStretch();
    return tab;
}

QWidget* SettingsDialog::makeFileAddingTab() {
    auto* tab = new QWidget;
    auto* layout = new QVBoxLayout(tab);
    // Kept so that the stored value survives a save; nothing splits CUE sheets.
    m_splitCue = checkBox(QStringLiteral("Split and add CUE sheets to the list"));
    m_splitCue->setVisible(false);
    layout->addWidget(m_splitCue);

    auto* form = new QFormLayout;
    layout->addLayout(form);
    m_ignoredTypes = labelled(form, QStringLiteral("Do not add these file types:"), new QLineEdit);
    m_ignoredTypes->setPlaceholderText(QStringLiteral("mp3;wav;wma"));
    connect(m_ignoredTypes, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_settings.ignoredTypes = text;
        markChanged();
    });
    m_addOnlyTypes = labelled(form, QStringLiteral("Add only these file types:"), new QLineEdit);
    m_addOnlyTypes->setPlaceholderText(QStringLiteral("flac;mp3 empty means add all"));
    connect(m_addOnlyTypes, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_settings.addOnlyTypes = text;
        markChanged();
    });

    m_language = new QComboBox;
    m_language->setAccessibleName(QStringLiteral("Audio stream language"));
    connect(m_language, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_settings.preferredLanguageIndex = index;
        markChanged();
    });
    auto* howToDecide = new QLabel(QStringLiteral("<a href=\"codes\">How to decide?</a>"));
    howToDecide->setAccessibleName(QStringLiteral("How to decide?"));
    howToDecide->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(howToDecide, &QLabel::linkActivated, this,
            [] { QDesktopServices::openUrl(QUrl(ProductLinks::languageCodesPage())); });
    auto* languageRow = new QHBoxLayout;
    languageRow->addWidget(m_language, 1);
    languageRow->addWidget(howToDecide);
    auto* languageLabel = new QLabel(QStringLiteral("Audio stream language:"));
    languageLabel->setBuddy(m_language);
    form->addRow(languageLabel, languageRow);
    layout->addStretch();
    return tab;
}

void SettingsDialog::loadFromFile() {
    m_settings = loadProgramSettings(m_settingsPath, m_threadCountCeiling);
    showSettings();
    // Cleared after filling, since the controls now show exactly what the file holds.
    m_changed = false;
}

void SettingsDialog::showSettings() {
    const ProgramSettings settings = m_settings; // filling a control writes back into m_settings
    // While set, markChanged ignores the writes that each handler makes as its control is filled.
    m_showing = true;
    m_checkUpdates->setChecked(settings.checkUpdatesOnStart);
    m_outputFolder->setText(settings.outputFolder);
    m_createFolderStruct->setChecked(settings.createFolderStruct);
    m_overwrite->setCurrentIndex(settings.overwriteOption);
    m_threadCount->setValue(settings.threadCount);
    m_postEncode->setCurrentIndex(settings.postEncodeAction);
    m_deleteUnfinished->setChecked(settings.deleteUnfinished);
    m_coverArt->setChecked(settings.copyCoverArt);
    m_splitCue->setChecked(settings.splitCue);
    m_ignoredTypes->setText(settings.ignoredTypes);
    m_addOnlyTypes->setText(settings.addOnlyTypes);
    // An index outside the list leaves it without a selection and is kept as stored.
    const int language = settings.preferredLanguageIndex;
    m_language->setCurrentIndex(language >= 0 && language < m_language->count() ? language : -1);
    m_showing = false;
    // Restoring the copy undoes what the handlers wrote while filling. With five codes and a
    // stored index of 7, the combo goes to -1 and its handler stores -1. The stored 7 comes back
    // here, and a clamped thread count returns the same way.
    m_settings = settings;
}

void SettingsDialog::markChanged() {
    // Only edits by the user, outside showSettings, make closing ask about saving.
    if (!m_showing)
        m_changed = true;
}

void SettingsDialog::showEvent(QShowEvent* event) {
    // Only shows the program requests reload from the file. A spontaneous show from the window
    // system, such as restoring a minimized window, keeps the edits in memory.
    if (!event->spontaneous())
        loadFromFile();
    QDialog::showEvent(event);
}

void SettingsDialog::selectOutputFolder() {
    // open returns at once, and the picker deletes itself when closed, so nothing here holds it
    // afterwards.
    auto* dialog = new QFileDialog(this, QStringLiteral("Select Output Folder"), m_settings.outputFolder);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString& folder) {
        // An empty selection leaves the folder as it was.
        if (folder.isEmpty())
            return;
        // No markChanged here: the save below writes the folder along with any other pending edit,
        // and m_changed keeps whatever those edits set.
        m_settings.outputFolder = folder;
        m_outputFolder->setText(folder);
        // The choice is written at once, with every other pending edit, and
        // stays written whatever the window's close says later.
        save();
    });
    dialog->open();
}

void SettingsDialog::resetToDefaults() {
    if (!askQuestion(this, QStringLiteral("Reset"),
                     QStringLiteral("Reset program settings to their defaults?")))
        return;
    m_settings = defaultProgramSettings(m_threadCountCeiling);
    showSettings();
    // Set after showSettings, whose filling leaves the flag untouched, so closing asks whether to
    // keep the defaults.
    m_changed = true;
}

void SettingsDialog::save() {
    QString errorText;
    // A failed write shows the error, and the settings in memory stay as edited.
    if (!saveProgramSettings(m_settingsPath, m_settings, &errorText))
        showSaveError(this, m_settingsPath, errorText);
}

void SettingsDialog::done(int result) {
    if (m_changed) {
        // A negative answer returns before QDialog::done, so the window stays open with the edits
        // still pending.
        if (!askQuestion(this, QStringLiteral("Save Changes"),
                         QStringLiteral("Some settings are changed. Would you like to save them before "
                                        "closing settings window?")))
            return;
        save();
        m_changed = false;
    }
    QDialog::done(result);
    // This is emitted after every close, changed or not, with the value in memory, so the When
    // Done list follows the window each time.
    emit postEncodeActionChosen(m_settings.postEncodeAction);
}
