#include "pictures/jpeg/JpegPicture.h"

#include <algorithm>
#include <cstring>
#include <utility>

#ifdef __linux__
#include <cstdint>
#include <sys/mman.h>
#endif

#include "core/Error.h"
#include "pictures/PictureLimits.h"
#include "pictures/PictureMessages.h"
#include "pictures/RasterPicture.h"
#include "pictures/jpeg/JpegDecoder.h"

namespace quorbel {

namespace {

// The picture itself, RGB32.
qint64 pictureBytes(qint64 width, qint64 height) {
    return saturatingProduct(saturatingProduct(width, height), 4);
}

#ifdef __linux__

struct Mapping {
    void* start;
    std::size_t length;
};

void unmapPicture(void* info) {
    auto* mapping = static_cast<Mapping*>(info);
    ::munmap(mapping->start, mapping->length);
    delete mapping;
}

#endif

// The picture the decode writes into. A camera picture is tens of megabytes that the decode
// touches for the first time: in pages of 4 KiB that is tens of thousands of page faults, which
// cost more than the decode itself on a virtual machine. On Linux a large picture gets memory of
// its own, aligned to and asking for huge pages of 2 MiB, so that the first touch takes a few
// dozen faults; the pixels and their layout are those of any RGB32 QImage.
QImage newPicture(int width, int height) {
#ifdef __linux__
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const qsizetype bytesPerLine = qsizetype{width} * 4;
    const std::size_t bytes =
        static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height);
    if (bytes >= kHugePage) {
        const std::size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        // One huge page more than needed, so that an aligned start lies inside; the ends are
        // given back at once.
        void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw != MAP_FAILED) {
            const auto base = reinterpret_cast<std::uintptr_t>(raw);
            const std::uintptr_t start = (base + kHugePage - 1) & ~(kHugePage - 1);
            if (start > base)
                ::munmap(raw, start - base);
            const std::uintptr_t end = base + length + kHugePage;
            if (end > start + length)
                ::munmap(reinterpret_cast<void*>(start + length), end - (start + length));
            // Only a wish: where huge pages are off the picture simply has small ones.
            ::madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
            auto* mapping = new Mapping{reinterpret_cast<void*>(start), length};
            QImage image(reinterpret_cast<uchar*>(start), width, height, bytesPerLine,
                         QImage::Format_RGB32, unmapPicture, mapping);
            if (image.isNull())
                unmapPicture(mapping);
            return image;
        }
    }
#endif
    return QImage(width, height, QImage::Format_RGB32);
}

} // namespace

JpegPicture::JpegPicture(QByteArray data, Header header)
    : data_(std::move(data)), header_(header) {}

int JpegPicture::decode() {
    QImage image = newPicture(header_.width, header_.height);
    if (image.isNull()) {
        data_ = QByteArray();
        return jpeg_decoder::kOutOfMemory;
    }
    // libjpeg's own count of what it allocates holds it to what the limit leaves beside the file
    // and the picture; the load has refused any header that needs more, so this only catches what
    // that count missed.
    const qint64 budget =
        kPictureAllocationLimitBytes - data_.size() - pictureBytes(header_.width, header_.height);
    jpeg_decoder::Target target{
        image.bits(), image.bytesPerLine(), header_, budget, 0, 0, false, 0, 0};
    auto pass = [&] {
        const auto size = static_cast<unsigned long>(data_.size());
        return jpeg_decoder::decodeRows(reinterpret_cast<const unsigned char*>(data_.constData()),
                                        target.endAt > 0 ? std::min(size, target.endAt) : size,
                                        &target);
    };
    const int code = pass();
    if (code != 0 && target.multipleScans && target.faultScan > 1 && target.scanAt > 0) {
        // A fault in a later scan: the rows are the picture of the scans before it, and the
        // fault is still the one found.
        target.endAt = target.scanAt;
        target.rowsDone = 0;
        if (pass() != 0)
            target.rowsDone = 0;
    }
    data_ = QByteArray();
    image_ = std::move(image);
    rows_ = target.rowsDone;
    return code;
}

std::unique_ptr<Picture> JpegPicture::again() const {
    if (!decodeTried_)
        return std::make_unique<JpegPicture>(data_, header_);
    if (faultFound_ || image_.isNull())
        return nullptr;
    auto same = std::make_unique<JpegPicture>(QByteArray(), header_);
    same->image_ = image_;
    same->rows_ = rows_;
    same->decodeTried_ = true;
    return same;
}

void JpegPicture::draw(QPainter& painter, const QRect& target) {
    int fault = 0;
    if (!decodeTried_) {
        decodeTried_ = true;
        fault = decode();
        faultFound_ = fault != 0;
    }
    if (rows_ > 0) {
        // Only the decoded rows, in their share of the target; below them the panel shows.
        const QRectF part(target.x(), target.y(), target.width(),
                          target.height() * (static_cast<double>(rows_) / header_.height));
        drawNearest(painter, image_, QRect(0, 0, image_.width(), rows_), part);
    }
    if (fault != 0)
        throw Error(picture_messages::jpegError(fault).toStdU16String());
}

std::unique_ptr<Picture> loadJpeg(QByteArray data) {
    jpeg_decoder::Header header{};
    const int code =
        jpeg_decoder::readHeader(reinterpret_cast<const unsigned char*>(data.constData()),
                                 static_cast<unsigned long>(data.size()), &header);
    if (code != 0)
        throw Error(picture_messages::jpegError(code).toStdU16String());
    // Refused here, while the box still shows its picture, rather than at the first draw: the
    // file, held until the decode ends, libjpeg's buffers and the picture, all at once.
    if (!fitsAllocationLimit(saturatingSum(saturatingSum(data.size(), header.decoderBytes),
                                           pictureBytes(header.width, header.height))))
        throw Error(picture_messages::jpegError(jpeg_decoder::kOutOfMemory).toStdU16String());
    return std::make_unique<JpegPicture>(std::move(data), header);
}

} // namespace quorbel
