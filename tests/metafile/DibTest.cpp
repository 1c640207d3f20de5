// The device-independent bitmap decoder as bitmap files feed it (bitmapFileDib): every header
// form, the colour tables of each, bit fields, runs. The metafile side of the same decoder is in
// MetafilePlayerTest.

#include <gtest/gtest.h>

#include <string>

#include "metafile/MetafileDib.h"
#include "tests/support/MetafileWriter.h"

namespace {

using namespace metafile_test;
using namespace quorbel::metafile::detail;

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                        kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

// A bitmap file: file header, info header, whatever follows it (masks, table), then the pixels
// at the offset the file header names (pixelsAt 0: right after what precedes them).
Bytes bitmapFile(const Bytes& header, const Bytes& table, const Bytes& pixels,
                 std::uint32_t pixelsAt = 0) {
    Bytes out = {'B', 'M'};
    const auto at =
        pixelsAt ? pixelsAt : static_cast<std::uint32_t>(14 + header.size() + table.size());
    put32(out, static_cast<std::uint32_t>(at + pixels.size()));
    put32(out, 0);
    put32(out, at);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), table.begin(), table.end());
    out.resize(at, 0);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

// A header of size bytes with the Windows and OS/2 2.x fields where it is long enough for them.
Bytes header(std::uint32_t size, std::int32_t width, std::int32_t height, std::uint32_t bits,
             std::uint32_t compression = 0, std::uint32_t used = 0,
             std::initializer_list<std::uint32_t> masks = {}) {
    Bytes h;
    if (size == 12) {
        put32(h, 12);
        put16(h, static_cast<std::uint32_t>(width));
        put16(h, static_cast<std::uint32_t>(height));
        put16(h, 1);
        put16(h, bits);
        return h;
    }
    put32(h, size);
    putI32(h, width);
    putI32(h, height);
    put16(h, 1);
    put16(h, bits);
    put32(h, compression);
    put32(h, 0);
    put32(h, 2835);
    put32(h, 2835);
    put32(h, used);
    put32(h, 0);
    for (const std::uint32_t m : masks)
        put32(h, m);
    h.resize(size, 0);
    return h;
}

Bytes colours(std::initializer_list<std::uint32_t> rgb, int entrySize = 4) {
    Bytes t;
    for (const std::uint32_t c : rgb) {
        for (int i = 0; i < 3; ++i)
            t.push_back(static_cast<std::uint8_t>((c >> (8 * i)) & 0xFF));
        if (entrySize == 4)
            t.push_back(0);
    }
    return t;
}

// Two rows of 4-byte-padded pixel bytes, bottom row first.
Bytes rows(Bytes bottom, Bytes top) {
    auto pad = [](Bytes r) {
        while (r.size() % 4)
            r.push_back(0);
        return r;
    };
    Bytes all = pad(std::move(bottom));
    const Bytes t = pad(std::move(top));
    all.insert(all.end(), t.begin(), t.end());
    return all;
}

DibLimits fileLimits() {
    DibLimits l;
    l.cutRunsToData = false;
    l.skippedTransparent = false;
    return l;
}

struct Result {
    bool ok = false;
    DecodedDib decoded;
    std::vector<std::uint32_t> pixels;
};

Result decodeFile(const Bytes& file, bool keepAlpha = false) {
    Result r;
    r.ok = decodeDib(bitmapFileDib(file.data(), file.size()), r.pixels, r.decoded, keepAlpha,
                     fileLimits());
    return r;
}

const std::vector<std::uint32_t> kQuads = {kRed, kGreen, kBlue, kWhite};

TEST(BitmapFiles, EveryHeaderFormDecodesToTheSamePicture) {
    // 2 by 2: top row red, green; bottom row blue, white.
    const auto table = {0xFF0000u, 0x00FF00u, 0x0000FFu, 0xFFFFFFu};
    const Bytes indexes = rows({2, 3}, {0, 1});
    const Bytes bgr = rows({255, 0, 0, 255, 255, 255}, {0, 0, 255, 0, 255, 0});
    // 11-11-10 bits: red, green and blue at their largest.
    auto px111110 = [](std::uint32_t v) {
        Bytes b;
        put32(b, v);
        return b;
    };
    auto cat = [](Bytes a, const Bytes& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const Bytes wide = cat(cat(px111110(0x3FF), px111110(0xFFFFFFFF)),
                           cat(px111110(0xFFE00000), px111110(0x001FFC00)));
    // 4-4-4-4 alpha, red, green, blue, stored top-down.
    const Bytes argb = rows({0x00, 0xFF, 0xF0, 0xF0}, {0x0F, 0xF0, 0xFF, 0xFF});
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        // The core header's table of 3-byte colours holds what the offset leaves room for: 4
        // entries, not the 256 that 8 bits could index; the rows start at the offset.
        {"12 bytes, 8 bits, 4 colours",
         bitmapFile(header(12, 2, 2, 8), colours(table, 3), indexes)},
        {"12 bytes, 24 bits", bitmapFile(header(12, 2, 2, 24), {}, bgr)},
        {"16 bytes (OS/2 2.x), 8 bits, a whole table",
         [&] {
             Bytes t = colours(table);
             t.resize(256 * 4, 0);
             return bitmapFile(header(16, 2, 2, 8), t, indexes);
         }()},
        {"64 bytes (OS/2 2.x), 8 bits, 4 colours used",
         bitmapFile(header(64, 2, 2, 8, 0, 4), colours(table), indexes)},
        {"40 bytes, 8 bits, 4 colours used",
         bitmapFile(header(40, 2, 2, 8, 0, 4), colours(table), indexes)},
        {"40 bytes, 24 bits, pixels past a gap", bitmapFile(header(40, 2, 2, 24), {}, bgr, 100)},
        {"52 bytes, 24-bit colour in 32-bit bit fields",
         bitmapFile(header(52, 2, 2, 32, 3, 0, {0xFF0000, 0xFF00, 0xFF}), {},
                    rows({255, 0, 0, 0, 255, 255, 255, 0}, {0, 0, 255, 0, 0, 255, 0, 0}))},
        {"56 bytes, 4-4-4-4 with alpha, top-down",
         bitmapFile(header(56, 2, -2, 16, 3, 0, {0x0F00, 0x00F0, 0x000F, 0xF000}), {}, argb)},
        {"108 bytes, 5-6-5", bitmapFile(header(108, 2, 2, 16, 3, 0, {0xF800, 0x07E0, 0x001F}), {},
                                        rows({0x1F, 0x00, 0xFF, 0xFF}, {0x00, 0xF8, 0xE0, 0x07}))},
        {"124 bytes, 11-11-10",
         bitmapFile(header(124, 2, 2, 32, 3, 0, {0xFFE00000, 0x001FFC00, 0x000003FF}), {}, wide)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = decodeFile(c.file);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.decoded.width, 2);
        EXPECT_EQ(r.decoded.rows, 2);
        EXPECT_EQ(r.pixels, kQuads);
    }
}

TEST(BitmapFiles, ChannelsOfAnyWidthScaleToEightBits) {
    // 11 bits of red at 1024 of 2047, 10 bits of blue at 1 of 1023, 11 bits of green at 0.
    Bytes px;
    put32(px, (1024u << 21) | 1u);
    Bytes masks;
    for (const std::uint32_t m : {0xFFE00000u, 0x001FFC00u, 0x000003FFu})
        put32(masks, m);
    const Result r = decodeFile(bitmapFile(header(40, 1, 1, 32, 3), masks, px));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels, std::vector<std::uint32_t>{0xFF800000});
}

TEST(BitmapFiles, AlphaOnlyWhereTheCallerKeepsIt) {
    // 4-4-4-4: a half-transparent red pixel.
    const Bytes file = bitmapFile(header(56, 1, 1, 16, 3, 0, {0x0F00, 0x00F0, 0x000F, 0xF000}), {},
                                  {0x00, 0x8F, 0, 0});
    const Result kept = decodeFile(file, true);
    ASSERT_TRUE(kept.ok);
    EXPECT_TRUE(kept.decoded.hasAlpha);
    EXPECT_EQ(kept.pixels, std::vector<std::uint32_t>{0x88FF0000});
    EXPECT_EQ(decodeFile(file, false).pixels, std::vector<std::uint32_t>{kRed});
}

TEST(BitmapFiles, IndexesPastTheTableAreBlack) {
    // Two colours used of 256; the table's room ends at the offset even where the header claims
    // more (the core header has no count at all).
    const Bytes px = rows({0, 1, 2, 200}, {});
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"a count of 2", bitmapFile(header(40, 4, 1, 8, 0, 2), colours({0xFF0000, 0x00FF00}), px)},
        {"a count of 256 and room for 2",
         bitmapFile(header(40, 4, 1, 8, 0, 256), colours({0xFF0000, 0x00FF00}), px)},
        {"a core header and room for 2",
         bitmapFile(header(12, 4, 1, 8), colours({0xFF0000, 0x00FF00}, 3), px)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = decodeFile(c.file);
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.pixels, (std::vector<std::uint32_t>{kRed, kGreen, kBlack, kBlack}));
    }
}

TEST(BitmapFiles, TheLastRowNeedsNoPadding) {
    // 1 by 2 at 24 bits: rows of 4 bytes; the top row's padding byte is missing.
    Bytes px = rows({0, 0, 255}, {255, 0, 0});
    px.pop_back();
    const Result r = decodeFile(bitmapFile(header(40, 1, 2, 24), {}, px));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.decoded.rows, 2);
    EXPECT_EQ(r.pixels, (std::vector<std::uint32_t>{kBlue, kRed}));
}

TEST(BitmapFiles, RunsFillEveryRowAndSkippedPixelsTakeTheFirstColour) {
    // 3 by 200 in 8-bit runs: one green pixel at the bottom left, then the end of the bitmap. A
    // metafile cuts such a header to what the runs could fill; a file keeps every row, and what
    // the runs leave out shows the table's first colour (blue), as ImageMagick draws it.
    const Result r = decodeFile(
        bitmapFile(header(40, 3, 200, 8, 1, 2), colours({0x0000FF, 0x00FF00}), {1, 1, 0, 1}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.decoded.rows, 200);
    ASSERT_EQ(r.pixels.size(), 600u);
    EXPECT_EQ(r.pixels[199 * 3], kGreen);
    EXPECT_EQ(r.pixels[199 * 3 + 1], kBlue);
    EXPECT_EQ(r.pixels[0], kBlue);

    Result inMetafile;
    const Bytes file =
        bitmapFile(header(40, 3, 200, 8, 1, 2), colours({0x0000FF, 0x00FF00}), {1, 1, 0, 1});
    ASSERT_TRUE(
        decodeDib(bitmapFileDib(file.data(), file.size()), inMetafile.pixels, inMetafile.decoded));
    EXPECT_LT(inMetafile.decoded.rows, 200);
    EXPECT_EQ(inMetafile.pixels.back(), 0u); // transparent
}

TEST(BitmapFiles, LayoutsNotReadAreRefused) {
    const Bytes px = rows({0, 0}, {0, 0});
    struct Case {
        const char* name;
        Bytes file;
    };
    const Case cases[] = {
        {"OS/2 Huffman", bitmapFile(header(64, 2, 2, 1, 3), colours({0, 0xFFFFFF}), px)},
        {"OS/2 24-bit runs", bitmapFile(header(64, 2, 2, 24, 4), {}, px)},
        {"2 bits", bitmapFile(header(40, 2, 2, 2), colours({0, 0, 0, 0}), px)},
        {"an embedded JPEG", bitmapFile(header(40, 2, 2, 0, 4), {}, px)},
        {"a header of 14 bytes", bitmapFile(header(14, 2, 2, 8), {}, px)},
        {"runs stored top-down", bitmapFile(header(40, 2, -2, 8, 1), colours({0}), {0, 1})},
        {"no pixels at all", bitmapFile(header(40, 2, 2, 24), {}, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(decodeFile(c.file).ok);
    }
}

TEST(BitmapFiles, AnOffsetIntoTheHeaderIsNotBelieved) {
    // The offset points into the header: the rows follow the table instead, as in a packed DIB.
    Bytes file = bitmapFile(header(40, 2, 2, 24), {},
                            rows({255, 0, 0, 255, 255, 255}, {0, 0, 255, 0, 255, 0}));
    set32(file, 10, 20);
    const Result r = decodeFile(file);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.pixels, kQuads);
}

} // namespace
