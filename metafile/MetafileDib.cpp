/*
 * Decodes device-independent bitmaps found in metafile records and bitmap files into top-down
 * 32-bit ARGB pixels. packedDib and bitmapFileDib only split a buffer into its
 * header-and-colour-table part and its pixel bits. decodeDib reads the header through readLayout,
 * builds a 256-entry colour table, and either passes run-length data to decodeRle or unpacks plain
 * and bit-field rows itself. Only the rows the data and limits allow are produced, and DecodedDib
 * records the full height, the rows kept and the picture row they start at.
 */
#include "metafile/MetafileDib.h"

#include <algorithm>
#include <array>
#include <bit>

namespace quorbel::metafile::detail {

namespace {

// Gives 0 unless both bytes lie below size, so header fields past a short buffer read as 0; rd32
// joins two such reads, so with size 6 a read at 4 keeps its low half and gets 0 for the high
// half.
std::uint32_t rd16(const std::uint8_t* p, std::size_t size, std::size_t at) {
    return at + 2 <= size ? static_cast<std::uint32_t>(p[at] | (p[at + 1] << 8)) : 0;
}
std::uint32_t rd32(const std::uint8_t* p, std::size_t size, std::size_t at) {
    return rd16(p, size, at) | (rd16(p, size, at + 2) << 16);
}

// ORed onto colours that carry no alpha of their own.
constexpr std::uint32_t kOpaque = 0xFF000000u;

// The 16 colours of the default palette, for tables that hold palette indexes.
constexpr std::array<std::uint32_t, 16> kVga = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// What decoding needs from a header: the signed height (negative means top-down rows), where the
// colour table starts, how many entries it has and their size (4 bytes, 3 for core headers, 2 for
// palette indexes), and the bit-field masks.
struct Layout {
    std::int64_t width = 0, height = 0;
    std::uint32_t bitCount = 0, compression = 0;
    std::size_t tableAt = 0, tableEntries = 0, entrySize = 4;
    std::array<std::uint32_t, 4> masks{}; // r, g, b, a
};

// Tells headers apart by their leading size field and fails on unknown sizes, on sizes larger than
// the buffer, and on OS/2 compressions 3 and up.
bool readLayout(const std::uint8_t* info, std::size_t size, std::uint32_t usage, Layout& l) {
    const std::uint32_t headerSize = rd32(info, size, 0);
    std::uint32_t used = 0;
    // A core header has no compression and no used-colour count, so both stay 0.
    if (headerSize == 12) { // core header: 16-bit sizes, 3-byte colours
        l.width = rd16(info, size, 4);
        l.height = rd16(info, size, 6);
        l.bitCount = rd16(info, size, 10);
        l.tableAt = 12;
        l.entrySize = 3;
    } else if (headerSize >= 16 && headerSize <= size) {
        // The Windows headers are 40, 52, 56, 108 and 124 bytes long; the OS/2 2.x header is any
        // length from 16 to 64 with the same fields at the same places, those it leaves out 0.
        const bool os2 = headerSize < 40 || (headerSize > 40 && headerSize < 108 &&
                                             headerSize != 52 && headerSize != 56);
        // Fields beyond the header's own length read 0 even when the buffer has bytes there, so a
        // 16-byte header gets compression 0 and a used count of 0.
        auto field32 = [&](std::size_t at) {
            return at + 4 <= headerSize ? rd32(info, size, at) : 0;
        };
        // Cast through int32 so that a negative height survives into the 64-bit field.
        l.width = static_cast<std::int32_t>(field32(4));
        l.height = static_cast<std::int32_t>(field32(8));
        l.bitCount = rd16(info, size, 14);
        l.compression = field32(16);
        used = field32(32);
        l.tableAt = headerSize;
        // OS/2's 3 and 4 are Huffman and 24-bit runs, not bit fields: not read.
        if (os2 && l.compression >= 3)
            return false;
        // Headers of 52 bytes or more hold the masks at 40; shorter ones are followed by them,
        // which moves the table past 12 bytes of masks, or 16 with alpha. A 40-byte BI_BITFIELDS
        // header thus has masks at 40, 44 and 48 and its table at 52. A 52-byte header gets no
        // alpha mask.
        if (l.compression == 3 || l.compression == 6) { // BI_BITFIELDS, BI_ALPHABITFIELDS
            const std::size_t at = headerSize >= 52 ? 40 : headerSize;
            l.masks = {rd32(info, size, at), rd32(info, size, at + 4), rd32(info, size, at + 8),
                       headerSize >= 56                        ? rd32(info, size, 52)
                       : l.compression == 6 && headerSize < 52 ? rd32(info, size, at + 12)
                                                               : 0};
            if (headerSize < 52)
                l.tableAt += l.compression == 6 ? 16 : 12;
        }
    } else {
        return false;
    }
    // An 8-bit bitmap with a used count of 300 gets 256 entries, with 16 it gets 16, and with 0 it
    // gets 256; deeper bitmaps get none.
    if (l.bitCount <= 8)
        l.tableEntries = used != 0 ? std::min<std::size_t>(used, std::size_t{1} << l.bitCount)
                                   : std::size_t{1} << l.bitCount;
    else
        l.tableEntries = 0;
    // Usage 1 means the entries are 16-bit palette indexes, which tableColor maps to the default
    // colours.
    if (usage == 1)
        l.entrySize = 2;
    return true;
}

// Indexes past the counted entries, and entries cut off by the buffer, give opaque black. Palette
// indexes keep only their low 4 bits, so 17 gives the same colour as 1. Stored entries are blue,
// green, red, and any fourth byte is ignored.
std::uint32_t tableColor(const std::uint8_t* info, std::size_t size, const Layout& l,
                         std::size_t index) {
    if (index >= l.tableEntries)
        return kOpaque;
    const std::size_t at = l.tableAt + index * l.entrySize;
    if (l.entrySize == 2) {
        const std::uint32_t palette = rd16(info, size, at);
        return kOpaque | kVga[palette & 15];
    }
    if (at + 3 > size)
        return kOpaque;
    return kOpaque | (std::uint32_t{info[at + 2]} << 16) | (std::uint32_t{info[at + 1]} << 8) |
           info[at];
}

// A mask's value scaled to 8 bits.
std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask) {
    // A mask of 0 gives 0. Otherwise the masked bits are shifted down and scaled with rounding:
    // for 0x7C00, a field of 31 gives (31*255+15)/31 = 255 and a field of 16 gives 4095/31 = 132.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t bits = mask >> shift;
    const std::uint32_t value = (pixel & mask) >> shift;
    return static_cast<std::uint32_t>((std::uint64_t{value} * 255 + bits / 2) / bits);
}

} // namespace

// The bits start right after the colour table: a 40-byte 8-bit header with no used count puts them
// at 40+256*4 = 1064, or at 40+512 = 552 with usage 1. Returns an empty Dib if the table runs past
// the end.
Dib packedDib(const std::uint8_t* data, std::size_t size, std::uint32_t usage) {
    Layout l;
    if (!data || size < 12 || !readLayout(data, size, usage, l))
        return {};
    const std::size_t bitsAt = l.tableAt + l.tableEntries * l.entrySize;
    if (bitsAt > size)
        return {};
    return {data, bitsAt, data + bitsAt, size - bitsAt, usage};
}

// Skips the 14-byte file header. The pixel offset at byte 10 is used when it lies between the end
// of the info header and the end of the file; the info part then runs up to that offset. Otherwise
// packedDib places the bits right after the table.
Dib bitmapFileDib(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t fileHeader = 14;
    if (!data || size < fileHeader + 12)
        return {};
    const std::uint8_t* info = data + fileHeader;
    const std::size_t infoMax = size - fileHeader;
    const std::size_t pixelsAt = rd32(data, size, 10);
    const std::size_t headerSize = rd32(info, infoMax, 0);
    if (pixelsAt < fileHeader + headerSize || pixelsAt > size)
        return packedDib(info, infoMax, 0);
    return {info, pixelsAt - fileHeader, data + pixelsAt, size - pixelsAt, 0};
}

// Run-length encoded 8- and 4-bit bitmaps (bottom-up only). Pixels that the runs skip stay
// transparent, as the system leaves the destination there, or take the first colour.
bool decodeRle(const Dib& dib, const Layout& l, const std::array<std::uint32_t, 256>& table,
               std::vector<std::uint32_t>& out, DecodedDib& decoded, const DibLimits& limits) {
    // A negative (top-down) height fails here, since runs are read bottom-up only.
    const std::int64_t width = l.width, height = l.height;
    if (width <= 0 || height <= 0 || width > limits.maxWidth)
        return false;
    // Runs encode at most some hundred pixels a byte: a header that claims more than the data
    // could fill is cut, so that a few bytes never make a huge bitmap.
    const std::int64_t plausible = limits.cutRunsToData
                                       ? 128 * static_cast<std::int64_t>(dib.bitsSize) + width
                                       : height * width;
    // With runs cut to the data, 100 bytes and a width of 1000 allow (12800+1000)/1000 = 13 rows,
    // even if the header claims 10000; at least one row is kept.
    const std::int64_t rows =
        std::min({height, limits.maxPixels / width, std::max<std::int64_t>(plausible / width, 1)});
    decoded.width = static_cast<int>(width);
    decoded.height = static_cast<int>(std::min<std::int64_t>(height, INT32_MAX));
    decoded.rows = static_cast<int>(rows);
    decoded.bottomUp = true;
    // Height 100 with 13 kept rows gives firstRow 87.
    decoded.firstRow = static_cast<int>(height - rows); // the bottom rows come first
    decoded.hasAlpha = limits.skippedTransparent;
    out.assign(static_cast<std::size_t>(width * rows), limits.skippedTransparent ? 0 : table[0]);
    const bool four = l.compression == 2;
    const std::uint8_t* p = dib.bits;
    const std::size_t size = dib.bitsSize;
    std::size_t at = 0;
    std::int64_t x = 0, y = 0; // y counts up from the bottom row
    // Writes only inside the width and the kept rows, flipping y so out is top-down; x still
    // advances, so pixels past the edge are dropped. Indexes are masked to 8 bits.
    auto put = [&](std::uint32_t index) {
        if (x < width && y < rows)
            out[static_cast<std::size_t>((rows - 1 - y) * width + x)] = table[index & 0xFF];
        ++x;
    };
    while (at + 1 < size && y < rows) {
        const std::uint8_t count = p[at], value = p[at + 1];
        at += 2;
        // Encoded run: in 4-bit mode the high and low nibbles alternate, and the run stops at the
        // row's end instead of wrapping.
        if (count > 0) {
            for (int i = 0; i < count && x < width; ++i)
                put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            // Moves right and up by the next two bytes; skipped pixels keep the fill value.
            if (at + 1 >= size)
                break;
            x += p[at];
            y += p[at + 1];
            at += 2;
        } else { // absolute: value pixels, padded to a 16-bit boundary
            // Five 4-bit pixels take 3 bytes and advance 4; three 8-bit pixels take 3 and advance
            // 4.
            const std::size_t bytes = four ? (value + 1u) / 2 : value;
            if (at + bytes > size)
                break;
            for (int i = 0; i < value; ++i)
                put(four ? ((i & 1) ? p[at + i / 2] & 15 : p[at + i / 2] >> 4) : p[at + i]);
            at += (bytes + 1) & ~std::size_t{1};
        }
    }
    return true;
}

bool decodeDib(const Dib& dib, std::vector<std::uint32_t>& out, DecodedDib& decoded, bool keepAlpha,
               const DibLimits& limits) {
    Layout l;
    if (!dib.present() || !readLayout(dib.info, dib.infoSize, dib.usage, l))
        return false;
    // Plain data of any of these depths, bit fields only at 16 or 32 bits, and RLE only as 8-bit
    // type 1 or 4-bit type 2.
    const bool knownDepth = l.bitCount == 1 || l.bitCount == 4 || l.bitCount == 8 ||
                            l.bitCount == 16 || l.bitCount == 24 || l.bitCount == 32;
    const bool bitfields = l.compression == 3 || l.compression == 6;
    const bool rle =
        (l.compression == 1 && l.bitCount == 8) || (l.compression == 2 && l.bitCount == 4);
    if (!knownDepth || !(l.compression == 0 || bitfields || rle))
        return false;
    if (bitfields && l.bitCount != 16 && l.bitCount != 32)
        return false;
    // Indexes past the table are black.
    std::array<std::uint32_t, 256> table;
    table.fill(kOpaque);
    // At most 256 entries are copied, since no index can reach further.
    for (std::size_t i = 0; i < l.tableEntries && i < table.size(); ++i)
        table[i] = tableColor(dib.info, dib.infoSize, l, i);
    if (rle)
        return decodeRle(dib, l, table, out, decoded, limits);
    const std::int64_t width = l.width;
    const std::int64_t height = l.height < 0 ? -l.height : l.height;
    if (width <= 0 || height <= 0 || width > limits.maxWidth)
        return false;
    // Rows are padded to 4 bytes: width 3 at 24 bits gives a stride of 12 and rowBytes of 9.
    const std::int64_t stride = (width * l.bitCount + 31) / 32 * 4;
    // The last row needs its pixels, not its padding: some writers leave that off.
    const std::int64_t rowBytes = (width * l.bitCount + 7) / 8;
    const auto available = static_cast<std::int64_t>(dib.bitsSize);
    // With stride 12, rowBytes 9 and 33 bytes available, (33-9)/12+1 = 3 rows are kept, then
    // capped by maxPixels.
    std::int64_t rows =
        available < rowBytes ? 0 : std::min(height, (available - rowBytes) / stride + 1);
    rows = std::min<std::int64_t>(rows, limits.maxPixels / width);
    if (rows <= 0)
        return false;
    decoded.width = static_cast<int>(width);
    decoded.height = static_cast<int>(std::min<std::int64_t>(height, INT32_MAX));
    decoded.rows = static_cast<int>(rows);
    decoded.bottomUp = l.height > 0;
    // Bottom-up data start with the picture's last row.
    decoded.firstRow = decoded.bottomUp ? static_cast<int>(height - rows) : 0;
    decoded.hasAlpha = false;
    out.resize(static_cast<std::size_t>(width * rows));

    // Plain 16-bit data are taken as 5-5-5 with no alpha, and plain 32-bit data take the top byte
    // as alpha.
    std::array<std::uint32_t, 4> masks = l.masks;
    if (!bitfields) {
        if (l.bitCount == 16)
            masks = {0x7C00, 0x03E0, 0x001F, 0};
        else
            masks = {0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000u};
    }
    std::uint32_t alphaSeen = 0;
    // Rows are read in stored order; bottom-up data are written from the end of out, so out always
    // reads top-down.
    for (std::int64_t r = 0; r < rows; ++r) {
        const std::uint8_t* src = dib.bits + r * stride;
        const std::int64_t topDown = decoded.bottomUp ? rows - 1 - r : r;
        std::uint32_t* dst = out.data() + topDown * width;
        switch (l.bitCount) {
        case 1:
            // The most significant bit is the leftmost pixel; at 4 bits the high nibble comes
            // first.
            for (std::int64_t x = 0; x < width; ++x)
                dst[x] = table[(src[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (std::int64_t x = 0; x < width; ++x)
                dst[x] = table[(src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15];
            break;
        case 8:
            for (std::int64_t x = 0; x < width; ++x)
                dst[x] = table[src[x]];
            break;
        case 16:
            for (std::int64_t x = 0; x < width; ++x) {
                // Each 16-bit pixel is little-endian.
                const std::uint32_t p = src[2 * x] | (src[2 * x + 1] << 8);
                const std::uint32_t a = masks[3] ? channel(p, masks[3]) : 0;
                alphaSeen |= a;
                dst[x] = (a << 24) | (channel(p, masks[0]) << 16) | (channel(p, masks[1]) << 8) |
                         channel(p, masks[2]);
            }
            break;
        case 24:
            for (std::int64_t x = 0; x < width; ++x)
                dst[x] = kOpaque | (std::uint32_t{src[3 * x + 2]} << 16) |
                         (std::uint32_t{src[3 * x + 1]} << 8) | src[3 * x];
            break;
        case 32:
            for (std::int64_t x = 0; x < width; ++x) {
                const std::uint32_t p =
                    static_cast<std::uint32_t>(src[4 * x]) | (std::uint32_t{src[4 * x + 1]} << 8) |
                    (std::uint32_t{src[4 * x + 2]} << 16) | (std::uint32_t{src[4 * x + 3]} << 24);
                const std::uint32_t a = masks[3] ? channel(p, masks[3]) : 0;
                alphaSeen |= a;
                dst[x] = (a << 24) | (channel(p, masks[0]) << 16) | (channel(p, masks[1]) << 8) |
                         channel(p, masks[2]);
            }
            break;
        }
    }
    if (l.bitCount == 16 || l.bitCount == 32) {
        // If every alpha value is zero, alpha counts as absent, so a 32-bit bitmap that leaves its
        // top byte at 0 is drawn opaque instead of invisible.
        decoded.hasAlpha = alphaSeen != 0;
        // Alpha only where the caller blends with it and the bitmap has any; else opaque.
        if (!keepAlpha || !decoded.hasAlpha)
            for (auto& p : out)
                p |= kOpaque;
    }
    return true;
}

} // namespace quorbel::metafile::detail
