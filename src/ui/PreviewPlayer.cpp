#include "ui/PreviewPlayer.h"

#include "ui/DesktopSession.h"
#include "ui/FileListView.h"
#include "ui/MainWindow.h"
#include "ui/PlayerPanel.h"

#include <QAction>
#include <QMenu>
#include <QVBoxLayout>

PreviewPlayer::PreviewPlayer(MainWindow& window, DesktopSession& session)
    : QObject(&window), m_session(session) {
    m_panel = new PlayerPanel(&session.files(), window.fileList(), &session.log());
    window.belowListArea()->addWidget(m_panel);
    m_panel->hide();

    auto* viewMenu = new QMenu(QStringLiteral("View"), &window);
    m_showAction = viewMenu->addAction(QStringLiteral("Preview Player"));
    m_showAction->setCheckable(true);
    window.insertMenuBeforeHelp(viewMenu);
    connect(m_showAction, &QAction::toggled, this, [this](bool shown) {
        // A hidden player has no controls left to stop it with.
        if (!shown)
            m_panel->stopPlayback();
        m_panel->setVisible(shown);
    });

    connect(&window, &MainWindow::started, this, [this] {
        m_panel->setVolume(m_session.mainSettings().volume);
        m_showAction->setChecked(m_session.mainSettings().showPlayer);
    });
    connect(&window, &MainWindow::savingSettings, this, [this] {
        m_session.mainSettings().volume = m_panel->volume();
        m_session.mainSettings().showPlayer = m_showAction->isChecked();
    });
    connect(&window, &MainWindow::closing, m_panel, &PlayerPanel::stopPlayback);
    connect(m_panel, &PlayerPanel::logWindowRequested, window.actions().showLog, &QAction::trigger);

    ConversionRun& run = session.run();
    connect(&run, &ConversionRun::busyStarted, this, &PreviewPlayer::followRun);
    connect(&run, &ConversionRun::busyEnded, this, &PreviewPlayer::followRun);
    connect(&run, &ConversionRun::convertingStateChanged, this, &PreviewPlayer::followRun);
}

PreviewPlayer::~PreviewPlayer() {
    // The panel plays rows of the session's list: it stops before the list goes.
    delete m_panel;
}

PlayerPanel* PreviewPlayer::panel() const {
    return m_panel.data();
}

void PreviewPlayer::followRun() {
    // A run begins with its preparation, once the output folder is there, and
    // writes row states from then on: the player has stopped and given its row
    // back its icon before that.
    const bool running = m_session.run().state() != ConversionRun::State::Idle;
    if (running)
        m_panel->stopPlayback();
    m_panel->setConversionRunning(running);
}
