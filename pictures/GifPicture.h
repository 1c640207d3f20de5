#pragma once

#include <memory>

#include <QByteArray>
#include <QByteArrayView>

#include "pictures/Picture.h"
#include "pictures/PictureChecks.h"

namespace quorbel {

namespace picture_checks {

// The letters GIF, in any letter case, at the start or 4 bytes after it.
bool hasGifSignature(QByteArrayView data);

// Whether a GIF holds its first frame to the frame's last data block. Files that do not start
// with the signature, or whose blocks are of no known kind, pass, and the decoder judges them.
bool gifFirstFrameComplete(QByteArrayView data);

// Reads only the header and the lengths of the blocks up to the first frame's data, and passes
// whatever it does not know. The first frame's LZW data must be able to fill the frame: every code
// is at least the code size plus one bit long and yields at most 8,192 pixels in Qt's decoder. The
// canvas is the one Qt's decoder allocates: the logical screen, or the frame where the screen is
// ten times larger.
HeaderNeeds gifNeeds(QByteArrayView data);

} // namespace picture_checks

// The file with its logical screen grown to hold its first frame, where the frame reaches beyond
// it: the reference decoders show such a frame whole, and Qt's reader would cut it to the screen.
// The file itself (shared, not copied) where the frame fits or the blocks say too little.
QByteArray withScreenHoldingFirstFrame(const QByteArray& data);

// After the checks above, the first frame through Qt's reader; throws Error.
std::unique_ptr<Picture> loadGif(const QByteArray& data);

} // namespace quorbel
