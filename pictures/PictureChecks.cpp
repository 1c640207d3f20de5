#include "PictureChecks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "MetafilePlayer.h"

#include "PictureLimits.h"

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
std::uint16_t u16be(QByteArrayView d, qsizetype at) {
    return static_cast<std::uint16_t>((u8(d, at) << 8) | u8(d, at + 1));
}
std::uint32_t u32be(QByteArrayView d, qsizetype at) {
    return (static_cast<std::uint32_t>(u16be(d, at)) << 16) | u16be(d, at + 2);
}

qsizetype gifColourTableSize(std::uint8_t flags) {
    return (flags & 0x80) ? qsizetype{3} << ((flags & 7) + 1) : 0;
}

// The bytes of the pixels themselves, without padding or filter bytes: the least that any coding
// of them must produce.
qint64 pixelBytes(qint64 width, qint64 height, qint64 bitsPerPixel) {
    return saturatingProduct(saturatingProduct(width, height), bitsPerPixel) / 8;
}

// Deflate's best: a 258-byte match from a one-bit length code and a one-bit distance code.
constexpr qint64 kDeflateRatio = 1032;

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

namespace {

// What the header of a bitmap file says; known false for a header of no form read.
struct BitmapHeader {
    bool known = false;
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0; // negative: rows stored top-down
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    bool os2 = false; // an OS/2 2.x header, whose compressions 3 and 4 are no bit fields
};

constexpr qsizetype kBitmapFileHeader = 14;

BitmapHeader bitmapHeader(QByteArrayView data) {
    BitmapHeader h;
    if (!hasBitmapSignature(data) || data.size() < kBitmapFileHeader + 4)
        return h;
    h.headerSize = u32(data, kBitmapFileHeader);
    if (h.headerSize == 12 && data.size() >= kBitmapFileHeader + 12) { // OS/2 1.x core header
        h.known = true;
        h.width = u16(data, 18);
        h.height = u16(data, 20);
        h.bitsPerPixel = u16(data, 24);
    } else if (h.headerSize >= 16 &&
               data.size() >= kBitmapFileHeader + std::min<qsizetype>(h.headerSize, 40)) {
        // Windows headers of 40 bytes and more, and OS/2 2.x headers of 16 to 64 bytes, which
        // leave out the fields past their length.
        auto field = [&](qsizetype at) {
            return at + 4 <= h.headerSize ? u32(data, kBitmapFileHeader + at) : 0;
        };
        h.known = true;
        h.os2 = h.headerSize < 40 || (h.headerSize > 40 && h.headerSize < 108 &&
                                      h.headerSize != 52 && h.headerSize != 56);
        h.width = static_cast<std::int32_t>(field(4));
        h.height = static_cast<std::int32_t>(field(8));
        h.bitsPerPixel = u16(data, 28);
        h.compression = field(16);
    }
    return h;
}

bool knownBitmapDepth(std::uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

} // namespace

bool bitmapRowsComplete(QByteArrayView data) {
    const BitmapHeader h = bitmapHeader(data);
    if (!h.known)
        return true;
    const std::int64_t pixelsAt = u32(data, 10);
    const std::int64_t width = h.width;
    const std::int64_t height = std::llabs(h.height);
    const bool uncompressed =
        h.compression == 0 || (!h.os2 && (h.compression == 3 || h.compression == 6));
    if (!uncompressed || !knownBitmapDepth(h.bitsPerPixel) || width <= 0 || height <= 0 ||
        pixelsAt < kBitmapFileHeader + h.headerSize)
        return true;
    // Width below 2^31 and at most 32 bits a pixel: a row fits in 64 bits, but rows times
    // height may not, so the rows are counted against what the file holds instead.
    const std::int64_t rowBits = width * h.bitsPerPixel;
    const std::int64_t stride = (rowBits + 31) / 32 * 4;
    // The last row needs no padding: some writers leave it off, and decoders cope.
    const std::int64_t lastRow = (rowBits + 7) / 8;
    const std::int64_t available = data.size() - pixelsAt;
    return available >= lastRow && (available - lastRow) / stride >= height - 1;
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

HeaderNeeds bitmapNeeds(QByteArrayView data) {
    HeaderNeeds needs;
    needs.holdsPicture = bitmapRowsComplete(data);
    const BitmapHeader h = bitmapHeader(data);
    const qint64 width = h.width;
    const qint64 height = std::llabs(h.height);
    if (!h.known || width <= 0 || height <= 0 || !knownBitmapDepth(h.bitsPerPixel))
        return needs;
    // Every depth decodes to 32 bits a pixel, and the picture is drawn from that buffer.
    needs.decodeBytes = qtImageBytes(width, height, 32);
    return needs;
}

HeaderNeeds gifNeeds(QByteArrayView data) {
    HeaderNeeds needs;
    const qsizetype size = data.size();
    if (!gifLettersAt(data, 0) || size < 13)
        return needs;
    const qint64 screenWidth = u16(data, 6);
    const qint64 screenHeight = u16(data, 8);
    qsizetype at = 13 + gifColourTableSize(u8(data, 10));
    int disposal = 0;
    // Bytes of the sub-blocks from at up to their terminator or the file's end.
    auto subBlockBytes = [&]() {
        qint64 bytes = 0;
        while (at < size) {
            const qsizetype length = u8(data, at);
            ++at;
            if (length == 0)
                break;
            bytes += std::min<qint64>(length, size - at);
            at += length;
        }
        return bytes;
    };
    for (;;) {
        if (at + 1 >= size)
            return needs;
        switch (u8(data, at)) {
        case 0x21: {
            const bool control = u8(data, at + 1) == 0xF9;
            at += 2;
            if (control && at + 1 < size && u8(data, at) >= 1)
                disposal = (u8(data, at + 1) >> 2) & 7;
            subBlockBytes();
            break;
        }
        case 0x2C: {
            if (at + 10 > size)
                return needs;
            const qint64 left = u16(data, at + 1);
            const qint64 top = u16(data, at + 3);
            const qint64 width = u16(data, at + 5);
            const qint64 height = u16(data, at + 7);
            at += 10 + gifColourTableSize(u8(data, at + 9));
            if (at >= size)
                return needs;
            const qint64 codeBits = qint64{u8(data, at)} + 1;
            ++at;
            const qint64 codes = subBlockBytes() * 8 / codeBits;
            needs.holdsPicture = width * height <= saturatingProduct(codes, 8192);
            // Qt's decoder disbelieves a screen ten times larger than the first frame and takes
            // the frame's extent instead.
            qint64 canvasWidth = screenWidth;
            qint64 canvasHeight = screenHeight;
            if (canvasWidth / 10 > std::max<qint64>(width, 200) || canvasWidth == 0)
                canvasWidth = left + width;
            if (canvasHeight / 10 > std::max<qint64>(height, 200) || canvasHeight == 0)
                canvasHeight = top + height;
            needs.decodeBytes = qtImageBytes(canvasWidth, canvasHeight, 32);
            // "Restore to previous" keeps a copy of what the frame covers.
            if (disposal == 3)
                needs.decodeBytes = saturatingSum(
                    needs.decodeBytes,
                    qtImageBytes(std::min(width, canvasWidth), std::min(height, canvasHeight), 32));
            return needs;
        }
        default:
            return needs;
        }
    }
}

HeaderNeeds pngNeeds(QByteArrayView data) {
    HeaderNeeds needs;
    constexpr qsizetype headerEnd = 8 + 8 + 13;
    if (!hasPngSignature(data) || data.size() < headerEnd ||
        data.sliced(12, 4) != QByteArrayView("IHDR"))
        return needs;
    const qint64 width = u32be(data, 16);
    const qint64 height = u32be(data, 20);
    const int depth = u8(data, 24);
    const int colourType = u8(data, 25);
    int channels = 0;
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
        if (type == QByteArrayView("IEND") || length > data.size())
            break;
        at += 12 + static_cast<qsizetype>(length);
    }
    needs.holdsPicture = pixelBytes(width, height, qint64{channels} * depth) <=
                         saturatingSum(saturatingProduct(imageData, kDeflateRatio), kDeflateRatio);

    // Qt's formats: 64 bits a pixel for 16-bit samples, 32 for colour, at most 8 for grey and
    // palettes; all but 32-bit colour need a copy in 32 bits for drawing.
    int qtBits = 8;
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

HeaderNeeds iconImageNeeds(QByteArrayView data, int index) {
    HeaderNeeds needs;
    constexpr qsizetype directoryAt = 6;
    const qsizetype entry = directoryAt + qsizetype{index} * 16;
    if (index < 0 || data.size() < directoryAt || index >= u16(data, 4) || entry + 16 > data.size())
        return needs;
    const qint64 offset = u32(data, entry + 12);
    if (offset >= data.size())
        return needs;
    const QByteArrayView image =
        data.sliced(offset, std::min<qint64>(u32(data, entry + 8), data.size() - offset));
    if (hasPngSignature(image)) {
        // Qt's reader takes a copy of the embedded file for the PNG reader.
        HeaderNeeds png = pngNeeds(image);
        png.decodeBytes = saturatingSum(png.decodeBytes, image.size());
        return png;
    }
    constexpr qsizetype infoHeader = 40;
    if (image.size() < infoHeader)
        return needs;
    const int bits = u16(image, 14) != 0 ? u16(image, 14) : u16(data, entry + 6);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return needs;
    // The image's own header gives its size, whose height counts the mask too, whatever the
    // directory says: that is how the decoders take it.
    const qint64 width = i32(image, 4);
    const qint64 height = qint64{i32(image, 8)} / 2;
    if (width <= 0 || height <= 0)
        return needs;
    const qint64 used = u32(image, 32);
    const qint64 colours = bits >= 24 ? 0 : used != 0 ? used : qint64{1} << bits;
    if (colours > 256)
        return needs;
    const qint64 pixels = qtImageBytes(width, height, bits);
    const qint64 mask = qtImageBytes(width, height, 1);
    // A 32-bit image carries its transparency in its alpha: its mask may be cut short or missing.
    needs.holdsPicture = saturatingSum(saturatingSum(infoHeader + colours * 4, pixels),
                                       bits == 32 ? 0 : mask) <= image.size();
    // The picture at 32 bits, its mask, and the copy that taking the mask as alpha makes.
    needs.decodeBytes = saturatingSum(saturatingSum(qtImageBytes(width, height, 32), mask),
                                      qtImageBytes(width, height, 32));
    return needs;
}

} // namespace quorbel::picture_checks
