/*
 * Draws a decoded picture with nearest-pixel sampling, scaling the whole image into the target
 * rectangle.
 */
#include "pictures/RasterPicture.h"

#include <QPainter>

namespace quorbel {

void drawNearest(QPainter& painter, const QImage& image, const QRect& source,
                 const QRectF& target) {
    if (image.isNull() || source.isEmpty() || target.isEmpty())
        return;
    // save and restore keep the disabled smoothing hint from lingering on the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image, QRectF(source));
    painter.restore();
}

void RasterPicture::draw(QPainter& painter, const QRect& target) {
    drawNearest(painter, image_, image_.rect(), QRectF(target));
}

} // namespace quorbel
