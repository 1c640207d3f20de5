#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/PathHelpers.h"

namespace quorbel {

enum class ChangeKind { ctText, ctImage, ctState };

struct PhotoEntry {
    std::u16string caption;
    std::u16string path;
};

class PhotoList;

// Structural notices for a view (a Qt item model adapter). They are not change reports: they fire
// for every edit, before and after, so that a view can keep its rows in step.
class PhotoListObserver {
public:
    virtual ~PhotoListObserver() = default;
    virtual void rowAboutToBeAppended(std::size_t row) = 0;
    virtual void rowAppended(std::size_t row) = 0;
    virtual void rowAboutToBeRemoved(std::size_t row) = 0;
    virtual void rowRemoved(std::size_t row) = 0;
    virtual void aboutToBeCleared() = 0;
    virtual void cleared() = 0;
    // Caption or path of a row has been written with a different text.
    virtual void rowChanged(std::size_t row) = 0;
    // The selection went from `before` to `after`; raised before the change reports about it.
    virtual void selectionChanged(std::optional<std::size_t> before,
                                  std::optional<std::size_t> after) = 0;
};

// The ordered photo entries and their single selection. This is the one owner of both; a view
// shows it and forwards the user's selection to select().
class PhotoList {
public:
    using ChangeListener = std::function<void(PhotoList& sender, std::size_t item, ChangeKind)>;
    using ErrorSink = std::function<void(std::exception_ptr)>;

    explicit PhotoList(PathStyle style = kNativePathStyle) : style_(style) {}

    std::size_t count() const noexcept { return entries_.size(); }
    const PhotoEntry& entry(std::size_t index) const { return entries_.at(index); }
    const std::u16string& caption(std::size_t index) const { return entries_.at(index).caption; }
    const std::u16string& path(std::size_t index) const { return entries_.at(index).path; }
    std::optional<std::size_t> selected() const noexcept { return selected_; }
    PathStyle pathStyle() const noexcept { return style_; }

    // A caption set to the text it already has changes nothing and reports nothing.
    void setCaption(std::size_t index, std::u16string caption);
    // Paths raise no change report: every caller follows a path write with a caption write or a
    // selection change, which report.
    void setPath(std::size_t index, std::u16string path);

    // One entry per path, in order: add the row, set its caption (reported), then its path.
    void append(const std::vector<std::u16string>& paths);
    void clear();
    void moveUp();
    void moveDown();
    void remove();
    // Selects an entry, or none. Reports ctState for the entry that loses the selection and then
    // for the one that gains it.
    void select(std::optional<std::size_t> index);

    // Delivers a report to the listener now. A failure thrown by the listener goes to the error
    // sink and ends only the report: the operation that raised it goes on.
    void report(std::size_t item, ChangeKind kind);

    void setChangeListener(ChangeListener listener) { listener_ = std::move(listener); }
    void setErrorSink(ErrorSink sink) { errorSink_ = std::move(sink); }
    void setObserver(PhotoListObserver* observer) { observer_ = observer; }

private:
    void exchangeWith(std::size_t i, std::size_t neighbour);

    PathStyle style_;
    std::vector<PhotoEntry> entries_;
    std::optional<std::size_t> selected_;
    ChangeListener listener_;
    ErrorSink errorSink_;
    PhotoListObserver* observer_ = nullptr;
};

} // namespace quorbel
