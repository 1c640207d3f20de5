#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QRgba64>

#include "pictures/Picture.h"
#include "pictures/PictureChecks.h"

namespace quorbel {

namespace picture_checks {

bool hasPngSignature(QByteArrayView data);

// Reads only the header and the lengths of the chunks, and passes whatever it does not know. The
// image data, all IDAT chunks, must inflate to the picture's pixels: deflate yields at most 1,032
// bytes per byte.
HeaderNeeds pngNeeds(QByteArrayView data);

} // namespace picture_checks

// Qt 6.4's PNG reader misplaces the samples of a 16-bit RGB picture with a transparent colour
// (a tRNS chunk): it draws vertical stripes. Such a file is read without its tRNS chunk, which Qt
// reads right, and the colour is made transparent here, compared at the full 16 bits as the
// format says.
struct PngColourKey {
    QByteArray withoutKey; // the file without its tRNS chunk
    QRgba64 colour;        // the transparent colour, alpha ignored
};

// The key of a 16-bit RGB file that has one before its image data; nullopt for every other file,
// which Qt's reader reads whole.
std::optional<PngColourKey> takeWideColourKey(QByteArrayView data);

// image, as Qt read the file without its key, with every pixel of the key's colour transparent:
// RGBA64. Throws Error(kOutOfMemory) when the conversion cannot be made.
void applyColourKey(QImage& image, QRgba64 colour);

// After the checks above, through Qt's reader; throws Error.
std::unique_ptr<Picture> loadPng(const QByteArray& data);

} // namespace quorbel
