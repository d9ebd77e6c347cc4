#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QPushButton;
class QTreeWidget;
class RawFileInfoProcess;

// "File Information": everything ffprobe reports about one file, a bold row for
// each section and an indented row for each key. Shown without blocking the
// caller while the main window is blocked. The rows arrive when ffprobe has
// ended; when it fails, the rows say why.
class FileInfoDialog : public QDialog {
    Q_OBJECT
public:
    explicit FileInfoDialog(QWidget* parent = nullptr);
    ~FileInfoDialog() override;

    // Starts ffprobe on the file and shows the dialog; rows of an earlier
    // showing are gone at once.
    void showFile(const QString& filePath, const QString& ffprobePath);

    QTreeWidget* list() const { return m_list; }
    bool isReading() const;
    // "Save": ffprobe's output as it printed it, to a text file the user chooses.
    void save();

signals:
    // ffprobe has ended and the rows are in place.
    void rowsReady();

public slots:
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showRows(RawFileInfoProcess* process);
    void addRow(const QString& key, const QString& value);
    void sizeColumns();

    QTreeWidget* m_list;
    QPushButton* m_saveButton;
    RawFileInfoProcess* m_process = nullptr;
    QString m_filePath;
    QStringList m_outputLines;
};
