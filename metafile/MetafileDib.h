#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "metafile/MetafileCanvas.h"

// Device-independent bitmaps: a BITMAPINFO (header, masks, colour table) and the pixel rows, as
// metafiles embed them and as bitmap files hold them. One decoder for both. Headers: the 12-byte
// core (OS/2 1.x) header with 3-byte colours, the OS/2 2.x header of 16 to 64 bytes, and the
// Windows headers of 40, 52, 56, 108 and 124 bytes.
namespace quorbel::metafile::detail {

struct Dib {
    const std::uint8_t* info = nullptr;
    std::size_t infoSize = 0;
    const std::uint8_t* bits = nullptr;
    std::size_t bitsSize = 0;
    std::uint32_t usage = 0; // DIB_RGB_COLORS 0, DIB_PAL_COLORS 1
    bool present() const { return info && infoSize >= 12 && bits; }
};

// A packed DIB (the header, its table, then the rows without a gap), as in Windows metafiles.
Dib packedDib(const std::uint8_t* data, std::size_t size, std::uint32_t usage);

// The DIB of a bitmap file (from its 14-byte file header on): the header and the colour table up
// to the offset of the pixels, which the file header gives, and the pixels to the file's end. A
// table shorter than the header says is what the offset leaves room for; an offset that points
// into the header or past the file is not believed, and the rows follow the table.
Dib bitmapFileDib(const std::uint8_t* data, std::size_t size);

struct DecodedDib {
    int width = 0;
    int height = 0;   // the height the header claims
    int firstRow = 0; // top-down index of the first decoded row
    int rows = 0;     // rows decoded: those the data holds
    bool bottomUp = true;
    bool hasAlpha = false; // 32-bit pixels whose alpha bytes are not all zero
};

// The largest bitmap decoded inside a metafile, in pixels.
inline constexpr std::int64_t kMaxDibPixels = std::int64_t{1} << 24;

struct DibLimits {
    std::int64_t maxWidth = std::int64_t{1} << 20;
    std::int64_t maxPixels = kMaxDibPixels; // rows beyond it are not decoded
    // Run-length data can describe any area in a few bytes. Inside a metafile, rows beyond what
    // the runs could fill are cut, so that a few bytes never make a huge bitmap; a bitmap file's
    // loader has counted the memory itself and wants every row.
    bool cutRunsToData = true;
    // What the runs leave out: transparent (a metafile leaves the destination there) or, false,
    // the table's first colour, as bitmap viewers fill it.
    bool skippedTransparent = true;
};

// Decodes into out (0xAARRGGBB, top-down, alpha 0xFF unless keepAlpha and the bitmap has
// alpha). A bitmap whose data hold fewer rows than its header claims decodes the rows it holds;
// a row counts when its pixels are there, its padding may be missing. An index past the colour
// table is black, as browsers draw it. false: a layout not supported, or no row at all.
bool decodeDib(const Dib& dib, std::vector<std::uint32_t>& out, DecodedDib& decoded,
               bool keepAlpha = false, const DibLimits& limits = {});

} // namespace quorbel::metafile::detail
