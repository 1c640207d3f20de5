#pragma once

#include <QByteArray>
#include <QImage>

namespace quorbel {

// The first page of a TIFF file, as stored (an orientation tag is not applied): ARGB32 (on Linux
// premultiplied) where the page has an alpha channel, RGB32 otherwise. A null image when the
// decoder rejects the file or the page. Beyond the memory limit: on Linux throws
// Error(kOutOfMemory) before anything of the page's size is allocated; on Windows a null image.
//
// Linux (TiffDecoder_libtiff.cpp): libtiff, in a module of the program's own that the first call
// loads (TiffDecoder_posix.cpp); while it cannot be loaded, every call throws
// Error(tiffModuleNotLoaded). Grey, palette, RGB and CMYK pages are read from their
// strips or tiles here, unsigned in every bit depth from 1 to 32, signed in 8, 16 and 32 bits, and
// as 16-, 32- and 64-bit floating point, interleaved or in planes; libtiff's RGBA interface reads
// the rest (YCbCr, CIE L*a*b*, LogLuv and the like), only up to 8 or 16 bits a sample.
// Windows (TiffDecoder_wic.cpp): the Windows Imaging Component.
QImage decodeTiff(const QByteArray& data);

#ifndef _WIN32
// Where the TIFF module is looked for: <libdir>/quorbel/ beside the program's bin/ folder (libdir
// is lib, or lib/<triplet> under /usr), in the build tree as installed.
QString tiffModulePath();
#endif

} // namespace quorbel
