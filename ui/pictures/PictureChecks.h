#pragma once

#include <optional>

#include <QByteArrayView>
#include <QSize>

namespace quorbel::picture_checks {

// The tests each loader makes before a decoder sees the bytes. Multi-byte numbers in these
// formats are little-endian.

bool hasBitmapSignature(QByteArrayView data);
bool hasPngSignature(QByteArrayView data);
// The letters GIF, in any letter case, at the start or 4 bytes after it.
bool hasGifSignature(QByteArrayView data);
// The icon header's type number is 0 or 1 (2 is a cursor). A file too short to hold it is none.
bool hasIconType(QByteArrayView data);

// An enhanced metafile, or a placeable Windows metafile whose header checksum matches: its size
// in pixels at 96 dots per inch, from the header's frame or bounding box. nullopt: not valid.
std::optional<QSize> metafileSize(QByteArrayView data);

// Whether an uncompressed bitmap holds every row that its header promises. Layouts that this does
// not know (compressed, odd headers) pass, and the decoder judges them.
bool bitmapRowsComplete(QByteArrayView data);

// Whether a GIF holds its first frame to the frame's last data block. Files that do not start
// with the signature, or whose blocks are of no known kind, pass, and the decoder judges them.
bool gifFirstFrameComplete(QByteArrayView data);

} // namespace quorbel::picture_checks
