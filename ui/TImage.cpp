#include "TImage.h"

#include <QPainter>
#include <QTimer>

#include <exception>
#include <optional>
#include <string_view>

#include "ErrorDisplay.h"
#include "PathHelpers.h"
#include "PreviewGeometry.h"

namespace quorbel {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TImage::LoadFromFile(const QString& path) {
    // The extension first: for one not in the table, nothing is opened.
    const PictureLoader loader = findLoader(std::u16string_view(
        reinterpret_cast<const char16_t*>(path.utf16()), static_cast<std::size_t>(path.size())));
    OpenPictureFile file(path);
    const bool sameKind = picture_ && source_.loader == loader;
    const bool sameFile = sameKind && file.identity() == source_.identity;
    QByteArray bytes;
    bool same = false; // the file holds the bytes the current picture was made from
    if (sameFile && source_.settled) {
        // The same file, unchanged since a moment well after its last change: not read.
        same = true;
    } else if (sameKind && file.identity().size == source_.bytes.size()) {
        // Read again (a rename gives the file a new change time, not new bytes) and compared with
        // the bytes held, a piece at a time, so that nothing of the file's size is allocated while
        // they match.
        std::optional<QByteArray> differing = file.readAllUnlessSame(source_.bytes);
        if (differing)
            bytes = std::move(*differing);
        else
            same = true;
    } else {
        bytes = file.readAll();
    }
    std::unique_ptr<quorbel::Picture> next;
    if (same) {
        bytes = source_.bytes;
        next = picture_->again();
    } else {
        // Other bytes: the current picture's go now, not after the new picture is decoded. Should
        // the new one fail, the current picture stays without a source, and is not matched again.
        source_ = {};
    }
    // Made from the current picture, or else from the bytes (shared, not copied): a JPEG whose
    // decode found a fault is decoded anew from the bytes held.
    const bool fromCurrent = next != nullptr;
    if (!next)
        next = LoadPictureFromData(loader, bytes);
    // The old picture goes before anything is decoded for the new one.
    picture_ = std::move(next);
    source_ = {loader, file.identity(), file.settled(), std::move(bytes)};
    // Assistive technology describes the box by the file it shows.
    if (path != describedPath_) {
        describedPath_ = path;
        setAccessibleDescription(QString::fromStdU16String(
            ExtractFileName(std::u16string_view(reinterpret_cast<const char16_t*>(path.utf16()),
                                                static_cast<std::size_t>(path.size())))));
    }
    // A picture made from the one drawn last draws the same pixels.
    if (!(fromCurrent && drawnClean_)) {
        drawnClean_ = false;
        update();
    }
    Q_EMIT pictureLoaded(path);
}

QRect TImage::targetRect() const {
    if (!picture_)
        return {};
    if (picture_->drawsUnscaled())
        return QRect(0, 0, kStandardIconSize, kStandardIconSize);
    const QSize size = picture_->size();
    const TargetSize fit = previewTargetSize(size.width(), size.height(), width(), height());
    return QRect(0, 0, fit.width, fit.height);
}

void TImage::paintEvent(QPaintEvent*) {
    if (!picture_)
        return;
    try {
        const QRect target = targetRect();
        QPainter painter(this);
        painter.setClipRect(rect());
        picture_->draw(painter, target);
        drawnClean_ = true;
    } catch (...) {
        drawnClean_ = false;
        // A fault found while drawing is shown once, after the paint: a message box must not
        // open in the middle of painting.
        QTimer::singleShot(0, this, [failure = std::current_exception()] {
            if (ErrorDisplay* display = errorDisplay())
                display->HandleException(failure);
        });
    }
}

} // namespace quorbel
