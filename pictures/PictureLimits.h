#pragma once

#include <QtGlobal>

namespace quorbel {

// No picture may need more than this at the peak of its load and first drawing: the file's bytes
// while they are held, the decoder's own buffers and the decoded picture with any copy made for
// drawing, all counted together. Qt's own default (128 MiB) refuses photos of more than 33
// megapixels; this takes a baseline JPEG of 134 megapixels and still refuses a header that claims
// 100,000 by 100,000 pixels before anything is allocated.
inline constexpr int kPictureAllocationLimitMiB = 512;
inline constexpr qint64 kPictureAllocationLimitBytes = qint64{kPictureAllocationLimitMiB} << 20;

// Files are read whole into memory; anything larger cannot be a picture that fits the limit above.
inline constexpr qint64 kLargestPictureFile = qint64{1} << 30;

// Applies the allocation limit to Qt's image readers (a process-wide setting), as a second line
// behind the loaders' own counts.
void applyPictureAllocationLimit();

// Whether a picture of this size, at bytesPerPixel, stays within the allocation limit.
bool fitsAllocationLimit(qint64 width, qint64 height, int bytesPerPixel);

// Whether a load that needs this many bytes in all stays within the allocation limit.
bool fitsAllocationLimit(qint64 bytes);

// Sizes computed from header fields saturate at kPictureBytesOverflow instead of overflowing,
// which is over any limit. Negative factors count as 0.
inline constexpr qint64 kPictureBytesOverflow = qint64{1} << 62;
qint64 saturatingProduct(qint64 a, qint64 b);
qint64 saturatingSum(qint64 a, qint64 b);

// What a QImage of this size takes, with rows padded to 4 bytes as Qt pads them.
qint64 qtImageBytes(qint64 width, qint64 height, int bitsPerPixel);

} // namespace quorbel
