#pragma once

#include <QObject>

class DesktopSession;
class EncodingPanel;
class MainWindow;
class PresetListController;

// The main window's settings column: the encoding panel with its preset list,
// shown from and kept in the window's settings (the bit depths always start
// at "Original"), with the cover picture of the row the user is on. A change
// of "When Done:" saves the window's settings at once.
class EncodingColumn : public QObject {
    Q_OBJECT
public:
    EncodingColumn(MainWindow& window, DesktopSession& session);
    ~EncodingColumn() override;

    EncodingPanel& panel() const { return *m_panel; }
    PresetListController& presets() const { return *m_presets; }

private:
    void showStoredSettings();
    void storeSettings();
    void showArtworkOf(int row);

    MainWindow& m_window;
    DesktopSession& m_session;
    EncodingPanel* m_panel;
    PresetListController* m_presets;
};
