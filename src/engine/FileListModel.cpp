/*
 * A table model over two parallel lists, the media files and their row states, which every append,
 * removal and clear keeps at the same length. m_totalListTime is the sum of each row's
 * selected-stream duration. Appends add to it, while removals and stream changes recompute it, and
 * each change is announced through totalListTimeChanged. Rows have their temporary cover-art files
 * deleted before they leave, and the row-state setters report their changes through dataChanged.
 */
#include "engine/FileListModel.h"

#include "base/TextFormat.h"

#include <algorithm>

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

FileListModel::~FileListModel() = default;

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_mediaFiles.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

// RowIconRole gives the icon as an int, and every column except the file path is centred. The
// duration is shown in whole seconds.
QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !hasRow(index.row()))
        return QVariant();
    const int row = index.row();
    if (role == RowIconRole)
        return int(m_rowStates.at(row).icon);
    if (role == Qt::TextAlignmentRole)
        return index.column() == FileColumn ? QVariant() : QVariant(Qt::AlignCenter);
    if (role != Qt::DisplayRole)
        return QVariant();
    const MediaFile& file = m_mediaFiles.at(row);
    switch (index.column()) {
    case FileColumn:
        return file.filePath;
    case AudioInfoColumn:
        return hasSelectedStream(file) ? audioInfoText(file.selectedAudioStream()) : QString();
    case DurationColumn:
        return formatDuration(rowDuration(row) / 1000);
    case StateColumn:
        return m_rowStates.at(row).text;
    default:
        return QVariant();
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    switch (section) {
    case FileColumn:
        return QStringLiteral("File Path");
    case AudioInfoColumn:
        return QStringLiteral("Audio Information");
    case DurationColumn:
        return QStringLiteral("Duration");
    case StateColumn:
        return QStringLiteral("State");
    default:
        return QVariant();
    }
}

// Returns the size before the append, which is the row the file gets.
int FileListModel::appendMediaFile(MediaFile file) {
    const int row = int(m_mediaFiles.size());
    QList<MediaFile> files;
    files.append(std::move(file));
    appendMediaFiles(std::move(files));
    return row;
}

// An empty list emits nothing. The new rows' durations are added after endInsertRows, since
// rowDuration only sees rows that exist.
void FileListModel::appendMediaFiles(QList<MediaFile> files) {
    if (files.isEmpty())
        return;
    const int first = int(m_mediaFiles.size());
    const int last = first + int(files.size()) - 1;
    beginInsertRows(QModelIndex(), first, last);
    for (MediaFile& file : files) {
        m_mediaFiles.append(std::move(file));
        m_rowStates.append(RowState());
    }
    endInsertRows();
    for (int row = first; row <= last; ++row)
        m_totalListTime += rowDuration(row);
    emit totalListTimeChanged(m_totalListTime);
}

void FileListModel::removeMediaFile(int row) {
    removeMediaFiles({row});
}

// Example: rows {7, 2, 3, 9, 3} become {2, 3, 7, 9} and are removed as the runs [9], [7] and
// [2..3], giving three removal signals. Out-of-range rows are dropped first.
void FileListModel::removeMediaFiles(QList<int> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([this](int row) { return !hasRow(row); });
    if (rows.isEmpty())
        return;
    // From the last run to the first, so the rows still to go keep their numbers.
    qsizetype end = rows.size();
    while (end > 0) {
        qsizetype start = end - 1;
        while (start > 0 && rows.at(start - 1) == rows.at(start) - 1)
            --start;
        const int first = rows.at(start);
        const int last = rows.at(end - 1);
        for (int row = first; row <= last; ++row)
            m_mediaFiles.at(row).deleteCoverArtTempFiles();
        beginRemoveRows(QModelIndex(), first, last);
        m_mediaFiles.remove(first, last - first + 1);
        m_rowStates.remove(first, last - first + 1);
        endRemoveRows();
        end = start;
    }
    recalculateTotalDuration();
}

// The temporary cover-art files are deleted while the files are still held, before the reset drops
// them.
void FileListModel::clear() {
    for (const MediaFile& file : std::as_const(m_mediaFiles))
        file.deleteCoverArtTempFiles();
    beginResetModel();
    m_mediaFiles.clear();
    m_rowStates.clear();
    endResetModel();
    m_totalListTime = 0;
    emit totalListTimeChanged(m_totalListTime);
}

// The index is not checked against the streams here. An out-of-range value reads as no selected
// stream, so the row shows no audio information and a zero duration. The state is reset to Ready
// with the default text.
void FileListModel::setSelectedAudioStream(int row, int audioStreamIndex) {
    if (!hasRow(row))
        return;
    m_mediaFiles[row].selectedStreamIndex = audioStreamIndex;
    setRowState(row, RowIcon::Ready, RowState().text); // the duration column changes with it
    recalculateTotalDuration();
}

// A negative index such as -1, or one past the last stream, counts as no selection.
bool FileListModel::hasSelectedStream(const MediaFile& file) {
    return file.selectedStreamIndex >= 0 && file.selectedStreamIndex < file.audioStreams.size();
}

qint64 FileListModel::rowDuration(int row) const {
    if (!hasRow(row) || !hasSelectedStream(m_mediaFiles.at(row)))
        return 0;
    return m_mediaFiles.at(row).selectedAudioStream().duration;
}

// The bitrate is divided by 1024, so 131072 shows as "128kbps".
QString FileListModel::audioInfoText(const AudioStream& stream) {
    // One pass, so that a "%" in a codec or language tag stays as it is.
    return QStringLiteral("%1, %2, %3kbps, %4Hz, %5")
        .arg(QString::number(stream.streamIndex), stream.codec, QString::number(stream.bitrate / 1024),
             QString::number(stream.samplingRate), stream.lang.toUpper());
}

void FileListModel::recalculateTotalDuration() {
    m_totalListTime = 0;
    for (int row = 0; row < m_mediaFiles.size(); ++row)
        m_totalListTime += rowDuration(row);
    emit totalListTimeChanged(m_totalListTime);
}

// The count is the number of rows, and the length is the running total cut to whole seconds.
QString FileListModel::summary() const {
    return QStringLiteral("%1 files, %2 in length")
        .arg(m_mediaFiles.size())
        .arg(formatDuration(m_totalListTime / 1000));
}

// Signals the whole row from the file to the state column, whereas setRowText signals only the
// state column and skips text that has not changed.
void FileListModel::setRowState(int row, RowIcon icon, const QString& text) {
    if (!hasRow(row))
        return;
    m_rowStates[row] = RowState{icon, text};
    emitRowChanged(row, FileColumn, StateColumn);
}

void FileListModel::setRowIcon(int row, RowIcon icon) {
    if (!hasRow(row))
        return;
    m_rowStates[row].icon = icon;
    emitRowChanged(row, FileColumn, StateColumn);
}

void FileListModel::setRowText(int row, const QString& text) {
    if (!hasRow(row) || m_rowStates.at(row).text == text)
        return;
    m_rowStates[row].text = text;
    emitRowChanged(row, StateColumn, StateColumn);
}

void FileListModel::emitRowChanged(int row, Column first, Column last) {
    emit dataChanged(index(row, first), index(row, last));
}
