/*
 * Turns the window's add commands, drops on the window and command-line paths into calls on the
 * session's file adder. Each route refreshes the adder's settings from the session just before
 * handing it paths. The adder then reports back through signals: busyStarted and busyEnded freeze
 * and release the list's painting, and finished saves settings if asked, brings the window forward
 * and opens the log when a file failed or a given path was refused. Drops are caught by an event
 * filter on the main window and queued, so the drag source returns first.
 */
#include "ui/FileAddCommands.h"

#include "engine/FileAdder.h"
#include "ui/DesktopSession.h"
#include "ui/FileListView.h"
#include "ui/LogWindow.h"
#include "ui/ProgressDialog.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace {

// Each extension already carries its dot, so ".mp3" becomes "*.mp3", and the patterns are joined
// with spaces, as in "*.mp3 *.ogg".
QString patternList(const QStringList& extensions) {
    QStringList patterns;
    patterns.reserve(extensions.size());
    for (const QString& extension : extensions)
        patterns.append(u'*' + extension);
    return patterns.join(u' ');
}

QString filter(const QString& name, const QStringList& extensions) {
    return name + QStringLiteral(" (") + patternList(extensions) + u')';
}

// The local files and folders of a drop from a file manager.
QStringList droppedPaths(const QMimeData* data) {
    // Web addresses and other non-local URLs are skipped; a drop with no local paths yields an
    // empty list, which the event filter then declines.
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

} // namespace

FileAddCommands::FileAddCommands(MainWindow& window, DesktopSession& session)
    : QObject(&window), m_window(window), m_session(session) {
    const MainActions& actions = window.actions();
    connectCommand(actions.addFiles, this, &FileAddCommands::addFiles);
    connectCommand(actions.addFolder, this, [this] { addFolder(false); });
    connectCommand(actions.addFolderWithSubFolders, this, [this] { addFolder(true); });
    connect(&session.adder(), &FileAdder::finished, this, &FileAddCommands::operationFinished);
    // The list is not painted while files are added: thousands of rows would
    // each repaint it. The progress dialog shows how far the add has come.
    connect(&session.adder(), &FileAdder::busyStarted, this,
            [this] { m_window.fileList()->setUpdatesEnabled(false); });
    connect(&session.adder(), &FileAdder::busyEnded, this,
            [this] { m_window.fileList()->setUpdatesEnabled(true); });
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

FileAddCommands::~FileAddCommands() = default;

void FileAddCommands::setDialogs(const MainWindow::Dialogs& dialogs) {
    m_dialogs = dialogs;
    // The progress dialog is optional; without it the add shows no progress and no abort can be
    // asked for.
    if (!dialogs.progress)
        return;
    dialogs.progress->follow(m_session.adder());
    connect(dialogs.progress, &ProgressDialog::abortRequested, this, [this] { m_session.adder().abort(); });
}

QStringList FileAddCommands::openDialogFilters() {
    const QStringList& audio = FileAdder::AudioExtensions;
    const QStringList& video = FileAdder::VideoExtensions;
    QStringList filters{filter(QStringLiteral("Audio Files"), audio),
                        filter(QStringLiteral("Video Files"), video),
                        filter(QStringLiteral("All Supported"), audio + video)};
    // After the three grouped filters comes one filter per extension, audio first, then video. The
    // index saved in lastExtIndex points into this order, so reordering the list changes which
    // filter a stored index selects.
    for (const QString& extension : audio + video)
        filters.append(filter(extension.mid(1).toUpper() + QStringLiteral(" Files"), {extension}));
    return filters;
}

void FileAddCommands::applySettings() {
    m_session.adder().setSettings(m_session.addSettings());
}

void FileAddCommands::addFiles() {
    MainSettings& settings = m_session.mainSettings();
    QFileDialog dialog(&m_window, QStringLiteral("Add Files"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    const QStringList filters = openDialogFilters();
    dialog.setNameFilters(filters);
    const QString lastFolder = m_session.adder().lastOpenedDirectory();
    // The last folder is used only while it still exists; otherwise the dialog opens at its own
    // default.
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir())
        dialog.setDirectory(lastFolder);
    // The stored index counts from 1, as the dialog's filter index always has.
    if (settings.lastExtIndex >= 1 && settings.lastExtIndex <= filters.size())
        dialog.selectNameFilter(filters.at(settings.lastExtIndex - 1));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return;
    // indexOf gives -1 when the chosen filter is not in the list; that stores 0, which the range
    // check above skips the next time.
    settings.lastExtIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    // Settings are pushed just before adding, so the adder works with whatever the user last set.
    applySettings();
    m_session.adder().addFiles(files);
}

void FileAddCommands::addFolder(bool withSubFolders) {
    QFileDialog dialog(&m_window, QStringLiteral("Select Directory"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    const QString lastFolder = m_session.adder().lastOpenedDirectory();
    if (!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir())
        dialog.setDirectory(lastFolder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    applySettings();
    m_session.adder().addFolder(dialog.selectedFiles().first(), withSubFolders);
}

void FileAddCommands::addPaths(const QStringList& paths) {
    addGivenPaths(paths, false);
}

void FileAddCommands::addNamedPaths(const QStringList& paths) {
    addGivenPaths(paths, true);
}

void FileAddCommands::addGivenPaths(const QStringList& paths, bool named) {
    // While an add runs, new paths are dropped whole rather than queued, and nothing is logged for
    // them.
    if (paths.isEmpty() || m_session.adder().isBusy())
        return;
    // A path that names nothing would be passed over without a word; the user
    // typed it or dropped it and hears why nothing came of it.
    QStringList existing;
    // Reset for the add started below; operationFinished reads this count and zeroes it again.
    m_refusedPaths = 0;
    for (const QString& path : paths) {
        if (QFileInfo::exists(path)) {
            existing.append(path);
            continue;
        }
        ++m_refusedPaths;
        // Names are bytes; one that is not UTF-8 reaches us with replacement characters.
        m_session.log().add(
            path.contains(QChar::ReplacementCharacter)
                ? QStringLiteral("The file name is not valid UTF-8; rename the file to convert it: ") + path
                : QStringLiteral("Cannot find ") + path + QStringLiteral(" to add to the list."),
            MessageKind::Error);
    }
    applySettings();
    if (named)
        m_session.adder().addNamedPaths(existing);
    else
        m_session.adder().addPaths(existing);
}

// The window is raised and activated after each add, so focus returns to it after a drop from
// another application.
void FileAddCommands::operationFinished(int, int failedCount, bool saveSettings) {
    if (saveSettings)
        m_window.saveSettings();
    m_window.raise();
    m_window.activateWindow();
    // Reading and clearing in one step keeps this add's refusals from counting toward a later
    // addFiles or addFolder, which never reset the count themselves.
    const int refused = std::exchange(m_refusedPaths, 0);
    // For example, 2 files that failed in the adder plus 1 missing dropped path give 3, so the log
    // opens; without a log window nothing is shown.
    if (failedCount + refused > 0 && m_dialogs.log) {
        m_dialogs.log->show();
        m_dialogs.log->raise();
    }
}

bool FileAddCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &m_window)
        return false;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types;
        // accepting only drags with local paths keeps dragged text refused.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!droppedPaths(drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        // The queued call keeps its own copy of the paths, because it runs after this event has
        // been handled.
        const QStringList paths = droppedPaths(drop->mimeData());
        if (!paths.isEmpty()) {
            drop->acceptProposedAction();
            // The drag source waits for the drop to return; the adding runs after it.
            QMetaObject::invokeMethod(
                this, [this, paths] { addPaths(paths); }, Qt::QueuedConnection);
            return true;
        }
    }
    // Other events, and drags or drops without local paths, go on to the window's normal handling.
    return false;
}
