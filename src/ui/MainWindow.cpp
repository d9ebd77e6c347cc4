/*
 * Builds the main window: menus, toolbar, and a list area with the file list, its summary line and
 * a fixed-width settings column. It then creates one helper object per group of commands, each
 * bound to the window and the shared DesktopSession it owns; the helpers connect to the
 * MainActions themselves. Dialogs arrive later through setDialogs, which forwards them to the
 * helpers, so commands that open dialogs have nothing to open before that call. Show and close
 * events are handed to StartupShutdown.
 */
#include "ui/MainWindow.h"

#include "ui/DesktopSession.h"
#include "ui/EncodingColumn.h"
#include "ui/EncodingPanel.h"
#include "ui/FileActions.h"
#include "ui/FileAddCommands.h"
#include "ui/FileListView.h"
#include "ui/HelpActions.h"
#include "ui/ListEditCommands.h"
#include "ui/LogWindow.h"
#include "ui/PreviewPlayer.h"
#include "ui/RunCommands.h"
#include "ui/RunView.h"
#include "ui/SettingsCommands.h"
#include "ui/StartupShutdown.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Client-area size; the menu bar's height is added to it when the window is resized.
constexpr int ClientWidth = 1079;
constexpr int ClientHeight = 599;
constexpr int ToolBarHeight = 50;
// Fixed width of the settings column to the right of the list.
constexpr int SettingsColumnWidth = 271;

} // namespace

MainWindow::MainWindow(const ProgramPaths& paths, const QStringList& pathsToAdd, QWidget* parent)
    : QMainWindow(parent), m_session(std::make_unique<DesktopSession>(paths)), m_actions(this) {
    setWindowTitle(QStringLiteral("Velmo Audio Converter"));
    setAccessibleName(QStringLiteral("Velmo Audio Converter"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("velmo-audio-converter")));

    // The menus must exist before the list area, because createListArea gives the file list
    // m_fileListMenu.
    createMenus();
    createToolBar();
    setCentralWidget(createListArea());
    // versionText returns this label's text, which goes into the subject and body of the developer
    // mail.
    m_statusLabel = new QLabel(QStringLiteral("Velmo Audio Converter"), this);
    statusBar()->setAccessibleName(QStringLiteral("Status Bar"));
    statusBar()->addWidget(m_statusLabel, 1);
    statusBar()->setSizeGripEnabled(true);

    // Order matters. m_belowList exists only after createListArea, RunView is added to it, and
    // RunCommands takes the panel that EncodingColumn creates.
    m_adding = new FileAddCommands(*this, *m_session);
    m_listEditing = new ListEditCommands(*this, *m_session);
    m_fileActions = new FileActions(*this, *m_session);
    m_lifecycle = new StartupShutdown(*this, *m_session, pathsToAdd);
    m_encodingColumn = new EncodingColumn(*this, *m_session);
    m_runView = new RunView(m_session->run(), this, windowTitle());
    m_belowList->addWidget(m_runView);
    m_runCommands = new RunCommands(*this, *m_session, m_encodingColumn->panel());
    m_player = new PreviewPlayer(*this, *m_session);
    m_settingsCommands = new SettingsCommands(*this, *m_session);
    m_help = new HelpActions(*this, *m_session);

    // The settings window's "After Encode:" is shown by "When Done:", which the
    // window saves from; the panel's button opens the advanced settings.
    EncodingPanel& panel = m_encodingColumn->panel();
    // The signal carries an int, which is cast back to PostEncodeAction.
    connect(m_settingsCommands, &SettingsCommands::postEncodeActionChosen, &panel,
            [&panel](int action) { panel.setPostEncodeAction(PostEncodeAction(action)); });
    connect(&panel, &EncodingPanel::advancedSettingsRequested, m_settingsCommands,
            &SettingsCommands::showAdvancedSettings);

    // The menu bar's height belongs to the window frame on other desktops, so
    // the list area keeps its size when the menu is added to the height.
    resize(ClientWidth, ClientHeight + menuBar()->sizeHint().height());
    // Centring uses the size just set; without a screen the window stays where the platform places
    // it.
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

MainWindow::~MainWindow() {
    // Children outlive the members; the ones that work on the session go before it.
    delete m_help;
    delete m_settingsCommands;
    delete m_player;
    delete m_runCommands;
    delete m_encodingColumn;
    delete m_lifecycle;
    delete m_fileActions;
    delete m_listEditing;
    delete m_adding;
    // The list area holds the FileListView built on the session's file model, so it is taken out
    // and deleted here, before the session goes.
    delete takeCentralWidget();
}

void MainWindow::setDialogs(const Dialogs& dialogs) {
    // Stored so the log lambda can read m_dialogs.log when the button fires.
    m_dialogs = dialogs;
    m_adding->setDialogs(dialogs);
    m_fileActions->setDialogs(dialogs);
    m_runCommands->setDialogs(dialogs);
    m_settingsCommands->setDialogs(dialogs);
    m_help->setDialogs(dialogs);
    // Without a log dialog the button does nothing. raise and activateWindow bring an already open
    // log window to the front.
    connect(m_actions.showLog, &QAction::triggered, this, [this] {
        if (!m_dialogs.log)
            return;
        m_dialogs.log->show();
        m_dialogs.log->raise();
        m_dialogs.log->activateWindow();
    });
}

void MainWindow::createMenus() {
    m_fileMenu = menuBar()->addMenu(QStringLiteral("File"));
    m_fileMenu->addActions({m_actions.addFiles, m_actions.addFolder, m_actions.addFolderWithSubFolders});
    m_fileMenu->addSeparator();
    m_fileMenu->addAction(m_actions.exit);

    m_editMenu = menuBar()->addMenu(QStringLiteral("Edit"));
    m_editMenu->addActions({m_actions.deleteSelected, m_actions.deleteAll, m_actions.selectAll});
    m_editMenu->addSeparator();
    m_editMenu->addActions({m_actions.settings, m_actions.openOutputFolder});

    m_helpMenu = menuBar()->addMenu(QStringLiteral("Help"));
    m_helpMenu->addActions({m_actions.donate, m_actions.sendMail});
    m_helpMenu->addSeparator();
    m_helpMenu->addActions({m_actions.checkForUpdates, m_actions.changeLog});
    m_helpMenu->addSeparator();
    m_helpMenu->addAction(m_actions.about);

    m_fileListMenu = new QMenu(this);
    m_fileListMenu->addAction(m_actions.deleteFiles);
    m_fileListMenu->addSeparator();
    m_fileListMenu->addActions(
        {m_actions.selectAudioStream, m_actions.openFileDirectory, m_actions.fileInfo});

    // Menu items and toolbar buttons carry the same captions; the accessibility
    // tree finds them by those names.
    for (QMenu* menu : {m_fileMenu, m_editMenu, m_helpMenu, m_fileListMenu})
        menu->setAccessibleName(menu->title());
    // Replaces the loop's name for the list menu, whose title is empty.
    m_fileListMenu->setAccessibleName(QStringLiteral("File List Menu"));
}

void MainWindow::insertMenuBeforeHelp(QMenu* menu) {
    // Inserting before Help keeps Help last; the accessible name follows the title, as for the
    // built-in menus.
    menu->setAccessibleName(menu->title());
    menuBar()->insertMenu(m_helpMenu->menuAction(), menu);
}

void MainWindow::createToolBar() {
    m_toolBar = addToolBar(QStringLiteral("Toolbar"));
    m_toolBar->setAccessibleName(QStringLiteral("Toolbar"));
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Preventing the context menu stops right-click on the toolbar from opening QMainWindow's menu
    // for hiding toolbars.
    m_toolBar->setContextMenuPolicy(Qt::PreventContextMenu);

    m_toolBar->addAction(m_actions.addFiles);

    // Add Folder is a QToolButton with its own menu holding the two folder commands. InstantPopup
    // opens that menu on any click.
    auto* addFolderMenu = new QMenu(this);
    addFolderMenu->setAccessibleName(QStringLiteral("Add Folder Menu"));
    addFolderMenu->addActions({m_actions.addFolder, m_actions.addFolderWithSubFolders});
    auto* addFolderButton = new QToolButton(m_toolBar);
    addFolderButton->setObjectName(QStringLiteral("addFolderButton"));
    addFolderButton->setText(QStringLiteral("Add Folder"));
    addFolderButton->setAccessibleName(QStringLiteral("Add Folder"));
    addFolderButton->setIcon(m_actions.addFolder->icon());
    addFolderButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addFolderButton->setPopupMode(QToolButton::InstantPopup);
    addFolderButton->setMenu(addFolderMenu);
    m_toolBar->addWidget(addFolderButton);

    m_toolBar->addActions({m_actions.deleteFiles, m_actions.deleteAll, m_actions.settings,
                           m_actions.outputFolder, m_actions.showLog, m_actions.donate});
    // Only the log button drops its caption; widgetForAction returns the button the toolbar made
    // for that action.
    if (auto* logButton = qobject_cast<QToolButton*>(m_toolBar->widgetForAction(m_actions.showLog)))
        logButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Shown when the window is too narrow for every button.
    if (auto* more = m_toolBar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("More Buttons"));

    // The expanding spacer pushes Convert and Stop to the right end.
    auto* spacer = new QWidget(m_toolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_toolBar->addWidget(spacer);
    m_toolBar->addActions({m_actions.convert, m_actions.stop});
    // The toolbar's layout sets its own size limits as buttons are added; the height is fixed last.
    m_toolBar->setFixedHeight(ToolBarHeight);
    // Buttons still without an accessible name take their action's caption; Add Folder already has
    // its name, so it keeps it.
    for (QAction* action : m_toolBar->actions())
        if (QWidget* button = m_toolBar->widgetForAction(action);
            button && button->accessibleName().isEmpty())
            button->setAccessibleName(action->text());
}

QWidget* MainWindow::createListArea() {
    auto* area = new QWidget(this);

    m_fileList = new FileListView(m_session->files(), area);
    // The list shows this menu on right-click; setContextMenu can take it away during a run.
    m_fileList->setContextMenu(m_fileListMenu);
    m_summaryLabel = new QLabel(area);
    FileListModel& files = m_session->files();
    // The summary follows insertions, removals, resets and total-time changes.
    connect(&files, &QAbstractItemModel::rowsInserted, this, &MainWindow::updateSummary);
    connect(&files, &QAbstractItemModel::rowsRemoved, this, &MainWindow::updateSummary);
    connect(&files, &QAbstractItemModel::modelReset, this, &MainWindow::updateSummary);
    connect(&files, &FileListModel::totalListTimeChanged, this, &MainWindow::updateSummary);
    // finished catches up the summary that updateSummary skipped while the adder was busy.
    connect(&m_session->adder(), &FileAdder::finished, this, &MainWindow::updateSummary);
    updateSummary();

    auto* listColumn = new QVBoxLayout;
    // Stretch 1 lets the list take the height the summary and the run view leave.
    listColumn->addWidget(m_fileList, 1);
    listColumn->addWidget(m_summaryLabel);
    m_belowList = new QVBoxLayout;
    // Zero margins line the run view up with the list.
    m_belowList->setContentsMargins(0, 0, 0, 0);
    listColumn->addLayout(m_belowList);

    m_settingsColumn = new QWidget(area);
    m_settingsColumn->setObjectName(QStringLiteral("settingsColumn"));
    m_settingsColumn->setAccessibleName(QStringLiteral("Encoding Settings"));
    m_settingsColumn->setFixedWidth(SettingsColumnWidth);

    auto* layout = new QHBoxLayout(area);
    layout->setContentsMargins(4, 4, 4, 4);
    // The list column takes the spare width; the settings column keeps its fixed width.
    layout->addLayout(listColumn, 1);
    layout->addWidget(m_settingsColumn);
    return area;
}

void MainWindow::updateSummary() {
    // While files are added the summary waits for the end: a new text for each
    // file would lay the window out again each time.
    if (!m_session->adder().isBusy())
        m_summaryLabel->setText(m_session->files().summary());
}

void MainWindow::saveSettings() {
    // Emitted first, so connected code runs before the session writes its main settings.
    emit savingSettings();
    m_session->saveMainSettings();
}

QString MainWindow::versionText() const {
    return m_statusLabel->text();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // StartupShutdown is told on every show, not just the first.
    m_lifecycle->windowShown();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    m_lifecycle->windowClosing();
    // The close is always accepted here once StartupShutdown has run.
    event->accept();
}
