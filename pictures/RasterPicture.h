#pragma once

#include <utility>

#include <QImage>

#include "Picture.h"
#include "PictureChecks.h"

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

// What the loaders of the raster formats share.

// Throws Error with one of the texts of PictureMessages.h.
[[noreturn]] void failWith(const char16_t* message);

// The first image of data read by Qt's reader for format; a null image and the reader's message
// when it fails.
QImage readWithQt(const QByteArray& data, const char* format, QString* error, int imageIndex = 0);

// The same, throwing Error with the reader's message (or ours where it has none) when it fails.
QImage readWithQtOrFail(const QByteArray& data, const char* format);

// The format image is drawn from: premultiplied ARGB32 where it has alpha, else RGB32.
QImage::Format drawingFormatOf(const QImage& image);

// Converts in place where Qt can; throws Error(kOutOfMemory) when the copy cannot be made.
void convertForDrawing(QImage& image, QImage::Format format);

// Refuses a picture before its decoder allocates for it: one that its file cannot hold with
// cannotHold, one whose file and decoding together pass the allocation limit with kOutOfMemory.
void refuseBeyondHeader(qint64 fileBytes, const picture_checks::HeaderNeeds& needs,
                        const char16_t* cannotHold);

} // namespace quorbel
