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

// Decoding after the loader's own checks; each throws Error. Bitmaps by our own decoder
// (BitmapPicture.cpp), the others through Qt's readers.
std::unique_ptr<Picture> loadBitmap(const QByteArray& data);
// A bitmap file's picture, opaque, in RGB32; throws Error. No header checks.
QImage decodeBitmapFile(const QByteArray& data);
std::unique_ptr<Picture> loadPng(const QByteArray& data);
std::unique_ptr<Picture> loadGif(const QByteArray& data);
std::unique_ptr<Picture> loadTiff(const QByteArray& data);

// The first image of data read by Qt's reader for format; a null image and the reader's message
// when it fails.
QImage readWithQt(const QByteArray& data, const char* format, QString* error, int imageIndex = 0);

// Converts in place where Qt can; throws Error(kOutOfMemory) when the copy cannot be made.
void convertForDrawing(QImage& image, QImage::Format format);

// Refuses a picture before its decoder allocates for it: one that its file cannot hold with
// cannotHold, one whose file and decoding together pass the allocation limit with kOutOfMemory.
void refuseBeyondHeader(qint64 fileBytes, const picture_checks::HeaderNeeds& needs,
                        const char16_t* cannotHold);

} // namespace quorbel
