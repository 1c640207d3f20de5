#include "PictureLoaders.h"

#include <optional>
#include <string_view>
#include <utility>

#include "PictureFile.h"
#include "PictureLimits.h"

namespace quorbel {

std::unique_ptr<Picture> LoadPictureFromData(PictureLoader loader, QByteArray data, int iconSize) {
    applyPictureAllocationLimit();
    return kPictureLoaders[static_cast<std::size_t>(loader)].load(std::move(data), iconSize);
}

bool replacePictureFromFile(const QString& path, std::unique_ptr<Picture>& current,
                            PictureSource& source, int iconSize) {
    // The extension first: for one not in the table, nothing is opened.
    const PictureLoader loader = findLoader(std::u16string_view(
        reinterpret_cast<const char16_t*>(path.utf16()), static_cast<std::size_t>(path.size())));
    OpenPictureFile file(path);
    const bool sameKind = current && source.loader == loader;
    const bool sameFile = sameKind && file.identity() == source.identity;
    QByteArray bytes;
    bool same = false; // the file holds the bytes the current picture was made from
    if (sameFile && source.settled) {
        // The same file, unchanged since a moment well after its last change: not read.
        same = true;
    } else if (sameKind && file.identity().size == source.bytes.size()) {
        // Read again (a rename gives the file a new change time, not new bytes) and compared with
        // the bytes held, a piece at a time, so that nothing of the file's size is allocated while
        // they match.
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
        // Other bytes: the current picture's go now, not after the new picture is decoded. Should
        // the new one fail, the current picture stays without a source, and is not matched again.
        source = {};
    }
    // Made from the current picture, or else from the bytes (shared, not copied): a JPEG whose
    // decode found a fault is decoded anew from the bytes held.
    const bool fromCurrent = next != nullptr;
    if (!next)
        next = LoadPictureFromData(loader, bytes, iconSize);
    // The old picture goes before anything is decoded for the new one.
    current = std::move(next);
    source = {loader, file.identity(), file.settled(), std::move(bytes)};
    return fromCurrent;
}

std::unique_ptr<Picture> loadPictureFromFile(const QString& path, int iconSize) {
    std::unique_ptr<Picture> picture;
    PictureSource source;
    replacePictureFromFile(path, picture, source, iconSize);
    return picture;
}

} // namespace quorbel
