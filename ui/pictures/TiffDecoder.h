#pragma once

#include <QByteArray>
#include <QImage>

namespace quorbel {

#ifndef _WIN32
// The first page of a TIFF file decoded by libtiff, as stored (an orientation tag is not
// applied): premultiplied ARGB32 where the page has an alpha channel, RGB32 otherwise. A null
// image when libtiff rejects the file or the page. Throws Error(kOutOfMemory) for a page whose
// decoding would pass the allocation limit, before anything of its size is allocated.
//
// Grey, palette, RGB and CMYK pages are read from their strips or tiles here, in every bit depth
// from 1 to 32 and as 16-, 32- and 64-bit floating point, interleaved or in planes; libtiff's
// RGBA interface reads the rest (YCbCr, CIE L*a*b*, LogLuv and the like), which it does only up
// to 8 or 16 bits a sample.
QImage decodeTiffWithLibtiff(const QByteArray& data);
#endif

} // namespace quorbel
