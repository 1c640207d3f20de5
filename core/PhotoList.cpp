/*
 * Holds the ordered photo entries and their single selection, and announces edits on two channels.
 * The observer gets structural notices around row changes, while report passes caption and
 * selection changes to the listener, whose exceptions go to the error sink. Writing equal text
 * changes and announces nothing. append and the moves are built from the setters and select.
 */
#include "core/PhotoList.h"

#include <utility>

namespace quorbel {

void PhotoList::setCaption(std::size_t index, std::u16string caption) {
    // at() throws std::out_of_range for an index past the end, before anything is changed or
    // reported.
    PhotoEntry& e = entries_.at(index);
    if (e.caption == caption)
        return;
    e.caption = std::move(caption);
    if (observer_)
        observer_->rowChanged(index);
    report(index, ChangeKind::ctText);
}

void PhotoList::setPath(std::size_t index, std::u16string path) {
    PhotoEntry& e = entries_.at(index);
    if (e.path == path)
        return;
    e.path = std::move(path);
    if (observer_)
        observer_->rowChanged(index);
}

void PhotoList::append(const std::vector<std::u16string>& paths) {
    const std::size_t n = paths.size();
    entries_.reserve(entries_.size() + n);
    for (std::size_t x = 0; x < n; ++x) {
        const std::size_t row = entries_.size();
        if (observer_)
            observer_->rowAboutToBeAppended(row);
        entries_.push_back({});
        if (observer_)
            observer_->rowAppended(row);
        // The caption is the file name under the list's path style, so "/home/u/a.jpg" gets
        // "a.jpg" with PathStyle::Posix.
        setCaption(row, ExtractFileName(paths[x], style_));
        setPath(row, paths[x]);
    }
}

void PhotoList::clear() {
    if (entries_.empty())
        return;
    if (observer_)
        observer_->aboutToBeCleared();
    // The old selection is kept so the view can hear it cleared after the rows are gone. No
    // ctState report follows, because its entry no longer exists.
    const auto before = selected_;
    selected_.reset();
    entries_.clear();
    if (observer_) {
        observer_->cleared();
        if (before)
            observer_->selectionChanged(before, std::nullopt);
    }
}

void PhotoList::exchangeWith(std::size_t i, std::size_t neighbour) {
    // These are copies, since the first two writes overwrite row i. A field with equal text in
    // both rows raises no report, and the selection then follows the moved entry.
    std::u16string s1 = entries_[i].caption;
    std::u16string s2 = entries_[i].path;
    setCaption(i, entries_[neighbour].caption);
    setPath(i, entries_[neighbour].path);
    setCaption(neighbour, std::move(s1));
    setPath(neighbour, std::move(s2));
    select(neighbour);
}

void PhotoList::moveUp() {
    if (!selected_ || *selected_ == 0)
        return;
    exchangeWith(*selected_, *selected_ - 1);
}

void PhotoList::moveDown() {
    if (!selected_ || *selected_ + 1 >= entries_.size())
        return;
    exchangeWith(*selected_, *selected_ + 1);
}

void PhotoList::remove() {
    if (!selected_)
        return;
    const std::size_t row = *selected_;
    // The entry goes without a report: nothing is selected once it is gone.
    selected_.reset();
    if (observer_) {
        observer_->selectionChanged(row, std::nullopt);
        observer_->rowAboutToBeRemoved(row);
    }
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(row));
    if (observer_)
        observer_->rowRemoved(row);
}

void PhotoList::select(std::optional<std::size_t> index) {
    // An index past the end counts as selecting nothing, and an unchanged selection raises
    // nothing.
    if (index && *index >= entries_.size())
        index.reset();
    if (index == selected_)
        return;
    const auto before = selected_;
    if (observer_)
        observer_->selectionChanged(before, index);
    // Lose first, then gain, so that each report sees the selection of its own moment.
    if (before) {
        selected_.reset();
        report(*before, ChangeKind::ctState);
    }
    if (index) {
        selected_ = index;
        report(*index, ChangeKind::ctState);
    }
}

void PhotoList::report(std::size_t item, ChangeKind kind) {
    if (!listener_)
        return;
    try {
        listener_(*this, item, kind);
    } catch (...) {
        if (errorSink_)
            errorSink_(std::current_exception());
    }
}

} // namespace quorbel
