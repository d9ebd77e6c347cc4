#include "ui/ProgramWindows.h"

#include "ui/DesktopSession.h"

#include <QDir>

ProgramWindows::ProgramWindows(const ProgramPaths& paths, const QStringList& pathsToAdd)
    : mainWindow(paths, pathsToAdd), progressDialog(&mainWindow),
      notificationPopup(QDir(paths.programFolder).filePath(QStringLiteral("img"))),
      logWindow(mainWindow.session().log(), &mainWindow),
      streamSelectDialog(mainWindow.session().files(), &mainWindow), fileInfoDialog(&mainWindow) {
    mainWindow.setDialogs(
        {&progressDialog, &logWindow, &streamSelectDialog, &fileInfoDialog, &notificationPopup});
}

ProgramWindows::~ProgramWindows() = default;
