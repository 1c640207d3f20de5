#include "pictures/PictureLimits.h"

#include <algorithm>

#include <QImageReader>

namespace quorbel {

void applyPictureAllocationLimit() {
    // Once: other code may set its own limit later, and that is its choice.
    static const bool applied = [] {
        QImageReader::setAllocationLimit(kPictureAllocationLimitMiB);
        return true;
    }();
    (void)applied;
}

bool fitsAllocationLimit(qint64 width, qint64 height, int bytesPerPixel) {
    return width >= 0 && height >= 0 &&
           fitsAllocationLimit(saturatingProduct(saturatingProduct(width, height), bytesPerPixel));
}

bool fitsAllocationLimit(qint64 bytes) {
    return bytes >= 0 && bytes <= kPictureAllocationLimitBytes;
}

qint64 saturatingProduct(qint64 a, qint64 b) {
    if (a <= 0 || b <= 0)
        return 0;
    return a > kPictureBytesOverflow / b ? kPictureBytesOverflow : a * b;
}

qint64 saturatingSum(qint64 a, qint64 b) {
    // Each clamped to [0, 2^62] first; their sum can still reach 2^63, so it is compared first.
    const qint64 x = std::clamp<qint64>(a, 0, kPictureBytesOverflow);
    const qint64 y = std::clamp<qint64>(b, 0, kPictureBytesOverflow);
    return x > kPictureBytesOverflow - y ? kPictureBytesOverflow : x + y;
}

qint64 qtImageBytes(qint64 width, qint64 height, int bitsPerPixel) {
    const qint64 rowBits = saturatingProduct(width, bitsPerPixel);
    const qint64 row = saturatingProduct(saturatingSum(rowBits, 31) / 32, 4);
    return saturatingProduct(row, height);
}

} // namespace quorbel
