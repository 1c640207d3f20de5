#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include "pictures/PictureChecks.h"

// What the loaders share: their errors, Qt's reader, the conversion to a format the raster engine
// draws directly, and the refusal of a picture before its decoder allocates for it.
namespace quorbel {

// Throws Error with one of the texts of PictureMessages.h.
[[noreturn]] void failWith(const char16_t* message);

// The first image of data read by Qt's reader for format; a null image and the reader's message
// when it fails.
QImage readWithQt(const QByteArray& data, const char* format, QString* error, int imageIndex = 0);

// The same, throwing Error with the reader's message (or ours where it has none) when it fails.
QImage readWithQtOrFail(const QByteArray& data, const char* format);

// The format image is drawn from: premultiplied ARGB32 where it has alpha, else RGB32.
QImage::Format drawingFormatOf(const QImage& image);

// Converts in place where Qt can; throws Error(kOutOfMemory) when the copy cannot be made.
void convertForDrawing(QImage& image, QImage::Format format);

// Refuses a picture before its decoder allocates for it: one that its file cannot hold with
// cannotHold, one whose file and decoding together pass the allocation limit with kOutOfMemory.
void refuseBeyondHeader(qint64 fileBytes, const picture_checks::HeaderNeeds& needs,
                        const char16_t* cannotHold);

} // namespace quorbel
