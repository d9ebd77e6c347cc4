/*
 * Builds every window of the desktop program as members of one object, then gives the dialogs to
 * the main window. Members are initialized in their header declaration order, which matches this
 * list, so the main window exists before any dialog takes it as parent or reads its session.
 */
#include "ui/ProgramWindows.h"

#include "ui/DesktopSession.h"

#include <QDir>

ProgramWindows::ProgramWindows(const ProgramPaths& paths, const QStringList& pathsToAdd)
    : mainWindow(paths, pathsToAdd), progressDialog(&mainWindow),
      notificationPopup(QDir(paths.programFolder).filePath(QStringLiteral("img"))),
      settingsDialog(mainWindow.session().programSettings(), paths.settingsFilePath,
                     mainWindow.session().languageCodes(), machineThreadCountCeiling(), &mainWindow),
      logWindow(mainWindow.session().log(), &mainWindow), aboutDialog(&mainWindow),
      streamSelectDialog(mainWindow.session().files(), &mainWindow), fileInfoDialog(&mainWindow),
      updateDialog(&mainWindow), advancedSettingsDialog(mainWindow.session().advancedSettings(),
                                                        paths.advancedSettingsFilePath, &mainWindow) {
    // The addresses are handed over only once every member is built, so the main window never gets
    // a dialog that is not made yet.
    mainWindow.setDialogs({&progressDialog, &logWindow, &streamSelectDialog, &fileInfoDialog,
                           &notificationPopup, &settingsDialog, &aboutDialog, &updateDialog,
                           &advancedSettingsDialog});
}

ProgramWindows::~ProgramWindows() = default;
