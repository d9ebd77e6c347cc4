#include "ui/MainWindow.h"

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Velmo Audio Converter"));
}

MainWindow::~MainWindow() = default;
