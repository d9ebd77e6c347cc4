#pragma once

#include <QTableView>

class FileListModel;
class QMenu;

// The file list: one row per file with its path, audio information, duration
// and state (icon and text). Several rows can be selected. The first column
// takes the width the others leave.
class FileListView : public QTableView {
    Q_OBJECT
public:
    explicit FileListView(FileListModel& files, QWidget* parent = nullptr);
    ~FileListView() override;

    // The row the single-file commands work on: the current row when it is
    // selected, else the first selected row; -1 when none is selected.
    int selectedRow() const;
    // Every selected row, in ascending order.
    QList<int> selectedRows() const;

    // The right-click menu; none while a run takes the menu away.
    void setContextMenu(QMenu* menu) { m_contextMenu = menu; }
    QMenu* contextMenu() const { return m_contextMenu; }

signals:
    // The user clicked a row or moved to another with the keys: the artwork box
    // shows that row's picture; -1 when the list was emptied.
    void artworkRowChanged(int row);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void sizeFileColumn();

    QMenu* m_contextMenu = nullptr;
};
