/*
 * Connects the main window's Convert and Stop actions to the session's conversion run and mirrors
 * the run's signals in the window. convert and stop drive the run, setConvertingState switches
 * commands, menus, drops and the panel on each convertingStateChanged, and setRunActive keeps one
 * flag. The flag turns true when busyStarted comes in the Preparing state. It turns false when the
 * run stops, fails to start or ends idle, and runActiveChanged announces each change once.
 * setDialogs attaches the progress dialog and notification popup after construction.
 */
#include "ui/RunCommands.h"

#include "engine/ConversionRun.h"
#include "ui/DesktopSession.h"
#include "ui/EncodingPanel.h"
#include "ui/FileListView.h"
#include "ui/PostEncodeActions.h"
#include "ui/ProgressDialog.h"

#include <QAction>
#include <QMenuBar>
#include <QMessageBox>
#include <QToolBar>
#include <QToolButton>

RunCommands::RunCommands(MainWindow& window, DesktopSession& session, EncodingPanel& panel)
    : QObject(&window), m_window(window), m_session(session), m_panel(panel),
      m_postEncode(new PostEncodeActions(window, session)) {
    const MainActions& actions = window.actions();
    connectCommand(actions.convert, this, &RunCommands::convert);
    connectCommand(actions.stop, this, &RunCommands::stop);

    ConversionRun& run = session.run();
    connect(&run, &ConversionRun::messageRequested, this, &RunCommands::showMessage);
    connect(&run, &ConversionRun::convertingStateChanged, this, &RunCommands::setConvertingState);
    connect(&run, &ConversionRun::rowFocused, this, &RunCommands::focusRow);
    connect(&run, &ConversionRun::runFinished, this, &RunCommands::runFinished);
    // A stopped run ends the active period here, without waiting for the converting state to go
    // off.
    connect(&run, &ConversionRun::runStopped, this, [this] { setRunActive(false); });
    // The player is stopped once the checks have passed and the jobs are being made.
    connect(&run, &ConversionRun::busyStarted, this, [this, &run] {
        // The state check limits activation to a busyStarted that the run sends while it is
        // Preparing.
        if (run.state() == ConversionRun::State::Preparing)
            setRunActive(true);
    });
}

RunCommands::~RunCommands() = default;

void RunCommands::setDialogs(const MainWindow::Dialogs& dialogs) {
    // Without a progress dialog the run's busy phases show nothing; the popup is passed on as
    // given.
    if (dialogs.progress)
        dialogs.progress->follow(m_session.run());
    m_postEncode->setNotificationPopup(dialogs.notification);
}

RunSettings RunCommands::runSettings() const {
    RunSettings settings = ::runSettings(m_session.programSettings(), m_session.advancedSettings());
    settings.profile = m_panel.encodingProfile();
    return settings;
}

void RunCommands::convert() {
    ConversionRun& run = m_session.run();
    // A second Convert during a run, preparation included, or while files are still being added,
    // does nothing.
    if (run.state() != ConversionRun::State::Idle || m_session.adder().isBusy())
        return;
    // Any result other than Started clears the flag, in case busyStarted already set it during
    // Preparing.
    if (run.start(runSettings()) != StartResult::Started)
        setRunActive(false);
}

void RunCommands::stop() {
    ConversionRun& run = m_session.run();
    // Stop applies only while jobs are converting; run.stop only asks, and the run reports its end
    // through its signals.
    if (!run.isConverting())
        return;
    if (QMessageBox::question(&m_window, QStringLiteral("Stop"), QStringLiteral("Stop encoding process?"),
                              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    run.stop();
}

void RunCommands::setRunActive(bool active) {
    // Repeated values emit nothing: runStopped followed by convertingStateChanged(false) with the
    // run Idle gives a single false.
    if (m_runActive == active)
        return;
    m_runActive = active;
    emit runActiveChanged(active);
}

void RunCommands::setConvertingState(bool converting) {
    const MainActions& actions = m_window.actions();
    // Nothing may change the list or the settings under a running run; the
    // shortcuts of these commands work without their menus, so each goes off.
    for (QAction* action :
         {actions.addFiles, actions.addFolder, actions.addFolderWithSubFolders, actions.deleteSelected,
          actions.deleteAll, actions.selectAll, actions.settings, actions.deleteFiles,
          actions.selectAudioStream, actions.openFileDirectory, actions.fileInfo})
        action->setEnabled(!converting);
    // Each top-level menu of the menu bar goes off too, so none can be opened by mouse during the
    // run.
    for (QAction* menu : m_window.menuBar()->actions())
        menu->setEnabled(!converting);
    // The add-folder button is found by its object name; when the toolbar has no such button this
    // step is skipped.
    if (auto* addFolder = m_window.toolBar()->findChild<QToolButton*>(QStringLiteral("addFolderButton")))
        addFolder->setEnabled(!converting);
    actions.convert->setVisible(!converting);
    actions.stop->setVisible(converting);
    // A null menu leaves the list without a context menu for the run.
    m_window.fileList()->setContextMenu(converting ? nullptr : m_window.fileListMenu());
    m_window.setAcceptDrops(!converting);
    m_panel.setConverting(converting);
    // When converting ends, the flag is cleared here only if the run is already Idle; otherwise
    // runStopped or a failed start clears it.
    if (converting)
        m_window.fileList()->clearSelection();
    else if (m_session.run().state() == ConversionRun::State::Idle)
        setRunActive(false);
}

void RunCommands::showMessage(MessageKind kind, const QString& text) {
    const QString caption = messageKindText(kind);
    if (kind == MessageKind::Error)
        QMessageBox::critical(&m_window, caption, text);
    else if (kind == MessageKind::Warning)
        QMessageBox::warning(&m_window, caption, text);
    else
        QMessageBox::information(&m_window, caption, text);
}

void RunCommands::focusRow(int row) {
    FileListView* list = m_window.fileList();
    // A row outside the model gives an invalid index and is ignored.
    const QModelIndex index = list->model()->index(row, 0);
    if (!index.isValid())
        return;
    // NoUpdate moves the current row without selecting it, so the selection cleared at the start
    // of converting stays empty.
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    list->scrollTo(index);
}

// "When Done:" is read now, so a change during the run counts.
void RunCommands::runFinished(const RunResult& result) {
    // Any failed file picks the error picture: a failedCount of 0 gives Success, 2 gives Error.
    m_postEncode->perform(m_panel.postEncodeAction(), result.message,
                          result.failedCount == 0 ? NotificationPopup::Picture::Success
                                                  : NotificationPopup::Picture::Error);
}
