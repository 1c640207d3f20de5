#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <utility>

#include <QByteArray>

#include "core/PictureFormats.h"
#include "pictures/BitmapPicture.h"
#include "pictures/GifPicture.h"
#include "pictures/IconPicture.h"
#include "pictures/MetafilePicture.h"
#include "pictures/Picture.h"
#include "pictures/PngPicture.h"
#include "pictures/jpeg/JpegPicture.h"
#include "pictures/tiff/TiffPicture.h"

namespace quorbel {

// The one list of the loaders: a row for each PictureLoader, in the enum's order. The load picks
// its row by the loader; the pictures fuzz target picks a row by its input's first byte, and
// tools/make_fuzz_seeds.py reads the rows' order from this table, so the seeds' first bytes and
// the fuzz corpus name the same loaders as this table does.
struct LoaderRow {
    PictureLoader loader;
    std::unique_ptr<Picture> (*load)(QByteArray data, int iconSize);
};

inline constexpr std::array<LoaderRow, 7> kPictureLoaders{{
    {PictureLoader::Metafile, [](QByteArray d, int) { return loadMetafile(std::move(d)); }},
    {PictureLoader::Icon, [](QByteArray d, int size) { return loadIcon(std::move(d), size); }},
    {PictureLoader::Wic, [](QByteArray d, int) { return loadTiff(d); }},
    {PictureLoader::Bitmap, [](QByteArray d, int) { return loadBitmap(d); }},
    {PictureLoader::Jpeg, [](QByteArray d, int) { return loadJpeg(std::move(d)); }},
    {PictureLoader::Png, [](QByteArray d, int) { return loadPng(d); }},
    {PictureLoader::Gif, [](QByteArray d, int) { return loadGif(d); }},
}};

namespace loader_table {

// Row i is loader i. (Whether each row has a function cannot be asked here: under the sanitizers
// a lambda's function pointer is no constant; PictureLoadersTest loads through every row.)
constexpr bool inEnumOrder() {
    for (std::size_t i = 0; i < kPictureLoaders.size(); ++i) {
        if (static_cast<std::size_t>(kPictureLoaders[i].loader) != i)
            return false;
    }
    return true;
}

// Every loader that the formats table names has its row.
constexpr bool coversEveryFormat() {
    for (const PictureFormat& format : kPictureFormats) {
        if (static_cast<std::size_t>(format.loader) >= kPictureLoaders.size())
            return false;
    }
    return true;
}

// Every row's loader reads some format of the formats table: a loader without a kPictureFormats
// row would never be picked.
constexpr bool everyLoaderHasAFormat() {
    for (const LoaderRow& row : kPictureLoaders) {
        bool named = false;
        for (const PictureFormat& format : kPictureFormats)
            named = named || format.loader == row.loader;
        if (!named)
            return false;
    }
    return true;
}

} // namespace loader_table

static_assert(loader_table::inEnumOrder(),
              "kPictureLoaders: one row a loader, in the enum's order");
static_assert(loader_table::coversEveryFormat(), "kPictureLoaders: a format's loader has no row");
static_assert(loader_table::everyLoaderHasAFormat(),
              "kPictureFormats: a loader has no row (its extension, its filter text)");

} // namespace quorbel
