#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>

#include "core/PictureFormats.h"
#include "pictures/Picture.h"
#include "pictures/PictureFile.h"

namespace quorbel {

// The re-read shortcut of a box that shows one picture after another. A box keeps, beside its
// current picture, where that picture came from (PictureSource). When it opens a file again:
// - a file whose identity is unchanged and settled (unchanged since a moment well after its last
//   change) is not read at all;
// - any other file of the same kind and size is read and compared with the bytes held, a piece at
//   a time, so that nothing of its size is allocated while they match (a rename gives the file a
//   new change time, not new bytes);
// - where the file holds those bytes, the new picture is made from the current one (again()),
//   sharing what it holds; anything else is loaded from the file's bytes as usual.

// Where a current picture came from: the loader, the file's identity when it was last opened (and
// whether that identity proves its bytes) and the file's bytes, shared with the picture where it
// holds them too.
struct PictureSource {
    std::optional<PictureLoader> loader;
    FileIdentity identity;
    bool settled = false;
    QByteArray bytes;
};

// Picks the loader by the file's extension (nothing is opened for an unknown one), opens the file
// and puts the new picture in current's place, source then telling where it came from. Returns
// true where the new picture was made from current. On failure throws Error and keeps current;
// source is emptied where the file held other bytes, so that current is not matched again.
bool replacePictureFromFile(const QString& path, std::unique_ptr<Picture>& current,
                            PictureSource& source, int iconSize = kStandardIconSize);

} // namespace quorbel
