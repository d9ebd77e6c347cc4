#pragma once

#include <QDialog>

class LogModel;
class LogTableModel;
class QTableView;

// "Program Log": the window log with its date, type and message, shown without
// blocking by the toolbar's log button and after an add in which files failed.
class LogWindow : public QDialog {
    Q_OBJECT
public:
    LogWindow(LogModel& log, QWidget* parent = nullptr);
    ~LogWindow() override;

    QTableView* list() const { return m_list; }

    // "Clear Log": the window log is emptied; the log file keeps its lines.
    void clearLog();
    // "Copy Selected": the message of the selected row goes to the clipboard.
    void copySelected();
    // "Save": asks for a text file and writes one line per entry.
    void save();
    // Writes the window log to the file; false with a reason when it cannot.
    bool saveToFile(const QString& path, QString* error = nullptr) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void sizeMessageColumn();

    LogModel& m_log;
    LogTableModel* m_table;
    QTableView* m_list;
};
