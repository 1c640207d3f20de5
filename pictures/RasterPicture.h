#pragma once

#include <utility>

#include <QImage>

#include "pictures/Picture.h"

namespace quorbel {

// Draws the source part of image into target with whole source pixels, rows and columns dropped or
// repeated, and no smoothing. The raster engine then samples only the target's pixels, so a large
// picture costs no more to draw than a small one.
void drawNearest(QPainter& painter, const QImage& image, const QRect& source, const QRectF& target);

// A picture decoded whole at the load: bitmap, PNG, GIF, TIFF. The image is kept in a format the
// raster engine draws directly (RGB32 when opaque, premultiplied ARGB32 when it has alpha).
class RasterPicture final : public Picture {
public:
    explicit RasterPicture(QImage image) : image_(std::move(image)) {}
    QSize size() const override { return image_.size(); }
    void draw(QPainter& painter, const QRect& target) override;
    const QImage& image() const { return image_; }
    std::unique_ptr<Picture> again() const override {
        return std::make_unique<RasterPicture>(image_);
    }

private:
    QImage image_;
};

} // namespace quorbel
