#pragma once

#include <QtGlobal>

namespace quorbel {

// No decoded picture may need more than this. Qt's own default (128 MiB) refuses photos of more
// than 33 megapixels; this takes 134 megapixels at four bytes a pixel and still refuses a header
// that claims 100,000 by 100,000 pixels before anything is allocated.
inline constexpr int kPictureAllocationLimitMiB = 512;
inline constexpr qint64 kPictureAllocationLimitBytes = qint64{kPictureAllocationLimitMiB} << 20;

// Files are read whole into memory; anything larger cannot be a picture that fits the limit above.
inline constexpr qint64 kLargestPictureFile = qint64{1} << 30;

// Applies the allocation limit to Qt's image readers (a process-wide setting).
void applyPictureAllocationLimit();

// Whether a picture of this size, at bytesPerPixel, stays within the allocation limit.
bool fitsAllocationLimit(qint64 width, qint64 height, int bytesPerPixel);

} // namespace quorbel
