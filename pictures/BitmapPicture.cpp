// Bitmap files, read by the device-independent bitmap decoder that the metafile player uses for
// the bitmaps inside metafiles: one decoder for every header form (core, OS/2 2.x, the Windows
// headers up to version 5), every depth, bit fields and runs.

#include <memory>
#include <utility>
#include <vector>

#include <QImage>

#include "MetafileDib.h"
#include "PictureChecks.h"
#include "PictureLimits.h"
#include "PictureMessages.h"
#include "RasterPicture.h"
#include "Text.h"

namespace quorbel {

namespace {

[[noreturn]] void fail(const char16_t* message) {
    throw Error(std::u16string(message));
}

} // namespace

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
            fail(picture_messages::kImageDataUnreadable);
    } catch (const std::bad_alloc&) {
        fail(picture_messages::kOutOfMemory);
    }
    if (decoded.rows < decoded.height)
        fail(picture_messages::kBitmapTruncated);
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
        fail(picture_messages::kBitmapNotValid);
    refuseBeyondHeader(data.size(), picture_checks::bitmapNeeds(data),
                       picture_messages::kBitmapTruncated);
    return std::make_unique<RasterPicture>(decodeBitmapFile(data));
}

} // namespace quorbel
