#pragma once

#include "system/ProgramStartup.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Helpers of the window tests: a program set up in a temporary home, and
// answers to the dialogs that the window opens (and waits on) by itself.
namespace WidgetTestSupport {

// Points the settings, logs and temporary pictures into `home` and runs the
// program's start-up steps there.
inline ProgramPaths preparedPaths(const QString& home) {
    qputenv("XDG_CONFIG_HOME", QDir(home).filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", QDir(home).filePath(QStringLiteral("runtime")).toUtf8());
    QDir().mkpath(QDir(home).filePath(QStringLiteral("runtime")));
    ProgramPaths paths;
    QString error;
    if (!ProgramStartup::prepare(paths, error))
        qFatal("start-up failed: %s", qPrintable(error));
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
// the code under test runs while it waits on that window. Gives up after the time.
template <typename T> void whenShown(std::function<void(T*)> answer, int timeoutMs = 20000) {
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
}

} // namespace WidgetTestSupport
