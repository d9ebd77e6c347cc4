#pragma once

#include <QMainWindow>

// The program's main window: the owner of the file list, the toolbar, the menus
// and the status bar. Each behaviour lives in a helper of its own.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;
};
