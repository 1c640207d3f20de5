#include "ui/TListView.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

namespace quorbel {

namespace {

bool isNavigationKey(const QKeyEvent& event) {
    if (event.modifiers() & Qt::AltModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

} // namespace

PhotoListModel::PhotoListModel(PhotoList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
    list_.setObserver(this);
}

PhotoListModel::~PhotoListModel() {
    list_.setObserver(nullptr);
}

int PhotoListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(list_.count());
}

int PhotoListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant PhotoListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() ||
        static_cast<std::size_t>(index.row()) >= list_.count())
        return {};
    const PhotoEntry& e = list_.entry(static_cast<std::size_t>(index.row()));
    return QString::fromStdU16String(index.column() == 0 ? e.caption : e.path);
}

QVariant PhotoListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("Dateiname") : QStringLiteral("Pfad");
}

Qt::ItemFlags PhotoListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

void PhotoListModel::rowAboutToBeAppended(std::size_t row) {
    changingRows_ = true;
    beginInsertRows({}, static_cast<int>(row), static_cast<int>(row));
}

void PhotoListModel::rowAppended(std::size_t) {
    endInsertRows();
    rowsChanged();
}

void PhotoListModel::rowAboutToBeRemoved(std::size_t row) {
    changingRows_ = true;
    beginRemoveRows({}, static_cast<int>(row), static_cast<int>(row));
}

void PhotoListModel::rowRemoved(std::size_t) {
    endRemoveRows();
    rowsChanged();
}

void PhotoListModel::aboutToBeCleared() {
    changingRows_ = true;
    beginResetModel();
}

void PhotoListModel::cleared() {
    endResetModel();
    rowsChanged();
}

void PhotoListModel::rowsChanged() {
    changingRows_ = false;
    if (onRowsChanged)
        onRowsChanged();
}

void PhotoListModel::rowChanged(std::size_t row) {
    const auto r = static_cast<int>(row);
    Q_EMIT dataChanged(index(r, 0), index(r, 1), {Qt::DisplayRole});
}

void PhotoListModel::selectionChanged(std::optional<std::size_t> before,
                                      std::optional<std::size_t> after) {
    if (onSelectionChanged)
        onSelectionChanged(before, after);
}

TListView::TListView(QWidget* parent) : QTreeView(parent), model_(new PhotoListModel(list_, this)) {
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setDragEnabled(false);
    setAcceptDrops(false);
    header()->setSectionsClickable(false);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->resizeSection(0, 200);
    header()->resizeSection(1, 300);
    // The selection stays as visible without the focus as with it.
    QPalette p = palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    setPalette(p);

    model_->onSelectionChanged = [this](auto, auto after) { showSelection(after); };
    // A removed current row makes the view select a neighbour; the list's selection stands.
    model_->onRowsChanged = [this] {
        if (!showsSelection(list_.selected()))
            showSelection(list_.selected());
    };
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { userSelectionChanged(); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now, const QModelIndex& before) {
                userCurrentChanged(now, before);
            });
}

void TListView::setOnChange(ChangeHandler handler) {
    if (!handler) {
        list_.setChangeListener({});
        return;
    }
    list_.setChangeListener(
        [this, h = std::move(handler)](PhotoList&, std::size_t item, ChangeKind kind) {
            h(this, item, kind);
        });
}

void TListView::showSelection(std::optional<std::size_t> after) {
    if (syncing_)
        return;
    syncing_ = true;
    // The program selects without moving the focus mark: only the user's clicks and keys move it.
    if (after) {
        selectionModel()->select(model_->index(static_cast<int>(*after), 0),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
        selectionModel()->clearSelection();
    }
    syncing_ = false;
}

bool TListView::showsSelection(std::optional<std::size_t> row) const {
    const QItemSelection shown = selectionModel()->selection();
    if (!row)
        return shown.isEmpty();
    return shown.size() == 1 && shown.first().top() == static_cast<int>(*row) &&
           shown.first().bottom() == static_cast<int>(*row);
}

void TListView::userSelectionChanged() {
    if (syncing_ || model_->changingRows())
        return;
    const QModelIndexList rows = selectionModel()->selectedRows();
    std::optional<std::size_t> now;
    if (!rows.isEmpty())
        now = static_cast<std::size_t>(rows.first().row());
    const auto before = list_.selected();
    // Where the mark moves in the same step, the rows it leaves report between the old entry's
    // loss of the selection and the new one's gain, as in the system's list control: every loss
    // sees nothing selected, and only the entry reached reads its picture.
    std::vector<std::size_t> left = std::move(markLeft_);
    markLeft_.clear();
    if (mark_.isValid() && currentIndex().isValid() && mark_.row() != currentIndex().row())
        left.push_back(static_cast<std::size_t>(mark_.row()));
    std::erase_if(left, [&](std::size_t row) {
        return row == before || row == now || row >= list_.count() ||
               std::find(reported_.begin(), reported_.end(), row) != reported_.end();
    });
    if (before)
        reported_.push_back(*before);
    if (now)
        reported_.push_back(*now);
    reported_.insert(reported_.end(), left.begin(), left.end());
    syncing_ = true;
    if (before && !left.empty())
        list_.select(std::nullopt);
    for (std::size_t row : left)
        list_.report(row, ChangeKind::ctState);
    list_.select(now);
    syncing_ = false;
}

void TListView::userCurrentChanged(const QModelIndex& current, const QModelIndex& previous) {
    mark_ = current;
    // The mark moved by a removal reports nothing: that entry's state is not the user's doing,
    // and the row numbers of the moment are gone once the rows have moved up.
    if (model_->changingRows())
        return;
    // The toolkit moves its mark to the clicked column; the entry's focus is the same.
    if (previous.isValid() && current.isValid() && previous.row() == current.row())
        return;
    if (previous.isValid())
        markLeft_.push_back(static_cast<std::size_t>(previous.row()));
    for (const QModelIndex& index : {previous, current})
        if (index.isValid())
            focusChanged_.push_back(static_cast<std::size_t>(index.row()));
    if (!focusReportQueued_) {
        focusReportQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                focusReportQueued_ = false;
                reportFocusChanges();
            },
            Qt::QueuedConnection);
    }
}

void TListView::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    // Reached by a key, the list shows its mark on the first row when it has none. The toolkit's
    // view does so only until it has once moved its mark itself, for a removed row.
    if (event->reason() != Qt::MouseFocusReason && !currentIndex().isValid() &&
        model_->rowCount() > 0)
        selectionModel()->setCurrentIndex(model_->index(0, 0), QItemSelectionModel::NoUpdate);
}

void TListView::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    reportFocusChanges();
}

void TListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    reportFocusChanges();
}

void TListView::mouseMoveEvent(QMouseEvent* event) {
    QTreeView::mouseMoveEvent(event);
    reportFocusChanges();
}

void TListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    reportFocusChanges();
}

void TListView::keyPressEvent(QKeyEvent* event) {
    // Without a mark the toolkit's view takes every navigation key to the first row; End and
    // PageDown go down from the top, as in the system's list control.
    if (isNavigationKey(*event) && !currentIndex().isValid() && model_->rowCount() > 0) {
        const int key = event->key();
        if (key == Qt::Key_End || key == Qt::Key_PageDown)
            selectionModel()->setCurrentIndex(
                model_->index(key == Qt::Key_End ? model_->rowCount() - 1 : 0, 0),
                QItemSelectionModel::NoUpdate);
    }
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // Space selects the row under the mark; the toolkit's view would also search the
        // captions for one that begins with a space, and jump there.
        if (currentIndex().isValid())
            selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect |
                                                         QItemSelectionModel::Rows);
        event->accept();
        reportFocusChanges();
        return;
    }
    QTreeView::keyPressEvent(event);
    // The toolkit's view selects only when the mark moves; the system's list control selects the
    // row each navigation key lands on, also the one the mark already stands on.
    if (isNavigationKey(*event)) {
        const QModelIndex current = currentIndex();
        if (current.isValid() && !showsSelection(static_cast<std::size_t>(current.row())))
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect |
                                                  QItemSelectionModel::Rows);
    }
    reportFocusChanges();
}

void TListView::reportFocusChanges() {
    if (focusChanged_.empty() && reported_.empty())
        return;
    const auto focus = std::move(focusChanged_);
    const auto reported = std::move(reported_);
    focusChanged_.clear();
    reported_.clear();
    markLeft_.clear();
    for (std::size_t row : focus) {
        if (row < list_.count() &&
            std::find(reported.begin(), reported.end(), row) == reported.end())
            list_.report(row, ChangeKind::ctState);
    }
}

} // namespace quorbel
