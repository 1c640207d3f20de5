#include "PictureLimits.h"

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
    const qint64 sum = (a > 0 ? a : 0) + (b > 0 ? b : 0); // each at most 2^62: no overflow
    return sum > kPictureBytesOverflow ? kPictureBytesOverflow : sum;
}

qint64 qtImageBytes(qint64 width, qint64 height, int bitsPerPixel) {
    const qint64 rowBits = saturatingProduct(width, bitsPerPixel);
    const qint64 row = saturatingProduct(saturatingSum(rowBits, 31) / 32, 4);
    return saturatingProduct(row, height);
}

} // namespace quorbel
