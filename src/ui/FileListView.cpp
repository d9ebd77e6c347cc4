/*
 * Shows the file list model as a flat table through a proxy that turns each row's icon number into
 * a picture. The constructor fixes the row height and the widths of the three right-hand columns.
 * On each resize, sizeFileColumn gives the file column whatever width is left. Clicks, changes of
 * the current row and model resets become artworkRowChanged, and the row helpers read the
 * selection for the file commands.
 */
#include "ui/FileListView.h"

#include "engine/FileListModel.h"
#include "ui/ThemeIcons.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMenu>

namespace {

// Shows the model's row icon as the first column's picture.
class RowIconProxyModel : public QIdentityProxyModel {
public:
    explicit RowIconProxyModel(QObject* parent) : QIdentityProxyModel(parent) {
        // Icons are loaded once, one per value from 0 through Playing, so the model's icon number
        // indexes the list directly; numbers past Playing get no picture.
        for (int icon = 0; icon <= int(RowIcon::Playing); ++icon)
            m_icons.append(ThemeIcons::rowIcon(RowIcon(icon)));
    }

    QVariant data(const QModelIndex& index, int role) const override {
        // Only the file column's decoration is replaced; every other role and column passes
        // through unchanged.
        if (role == Qt::DecorationRole && index.column() == FileListModel::FileColumn) {
            const int icon = QIdentityProxyModel::data(index, FileListModel::RowIconRole).toInt();
            // A number outside the loaded icons, including a negative one, shows no picture.
            return icon >= 0 && icon < m_icons.size() ? QVariant(m_icons.at(icon)) : QVariant();
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    QList<QIcon> m_icons;
};

// Minimum column widths in pixels; fitting raises each one until its sample text fits.
constexpr int AudioInfoWidth = 175;
constexpr int DurationWidth = 60;
constexpr int StateWidth = 150;

} // namespace

FileListView::FileListView(FileListModel& files, QWidget* parent) : QTableView(parent) {
    auto* proxy = new RowIconProxyModel(this);
    proxy->setSourceModel(&files);
    setModel(proxy);
    setAccessibleName(QStringLiteral("File List"));
    // A flat table: rows of one height, laid out without visiting every row, so
    // appending the ten-thousandth row costs what the first did.
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The row height is the font height but at least 20, plus 4; a 16-pixel font gives 24, leaving
    // a margin around the 20-pixel icons.
    verticalHeader()->setDefaultSectionSize(qMax(fontMetrics().height(), 20) + 4);
    horizontalHeader()->setHighlightSections(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(20, 20));
    setTextElideMode(Qt::ElideMiddle);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    // The widths were made for a smaller font than most desktops use; a typical
    // text of each column still fits.
    const QFontMetrics metrics(font());
    const auto fitting = [&metrics](int width, const QString& sample) {
        // For example, a 150-pixel sample with a 7-pixel average character gives max(175, 164) =
        // 175, while a 170-pixel sample gives 184.
        return qMax(width, metrics.horizontalAdvance(sample) + 2 * metrics.averageCharWidth());
    };
    setColumnWidth(FileListModel::FileColumn, 200);
    setColumnWidth(FileListModel::AudioInfoColumn,
                   fitting(AudioInfoWidth, QStringLiteral("0, vorbis, 320kbps, 44100Hz, ENG")));
    setColumnWidth(FileListModel::DurationColumn, fitting(DurationWidth, QStringLiteral("00:00:00")));
    setColumnWidth(FileListModel::StateColumn,
                   fitting(StateWidth, QStringLiteral("100% 320.0kbits/s 99.9x")));

    // An emptied list shows the placeholder picture.
    connect(&files, &QAbstractItemModel::modelReset, this, [this] { emit artworkRowChanged(-1); });
    // A click sends its row even when that row is already current, a case in which
    // currentRowChanged stays silent.
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& index) { emit artworkRowChanged(index.row()); });
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // An invalid current index sends nothing; an emptied list is covered by the reset
                // above, which sends -1.
                if (current.isValid())
                    emit artworkRowChanged(current.row());
            });
}

FileListView::~FileListView() = default;

int FileListView::selectedRow() const {
    // The current row wins when it is also selected, so in a multi-row selection the row last
    // moved to is the one acted on. Otherwise the topmost selected row is used, or -1 when none is
    // selected.
    const QModelIndex current = currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), QModelIndex()))
        return current.row();
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

QList<int> FileListView::selectedRows() const {
    QList<int> rows;
    const QModelIndexList indexes = selectionModel()->selectedRows();
    rows.reserve(indexes.size());
    for (const QModelIndex& index : indexes)
        rows.append(index.row());
    // Sorted ascending, so the first entry is the topmost selected row.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void FileListView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    sizeFileColumn();
}

void FileListView::contextMenuEvent(QContextMenuEvent* event) {
    // Without a menu set, a right-click shows nothing.
    if (m_contextMenu)
        m_contextMenu->popup(event->globalPos());
}

void FileListView::sizeFileColumn() {
    // For example, a 900-pixel viewport with columns of 175, 60 and 150 leaves 900 - 385 - 20 =
    // 495 for the file column, which never goes below 100.
    const int width = viewport()->width() - columnWidth(FileListModel::AudioInfoColumn) -
                      columnWidth(FileListModel::DurationColumn) - columnWidth(FileListModel::StateColumn) -
                      20;
    setColumnWidth(FileListModel::FileColumn, qMax(width, 100));
}
