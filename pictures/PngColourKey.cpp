/*
 * Handles a 16-bit RGB PNG whose tRNS chunk names a transparent colour. takeWideColourKey walks
 * the chunks up to the image data, keeps that colour, and copies the file without the tRNS chunk.
 * applyColourKey then clears every pixel of that colour in the image decoded from the copy.
 */
#include "PngColourKey.h"

#include <cstdint>

#include "PictureMessages.h"
#include "Text.h"

namespace quorbel {

namespace {

std::uint32_t be32(QByteArrayView d, qsizetype at) {
    return (std::uint32_t{static_cast<std::uint8_t>(d[at])} << 24) |
           (std::uint32_t{static_cast<std::uint8_t>(d[at + 1])} << 16) |
           (std::uint32_t{static_cast<std::uint8_t>(d[at + 2])} << 8) |
           std::uint32_t{static_cast<std::uint8_t>(d[at + 3])};
}

quint16 be16(QByteArrayView d, qsizetype at) {
    return static_cast<quint16>((static_cast<std::uint8_t>(d[at]) << 8) |
                                static_cast<std::uint8_t>(d[at + 1]));
}

} // namespace

std::optional<PngColourKey> takeWideColourKey(QByteArrayView data) {
    constexpr qsizetype signature = 8;
    // Signature, IHDR length and type, and its 13 data bytes make 29; the size test adds 4 for
    // IHDR's CRC, asking for 33 bytes.
    constexpr qsizetype headerEnd = signature + 8 + 13;
    if (data.size() < headerEnd + 4 || data.sliced(12, 4) != QByteArrayView("IHDR"))
        return std::nullopt;
    const int depth = static_cast<std::uint8_t>(data[24]);
    const int colourType = static_cast<std::uint8_t>(data[25]);
    if (depth != 16 || colourType != 2)
        return std::nullopt;
    for (qsizetype at = signature; at + 12 <= data.size();) {
        const qint64 length = be32(data, at);
        const QByteArrayView type = data.sliced(at + 4, 4);
        // A chunk is its length, type, data and CRC, so a 6-byte tRNS at 50 ends at 68; qint64
        // keeps a length near 2^32 from wrapping.
        const qint64 end = at + 12 + length;
        if (end > data.size() || type == QByteArrayView("IDAT") || type == QByteArrayView("IEND"))
            return std::nullopt;
        if (type == QByteArrayView("tRNS")) {
            if (length != 6)
                return std::nullopt; // the reader judges a key of the wrong length
            PngColourKey key;
            // For RGB, tRNS holds three 16-bit samples: red, green, blue. Alpha is set opaque and
            // never compared.
            key.colour = QRgba64::fromRgba64(be16(data, at + 8), be16(data, at + 10),
                                             be16(data, at + 12), 0xFFFF);
            // Only the chunk is dropped, so in the example above the copy is 18 bytes shorter.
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
    if (image.isNull() || image.format() != QImage::Format_RGBA64)
        throw Error(std::u16string(picture_messages::kOutOfMemory));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgba64*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Only red, green and blue are compared, at full 16 bits, so a pixel one step off in
            // any channel stays opaque.
            if (line[x].red() == colour.red() && line[x].green() == colour.green() &&
                line[x].blue() == colour.blue())
                line[x] = QRgba64::fromRgba64(0, 0, 0, 0);
        }
    }
}

} // namespace quorbel
