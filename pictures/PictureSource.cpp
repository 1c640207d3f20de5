#include "pictures/PictureSource.h"

#include <string_view>
#include <utility>

#include "pictures/QtText.h"

namespace quorbel {

bool replacePictureFromFile(const QString& path, std::unique_ptr<Picture>& current,
                            PictureSource& source, int iconSize) {
    // The extension first: for one not in the table, nothing is opened.
    const PictureLoader loader = findLoader(u16View(path));
    OpenPictureFile file(path);
    const bool sameKind = current && source.loader == loader;
    const bool sameFile = sameKind && file.identity() == source.identity;
    QByteArray bytes;
    bool same = false; // the file holds the bytes the current picture was made from
    if (sameFile && source.settled) {
        same = true;
    } else if (sameKind && file.identity().size == source.bytes.size()) {
        std::optional<QByteArray> differing = file.readAllUnlessSame(source.bytes);
        if (differing)
            bytes = std::move(*differing);
        else
            same = true;
    } else {
        bytes = file.readAll();
    }
    std::unique_ptr<Picture> next;
    if (same) {
        bytes = source.bytes;
        next = current->again();
    } else {
        // Other bytes: the current picture's go now, not after the new picture is decoded.
        source = {};
    }
    // Else from the bytes, shared, not copied.
    const bool fromCurrent = next != nullptr;
    if (!next)
        next = loadPictureFromData(loader, bytes, iconSize);
    // The old picture goes before anything is decoded for the new one.
    current = std::move(next);
    source = {loader, file.identity(), file.settled(), std::move(bytes)};
    return fromCurrent;
}

} // namespace quorbel
