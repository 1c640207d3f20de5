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
    // Width and height come from a header: at most 65,535 or 2^31 each, so no overflow here.
    return width >= 0 && height >= 0 &&
           width * height * bytesPerPixel <= kPictureAllocationLimitBytes;
}

} // namespace quorbel
