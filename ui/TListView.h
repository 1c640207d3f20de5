#pragma once

#include <QAbstractTableModel>
#include <QTreeView>

#include <functional>
#include <optional>
#include <vector>

#include "core/PhotoList.h"

namespace quorbel {

// Qt's view of the core photo list: two columns, one row per entry, kept in step through the
// list's structural notices. Scales to 100,000 rows, unlike one widget item per entry.
class PhotoListModel final : public QAbstractTableModel, private PhotoListObserver {
    Q_OBJECT
public:
    explicit PhotoListModel(PhotoList& list, QObject* parent = nullptr);
    ~PhotoListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Raised before the list reports a selection change, so the view can show it first.
    std::function<void(std::optional<std::size_t>, std::optional<std::size_t>)> onSelectionChanged;
    // Raised once rows have been added or removed, so the view can show the list's selection
    // again after its own reaction to the change.
    std::function<void()> onRowsChanged;
    // True while rows are being added or removed: whatever the view selects then is its own
    // reaction, not the user's.
    bool changingRows() const noexcept { return changingRows_; }

private:
    void rowAboutToBeAppended(std::size_t row) override;
    void rowAppended(std::size_t row) override;
    void rowAboutToBeRemoved(std::size_t row) override;
    void rowRemoved(std::size_t row) override;
    void aboutToBeCleared() override;
    void cleared() override;
    void rowChanged(std::size_t row) override;
    void selectionChanged(std::optional<std::size_t> before,
                          std::optional<std::size_t> after) override;

    void rowsChanged();

    PhotoList& list_;
    bool changingRows_ = false;
};

// The list view of the window: report style, whole rows, one entry at a time, the selection
// visible without the focus, no editing, no sorting. The core list owns entries and selection;
// the user's clicks and keys reach it through select().
class TListView : public QTreeView {
    Q_OBJECT
public:
    using ChangeHandler = std::function<void(TListView* sender, std::size_t item, ChangeKind)>;

    explicit TListView(QWidget* parent);

    PhotoList& Items() { return list_; }
    const PhotoList& Items() const { return list_; }
    void setOnChange(ChangeHandler handler);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void userSelectionChanged();
    void userCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void showSelection(std::optional<std::size_t> after);
    // Whether the view highlights exactly this row, or nothing.
    bool showsSelection(std::optional<std::size_t> row) const;
    void reportFocusChanges();

    PhotoList list_;
    PhotoListModel* model_;
    bool syncing_ = false;
    // Focus-mark changes are reported at the end of the user's click or key, leaving out the
    // entries that have reported in that step already, so one click reports each entry once and
    // an unreadable picture brings one box, not three. Changes from anywhere else are reported
    // as soon as the event loop runs again.
    std::vector<std::size_t> focusChanged_;
    std::vector<std::size_t> reported_;
    // The rows the mark has left and that have not reported yet, and where the mark stood at its
    // last move: the toolkit's keys move the mark before they select, its clicks after.
    std::vector<std::size_t> markLeft_;
    QPersistentModelIndex mark_;
    bool focusReportQueued_ = false;
};

} // namespace quorbel
