/*
 * Checks and loads PNG files through Qt's reader. pngNeeds reads the header and chunk lengths to
 * judge, before decoding, whether the image data could inflate to the picture and what the decode
 * costs. loadPng refuses a file on those figures, then reads it whole. A 16-bit RGB file with a
 * tRNS key is instead read as a copy without the key, and the key's colour is cleared afterwards.
 * Either way the image ends in a drawing format inside a RasterPicture.
 */
#include "pictures/PngPicture.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/Error.h"
#include "pictures/LoaderHelpers.h"
#include "pictures/PictureLimits.h"
#include "pictures/PictureMessages.h"
#include "pictures/RasterPicture.h"

namespace quorbel {

namespace picture_checks {

namespace {

// The bytes of the pixels themselves, without padding or filter bytes: the least that any coding
// of them must produce.
qint64 pixelBytes(qint64 width, qint64 height, qint64 bitsPerPixel) {
    return saturatingProduct(saturatingProduct(width, height), bitsPerPixel) / 8;
}

} // namespace

bool hasPngSignature(QByteArrayView data) {
    return data.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8));
}

HeaderNeeds pngNeeds(QByteArrayView data) {
    HeaderNeeds needs;
    constexpr qsizetype headerEnd = 8 + 8 + 13;
    if (!hasPngSignature(data) || data.size() < headerEnd ||
        data.sliced(12, 4) != QByteArrayView("IHDR"))
        return needs;
    // Width and height are unsigned 32-bit values read into qint64, so the saturating products
    // below clamp rather than wrap.
    const qint64 width = u32be(data, 16);
    const qint64 height = u32be(data, 20);
    const int depth = u8(data, 24);
    const int colourType = u8(data, 25);
    int channels = 0;
    // Samples per pixel by colour type, where a palette pixel is one index; a colour type outside
    // these five leaves needs untouched.
    switch (colourType) {
    case 0: // grey
    case 3: // palette
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return needs;
    }
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16)
        return needs;

    qint64 imageData = 0;
    for (qsizetype at = 8; at + 8 <= data.size();) {
        const qint64 length = u32be(data, at);
        const QByteArrayView type = data.sliced(at + 4, 4);
        if (type == QByteArrayView("IDAT"))
            imageData += std::min<qint64>(length, data.size() - at - 8);
        // A length beyond the whole file cannot be stepped over, so counting stops there, as it
        // does at IEND.
        if (type == QByteArrayView("IEND") || length > data.size())
            break;
        at += 12 + static_cast<qsizetype>(length);
    }
    // The IDAT total times the ratio, plus one ratio of slack for tiny pictures, must reach the
    // pixel bytes. For example, 100 by 100 8-bit RGB needs 30,000.
    needs.holdsPicture = pixelBytes(width, height, qint64{channels} * depth) <=
                         saturatingSum(saturatingProduct(imageData, kDeflateRatio), kDeflateRatio);

    // Qt's formats: 64 bits a pixel for 16-bit samples, 32 for colour, at most 8 for grey and
    // palettes; all but 32-bit colour need a copy in 32 bits for drawing.
    int qtBits = 8;
    // For example, 16-bit RGB counts a 64-bit image plus a 32-bit copy, while 8-bit RGBA counts a
    // single 32-bit image.
    if (depth == 16)
        qtBits = 64;
    else if (colourType == 2 || colourType == 4 || colourType == 6)
        qtBits = 32;
    needs.decodeBytes = qtImageBytes(width, height, qtBits);
    if (qtBits != 32)
        needs.decodeBytes = saturatingSum(needs.decodeBytes, qtImageBytes(width, height, 32));
    // libpng's two rows.
    needs.decodeBytes = saturatingSum(
        needs.decodeBytes, saturatingProduct(qtImageBytes(width, 1, channels * depth), 2));
    return needs;
}

} // namespace picture_checks

std::optional<PngColourKey> takeWideColourKey(QByteArrayView data) {
    using picture_checks::u16be;
    using picture_checks::u32be;
    constexpr qsizetype signature = 8;
    constexpr qsizetype headerEnd = signature + 8 + 13;
    if (data.size() < headerEnd + 4 || data.sliced(12, 4) != QByteArrayView("IHDR"))
        return std::nullopt;
    const int depth = static_cast<std::uint8_t>(data[24]);
    const int colourType = static_cast<std::uint8_t>(data[25]);
    if (depth != 16 || colourType != 2)
        return std::nullopt;
    for (qsizetype at = signature; at + 12 <= data.size();) {
        const qint64 length = u32be(data, at);
        const QByteArrayView type = data.sliced(at + 4, 4);
        // end spans length, type, data and CRC. A chunk running past the data, or reaching IDAT or
        // IEND before tRNS, means no key.
        const qint64 end = at + 12 + length;
        if (end > data.size() || type == QByteArrayView("IDAT") || type == QByteArrayView("IEND"))
            return std::nullopt;
        if (type == QByteArrayView("tRNS")) {
            if (length != 6)
                return std::nullopt; // the reader judges a key of the wrong length
            PngColourKey key;
            // Three 16-bit samples: red, green, blue. Alpha is set opaque and never compared.
            key.colour = QRgba64::fromRgba64(u16be(data, at + 8), u16be(data, at + 10),
                                             u16be(data, at + 12), 0xFFFF);
            key.withoutKey.reserve(data.size() - (end - at));
            key.withoutKey.append(data.first(at));
            key.withoutKey.append(data.sliced(static_cast<qsizetype>(end)));
            return key;
        }
        at = static_cast<qsizetype>(end);
    }
    return std::nullopt;
}

void applyColourKey(QImage& image, QRgba64 colour) {
    if (image.format() != QImage::Format_RGBA64)
        image.convertTo(QImage::Format_RGBA64);
    // A failed conversion leaves a null image or the old format, and either case is treated as out
    // of memory.
    if (image.isNull() || image.format() != QImage::Format_RGBA64)
        throw Error(std::u16string(picture_messages::kOutOfMemory));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x].red() == colour.red() && line[x].green() == colour.green() &&
                line[x].blue() == colour.blue())
                line[x] = QRgba64::fromRgba64(0, 0, 0, 0);
        }
    }
}

std::unique_ptr<Picture> loadPng(const QByteArray& data) {
    if (!picture_checks::hasPngSignature(data))
        failWith(picture_messages::kPngInvalidHeader);
    // The words Qt's reader has for image data that end too soon.
    refuseBeyondHeader(data.size(), picture_checks::pngNeeds(data),
                       picture_messages::kImageDataUnreadable);
    // Only a 16-bit RGB file with a tRNS chunk before its image data takes this path.
    if (const std::optional<PngColourKey> key = takeWideColourKey(data)) {
        // The file is held twice while Qt reads the copy.
        if (!fitsAllocationLimit(saturatingSum(saturatingSum(data.size(), data.size()),
                                               picture_checks::pngNeeds(data).decodeBytes)))
            failWith(picture_messages::kOutOfMemory);
        QImage image = readWithQtOrFail(key->withoutKey, "png");
        applyColourKey(image, key->colour);
        // After applyColourKey the image is RGBA64 with real alpha, so it always goes to
        // premultiplied ARGB32 instead of a format chosen from the image.
        convertForDrawing(image, QImage::Format_ARGB32_Premultiplied);
        return std::make_unique<RasterPicture>(std::move(image));
    }
    QImage image = readWithQtOrFail(data, "png");
    // Every other file gets the format chosen from what Qt decoded.
    convertForDrawing(image, drawingFormatOf(image));
    return std::make_unique<RasterPicture>(std::move(image));
}

} // namespace quorbel
