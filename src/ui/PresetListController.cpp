/*
 * Fills the encoding panel's preset combo box with the presets for the format chosen there, and
 * applies, adds, renames and deletes presets through its preset manager. m_listed maps each combo
 * entry to an index into the manager's full preset list. loadPresets rebuilds it on start, on a
 * format change and after a delete; adding and renaming keep it in step by hand. start has the
 * manager list its presets before the first fill. Only user presets can be renamed or deleted.
 */
#include "ui/PresetListController.h"

#include "base/Log.h"
#include "engine/LogModel.h"
#include "ui/EncodingPanel.h"

#include <QComboBox>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QToolButton>

PresetListController::PresetListController(EncodingPanel& panel, const CodecTable& table, LogModel& log,
                                           const QString& builtInFolder, const QString& userFolder)
    : QObject(&panel), m_panel(panel), m_table(table), m_log(log), m_manager(builtInFolder, userFolder) {
    QComboBox* list = panel.presetList();
    // activated fires only on the user's choice, not when loadPresets sets the current index, so
    // refilling the list leaves the panel's settings alone.
    connect(list, &QComboBox::activated, this, &PresetListController::applySelected);
    connect(&panel, &EncodingPanel::formatChosen, this,
            [this] { loadPresets(QStringLiteral("Loading profiles due to list change")); });
    connect(panel.addPresetButton(), &QToolButton::clicked, this, &PresetListController::addPresetFromPanel);
    // The menu is built on each request, so its entries can reflect whether the selected preset is
    // a user preset.
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &PresetListController::showContextMenu);
}

PresetListController::~PresetListController() = default;

void PresetListController::start() {
    m_manager.listPresets();
    loadPresets(QStringLiteral("Loading profiles due to start"));
}

void PresetListController::loadPresets(const QString& reason) {
    logInfo(reason);
    const OutputCodec format = m_panel.format();
    m_listed.clear();
    QStringList titles;
    const QList<Preset>& presets = m_manager.presets();
    // Example: presets with codecId X, Y, X and format X give two titles and m_listed [0, 2].
    for (int index = 0; index < presets.size(); ++index) {
        if (presets.at(index).codecId == format) {
            m_listed.append(index);
            titles.append(presets.at(index).title);
        }
    }
    QComboBox* list = m_panel.presetList();
    list->clear();
    list->addItems(titles);
    // The first entry is selected but not applied; an empty list has no selection, which
    // selectedPreset reads as -1.
    list->setCurrentIndex(titles.isEmpty() ? -1 : 0);
}

int PresetListController::selectedPreset() const {
    // A combo index of -1, or one past the end of m_listed, gives -1 through value's default.
    return m_listed.value(m_panel.presetList()->currentIndex(), -1);
}

bool PresetListController::selectedIsUserPreset() const {
    const int preset = selectedPreset();
    return preset >= 0 && m_manager.presets().at(preset).userPreset;
}

void PresetListController::applySelected() {
    const int preset = selectedPreset();
    if (preset < 0)
        return;
    // The preset is applied on top of the panel's current positions, and the result is written
    // back to the panel.
    m_panel.setPositions(applyPreset(m_table, m_manager.presets().at(preset), m_panel.positions()));
}

void PresetListController::addPresetFromPanel() {
    bool accepted = false;
    const QString name =
        QInputDialog::getText(m_panel.window(), QStringLiteral("Please enter a name for the new preset"),
                              QStringLiteral("Preset name:"), QLineEdit::Normal, QString(), &accepted);
    // Cancel or an empty name adds nothing.
    if (!accepted || name.isEmpty())
        return;
    QString error;
    std::optional<Preset> preset = presetFromPanel(m_table, m_panel.positions(), name, &error);
    // With no preset and no format selected, the missing format is the reason shown; any other
    // failure of presetFromPanel is logged and reported by the check below.
    if (!preset && m_panel.formatList()->currentIndex() < 0) {
        QMessageBox::critical(m_panel.window(), QStringLiteral("Error"),
                              QStringLiteral("Unable to decidec the selected codec type."));
        return;
    }
    if (preset) {
        // The saved preset replaces the one built from the panel; an empty result is treated as a
        // failure below.
        preset = m_manager.saveUserPreset(*preset, name, &error);
    } else {
        logException(QStringLiteral("AddPresetBtnClick"), error);
    }
    if (!preset) {
        m_log.add(QStringLiteral("Error while saving the preset. ") + error, MessageKind::Error);
        QMessageBox::critical(m_panel.window(), QStringLiteral("Error"),
                              QStringLiteral("Problem occured while saving the preset. Please see logs."));
        return;
    }
    // Listed at once and selected; the panel already shows what it holds.
    m_listed.append(int(m_manager.presets().size()) - 1);
    QComboBox* list = m_panel.presetList();
    list->addItem(preset->title);
    list->setCurrentIndex(list->count() - 1);
}

void PresetListController::renameSelected() {
    if (!selectedIsUserPreset())
        return;
    const int preset = selectedPreset();
    // Read before the dialog, so the new name goes to the entry that was selected when the user
    // was asked.
    const int entry = m_panel.presetList()->currentIndex();
    bool accepted = false;
    const QString title = QInputDialog::getText(m_panel.window(), QStringLiteral("Rename Preset"),
                                                QStringLiteral("Preset name:"), QLineEdit::Normal,
                                                m_manager.presets().at(preset).title, &accepted);
    if (!accepted || title.isEmpty())
        return;
    QString error;
    if (!m_manager.renameUserPreset(preset, title, &error)) {
        m_log.add(QStringLiteral("Error while renaming the preset. ") + error, MessageKind::Error);
        QMessageBox::critical(m_panel.window(), QStringLiteral("Error"),
                              QStringLiteral("Problem occured while renaming the preset. Please see logs."));
        return;
    }
    // Only the entry's text changes; m_listed keeps the same index, so no reload is needed.
    m_panel.presetList()->setItemText(entry, title);
}

void PresetListController::deleteSelected() {
    if (!selectedIsUserPreset())
        return;
    const int preset = selectedPreset();
    const QString title = m_manager.presets().at(preset).title;
    if (QMessageBox::question(m_panel.window(), QStringLiteral("Delete"),
                              QStringLiteral("Delete the preset \"%1\"?").arg(title),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QString error;
    if (!m_manager.removeUserPreset(preset, &error)) {
        m_log.add(QStringLiteral("Error while deleting the preset. ") + error, MessageKind::Error);
        QMessageBox::critical(m_panel.window(), QStringLiteral("Error"),
                              QStringLiteral("Problem occured while deleting the preset. Please see logs."));
        return;
    }
    // Rebuilt from the manager, so m_listed matches its presets again after the removal; the
    // selection returns to the first entry.
    loadPresets(QStringLiteral("Loading profiles due to a deleted preset"));
}

void PresetListController::showContextMenu(const QPoint& position) {
    // A local menu: exec blocks until it closes, and a chosen entry's slot runs before the menu is
    // destroyed.
    QMenu menu(m_panel.presetList());
    menu.setAccessibleName(QStringLiteral("Preset Menu"));
    const bool userPreset = selectedIsUserPreset();
    QAction* rename =
        menu.addAction(QStringLiteral("Rename Preset..."), this, &PresetListController::renameSelected);
    QAction* remove =
        menu.addAction(QStringLiteral("Delete Preset"), this, &PresetListController::deleteSelected);
    // Built-in presets show both entries disabled.
    rename->setEnabled(userPreset);
    remove->setEnabled(userPreset);
    // position is in the combo box's coordinates; it is mapped to the screen for exec.
    menu.exec(m_panel.presetList()->mapToGlobal(position));
}
