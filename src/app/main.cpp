// velmo-audio-converter: the desktop program over the conversion engine.

#include "ui/MainWindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmo Audio Converter"));
    QApplication::setApplicationVersion(QStringLiteral(VELMO_VERSION));
    MainWindow window;
    window.show();
    return app.exec();
}
