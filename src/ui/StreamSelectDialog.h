#pragma once

#include <QDialog>

struct AudioStream;
class FileListModel;
class QComboBox;

// "Select Audio Stream": which audio stream of a file is converted and
// previewed. Shown without blocking the caller while the main window is
// blocked; "OK" changes the row, "Cancel" and Esc leave it as it was.
class StreamSelectDialog : public QDialog {
    Q_OBJECT
public:
    StreamSelectDialog(FileListModel& files, QWidget* parent = nullptr);
    ~StreamSelectDialog() override;

    // Lists the row's streams with its selected one chosen, and shows the dialog.
    void showForRow(int row);
    int row() const { return m_row; }
    QComboBox* streams() const { return m_streams; }

    // "ENG, mp3, 44100 Hz, 312 kbps".
    static QString entryText(const AudioStream& stream);

public slots:
    // "OK": the chosen stream becomes the row's; its state goes back to "Ready".
    void accept() override;

private:
    FileListModel& m_files;
    QComboBox* m_streams;
    int m_row = -1;
};
