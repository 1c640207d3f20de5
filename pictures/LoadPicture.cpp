/*
 * Picks a loader from the path's extension, reads the whole file, and hands the bytes to that
 * loader's load function, which returns the Picture or throws Error. The allocation limit is
 * applied before any loader runs.
 */
#include <utility>

#include "IconPicture.h"
#include "JpegPicture.h"
#include "MetafilePicture.h"
#include "Picture.h"
#include "PictureFile.h"
#include "PictureLimits.h"
#include "RasterPicture.h"

namespace quorbel {

// The limit is applied first, so it is in place whichever loader then checks its decoding against
// it.
std::unique_ptr<Picture> LoadPictureFromData(PictureLoader loader, QByteArray data, int iconSize) {
    applyPictureAllocationLimit();
    switch (loader) {
    case PictureLoader::Metafile:
        return loadMetafile(std::move(data));
    case PictureLoader::Icon:
        return loadIcon(std::move(data), iconSize);
    // The Wic loader goes to loadTiff; Wic, Bitmap, Png and Gif pass data as an lvalue, while the
    // others take it by move.
    case PictureLoader::Wic:
        return loadTiff(data);
    case PictureLoader::Bitmap:
        return loadBitmap(data);
    case PictureLoader::Jpeg:
        return loadJpeg(std::move(data));
    case PictureLoader::Png:
        return loadPng(data);
    case PictureLoader::Gif:
        return loadGif(data);
    }
    return nullptr; // not reached: every loader is handled above
}

std::unique_ptr<Picture> loadPictureFromFile(const QString& path, int iconSize) {
    // The extension first: for one not in the table, nothing is opened.
    const PictureLoader loader = findLoader(path.toStdU16String());
    return LoadPictureFromData(loader, readWholeFile(path), iconSize);
}

} // namespace quorbel
