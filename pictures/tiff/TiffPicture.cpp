#include "pictures/tiff/TiffPicture.h"

#include <cstdint>
#include <utility>

#include "core/Text.h"
#include "pictures/LoaderHelpers.h"
#include "pictures/PictureLimits.h"
#include "pictures/PictureMessages.h"
#include "pictures/RasterPicture.h"
#include "pictures/tiff/TiffDecoder.h"

namespace quorbel {

namespace picture_checks {

HeaderNeeds tiffNeeds(QByteArrayView data) {
    HeaderNeeds needs;
    const qsizetype size = data.size();
    if (size < 8)
        return needs;
    const bool little = data.startsWith("II");
    if (!little && !data.startsWith("MM"))
        return needs;
    auto get16 = [&](qsizetype at) -> std::uint32_t {
        return at + 2 <= size ? (little ? u16(data, at) : u16be(data, at)) : 0;
    };
    auto get32 = [&](qsizetype at) -> std::uint32_t {
        return at + 4 <= size ? (little ? u32(data, at) : u32be(data, at)) : 0;
    };
    if (get16(2) != 42) // BigTIFF and anything else: the decoder judges
        return needs;
    const qint64 directory = get32(4);
    if (directory + 2 > size)
        return needs;
    const qint64 entries = get16(directory);
    qint64 width = 0;
    qint64 height = 0;
    qint64 bitsPerSample = 1;
    qint64 samplesPerPixel = 1;
    qint64 compression = 1;
    for (qint64 i = 0; i < entries; ++i) {
        const qsizetype at = directory + 2 + i * 12;
        if (at + 12 > size)
            return needs;
        const std::uint32_t tag = get16(at);
        const std::uint32_t type = get16(at + 2);
        const std::uint32_t count = get32(at + 4);
        // The first value: in the entry itself where it fits, else where the entry points.
        std::uint32_t value = 0;
        if (type == 3) // SHORT
            value = count <= 2 ? get16(at + 8) : get16(get32(at + 8));
        else if (type == 4) // LONG
            value = count <= 1 ? get32(at + 8) : get32(get32(at + 8));
        else
            continue;
        switch (tag) {
        case 256:
            width = value;
            break;
        case 257:
            height = value;
            break;
        case 258:
            bitsPerSample = value;
            break;
        case 259:
            compression = value;
            break;
        case 277:
            samplesPerPixel = value;
            break;
        default:
            break;
        }
    }
    if (width <= 0 || height <= 0 || bitsPerSample <= 0 || samplesPerPixel <= 0)
        return needs;
    const qint64 rowBits =
        saturatingProduct(saturatingProduct(width, samplesPerPixel), bitsPerSample);
    const qint64 raw = saturatingProduct(saturatingSum(rowBits, 7) / 8, height);
    qint64 ratio = 0;
    switch (compression) {
    case 1: // none
        ratio = 1;
        break;
    case 32773: // PackBits: 128 bytes from two
        ratio = 64;
        break;
    case 5: // LZW: codes of at least 9 bits, each at most 4,096 bytes
        ratio = 3641;
        break;
    case 8: // Deflate
    case 32946:
        ratio = kDeflateRatio;
        break;
    default:
        break;
    }
    if (ratio > 0)
        needs.holdsPicture = raw <= saturatingProduct(size, ratio);

    // Qt's formats: up to 32 bits a pixel for 8-bit samples, 64 for 16-bit, 128 for 32-bit
    // floating point; grey, palettes and the wide formats need a copy in 32 bits for drawing.
    // libtiff reads each strip's coded bytes into a buffer of its own: at most the file again.
    const int qtBits = bitsPerSample <= 8    ? (samplesPerPixel >= 3 ? 32 : 8)
                       : bitsPerSample <= 16 ? 64
                                             : 128;
    needs.decodeBytes = saturatingSum(qtImageBytes(width, height, qtBits), size);
    if (qtBits != 32)
        needs.decodeBytes = saturatingSum(needs.decodeBytes, qtImageBytes(width, height, 32));
    return needs;
}

} // namespace picture_checks

std::unique_ptr<Picture> loadTiff(const QByteArray& data) {
    // What the decoder (the imaging component, libtiff) rejects is an invalid image, a page the
    // file cannot hold too.
    refuseBeyondHeader(data.size(), picture_checks::tiffNeeds(data),
                       picture_messages::kInvalidImage);
    // The first page.
    QImage image = tiff_decoder::decodeFirstPage(data);
    if (image.isNull())
        failWith(picture_messages::kInvalidImage);
    convertForDrawing(image, drawingFormatOf(image));
    return std::make_unique<RasterPicture>(std::move(image));
}

} // namespace quorbel
