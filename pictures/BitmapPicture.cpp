// Bitmap files, read by the device-independent bitmap decoder that the metafile player uses for
// the bitmaps inside metafiles: one decoder for every header form (core, OS/2 2.x, the Windows
// headers up to version 5), every depth, bit fields and runs.

#include "pictures/BitmapPicture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "core/Text.h"
#include "metafile/MetafileDib.h"
#include "pictures/LoaderHelpers.h"
#include "pictures/PictureLimits.h"
#include "pictures/PictureMessages.h"
#include "pictures/RasterPicture.h"

namespace quorbel {

namespace picture_checks {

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

bool hasBitmapSignature(QByteArrayView data) {
    return data.size() >= 2 && data[0] == 'B' && data[1] == 'M';
}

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

} // namespace picture_checks

QImage decodeBitmapFile(const QByteArray& data) {
    namespace dib = metafile::detail;
    const dib::Dib source = dib::bitmapFileDib(reinterpret_cast<const std::uint8_t*>(data.data()),
                                               static_cast<std::size_t>(data.size()));
    // The loader has counted the picture against the allocation limit already: every row of it.
    dib::DibLimits limits;
    limits.maxWidth = kPictureAllocationLimitBytes / 4;
    limits.maxPixels = kPictureAllocationLimitBytes / 4;
    limits.cutRunsToData = false;
    limits.skippedTransparent = false;
    auto pixels = std::make_unique<std::vector<std::uint32_t>>();
    dib::DecodedDib decoded;
    try {
        if (!dib::decodeDib(source, *pixels, decoded, false, limits))
            failWith(picture_messages::kImageDataUnreadable);
    } catch (const std::bad_alloc&) {
        failWith(picture_messages::kOutOfMemory);
    }
    if (decoded.rows < decoded.height)
        failWith(picture_messages::kBitmapTruncated);
    // Bitmaps are drawn without transparency: every pixel is opaque, as RGB32 wants it. The
    // image takes the decoder's buffer over, without a copy.
    auto* held = pixels.release();
    return QImage(
        reinterpret_cast<uchar*>(held->data()), decoded.width, decoded.rows,
        static_cast<qsizetype>(decoded.width) * 4, QImage::Format_RGB32,
        [](void* p) { delete static_cast<std::vector<std::uint32_t>*>(p); }, held);
}

std::unique_ptr<Picture> loadBitmap(const QByteArray& data) {
    if (!picture_checks::hasBitmapSignature(data))
        failWith(picture_messages::kBitmapNotValid);
    refuseBeyondHeader(data.size(), picture_checks::bitmapNeeds(data),
                       picture_messages::kBitmapTruncated);
    return std::make_unique<RasterPicture>(decodeBitmapFile(data));
}

} // namespace quorbel
