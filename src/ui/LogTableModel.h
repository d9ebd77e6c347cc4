#pragma once

#include <QAbstractTableModel>

class LogModel;
struct LogEntry;

// The window log as the log window's three columns: "Date", "Type", "Message".
// Rows follow the log model as entries are added or cleared.
class LogTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { DateColumn, TypeColumn, MessageColumn, ColumnCount };

    explicit LogTableModel(LogModel& log, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The date and time as the user's locale writes them (short date, time with seconds).
    static QString dateText(const QDateTime& date);
    // "[date] Type Message", a line of a saved log.
    static QString lineText(const LogEntry& entry);

private:
    LogModel& m_log;
};
