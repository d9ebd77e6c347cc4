/*
 * Presents LogModel's entries as a flat three-column table. The log model's insert and reset
 * notifications are forwarded, so attached views follow it. The date and type text are derived
 * here, and the same helpers build the line written when the log is saved.
 */
#include "ui/LogTableModel.h"

#include "engine/LogModel.h"

#include <QLocale>

LogTableModel::LogTableModel(LogModel& log, QObject* parent) : QAbstractTableModel(parent), m_log(log) {
    // Only insertions and resets are forwarded. Each begin signal must reach views before the log
    // changes, so they see the row count before and after correctly.
    connect(&log, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(&log, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(&log, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&log, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
}

int LogTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_log.entries().size());
}

int LogTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LogTableModel::data(const QModelIndex& index, int role) const {
    // A row past the end of the entry list returns an empty value instead of reading past the end.
    if (!index.isValid() || index.row() >= m_log.entries().size())
        return QVariant();
    const LogEntry& entry = m_log.entries().at(index.row());
    // Alignment is answered before the role filter below, which would otherwise reject it.
    if (role == Qt::TextAlignmentRole && index.column() == TypeColumn)
        return QVariant(Qt::AlignCenter);
    // The tooltip repeats the display text, so a message clipped by its column can still be read
    // in full.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return QVariant();
    switch (index.column()) {
    case DateColumn:
        // A leading space keeps the date off the cell's left edge.
        return u' ' + dateText(entry.date);
    case TypeColumn:
        return messageKindText(entry.kind);
    case MessageColumn:
        return entry.message;
    default:
        return QVariant();
    }
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case DateColumn:
        return QStringLiteral("Date");
    case TypeColumn:
        return QStringLiteral("Type");
    case MessageColumn:
        return QStringLiteral("Message");
    default:
        return QVariant();
    }
}

QString LogTableModel::dateText(const QDateTime& date) {
    const QLocale locale;
    // The long time format names the time zone, which a log line does not need.
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // Removes every 't' (the time-zone field), e.g. "h:mm:ss AP t" becomes "h:mm:ss AP ", and
    // trimming then drops the trailing space.
    timeFormat.remove(u't');
    return locale.toString(date.date(), QLocale::ShortFormat) + u' ' +
           locale.toString(date.time(), timeFormat.trimmed());
}

QString LogTableModel::lineText(const LogEntry& entry) {
    // For example, "[date time] Type message", using the same date text as the table.
    return QStringLiteral("[%1] %2 %3").arg(dateText(entry.date), messageKindText(entry.kind), entry.message);
}
