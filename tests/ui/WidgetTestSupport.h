#pragma once

#include "system/ProgramStartup.h"
#include "ui/StartupShutdown.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Helpers of the window tests: a program set up in a temporary home, and
// answers to the dialogs that the window opens (and waits on) by itself.
namespace WidgetTestSupport {

// Points the settings, logs and temporary pictures into `home` and runs the
// desktop program's start-up steps there.
inline ProgramPaths preparedPaths(const QString& home) {
    qputenv("XDG_CONFIG_HOME", QDir(home).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", QDir(home).filePath(QStringLiteral("runtime")).toUtf8());
    QDir().mkpath(QDir(home).filePath(QStringLiteral("runtime")));
    QFile::setPermissions(QDir(home).filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ProgramPaths paths;
    QString error;
    if (!StartupShutdown::prepareProgram(paths, error))
        qFatal("start-up failed: %s", qPrintable(error));
    // The update check after start-up asks a closed local port: a test never goes online.
    QFile advanced(paths.advancedSettingsFilePath);
    if (!advanced.exists() && advanced.open(QIODevice::WriteOnly))
        advanced.write("[update]\nurl=https://127.0.0.1:1\n");
    return paths;
}

// The top-level widget of type T that is shown now (a modal dialog first), if any.
template <typename T> T* visibleWindow() {
    if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget()))
        return modal;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<T*>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

// Runs `answer` on the next window of type T to show, from the event loop that
// the code under test runs while it waits on that window. Gives up after the
// time; deleting the returned watcher gives up at once.
template <typename T> QPointer<QTimer> whenShown(std::function<void(T*)> answer, int timeoutMs = 20000) {
    auto* poll = new QTimer(qApp);
    auto remaining = std::make_shared<int>(timeoutMs / 20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, remaining] {
        if (T* window = visibleWindow<T>()) {
            poll->stop();
            poll->deleteLater();
            answer(window);
        } else if (--*remaining <= 0) {
            poll->stop();
            poll->deleteLater();
        }
    });
    poll->start(20);
    return poll;
}

// Chooses a menu item or toolbar button and returns when its command has run:
// commands run from the event loop, after the action that started them.
inline void runCommand(QAction* action) {
    action->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// Answers every message box that shows while it lives with one button, and
// keeps the boxes' texts: the questions the code under test asked.
class MessageBoxAnswerer {
public:
    explicit MessageBoxAnswerer(QMessageBox::StandardButton button) {
        QObject::connect(&m_poll, &QTimer::timeout, &m_poll, [this, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            texts.append(box->text());
            captions.append(box->windowTitle());
            if (QAbstractButton* answer = box->button(button))
                answer->click();
            else
                box->reject();
        });
        m_poll.start(10);
    }

    QStringList texts;
    QStringList captions;

private:
    QTimer m_poll;
};

// Types into a file dialog's name field and confirms, as a user would. Several
// files go in quotes: "a.flac" "b.flac".
inline void chooseInFileDialog(QFileDialog* dialog, const QString& folder, const QString& typed) {
    dialog->setDirectory(folder);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name)
        qFatal("the file dialog has no name field");
    name->setText(typed);
    static_cast<QDialog*>(dialog)->accept(); // the file dialog's own check runs: the files must exist
}

} // namespace WidgetTestSupport
