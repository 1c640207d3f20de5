#include "ui/TImage.h"

#include <QPainter>
#include <QTimer>

#include <exception>
#include <optional>
#include <string_view>

#include "core/PathHelpers.h"
#include "core/PreviewGeometry.h"
#include "pictures/QtText.h"
#include "ui/ErrorDisplay.h"

namespace quorbel {

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TImage::LoadFromFile(const QString& path) {
    const bool fromCurrent = replacePictureFromFile(path, picture_, source_);
    // Assistive technology describes the box by the file it shows.
    if (path != describedPath_) {
        describedPath_ = path;
        setAccessibleDescription(QString::fromStdU16String(ExtractFileName(u16View(path))));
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
