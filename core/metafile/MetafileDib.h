#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "MetafileCanvas.h"

// Device-independent bitmaps as metafiles embed them: a BITMAPINFO (header, masks, colour
// table) and the pixel rows, both bytes inside the file.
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

struct DecodedDib {
    int width = 0;
    int height = 0;   // the height the header claims
    int firstRow = 0; // top-down index of the first decoded row
    int rows = 0;     // rows decoded: those the data holds
    bool bottomUp = true;
    bool hasAlpha = false; // 32-bit pixels whose alpha bytes are not all zero
};

// The largest bitmap decoded, in pixels.
inline constexpr std::int64_t kMaxDibPixels = std::int64_t{1} << 24;

// Decodes into out (0xAARRGGBB, top-down, alpha 0xFF unless keepAlpha and the bitmap has
// alpha). A bitmap whose data hold fewer rows than its header claims decodes the rows it holds.
// false: a layout not supported, or no row at all.
bool decodeDib(const Dib& dib, std::vector<std::uint32_t>& out, DecodedDib& decoded,
               bool keepAlpha = false);

} // namespace quorbel::metafile::detail
