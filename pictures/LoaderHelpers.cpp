#include "pictures/LoaderHelpers.h"

#include <string>

#include <QBuffer>
#include <QImageReader>

#include "core/Error.h"
#include "pictures/PictureLimits.h"
#include "pictures/PictureMessages.h"

namespace quorbel {

void failWith(const char16_t* message) {
    throw Error(std::u16string(message));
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

QImage readWithQtOrFail(const QByteArray& data, const char* format) {
    QString error;
    QImage image = readWithQt(data, format, &error);
    // Qt's reader or our own words when it has none.
    if (image.isNull())
        throw Error(
            (error.isEmpty() ? QString::fromUtf16(picture_messages::kImageDataUnreadable) : error)
                .toStdU16String());
    return image;
}

QImage::Format drawingFormatOf(const QImage& image) {
    return image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

void convertForDrawing(QImage& image, QImage::Format format) {
    if (image.format() == format)
        return;
    image.convertTo(format);
    if (image.isNull() || image.format() != format)
        failWith(picture_messages::kOutOfMemory);
}

void refuseBeyondHeader(qint64 fileBytes, const picture_checks::HeaderNeeds& needs,
                        const char16_t* cannotHold) {
    if (!needs.holdsPicture)
        failWith(cannotHold);
    if (!fitsAllocationLimit(saturatingSum(fileBytes, needs.decodeBytes)))
        failWith(picture_messages::kOutOfMemory);
}

} // namespace quorbel
