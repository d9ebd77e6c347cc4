#pragma once

#include <QObject>

class DesktopSession;
class MainWindow;

// "Delete Selected" and "Delete All", each after its question, and "Select All".
class ListEditCommands : public QObject {
    Q_OBJECT
public:
    ListEditCommands(MainWindow& window, DesktopSession& session);

    void deleteSelected();
    void deleteAll();
    void selectAll();

private:
    bool ask(const QString& question);

    MainWindow& m_window;
    DesktopSession& m_session;
};
