#include "RasterPicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>

#include "GifScreen.h"
#include "PictureChecks.h"
#include "PictureLimits.h"
#include "PictureMessages.h"
#include "PngColourKey.h"
#include "Text.h"
#include "TiffDecoder.h"

namespace quorbel {

namespace {

[[noreturn]] void fail(const QString& message) {
    throw Error(message.toStdU16String());
}

[[noreturn]] void fail(const char16_t* message) {
    throw Error(std::u16string(message));
}

// Qt's reader or our own words when it has none.
QString decoderMessage(const QString& error) {
    return error.isEmpty() ? QString::fromUtf16(picture_messages::kImageDataUnreadable) : error;
}

QImage decodeOrFail(const QByteArray& data, const char* format) {
    QString error;
    QImage image = readWithQt(data, format, &error);
    if (image.isNull())
        fail(decoderMessage(error));
    return image;
}

QImage::Format keepingAlpha(const QImage& image) {
    return image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

} // namespace

void drawNearest(QPainter& painter, const QImage& image, const QRect& source,
                 const QRectF& target) {
    if (image.isNull() || source.isEmpty() || target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(target, image, QRectF(source));
    painter.restore();
}

void RasterPicture::draw(QPainter& painter, const QRect& target) {
    drawNearest(painter, image_, image_.rect(), QRectF(target));
}

QImage readWithQt(const QByteArray& data, const char* format, QString* error, int imageIndex) {
    QBuffer buffer;
    buffer.setData(data); // shares the bytes, no copy
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Only the reader of this loader's format: a file of another kind under this name must fail.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // Pixels as stored: an orientation tag is not applied.
    reader.setAutoTransform(false);
    if (imageIndex != 0 && !reader.jumpToImage(imageIndex)) {
        *error = reader.errorString();
        return {};
    }
    QImage image = reader.read();
    if (image.isNull())
        *error = reader.errorString();
    return image;
}

void convertForDrawing(QImage& image, QImage::Format format) {
    if (image.format() == format)
        return;
    image.convertTo(format);
    if (image.isNull() || image.format() != format)
        fail(picture_messages::kOutOfMemory);
}

void refuseBeyondHeader(qint64 fileBytes, const picture_checks::HeaderNeeds& needs,
                        const char16_t* cannotHold) {
    if (!needs.holdsPicture)
        fail(cannotHold);
    if (!fitsAllocationLimit(saturatingSum(fileBytes, needs.decodeBytes)))
        fail(picture_messages::kOutOfMemory);
}

std::unique_ptr<Picture> loadPng(const QByteArray& data) {
    if (!picture_checks::hasPngSignature(data))
        fail(picture_messages::kPngInvalidHeader);
    // The words Qt's reader has for image data that end too soon.
    refuseBeyondHeader(data.size(), picture_checks::pngNeeds(data),
                       picture_messages::kImageDataUnreadable);
    if (const std::optional<PngColourKey> key = takeWideColourKey(data)) {
        // The file is held twice while Qt reads the copy.
        if (!fitsAllocationLimit(saturatingSum(saturatingSum(data.size(), data.size()),
                                               picture_checks::pngNeeds(data).decodeBytes)))
            fail(picture_messages::kOutOfMemory);
        QImage image = decodeOrFail(key->withoutKey, "png");
        applyColourKey(image, key->colour);
        convertForDrawing(image, QImage::Format_ARGB32_Premultiplied);
        return std::make_unique<RasterPicture>(std::move(image));
    }
    QImage image = decodeOrFail(data, "png");
    convertForDrawing(image, keepingAlpha(image));
    return std::make_unique<RasterPicture>(std::move(image));
}

std::unique_ptr<Picture> loadGif(const QByteArray& data) {
    if (!picture_checks::hasGifSignature(data))
        fail(picture_messages::kInvalidGifSignature);
    if (!picture_checks::gifFirstFrameComplete(data))
        fail(picture_messages::kGifTruncated);
    // A first frame beyond the logical screen is shown whole: the picture grows to hold it.
    const QByteArray shown = withScreenHoldingFirstFrame(data);
    const qint64 copy = shown.constData() == data.constData() ? 0 : shown.size();
    refuseBeyondHeader(saturatingSum(data.size(), copy), picture_checks::gifNeeds(shown),
                       picture_messages::kGifTruncated);
    // The first frame only, still.
    QImage image = decodeOrFail(shown, "gif");
    // No transparent colour: Qt keeps a transparent pixel's palette colour under alpha 0, and
    // RGB32 drops the alpha, so the pixel shows that colour.
    convertForDrawing(image, QImage::Format_RGB32);
    return std::make_unique<RasterPicture>(std::move(image));
}

std::unique_ptr<Picture> loadTiff(const QByteArray& data) {
    // What the decoder (the imaging component, libtiff) rejects is an invalid image, a page the
    // file cannot hold too.
    refuseBeyondHeader(data.size(), picture_checks::tiffNeeds(data),
                       picture_messages::kInvalidImage);
    // The first page.
    QImage image = decodeTiff(data);
    if (image.isNull())
        fail(picture_messages::kInvalidImage);
    convertForDrawing(image, keepingAlpha(image));
    return std::make_unique<RasterPicture>(std::move(image));
}

} // namespace quorbel
