#include "TImage.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QTimer>

#include <exception>
#include <optional>
#include <string_view>

#include "PathHelpers.h"
#include "PreviewGeometry.h"
#include "TApplication.h"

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
    const bool sameKind = picture_ && loader == source_.loader;
    const bool sameFile = sameKind && file.identity() == source_.identity;
    std::unique_ptr<quorbel::Picture> next;
    QByteArray digest = source_.digest;
    QByteArray bytes;
    bool read = false;
    bool sameAsRecent = false; // read, and found to be the bytes of the last read
    bool fromCurrent = true;   // next made by the current picture's again()
    if (sameFile && source_.settled) {
        // The same file, unchanged since a moment well after its last change: its bytes are the
        // ones the current picture holds.
        next = picture_->again();
    } else if (sameFile && !source_.recent.isNull()) {
        // Times that proved nothing at the last read, unchanged since: read again and compared
        // with that read.
        std::optional<QByteArray> differing = file.readAllUnlessSame(source_.recent);
        read = true;
        if (!differing) {
            sameAsRecent = true;
            bytes = source_.recent;
            next = picture_->again();
        } else {
            bytes = std::move(*differing);
        }
    }
    if (!next) {
        if (!read) {
            bytes = file.readAll();
            read = true;
        }
        const auto digestOf = [](const QByteArray& b) {
            return QCryptographicHash::hash(b, QCryptographicHash::Blake2b_256);
        };
        // Bytes found equal to the last read have its digest already.
        if (sameKind && !sameAsRecent) {
            digest = digestOf(bytes);
            if (digest == source_.digest)
                next = picture_->again();
        }
        if (!next) {
            next = LoadPictureFromData(loader, bytes); // shares the bytes, no copy
            fromCurrent = false;
        }
        if (!sameKind)
            digest = digestOf(bytes);
    }
    // The old picture goes before anything is decoded for the new one.
    picture_ = std::move(next);
    const bool settled = file.settled();
    source_ = {loader, file.identity(), settled, std::move(digest),
               read && !settled ? std::move(bytes) : QByteArray()};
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
            if (Application)
                Application->HandleException(failure);
        });
    }
}

} // namespace quorbel
