#include "ui/ProgramWindows.h"

#include "ui/DesktopSession.h"

ProgramWindows::ProgramWindows(const ProgramPaths& paths, const QStringList& pathsToAdd)
    : mainWindow(paths, pathsToAdd), progressDialog(&mainWindow),
      logWindow(mainWindow.session().log(), &mainWindow),
      streamSelectDialog(mainWindow.session().files(), &mainWindow), fileInfoDialog(&mainWindow) {
    mainWindow.setDialogs({&progressDialog, &logWindow, &streamSelectDialog, &fileInfoDialog});
}

ProgramWindows::~ProgramWindows() = default;
