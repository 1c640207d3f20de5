#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The TIFF decoder, behind plain types: on Linux libtiff (TiffDecoder_libtiff.cpp) lives in a
// module of the program's own that the first TIFF read loads (TiffDecoder_posix.cpp), so that a
// start maps neither libtiff nor the libraries it pulls in; on Windows the Windows Imaging
// Component decodes (TiffDecoder_wic.cpp).
namespace quorbel::tiff_decoder {

// The first page of a TIFF file, as stored (an orientation tag is not applied): ARGB32 (on Linux
// premultiplied) where the page has an alpha channel, RGB32 otherwise. A null image when the
// decoder rejects the file or the page. Beyond the memory limit: on Linux throws
// Error(kOutOfMemory) before anything of the page's size is allocated; on Windows a null image.
//
// On Linux, while the module cannot be loaded, every call throws Error(tiffModuleNotLoaded). Grey,
// palette, RGB and CMYK pages are read from their strips or tiles, unsigned in every bit depth
// from 1 to 32, signed in 8, 16 and 32 bits, and as 16-, 32- and 64-bit floating point,
// interleaved or in planes; libtiff's RGBA interface reads the rest (YCbCr, CIE L*a*b*, LogLuv
// and the like), only up to 8 or 16 bits a sample.
QImage decodeFirstPage(const QByteArray& data);

#ifndef _WIN32
// Where the TIFF module is looked for: <libdir>/quorbel/ beside the program's bin/ folder (libdir
// is lib, or lib/<triplet> under /usr), in the build tree as installed.
QString modulePath();

// The boundary with the module: one function, found by name, that gives the table below. Nothing
// of ours is thrown across it.
enum Result : int {
    kDecoded = 0,
    kRejected = 1,    // the file or its first page is not what this reads: an invalid image
    kBeyondLimit = 2, // the page would pass the allocation limit; nothing of its size allocated
};
struct Functions {
    int (*decodeFirstPage)(const QByteArray& data, QImage* image); // a Result
};
inline constexpr char kEntryName[] = "quorbelTiffDecoder";
using Entry = const Functions* (*)();
#endif

} // namespace quorbel::tiff_decoder
