/*
 * Wires the encoding panel and its preset controller into the main window. The window's started
 * signal pushes the stored record into the panel and starts the presets. savingSettings copies the
 * panel back into the record, and a row change in the file list updates the cover picture. The
 * column is a child of the window, and the panel is a child of the settings column.
 */
#include "ui/EncodingColumn.h"

#include "ui/ArtworkBox.h"
#include "ui/DesktopSession.h"
#include "ui/EncodingPanel.h"
#include "ui/FileListView.h"
#include "ui/MainWindow.h"
#include "ui/PresetListController.h"

#include <QDir>
#include <QVBoxLayout>

EncodingColumn::EncodingColumn(MainWindow& window, DesktopSession& session)
    : QObject(&window), m_window(window), m_session(session),
      m_panel(
          new EncodingPanel(session.codecTable(),
                            QDir(session.paths().programFolder).filePath(QStringLiteral("img/coverart.jpg")),
                            window.settingsColumn())),
      m_presets(new PresetListController(*m_panel, session.codecTable(), session.log(),
                                         session.paths().profileFolderPath,
                                         session.paths().userProfileFolderPath)) {
    auto* layout = new QVBoxLayout(window.settingsColumn());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);

    connect(&window, &MainWindow::started, this, &EncodingColumn::showStoredSettings);
    connect(&window, &MainWindow::savingSettings, this, &EncodingColumn::storeSettings);
    connect(m_panel, &EncodingPanel::postEncodeActionChosen, &window, &MainWindow::saveSettings);
    connect(window.fileList(), &FileListView::artworkRowChanged, this, &EncodingColumn::showArtworkOf);
}

EncodingColumn::~EncodingColumn() = default;

void EncodingColumn::showStoredSettings() {
    const MainSettings& settings = m_session.mainSettings();
    m_panel->setPositions(settings.panel);
    m_panel->setPostEncodeAction(PostEncodeAction(settings.postEncodeAction));
    // The presets start only once the stored positions are on show.
    m_presets->start();
}

void EncodingColumn::storeSettings() {
    MainSettings& settings = m_session.mainSettings();
    settings.panel = m_panel->positions();
    // Only fills the session's record; nothing here writes a file.
    settings.postEncodeAction = ordinal(m_panel->postEncodeAction());
}

void EncodingColumn::showArtworkOf(int row) {
    const QList<MediaFile>& files = m_session.files().mediaFiles();
    // Any row outside the list, such as -1 for no row, shows the placeholder.
    m_panel->artwork()->showFile(row >= 0 && row < files.size() ? &files.at(row) : nullptr);
}
