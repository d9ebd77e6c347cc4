// velmo-audio-converter: the desktop program over the conversion engine.

#include "system/ProgramStartup.h"
#include "ui/ProgramWindows.h"
#include "ui/StartupShutdown.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmo Audio Converter"));
    QApplication::setApplicationVersion(QStringLiteral(VELMO_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmo-audio-converter"));
    // Installed, the icon theme has the program's icon; the build tree runs without one.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("velmo-audio-converter")));

    ProgramPaths paths;
    QString fatalError;
    if (!StartupShutdown::prepareProgram(paths, fatalError)) {
        QMessageBox::critical(nullptr, QStringLiteral("Fatal Error"), fatalError);
        return 1;
    }

    // Every argument is a file or folder to add.
    ProgramWindows windows(paths, QApplication::arguments().mid(1));
    windows.mainWindow.show();
    return app.exec();
}
