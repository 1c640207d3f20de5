#pragma once

#include <memory>

#include <QByteArray>
#include <QByteArrayView>

#include "pictures/Picture.h"
#include "pictures/PictureChecks.h"

namespace quorbel {

namespace picture_checks {

// Reads only the header and the first page's directory, and passes whatever it does not know.
// Uncompressed, PackBits, LZW and Deflate pages must fit the file at those codings' best ratios
// (1, 64, 3,641 and 1,032 bytes per byte); other codings only count.
HeaderNeeds tiffNeeds(QByteArrayView data);

} // namespace picture_checks

// After the check above, the first page by the platform's decoder (TiffDecoder.h); throws Error.
std::unique_ptr<Picture> loadTiff(const QByteArray& data);

} // namespace quorbel
