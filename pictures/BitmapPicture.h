#pragma once

#include <memory>

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include "pictures/Picture.h"
#include "pictures/PictureChecks.h"

namespace quorbel {

namespace picture_checks {

bool hasBitmapSignature(QByteArrayView data);

// Whether an uncompressed bitmap holds every row that its header promises. Layouts that this does
// not know (compressed, odd headers) pass, and the decoder judges them.
bool bitmapRowsComplete(QByteArrayView data);

// Reads only the header and passes whatever it does not know. Uncompressed bitmaps must hold
// every row (bitmapRowsComplete); run-length coded ones can describe any area in a few bytes, so
// only their size counts.
HeaderNeeds bitmapNeeds(QByteArrayView data);

} // namespace picture_checks

// After the checks above, by our own decoder; throws Error.
std::unique_ptr<Picture> loadBitmap(const QByteArray& data);

// A bitmap file's picture, opaque, in RGB32; throws Error. No header checks.
QImage decodeBitmapFile(const QByteArray& data);

} // namespace quorbel
