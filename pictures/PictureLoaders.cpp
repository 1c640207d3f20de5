/*
 * Loads a picture from bytes already held, through the loader table's row for the given loader, or
 * from a file path with no earlier picture to reuse.
 */
#include "pictures/PictureLoaders.h"

#include <utility>

#include "pictures/PictureLimits.h"
#include "pictures/PictureSource.h"

namespace quorbel {

std::unique_ptr<Picture> loadPictureFromData(PictureLoader loader, QByteArray data, int iconSize) {
    applyPictureAllocationLimit();
    return kPictureLoaders[static_cast<std::size_t>(loader)].load(std::move(data), iconSize);
}

std::unique_ptr<Picture> loadPictureFromFile(const QString& path, int iconSize) {
    std::unique_ptr<Picture> picture;
    // With no current picture and an empty source, replacePictureFromFile reads the whole file and
    // loads it, comparing nothing.
    PictureSource source;
    replacePictureFromFile(path, picture, source, iconSize);
    return picture;
}

} // namespace quorbel
