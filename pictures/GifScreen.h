#pragma once

#include <QByteArray>

namespace quorbel {

// The file with its logical screen grown to hold its first frame, where the frame reaches beyond
// it: the reference decoders show such a frame whole, and Qt's reader would cut it to the screen.
// The file itself (shared, not copied) where the frame fits or the blocks say too little.
QByteArray withScreenHoldingFirstFrame(const QByteArray& data);

} // namespace quorbel
