#pragma once

#include <optional>

#include <QByteArrayView>
#include <QSize>
#include <QtGlobal>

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

// What a header says about a picture before a decoder allocates for it.
struct HeaderNeeds {
    // false only where the file provably cannot hold the picture its header describes: its data,
    // at the best ratio the format's coding allows, cannot fill that many pixels.
    bool holdsPicture = true;
    // Bytes the decoder and the copy made for drawing need at their peak, besides the file's own
    // bytes; saturated (see PictureLimits.h), never overflowed. 0 where the header says too
    // little, and the decoder judges it.
    qint64 decodeBytes = 0;
};

// Each of these reads only the header (for GIF and PNG also the lengths of the blocks that carry
// the first picture's data) and passes whatever it does not know.
// Bitmaps: uncompressed ones must hold every row (bitmapRowsComplete); run-length coded ones can
// describe any area in a few bytes, so only their size counts.
HeaderNeeds bitmapNeeds(QByteArrayView data);
// The first frame's LZW data must be able to fill the frame: every code is at least the code
// size plus one bit long and yields at most 8,192 pixels in Qt's decoder. The canvas is the one
// Qt's decoder allocates: the logical screen, or the frame where the screen is ten times larger.
HeaderNeeds gifNeeds(QByteArrayView data);
// The image data, all IDAT chunks, must inflate to the picture's pixels: deflate yields at most
// 1,032 bytes per byte.
HeaderNeeds pngNeeds(QByteArrayView data);
// The first page. Uncompressed, PackBits, LZW and Deflate pages must fit the file at those
// codings' best ratios (1, 64, 3,641 and 1,032 bytes per byte); other codings only count.
HeaderNeeds tiffNeeds(QByteArrayView data);
// One image of an icon file, given by its entry in the directory: an embedded PNG as a PNG; a
// bitmap must hold its colour table, its pixels and its mask, as icons are never compressed.
HeaderNeeds iconImageNeeds(QByteArrayView data, int index);

} // namespace quorbel::picture_checks
