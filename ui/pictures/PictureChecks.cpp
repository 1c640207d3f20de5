#include "PictureChecks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "MetafilePlayer.h"

namespace quorbel::picture_checks {

namespace {

std::uint8_t u8(QByteArrayView d, qsizetype at) {
    return static_cast<std::uint8_t>(d[at]);
}
std::uint16_t u16(QByteArrayView d, qsizetype at) {
    return static_cast<std::uint16_t>(u8(d, at) | (u8(d, at + 1) << 8));
}
std::uint32_t u32(QByteArrayView d, qsizetype at) {
    return static_cast<std::uint32_t>(u16(d, at)) |
           (static_cast<std::uint32_t>(u16(d, at + 2)) << 16);
}
std::int32_t i32(QByteArrayView d, qsizetype at) {
    return static_cast<std::int32_t>(u32(d, at));
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool gifLettersAt(QByteArrayView d, qsizetype at) {
    return d.size() >= at + 3 && lower(d[at]) == 'g' && lower(d[at + 1]) == 'i' &&
           lower(d[at + 2]) == 'f';
}

} // namespace

bool hasBitmapSignature(QByteArrayView data) {
    return data.size() >= 2 && data[0] == 'B' && data[1] == 'M';
}

bool hasPngSignature(QByteArrayView data) {
    return data.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8));
}

bool hasGifSignature(QByteArrayView data) {
    return gifLettersAt(data, 0) || gifLettersAt(data, 4);
}

bool hasIconType(QByteArrayView data) {
    return data.size() >= 4 && u16(data, 2) <= 1;
}

std::optional<QSize> metafileSize(QByteArrayView data) {
    // One rule for the load and the player: the player's own header reader.
    const auto header = metafile::readHeader(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<std::size_t>(data.size())));
    if (!header)
        return std::nullopt;
    return QSize(header->width, header->height);
}

bool bitmapRowsComplete(QByteArrayView data) {
    constexpr qsizetype fileHeader = 14;
    if (!hasBitmapSignature(data) || data.size() < fileHeader + 4)
        return true;
    const std::int64_t pixelsAt = u32(data, 10);
    const std::uint32_t headerSize = u32(data, fileHeader);
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    if (headerSize == 12 && data.size() >= fileHeader + 12) { // OS/2 core header
        width = u16(data, 18);
        height = u16(data, 20);
        bitsPerPixel = u16(data, 24);
    } else if (headerSize >= 40 && data.size() >= fileHeader + 40) {
        width = i32(data, 18);
        height = std::llabs(i32(data, 22)); // negative: rows stored top-down
        bitsPerPixel = u16(data, 28);
        compression = u32(data, 30);
    } else {
        return true;
    }
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6;
    const bool knownDepth = bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 ||
                            bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
    if (!uncompressed || !knownDepth || width <= 0 || height <= 0 ||
        pixelsAt < fileHeader + headerSize)
        return true;
    const std::int64_t rowBits = width * bitsPerPixel;
    const std::int64_t stride = (rowBits + 31) / 32 * 4;
    // The last row needs no padding: some writers leave it off, and decoders cope.
    const std::int64_t needed = pixelsAt + stride * (height - 1) + (rowBits + 7) / 8;
    return data.size() >= needed;
}

bool gifFirstFrameComplete(QByteArrayView data) {
    if (!gifLettersAt(data, 0))
        return true;
    const qsizetype size = data.size();
    constexpr qsizetype screenDescriptorEnd = 13;
    if (size < screenDescriptorEnd)
        return false;
    auto colourTableSize = [](std::uint8_t flags) -> qsizetype {
        return (flags & 0x80) ? qsizetype{3} << ((flags & 7) + 1) : 0;
    };
    qsizetype at = screenDescriptorEnd + colourTableSize(u8(data, 10));
    // Data sub-blocks up to their empty terminator; false when the file ends first.
    auto skipSubBlocks = [&]() {
        for (;;) {
            if (at >= size)
                return false;
            const qsizetype length = u8(data, at);
            at += 1 + length;
            if (at > size)
                return false;
            if (length == 0)
                return true;
        }
    };
    for (;;) {
        if (at >= size)
            return false;
        switch (u8(data, at)) {
        case 0x21: // extension: label, then sub-blocks
            at += 2;
            if (!skipSubBlocks())
                return false;
            break;
        case 0x2C: { // image descriptor, local colour table, LZW code size, image data
            constexpr qsizetype descriptor = 10;
            if (at + descriptor > size)
                return false;
            at += descriptor;
            at += colourTableSize(u8(data, at - 1)) + 1;
            return skipSubBlocks();
        }
        default: // the trailer before any frame, or no block at all
            return true;
        }
    }
}

} // namespace quorbel::picture_checks
