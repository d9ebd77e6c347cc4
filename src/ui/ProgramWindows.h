#pragma once

#include "ui/AboutDialog.h"
#include "ui/AdvancedSettingsDialog.h"
#include "ui/FileInfoDialog.h"
#include "ui/LogWindow.h"
#include "ui/MainWindow.h"
#include "ui/NotificationPopup.h"
#include "ui/ProgressDialog.h"
#include "ui/SettingsDialog.h"
#include "ui/StreamSelectDialog.h"
#include "ui/UpdateDialog.h"

#include <QStringList>

struct ProgramPaths;

// The desktop program's windows, created once in this order and shown and
// hidden until the program ends: the main window first, which touches no
// other window while it is made, then the dialogs it opens.
class ProgramWindows {
public:
    ProgramWindows(const ProgramPaths& paths, const QStringList& pathsToAdd = {});
    ~ProgramWindows();

    MainWindow mainWindow;
    ProgressDialog progressDialog;
    NotificationPopup notificationPopup;
    SettingsDialog settingsDialog;
    LogWindow logWindow;
    AboutDialog aboutDialog;
    StreamSelectDialog streamSelectDialog;
    FileInfoDialog fileInfoDialog;
    UpdateDialog updateDialog;
    AdvancedSettingsDialog advancedSettingsDialog;
};
