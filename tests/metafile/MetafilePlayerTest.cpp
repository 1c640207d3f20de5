// The metafile player, record family by record family, on hand-built files: what reaches the
// canvas (geometry in target pixels, styles, text, bitmaps, clips) is checked exactly.
//
// The EMF writer's frame is 100 by 100 reference pixels; playInto() plays into 200 by 100, so a
// logical point (x, y) in MM_TEXT lands at (2x, y).

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <span>
#include <string_view>

#include "metafile/MetafilePlayer.h"
#include "tests/support/MetafileWriter.h"

namespace {

using namespace metafile_test;
using namespace quorbel::metafile;
using Kind = Call::Kind;

// The stock-object flag as a signed 32-bit value, so it can be ORed into the int32 parameters that
// rec takes.
constexpr std::int32_t kStock = static_cast<std::int32_t>(gdi::kStockObject);

// The sizes are compared with ASSERT first, so the loop never indexes past the recorded points;
// coordinates are doubles, hence the tolerance.
void expectPoints(const Call& call, std::vector<Point> expected) {
    ASSERT_EQ(call.points.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(call.points[i].x, expected[i].x, 1e-6) << "point " << i;
        EXPECT_NEAR(call.points[i].y, expected[i].y, 1e-6) << "point " << i;
    }
}

// The verbs a rectangle produces: a move to its first corner, three lines, then a close.
std::vector<Verb> closedQuad() {
    return {Verb::MoveTo, Verb::LineTo, Verb::LineTo, Verb::LineTo, Verb::Close};
}

// Packs 32-bit floats and then 32-bit integers, as a transform record needs its six matrix values
// followed by a mode.
Bytes floats(std::initializer_list<float> values, std::initializer_list<std::uint32_t> tail = {}) {
    Bytes b;
    for (const float v : values)
        putF32(b, v);
    for (const std::uint32_t v : tail)
        put32(b, v);
    return b;
}

// --- Header -------------------------------------------------------------------------------

TEST(MetafileHeader, SizesFromTheFrameAndTheBoundingBox) {
    // A size of nullopt means readHeader must refuse the data.
    struct Case {
        const char* name;
        Bytes data;
        std::optional<std::pair<int, int>> size;
    };
    Bytes badChecksum = Wmf(1000, 500).finish();
    // Byte 20 begins the checksum, as the next test shows, so flipping one of its bits makes it
    // disagree with the header.
    badChecksum[20] ^= 1;
    Bytes noInch = Wmf(1000, 500).finish();
    // Zeroes the units-per-inch field at bytes 14 and 15 but leaves the checksum as it was.
    noInch[14] = noInch[15] = 0;
    // An enhanced frame of 2540 by 1270 hundredths of a millimetre is one inch by half an inch,
    // hence 96 by 48 pixels.
    const Case cases[] = {
        {"enhanced, 25.4 by 12.7 mm", Emf(2540, 1270).finish(), std::pair{96, 48}},
        {"enhanced frame of 2^31 units: clamped, not wrapped", Emf(INT32_MAX, INT32_MAX).finish(),
         std::pair{81164736, 81164736}},
        {"enhanced, cut to 44 bytes",
         [] {
             // 44 bytes still hold every header field that readHeader needs; the 43-byte case
             // shows that a single byte fewer is refused.
             Bytes b = Emf(2540, 1270).finish();
             b.resize(44);
             return b;
         }(),
         std::pair{96, 48}},
        {"enhanced, cut to 43 bytes",
         [] {
             Bytes b = Emf(2540, 1270).finish();
             b.resize(43);
             return b;
         }(),
         std::nullopt},
        {"placeable, 1 by 0.5 inch", Wmf(1000, 500).finish(), std::pair{96, 48}},
        {"placeable with a wrong checksum", badChecksum, std::nullopt},
        {"placeable with a field changed behind its checksum", noInch, std::nullopt},
        {"neither", Bytes(64, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto header = readHeader(c.data);
        // Presence is asserted before either optional is dereferenced.
        ASSERT_EQ(header.has_value(), c.size.has_value());
        if (header) {
            EXPECT_EQ(header->width, c.size->first);
            EXPECT_EQ(header->height, c.size->second);
        }
    }
}

TEST(MetafileHeader, PlaceableWithoutUnitsPerInchIsStillNotValid) {
    // The checksum must match the changed field too; with it, a zero inch loads at size 0.
    Bytes data = Wmf(1000, 500).finish();
    data[14] = data[15] = 0;
    // The checksum is the XOR of the ten little-endian 16-bit words in bytes 0 to 19, stored at
    // bytes 20 and 21; recomputing it makes the header with no units per inch consistent.
    std::uint16_t checksum = 0;
    for (std::size_t at = 0; at < 20; at += 2)
        checksum ^= static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
    data[20] = static_cast<std::uint8_t>(checksum & 0xFF);
    data[21] = static_cast<std::uint8_t>(checksum >> 8);
    const auto header = readHeader(data);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 0);
    // The header is accepted at width 0, but playback draws no path from it.
    EXPECT_TRUE(playInto(data).of(Kind::Path).empty());
}

// --- Mapping --------------------------------------------------------------------------------

TEST(MetafileMapping, MapModesWindowsViewportsAndWorldTransforms) {
    struct Case {
        const char* name;
        Emf emf;
        std::vector<Point> corners; // of the rectangle (10, 20)-(30, 40) in its own units
    };
    // Cases hold Emf by value and the loop appends to each one, so every case starts from a fresh
    // writer.
    auto emf = [] { return Emf(); };
    std::vector<Case> cases;
    cases.push_back({"MM_TEXT: reference pixels", emf(), {{20, 20}, {60, 20}, {60, 40}, {20, 40}}});
    {
        Emf e;
        // Anisotropic mode with window 10 by 10 and viewport 20 by 10 doubles x; the window origin
        // (10, 20) moves the rectangle's corner to 0, so x 30 becomes (30 - 10) * 2 = 40 reference
        // pixels, then 80 target pixels.
        e.rec(emf::kSetMapMode, {8})
            .rec(emf::kSetWindowExt, {10, 10})
            .rec(emf::kSetViewportExt, {20, 10})
            .rec(emf::kSetWindowOrg, {10, 20});
        cases.push_back({"anisotropic, window origin", e, {{0, 0}, {80, 0}, {80, 20}, {0, 20}}});
    }
    {
        Emf e;
        // Isotropic mode uses the smaller of the two scales, 1, on both axes, so the result
        // matches MM_TEXT.
        e.rec(emf::kSetMapMode, {7})
            .rec(emf::kSetWindowExt, {10, 10})
            .rec(emf::kSetViewportExt, {20, 10});
        cases.push_back(
            {"isotropic keeps the smaller scale", e, {{20, 20}, {60, 20}, {60, 40}, {20, 40}}});
    }
    {
        // 0.1 mm units, y up: 10 units are 1 mm, 4 reference pixels.
        Emf e;
        // The y values come out negative because y grows upwards in this mode: y 20 is 8 reference
        // pixels above the origin.
        e.rec(emf::kSetMapMode, {2});
        cases.push_back(
            {"MM_LOMETRIC: y grows upwards", e, {{8, -8}, {24, -8}, {24, -16}, {8, -16}}});
    }
    {
        Emf e;
        // A translation of 5 logical units moves x 10 to 15, which is 30 target pixels.
        e.raw(emf::kSetWorldTransform, floats({1, 0, 0, 1, 5, 0}));
        cases.push_back({"world transform", e, {{30, 20}, {70, 20}, {70, 40}, {30, 40}}});
    }
    {
        // Scale by 2 then, multiplied on the left, a translation applied before it.
        Emf e;
        // Mode 2 multiplies the translation on the left, so it is applied before the scale: (10 -
        // 10) * 2 = 0 and (30 - 10) * 2 = 40, which doubles again to 80 on the target.
        e.raw(emf::kSetWorldTransform, floats({2, 0, 0, 2, 0, 0}))
            .raw(emf::kModifyWorldTransform, floats({1, 0, 0, 1, -10, -20}, {2}));
        cases.push_back(
            {"world transform, left multiply", e, {{0, 0}, {80, 0}, {80, 40}, {0, 40}}});
    }
    {
        Emf e;
        // A transform with a zero determinant and one containing NaN are both ignored, so the
        // identity stays and the corners match MM_TEXT.
        e.raw(emf::kSetWorldTransform, floats({0, 0, 0, 0, 5, 5}))
            .raw(emf::kSetWorldTransform, floats({NAN, 0, 0, 1, 0, 0}));
        cases.push_back({"singular and NaN transforms are refused",
                         e,
                         {{20, 20}, {60, 20}, {60, 40}, {20, 40}}});
    }
    {
        Emf e;
        // Restoring two levels goes back past both origin changes to the state before the first
        // save.
        e.rec(emf::kSaveDc, {})
            .rec(emf::kSetWindowOrg, {10, 20})
            .rec(emf::kSaveDc, {})
            .rec(emf::kSetWindowOrg, {-50, -50})
            .rec(emf::kRestoreDc, {-2});
        cases.push_back({"restore two levels back", e, {{20, 20}, {60, 20}, {60, 40}, {20, 40}}});
    }
    {
        Emf e;
        // Only one level is saved, so -3 is refused and the origin (10, 20) set after the save
        // stays in force.
        e.rec(emf::kSaveDc, {}).rec(emf::kSetWindowOrg, {10, 20}).rec(emf::kRestoreDc, {-3});
        cases.push_back(
            {"restore past the saved levels is refused", e, {{0, 0}, {40, 0}, {40, 20}, {0, 20}}});
    }
    // A non-const reference, because the rectangle is appended to each case's writer before it is
    // finished.
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.emf.rec(emf::kRectangle, {10, 20, 30, 40});
        const auto canvas = playInto(c.emf.finish());
        const auto paths = canvas.of(Kind::Path);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0]->verbs, closedQuad());
        expectPoints(*paths[0], c.corners);
    }
}

TEST(MetafileMapping, ADescriptionRightAfterTheBasicHeaderIsNoMicrometreSize) {
    // The same picture three times: a plain 88-byte header; a description at offset 88 whose text
    // fills bytes 100 to 107; and a header with the extensions, the description after them. The
    // first two must scale alike (by the millimetre size); the third by its micrometres.
    const auto withDescription = [](std::uint32_t at, std::u16string_view text,
                                    std::optional<std::pair<std::int32_t, std::int32_t>> um) {
        // Builds a header padded with zeros to at, optionally writes the micrometre width and
        // height at offsets 100 and 104, appends the text as UTF-16LE padded to four bytes, and
        // then records the header size at offset 4, the character count at 60 and the description
        // offset at 64.
        Emf e;
        Bytes& b = e.bytes();
        b.resize(at, 0);
        if (um) {
            set32(b, 100, static_cast<std::uint32_t>(um->first));
            set32(b, 104, static_cast<std::uint32_t>(um->second));
        }
        for (char16_t c : text) {
            b.push_back(static_cast<std::uint8_t>(c & 0xFF));
            b.push_back(static_cast<std::uint8_t>(c >> 8));
        }
        while (b.size() % 4)
            b.push_back(0);
        set32(b, 4, static_cast<std::uint32_t>(b.size()));
        set32(b, 60, static_cast<std::uint32_t>(text.size()));
        set32(b, 64, at);
        e.rec(emf::kRectangle, {10, 20, 30, 40});
        return e.finish();
    };
    // Plays into a 100 by 100 target at the origin, not playInto's 200 by 100, and returns the
    // single path's points.
    const auto square = [](const Bytes& emf) {
        RecordingCanvas canvas;
        play(emf, canvas, 0, 0, 100, 100);
        const auto paths = canvas.of(Kind::Path);
        EXPECT_EQ(paths.size(), 1u);
        return paths.empty() ? std::vector<Point>{} : paths[0]->points;
    };
    Emf plain;
    plain.rec(emf::kRectangle, {10, 20, 30, 40});
    const auto reference = square(plain.finish());
    ASSERT_FALSE(reference.empty());
    using namespace std::string_view_literals;
    // The description starts at 88, so its characters fill bytes 100 to 107; they must not be read
    // as a micrometre size, and the square must match the plain header's to within 1e-9.
    const auto described = square(withDescription(88, u"Inkscape\0Drawing\0\0"sv, std::nullopt));
    ASSERT_EQ(described.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
        EXPECT_NEAR(described[i].x, reference[i].x, 1e-9) << i;
        EXPECT_NEAR(described[i].y, reference[i].y, 1e-9) << i;
    }
    // Micrometres of half the millimetre size: twice the pixels per millimetre, so the frame
    // spans twice the reference pixels and the square comes out at half the size.
    const auto extended = square(withDescription(108, u"Chart\0\0"sv, std::pair{125000, 125000}));
    ASSERT_EQ(extended.size(), reference.size());
    // Point 2 is the corner (30, 40), the farthest from the origin, so halving its coordinates
    // shows that the whole mapping scale has halved.
    EXPECT_NEAR(extended[2].x, reference[2].x / 2, 1e-6);
    EXPECT_NEAR(extended[2].y, reference[2].y / 2, 1e-6);
}

TEST(MetafileMapping, TheFrameFillsTheTargetWhereverItStands) {
    // A frame from (2.5, 5) mm, reference pixels (10, 20): that corner lands on the target's
    // corner, and the target's offset is kept.
    Emf e;
    Bytes& b = e.bytes();
    // Writes the frame's left and top, in hundredths of a millimetre, as 250 and 500.
    set32(b, 24, 250);
    set32(b, 28, 500);
    e.rec(emf::kRectangle, {10, 20, 30, 40});
    RecordingCanvas canvas;
    // The target is offset to (7, 3), so the frame's corner must land there rather than at the
    // origin.
    play(e.finish(), canvas, 7, 3, 200, 100);
    const auto paths = canvas.of(Kind::Path);
    ASSERT_EQ(paths.size(), 1u);
    // The frame is now 90 by 80 reference pixels from (10, 20).
    const double sx = 200.0 / 90, sy = 100.0 / 80;
    // The rectangle's corner (10, 20) is the frame's corner, so it maps to (7, 3); its 20-unit
    // sides are stretched by sx and sy.
    expectPoints(*paths[0],
                 {{7, 3}, {7 + 20 * sx, 3}, {7 + 20 * sx, 3 + 20 * sy}, {7, 3 + 20 * sy}});
}

// --- Objects, pens and brushes -------------------------------------------------------------

TEST(MetafileObjects, PensAndBrushesFromTheTableAndTheStock) {
    Emf e;
    e.rec(emf::kCreatePen, {1, 1, 0, 0, 0x0000FF})           // PS_DASH, cosmetic, red
        .rec(emf::kCreateBrushIndirect, {2, 2, 0x00FF00, 4}) // hatched, green, cross
        .rec(emf::kSelectObject, {1})
        .rec(emf::kSelectObject, {2})
        .rec(emf::kRectangle, {0, 0, 10, 10})
        .rec(emf::kSetBkMode, {1})
        .rec(emf::kSelectObject, {kStock | 8}) // NULL_PEN
        .rec(emf::kRectangle, {0, 0, 10, 10})
        .rec(emf::kSelectObject, {kStock | 7}) // BLACK_PEN
        .rec(emf::kSelectObject, {kStock | 5}) // NULL_BRUSH
        .rec(emf::kRectangle, {0, 0, 10, 10})
        // A deleted object selects nothing: the black pen stays.
        .rec(emf::kDeleteObject, {1})
        .rec(emf::kSelectObject, {1})
        .rec(emf::kSelectObject, {99999}) // past the table
        .rec(emf::kSelectObject, {kStock | 3})
        .rec(emf::kRectangle, {0, 0, 10, 10});
    // Four rectangles are drawn, so four paths; the records after the third change the selection
    // but draw nothing themselves.
    const auto paths = playInto(e.finish()).of(Kind::Path);
    ASSERT_EQ(paths.size(), 4u);

    EXPECT_TRUE(paths[0]->hasPen);
    EXPECT_EQ(paths[0]->pen.color, (Rgb{255, 0, 0}));
    // A cosmetic pen has width 0, whatever the mapping.
    EXPECT_EQ(paths[0]->pen.width, 0);
    EXPECT_EQ(paths[0]->pen.dash, Dash::Dash);
    ASSERT_EQ(paths[0]->pen.patternLength, 2);
    EXPECT_EQ(paths[0]->pen.pattern[0], 18);
    EXPECT_EQ(paths[0]->pen.pattern[1], 6);
    ASSERT_TRUE(paths[0]->hasBrush);
    EXPECT_EQ(paths[0]->brush.kind, Brush::Kind::Hatched);
    EXPECT_EQ(paths[0]->brush.hatch, Hatch::Cross);
    EXPECT_EQ(paths[0]->brush.color, (Rgb{0, 255, 0}));
    // The background mode still has its initial value here, so a hatched brush gets an opaque
    // background.
    EXPECT_TRUE(paths[0]->brush.opaqueBackground);

    // The stock null pen leaves the path with no pen at all.
    EXPECT_FALSE(paths[1]->hasPen);
    EXPECT_FALSE(paths[1]->brush.opaqueBackground); // transparent background mode

    EXPECT_TRUE(paths[2]->hasPen);
    EXPECT_EQ(paths[2]->pen.color, (Rgb{0, 0, 0}));
    // The stock null brush means no fill, and the stock black pen replaces the red one.
    EXPECT_FALSE(paths[2]->hasBrush);

    // Deleting object 1 and then selecting it, or selecting an index past the table, changes
    // nothing, so the black pen from before stays.
    EXPECT_EQ(paths[3]->pen.color, (Rgb{0, 0, 0}));
    EXPECT_EQ(paths[3]->pen.dash, Dash::Solid);
    ASSERT_TRUE(paths[3]->hasBrush);
    EXPECT_EQ(paths[3]->brush.color, (Rgb{64, 64, 64})); // DKGRAY_BRUSH
}

TEST(MetafileObjects, GeometricPenWidthsAndUserDashesScaleWithTheMapping) {
    // Target pixels per logical unit: sqrt(2 * 1).
    const double scale = std::sqrt(2.0);
    Bytes pen;
    for (std::uint32_t v : {1u, 0u, 0u, 0u, 0u})
        put32(pen, v);                        // ihPen, offBmi, cbBmi, offBits, cbBits
    put32(pen, 0x10000 | 0x200 | 0x2000 | 7); // geometric, flat, miter, user style
    put32(pen, 4);                            // width
    put32(pen, 0);                            // BS_SOLID
    put32(pen, 0xFF0000);                     // blue
    put32(pen, 0);
    put32(pen, 3); // three entries: the last is repeated as its own gap
    for (std::uint32_t v : {6u, 2u, 1u})
        put32(pen, v);
    Emf e;
    // LineTo starts at the current position, which is still the origin because nothing has moved
    // it.
    e.raw(emf::kExtCreatePen, pen).rec(emf::kSelectObject, {1}).rec(emf::kLineTo, {10, 10});
    const auto paths = playInto(e.finish()).of(Kind::Path);
    ASSERT_EQ(paths.size(), 1u);
    const Pen& p = paths[0]->pen;
    EXPECT_EQ(p.color, (Rgb{0, 0, 255}));
    // A geometric pen's width is in logical units, so it scales: 4 * sqrt(2) target pixels.
    EXPECT_NEAR(p.width, 4 * scale, 1e-9);
    EXPECT_EQ(p.cap, Cap::Flat);
    EXPECT_EQ(p.join, Join::Miter);
    EXPECT_EQ(p.dash, Dash::Custom);
    // The user style's three entries become four in the pattern: 6, 2, 1 and 1 again, each
    // multiplied by the same scale.
    ASSERT_EQ(p.patternLength, 4);
    EXPECT_NEAR(p.pattern[0], 6 * scale, 1e-9);
    EXPECT_NEAR(p.pattern[2], 1 * scale, 1e-9);
    EXPECT_NEAR(p.pattern[3], 1 * scale, 1e-9);
    EXPECT_FALSE(paths[0]->hasBrush); // a line is never filled
    // From the origin to (10, 10) logical, which is (20, 10) on the target.
    expectPoints(*paths[0], {{0, 0}, {20, 10}});
}

// --- Shapes ---------------------------------------------------------------------------------

TEST(MetafileShapes, LinesPolygonsCurvesAndEllipses) {
    struct Case {
        const char* name;
        std::function<void(Emf&)> write;
        std::vector<Verb> verbs;
        bool filled;
        std::vector<Point> points; // empty: not compared
    };
    using V = Verb;
    const Case cases[] = {
        {"polyline",
         [](Emf& e) {
             // Four zeros for the bounds, a count of 3, then the points (1, 2), (3, 4) and (5, 6),
             // whose x values double on the target.
             e.rec(emf::kPolyline, {0, 0, 0, 0, 3, 1, 2, 3, 4, 5, 6});
         },
         {V::MoveTo, V::LineTo, V::LineTo},
         false,
         {{2, 2}, {6, 4}, {10, 6}}},
        {"16-bit polyline: the same",
         [](Emf& e) {
             Bytes b;
             for (int i = 0; i < 4; ++i)
                 put32(b, 0);
             put32(b, 3);
             for (std::uint32_t v : {1u, 2u, 3u, 4u, 5u, 6u})
                 put16(b, v);
             // The same bounds and count, but with the points packed as 16-bit values; the output
             // must be identical.
             e.raw(emf::kPolyline16, b);
         },
         {V::MoveTo, V::LineTo, V::LineTo},
         false,
         {{2, 2}, {6, 4}, {10, 6}}},
        {"polygon",
         [](Emf& e) {
             // A polygon is closed and filled, unlike a polyline.
             e.rec(emf::kPolygon, {0, 0, 0, 0, 3, 0, 0, 10, 0, 0, 10});
         },
         {V::MoveTo, V::LineTo, V::LineTo, V::Close},
         true,
         {{0, 0}, {20, 0}, {0, 10}}},
        {"poly-polygon of two triangles",
         [](Emf& e) {
             // Bounds, two polygons, 6 points in all, 3 per polygon, then the six points; each
             // polygon becomes its own closed figure.
             e.rec(emf::kPolyPolygon, {0, 0, 0, 0, 2, 6, 3, 3, 0, 0, 1, 0, 0, 1, 5, 5, 6, 5, 5, 6});
         },
         {V::MoveTo, V::LineTo, V::LineTo, V::Close, V::MoveTo, V::LineTo, V::LineTo, V::Close},
         true,
         {{0, 0}, {2, 0}, {0, 1}, {10, 5}, {12, 5}, {10, 6}}},
        {"16-bit poly-polygon",
         [](Emf& e) {
             Bytes b;
             for (std::uint32_t v : {0u, 0u, 0u, 0u, 1u, 3u, 3u})
                 put32(b, v);
             for (std::uint32_t v : {0u, 0u, 1u, 0u, 0u, 1u})
                 put16(b, v);
             e.raw(emf::kPolyPolygon16, b);
         },
         {V::MoveTo, V::LineTo, V::LineTo, V::Close},
         true,
         {{0, 0}, {2, 0}, {0, 1}}},
        {"Bézier",
         [](Emf& e) {
             // Four points give a start and one cubic segment; each further three points would add
             // another.
             e.rec(emf::kPolyBezier, {0, 0, 0, 0, 4, 0, 0, 1, 1, 2, 1, 3, 0});
         },
         {V::MoveTo, V::CubicTo},
         false,
         {{0, 0}, {2, 1}, {4, 1}, {6, 0}}},
        {"move and line",
         [](Emf& e) {
             // MoveTo only sets the current position; the following LineTo draws from it.
             e.rec(emf::kMoveTo, {5, 5}).rec(emf::kLineTo, {6, 7});
         },
         {V::MoveTo, V::LineTo},
         false,
         {{10, 5}, {12, 7}}},
        {"ellipse: four quarter curves",
         [](Emf& e) {
             e.rec(emf::kEllipse, {0, 0, 20, 10});
         },
         {V::MoveTo, V::CubicTo, V::CubicTo, V::CubicTo, V::CubicTo, V::Close},
         true,
         {}},
        {"rounded rectangle",
         [](Emf& e) {
             // Each corner becomes a cubic, joined to the next corner by a straight line.
             e.rec(emf::kRoundRect, {0, 0, 20, 10, 4, 4});
         },
         {V::MoveTo, V::CubicTo, V::LineTo, V::CubicTo, V::LineTo, V::CubicTo, V::LineTo,
          V::CubicTo, V::Close},
         true,
         {}},
        // From 3 o'clock counter-clockwise to 12 o'clock: one quarter.
        {"arc: open",
         [](Emf& e) {
             // An arc is left open and unfilled; a chord closes it; a pie draws in from the centre
             // first.
             e.rec(emf::kArc, {0, 0, 20, 20, 20, 10, 10, 0});
         },
         {V::MoveTo, V::CubicTo},
         false,
         {}},
        {"chord: closed",
         [](Emf& e) {
             e.rec(emf::kChord, {0, 0, 20, 20, 20, 10, 10, 0});
         },
         {V::MoveTo, V::CubicTo, V::Close},
         true,
         {}},
        {"pie: from the centre",
         [](Emf& e) {
             e.rec(emf::kPie, {0, 0, 20, 20, 20, 10, 10, 0});
         },
         {V::MoveTo, V::LineTo, V::CubicTo, V::Close},
         true,
         {}},
    };
    // A fresh writer per case, so state set by one case cannot leak into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emf e;
        c.write(e);
        const auto paths = playInto(e.finish()).of(Kind::Path);
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_EQ(paths[0]->verbs, c.verbs);
        EXPECT_EQ(paths[0]->hasBrush, c.filled);
        // Cases with an empty point list are compared only by their verbs and fill.
        if (!c.points.empty())
            expectPoints(*paths[0], c.points);
    }
}

TEST(MetafileShapes, ArcsGoCounterClockwiseOnTheDevice) {
    // A quarter from 3 o'clock to 12 o'clock ends at the top, centre (10, 10) in logical units;
    // with y growing upwards (MM_LOMETRIC) the same records must still end at the top of the
    // picture as drawn.
    for (const bool yUp : {false, true}) {
        SCOPED_TRACE(yUp ? "y up" : "y down");
        Emf e;
        if (yUp)
            e.rec(emf::kSetMapMode, {2});
        const int s = yUp ? -1 : 1;
        // With y up the box and the start point take negative y, so the circle lies on the same
        // side of the origin on the device; the end point (10, 0) is its top either way.
        e.rec(emf::kArc, {0, 0, 20, s * 20, 20, s * 10, 10, 0});
        const auto paths = playInto(e.finish()).of(Kind::Path);
        ASSERT_EQ(paths.size(), 1u);
        // One quarter: one curve, not three the long way round through the bottom.
        EXPECT_EQ(paths[0]->verbs, (std::vector<Verb>{Verb::MoveTo, Verb::CubicTo}));
        const Point start = paths[0]->points.front(), end = paths[0]->points.back();
        EXPECT_NEAR(end.y, 0, 1e-6); // the top of the circle
        // Counter-clockwise from 3 o'clock to 12 o'clock means the end lies left of the start.
        EXPECT_LT(end.x, start.x);
        // Point 2 is the segment's second control point; lying above the start means the curve
        // bulges towards the top.
        EXPECT_LT(paths[0]->points[2].y, start.y); // the second control point bulges upwards
    }
}

TEST(MetafileShapes, PathsAreRecordedThenFilledStrokedOrClipped) {
    Emf e;
    // Fill mode 2 is checked below to give the winding rule; the figure closed with CloseFigure
    // and the rectangle both go into one path, which FillPath fills without a pen.
    e.rec(emf::kSetPolyFillMode, {2})
        .rec(emf::kBeginPath, {})
        .rec(emf::kMoveTo, {0, 0})
        .rec(emf::kLineTo, {10, 0})
        .rec(emf::kLineTo, {10, 10})
        .rec(emf::kCloseFigure, {})
        .rec(emf::kRectangle, {20, 20, 30, 30})
        .rec(emf::kEndPath, {})
        .rec(emf::kFillPath, {0, 0, 0, 0})
        .rec(emf::kBeginPath, {})
        .rec(emf::kMoveTo, {0, 0})
        .rec(emf::kLineTo, {10, 0})
        .rec(emf::kEndPath, {})
        .rec(emf::kStrokeAndFillPath, {0, 0, 0, 0})
        .rec(emf::kBeginPath, {})
        .rec(emf::kRectangle, {0, 0, 5, 5})
        .rec(emf::kEndPath, {})
        .rec(emf::kSelectClipPath, {1});
    const auto canvas = playInto(e.finish());
    const auto paths = canvas.of(Kind::Path);
    // The open path is both stroked and filled; the third path only clips, so it adds a Clip call
    // and no Path call.
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0]->verbs, (std::vector<Verb>{Verb::MoveTo, Verb::LineTo, Verb::LineTo,
                                                  Verb::Close, Verb::MoveTo, Verb::LineTo,
                                                  Verb::LineTo, Verb::LineTo, Verb::Close}));
    EXPECT_FALSE(paths[0]->hasPen);
    EXPECT_TRUE(paths[0]->hasBrush);
    EXPECT_EQ(paths[0]->rule, FillRule::Winding);
    EXPECT_TRUE(paths[1]->hasPen);
    EXPECT_TRUE(paths[1]->hasBrush);
    const auto clips = canvas.of(Kind::Clip);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->op, ClipOp::Intersect);
    // The clip rectangle (0, 0)-(5, 5) in logical units, with x doubled on the target.
    expectPoints(*clips[0], {{0, 0}, {10, 0}, {10, 5}, {0, 5}});
}

// --- Clipping -------------------------------------------------------------------------------

TEST(MetafileClipping, RectanglesRegionsAndTheirSaveLevels) {
    Bytes region;
    // The region header takes 32 bytes and its single rectangle takes 16.
    put32(region, 32 + 16); // cbRgnData
    put32(region, 5);       // RGN_COPY
    for (std::uint32_t v : {32u, 1u, 1u, 16u, 0u, 0u, 0u, 0u})
        put32(region, v);
    for (std::int32_t v : {10, 10, 20, 30})
        putI32(region, v);
    Emf e;
    // The clip set inside the saved level is undone by the restore, so the region later replaces
    // the clip instead of intersecting with it.
    e.rec(emf::kSaveDc, {})
        .rec(emf::kIntersectClipRect, {0, 0, 50, 50})
        .rec(emf::kRestoreDc, {-1})
        .raw(emf::kExtSelectClipRgn, region)
        .rec(emf::kExtSelectClipRgn, {0, 5}); // no region, RGN_COPY: no clip
    const auto canvas = playInto(e.finish());
    std::vector<Kind> kinds;
    for (const Call& c : canvas.calls)
        kinds.push_back(c.kind);
    // The player's own outer level, then the picture's.
    EXPECT_EQ(kinds, (std::vector<Kind>{Kind::Save, Kind::Save, Kind::Clip, Kind::Restore,
                                        Kind::Clip, Kind::Clip, Kind::Restore}));
    const auto clips = canvas.of(Kind::Clip);
    EXPECT_EQ(clips[0]->op, ClipOp::Intersect);
    // The rectangle (0, 0, 50, 50) with x doubled.
    expectPoints(*clips[0], {{0, 0}, {100, 0}, {100, 50}, {0, 50}});
    // Region rectangles are in reference pixels, not logical units.
    EXPECT_EQ(clips[1]->op, ClipOp::Replace);
    // The region rectangle (10, 10)-(20, 30) is in reference pixels, so only the
    // reference-to-target doubling of x applies.
    expectPoints(*clips[1], {{20, 10}, {40, 10}, {40, 30}, {20, 30}});
    EXPECT_EQ(clips[2]->op, ClipOp::Replace);
    // A Replace with no verbs removes the clip altogether.
    EXPECT_TRUE(clips[2]->verbs.empty());
}

// --- Text -----------------------------------------------------------------------------------

TEST(MetafileText, FontsColoursAlignmentAndAdvances) {
    Emf e;
    // The first font has height -12, weight 700, italic and a face name; the second, at escapement
    // 900, turns its baseline through 90 degrees.
    e.font(1, -12, 0, 700, true, u"Liberation Sans")
        .rec(emf::kSelectObject, {1})
        .rec(emf::kSetTextColor, {0x0000FF})
        .rec(emf::kSetTextAlign, {24 | 6}) // baseline, centre
        .rec(emf::kSetBkMode, {1})
        .text(10, 20, u"Hüte", {7, 7, 7, 7})
        .font(2, -10, 900) // escapement 90 degrees: upwards
        .rec(emf::kSelectObject, {2})
        .text(5, 5, u"up");
    const auto texts = playInto(e.finish()).of(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    const Call& t = *texts[0];
    EXPECT_EQ(t.text, u"Hüte");
    EXPECT_EQ(t.face, u"Liberation Sans");
    EXPECT_EQ(t.run.font.height, -12);
    EXPECT_EQ(t.run.font.weight, 700);
    EXPECT_TRUE(t.run.font.italic);
    // Text colour 0x0000FF holds red in its low byte, hence Rgb{255, 0, 0}.
    EXPECT_EQ(t.run.color, (Rgb{255, 0, 0}));
    EXPECT_EQ(t.run.align, 24u | 6u);
    // Background mode 1, as set above, gives a transparent background.
    EXPECT_FALSE(t.run.opaqueBackground);
    EXPECT_EQ(t.advances, (std::vector<double>{7, 7, 7, 7}));
    // Run space to target: the reference point at (20, 20), logical x doubled.
    EXPECT_NEAR(t.run.transform.map({0, 0}).x, 20, 1e-9);
    EXPECT_NEAR(t.run.transform.map({0, 0}).y, 20, 1e-9);
    EXPECT_NEAR(t.run.transform.map({1, 0}).x, 22, 1e-9);
    EXPECT_NEAR(t.run.transform.map({0, 1}).y, 21, 1e-9);

    const Call& up = *texts[1];
    // This text has no advances in its record, so none are passed on.
    EXPECT_TRUE(up.advances.empty());
    const Point along = up.run.transform.map({1, 0});
    // Along the rotated baseline a unit step keeps x at the reference point's 10 and moves y
    // upwards, below 5.
    EXPECT_NEAR(along.x, 10, 1e-9);
    EXPECT_LT(along.y, 5); // the baseline runs up the picture
}

// --- Bitmaps --------------------------------------------------------------------------------

constexpr std::uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF,
                        kWhite = 0xFFFFFFFF;

TEST(MetafileBitmaps, EveryDepthDecodesToTheSamePicture) {
    // 2 by 2: top row red, green; bottom row blue, white. Rows are stored bottom-up.
    struct Case {
        const char* name;
        DibParts dib;
    };
    const std::vector<std::uint32_t> table = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    auto pad = [](Bytes row) {
        while (row.size() % 4)
            row.push_back(0);
        return row;
    };
    auto rows = [&](Bytes bottom, Bytes top) {
        Bytes all = pad(bottom);
        const Bytes t = pad(top);
        all.insert(all.end(), t.begin(), t.end());
        return all;
    };
    auto bitfields = [](DibParts d, std::initializer_list<std::uint32_t> masks) {
        Bytes m;
        for (const std::uint32_t v : masks)
            put32(m, v);
        // The masks go straight after the 40-byte info header, where a bit-field bitmap keeps
        // them.
        d.info.insert(d.info.begin() + 40, m.begin(), m.end());
        return d;
    };
    const Case cases[] = {
        {"1 bit",
         [&] {
             // Two colours only: a bitmap of red and blue columns.
             return makeDib(2, 2, 1, {0xFF0000, 0x0000FF}, rows({0x40}, {0x40}));
         }()},
        {"4 bits", makeDib(2, 2, 4, table, rows({0x23}, {0x01}))},
        {"8 bits", makeDib(2, 2, 8, table, rows({2, 3}, {0, 1}))},
        {"16 bits, 5-5-5",
         makeDib(2, 2, 16, {}, rows({0x1F, 0x00, 0xFF, 0x7F}, {0x00, 0x7C, 0xE0, 0x03}))},
        {"16 bits, 5-6-5 bit fields",
         bitfields(
             makeDib(2, 2, 16, {}, rows({0x1F, 0x00, 0xFF, 0xFF}, {0x00, 0xF8, 0xE0, 0x07}), 3),
             {0xF800, 0x07E0, 0x001F})},
        {"24 bits",
         makeDib(2, 2, 24, {}, rows({255, 0, 0, 255, 255, 255}, {0, 0, 255, 0, 255, 0}))},
        {"32 bits", makeDib(2, 2, 32, {},
                            rows({255, 0, 0, 0, 255, 255, 255, 0}, {0, 0, 255, 0, 0, 255, 0, 0}))},
        {"32 bits, top-down",
         makeDib(2, -2, 32, {},
                 rows({0, 0, 255, 0, 0, 255, 0, 0}, {255, 0, 0, 0, 255, 255, 255, 0}))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emf e;
        // The destination (10, 10) with size 20 by 20.
        e.stretchDiBits(c.dib, 10, 10, 20, 20);
        const auto bitmaps = playInto(e.finish()).of(Kind::Bitmap);
        ASSERT_EQ(bitmaps.size(), 1u);
        const Call& b = *bitmaps[0];
        ASSERT_EQ(b.bitmapWidth, 2);
        ASSERT_EQ(b.bitmapHeight, 2);
        // The 1-bit bitmap has only two colours, so it has its own expected pixels: a red column
        // and a blue column on both rows.
        const bool mono = std::string_view(c.name) == "1 bit";
        const std::vector<std::uint32_t> expected =
            mono ? std::vector<std::uint32_t>{kRed, kBlue, kRed, kBlue}
                 : std::vector<std::uint32_t>{kRed, kGreen, kBlue, kWhite};
        // Pixels come out top-down whatever the stored row order, as the top-down 32-bit case
        // shows.
        EXPECT_EQ(b.pixels, expected);
        EXPECT_EQ(b.blend, Blend::Copy);
        // origin is the destination's corner on the target; xEdge and yEdge are edge vectors from
        // it, so 20 logical units wide become 40 and 20 high stay 20.
        EXPECT_NEAR(b.origin.x, 20, 1e-9);
        EXPECT_NEAR(b.origin.y, 10, 1e-9);
        EXPECT_NEAR(b.xEdge.x, 40, 1e-9);
        EXPECT_NEAR(b.yEdge.y, 20, 1e-9);
    }
}

TEST(MetafileBitmaps, RunLengthEncodedBitmaps) {
    const std::vector<std::uint32_t> table = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    struct Case {
        const char* name;
        int bitCount;
        std::uint32_t compression;
        Bytes bits;
        // The first two bytes of the delta case move the position one pixel right and one row up
        // from the bottom-left, then one red pixel is drawn; everything else stays 0, meaning
        // transparent.
        std::vector<std::uint32_t> pixels; // top-down; 0 where the runs skip
    };
    const Case cases[] = {
        // Bottom row: blue, white; end of line; top row: two reds; end of bitmap.
        {"8 bits", 8, 1, {1, 2, 1, 3, 0, 0, 2, 0, 0, 1}, {kRed, kRed, kBlue, kWhite}},
        {"8 bits, absolute run",
         8,
         1,
         {0, 3, 2, 3, 1, 0, 0, 0, 0, 1},
         {0, 0, kBlue, kWhite}}, // a run longer than the row is cut at its end
        {"4 bits", 4, 2, {2, 0x23, 0, 0, 2, 0x01, 0, 1}, {kRed, kGreen, kBlue, kWhite}},
        {"delta", 8, 1, {0, 2, 1, 1, 1, 0, 0, 1}, {0, kRed, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emf e;
        // Every case is a 2 by 2 bitmap with the same four-colour table; only the bit depth,
        // compression and run bytes differ.
        e.stretchDiBits(makeDib(2, 2, c.bitCount, table, c.bits, c.compression), 0, 0, 10, 10);
        const auto bitmaps = playInto(e.finish()).of(Kind::Bitmap);
        ASSERT_EQ(bitmaps.size(), 1u);
        EXPECT_EQ(bitmaps[0]->pixels, c.pixels);
    }
    // A header that claims far more than a few bytes of runs can fill is cut to what they
    // could: no bitmap of ten thousand million pixels.
    Emf huge;
    // A single run of 255 green pixels and then the end of the bitmap, under a header of 100000 by
    // 100000.
    huge.stretchDiBits(makeDib(100000, 100000, 8, table, {255, 1, 0, 1}, 1), 0, 0, 10, 10);
    const auto bitmaps = playInto(huge.finish()).of(Kind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    // The rows are cut down to the one the runs reach.
    EXPECT_EQ(bitmaps[0]->bitmapHeight, 1);
    EXPECT_EQ(bitmaps[0]->pixels[0], kGreen);
}

TEST(MetafileBitmaps, BltRecordsAndTheirSourceRectangles) {
    // 4 by 2 of 24 bits: columns 0..3 red, green, blue, white on both rows.
    Bytes row = {0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    Bytes bits = row;
    bits.insert(bits.end(), row.begin(), row.end());
    const DibParts dib = makeDib(4, 2, 24, {}, bits);

    struct Case {
        const char* name;
        std::uint32_t type;
        Bytes fixed;
        std::size_t offBmiAt;
        double sx, sw; // the source columns that reach the canvas
        Point origin, xEdge;
        Blend blend;
    };
    // Builds a blit record's fixed part: zero bounds, the destination x and width with y 0 and
    // height 2, the raster operation, the source x with y 0, an identity transform, a background
    // colour and usage of 0, four zero fields, and then the source width and height for a
    // stretching record.
    auto blt = [](std::int32_t x, std::int32_t cx, std::uint32_t rop, std::int32_t xSrc,
                  std::initializer_list<std::int32_t> stretch) {
        Bytes b;
        for (std::int32_t v : {0, 0, 0, 0, x, 0, cx, 2})
            putI32(b, v);
        put32(b, rop);
        putI32(b, xSrc);
        putI32(b, 0);
        for (float f : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f})
            putF32(b, f);
        put32(b, 0); // crBkColorSrc
        put32(b, 0); // iUsageSrc
        for (int i = 0; i < 4; ++i)
            put32(b, 0);
        for (std::int32_t v : stretch)
            putI32(b, v);
        return b;
    };
    Bytes setDib;
    // Bounds, destination (5, 0), source (1, 0), size 2 by 2, then the remaining fields of the
    // record.
    for (std::int32_t v : {0, 0, 0, 0, 5, 0, 1, 0, 2, 2})
        putI32(setDib, v);
    for (int i = 0; i < 5; ++i)
        put32(setDib, 0);
    put32(setDib, 0);
    put32(setDib, 2);
    // The source x and width reach the canvas as sx and sw; the destination's x and width,
    // doubled, give origin.x and xEdge.x.
    const Case cases[] = {
        {"BITBLT: the source as large as the destination",
         emf::kBitBlt,
         blt(10, 2, gdi::kSrcCopy, 1, {}),
         76,
         1,
         2,
         {20, 0},
         {4, 0},
         Blend::Copy},
        {"STRETCHBLT: AND with the destination",
         emf::kStretchBlt,
         blt(10, 8, 0x008800C6, 0, {4, 2}),
         76,
         0,
         4,
         {20, 0},
         {16, 0},
         Blend::And},
        {"SETDIBITSTODEVICE",
         emf::kSetDiBitsToDevice,
         setDib,
         40,
         1,
         2,
         {10, 0},
         {4, 0},
         Blend::Copy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Emf e;
        e.dibRecord(c.type, c.fixed, dib, c.offBmiAt);
        const auto bitmaps = playInto(e.finish()).of(Kind::Bitmap);
        ASSERT_EQ(bitmaps.size(), 1u);
        const Call& b = *bitmaps[0];
        // pixels holds the whole decoded bitmap, not just the source rectangle, so the row starts
        // with red and ends with white.
        EXPECT_EQ(b.pixels[0], kRed);
        EXPECT_EQ(b.pixels[3], kWhite);
        EXPECT_EQ(b.sx, c.sx);
        EXPECT_EQ(b.sw, c.sw);
        EXPECT_NEAR(b.origin.x, c.origin.x, 1e-9);
        EXPECT_NEAR(b.xEdge.x, c.xEdge.x, 1e-9);
        EXPECT_EQ(b.blend, c.blend);
    }
}

TEST(MetafileBitmaps, SourceRowsOfABottomUpBitmapCountFromItsLastRow) {
    // 2 by 2: top row red, green; bottom row blue, white. The source (0, 0, 2, 1) of a bottom-up
    // bitmap is its bottom row; of a top-down one, its top row.
    for (const bool bottomUp : {true, false}) {
        SCOPED_TRACE(bottomUp ? "bottom-up" : "top-down");
        const Bytes top = {0, 0, 255, 0, 255, 0, 0, 0}, bottom = {255, 0, 0, 255, 255, 255, 0, 0};
        Bytes bits = bottomUp ? bottom : top;
        const Bytes& second = bottomUp ? top : bottom;
        bits.insert(bits.end(), second.begin(), second.end());
        const DibParts dib = makeDib(2, bottomUp ? 2 : -2, 24, {}, bits);
        Bytes fixed;
        // Destination (0, 0), source (0, 0), source size 2 by 1, five zero fields, SRCCOPY, and a
        // destination of 10 by 10.
        for (std::int32_t v : {0, 0, 0, 0, 0, 0, 0, 0, 2, 1})
            putI32(fixed, v);
        for (int i = 0; i < 5; ++i)
            put32(fixed, 0);
        put32(fixed, gdi::kSrcCopy);
        putI32(fixed, 10);
        putI32(fixed, 10);
        Emf e;
        e.dibRecord(81, fixed, dib, 40);
        const auto bitmaps = playInto(e.finish()).of(Kind::Bitmap);
        ASSERT_EQ(bitmaps.size(), 1u);
        const Call& b = *bitmaps[0];
        // One source row reaches the canvas; sy says which row of the decoded, top-down pixels it
        // is.
        EXPECT_EQ(b.sh, 1);
        // Pixels are stored top-down with two per row, so the selected row starts at sy * 2.
        const auto row = static_cast<std::size_t>(b.sy) * 2;
        ASSERT_LT(row + 1, b.pixels.size());
        EXPECT_EQ(b.pixels[row], bottomUp ? kBlue : kRed);
        EXPECT_EQ(b.pixels[row + 1], bottomUp ? kWhite : kGreen);
    }
}

TEST(MetafileBitmaps, RasterOperationsWithoutASource) {
    Emf e;
    // A solid green brush, so the first operation's fill can be told apart from the black and
    // white ones.
    e.rec(emf::kCreateBrushIndirect, {1, 0, 0x00FF00, 0}).rec(emf::kSelectObject, {1});
    for (const std::uint32_t rop : {0x00F00021u, 0x00000042u, 0x00FF0062u, 0x00550009u}) {
        Bytes b;
        for (std::int32_t v : {0, 0, 0, 0, 0, 0, 10, 10})
            putI32(b, v);
        put32(b, rop);
        for (int i = 0; i < 15; ++i)
            put32(b, 0);
        e.raw(emf::kBitBlt, b);
    }
    const auto paths = playInto(e.finish()).of(Kind::Path);
    // Each operation without a source draws a filled rectangle with a plain colour, except
    // DSTINVERT, which draws nothing here.
    ASSERT_EQ(paths.size(), 3u); // PATCOPY, BLACKNESS, WHITENESS; DSTINVERT draws nothing
    EXPECT_EQ(paths[0]->brush.color, (Rgb{0, 255, 0}));
    EXPECT_EQ(paths[1]->brush.color, (Rgb{0, 0, 0}));
    EXPECT_EQ(paths[2]->brush.color, (Rgb{255, 255, 255}));
}

// --- Records skipped ------------------------------------------------------------------------

TEST(MetafileRecords, CommentsAndUnknownRecordsAreSkipped) {
    Bytes emfPlus;
    put32(emfPlus, 16);         // cbData
    put32(emfPlus, 0x2B464D45); // "EMF+"
    put32(emfPlus, 0x4001);     // EmfPlusHeader
    put32(emfPlus, 0);
    put32(emfPlus, 0);
    Emf e;
    // An EMF+ comment and record type 250 are skipped, so only the rectangle draws.
    e.raw(emf::kGdiComment, emfPlus).rec(250, {1, 2, 3}).rec(emf::kRectangle, {0, 0, 10, 10});
    EXPECT_EQ(playInto(e.finish()).of(Kind::Path).size(), 1u);
}

// --- Windows metafiles ----------------------------------------------------------------------

TEST(WindowsMetafile, TheBoundingBoxOrTheWindowFillsTheTarget) {
    // Box 1000 by 500 into 200 by 100: 0.2 target pixels a unit; parameters are reversed.
    Wmf w;
    // Parameters are stored in reverse: this is the rectangle (100, 100)-(300, 200), which at 0.2
    // target pixels a unit gives (20, 20)-(60, 40).
    w.rec(wmf::kRectangle, {200, 300, 100, 100})
        .rec(wmf::kSetWindowOrg, {0, 500})
        .rec(wmf::kSetWindowExt, {100, 500})
        .rec(wmf::kRectangle, {100, 1000, 0, 500});
    const auto paths = playInto(w.finish()).of(Kind::Path);
    ASSERT_EQ(paths.size(), 2u);
    expectPoints(*paths[0], {{20, 20}, {60, 20}, {60, 40}, {20, 40}});
    expectPoints(*paths[1], {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
}

TEST(WindowsMetafile, ObjectsTakeTheLowestFreeSlot) {
    Wmf w;
    // The pen goes into slot 0 and the brush into slot 1; deleting slot 0 frees it, so the green
    // brush created next takes slot 0 again.
    w.rec(wmf::kCreatePenIndirect, {0, 3, 0, 0x00FF, 0})      // slot 0: red pen
        .rec(wmf::kCreateBrushIndirect, {0, 0x0000, 0xFF, 0}) // slot 1: blue brush
        .rec(wmf::kDeleteObject, {0})
        .rec(wmf::kCreateBrushIndirect, {0, -256, 0x00, 0}) // slot 0 again: green brush
        .rec(wmf::kSelectObject, {0})
        .rec(wmf::kPolygon, {3, 0, 0, 100, 0, 0, 100})
        .rec(wmf::kSelectObject, {1})
        .rec(wmf::kRectangle, {10, 10, 0, 0});
    const auto paths = playInto(w.finish()).of(Kind::Path);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0]->brush.color, (Rgb{0, 255, 0}));
    // Black is the pen in force before any pen is selected.
    EXPECT_EQ(paths[0]->pen.color, (Rgb{0, 0, 0})); // the deleted pen was never selected
    EXPECT_EQ(paths[1]->brush.color, (Rgb{0, 0, 255}));
}

TEST(WindowsMetafile, TextAndBitmaps) {
    Bytes font;
    // Font height -100 and weight 400 with the fields between them at 0, eight zero bytes, then
    // the face name padded with zeros.
    for (const int v : {-100, 0, 0, 0, 400})
        put16(font, static_cast<std::uint16_t>(v));
    for (int i = 0; i < 8; ++i)
        font.push_back(0);
    for (const char c : std::string_view("Arial"))
        font.push_back(static_cast<std::uint8_t>(c));
    font.resize(font.size() + 27, 0);
    Bytes textOut;
    // TextOut: a count of 3, the string's bytes padded to an even length, then y before x.
    put16(textOut, 3);
    for (const char c : std::string_view("Gr\xfc"))
        textOut.push_back(static_cast<std::uint8_t>(c));
    textOut.push_back(0);
    put16(textOut, 250); // y
    put16(textOut, 500); // x
    Bytes ext;
    // ExtTextOut: y 100, x 50, a count of 2 and options of 0, the two characters, then one advance
    // each.
    for (const int v : {100, 50, 2, 0})
        put16(ext, static_cast<std::uint16_t>(v));
    ext.push_back('o');
    ext.push_back('k');
    put16(ext, 40);
    put16(ext, 60);

    const DibParts dib = makeDib(1, 1, 24, {}, {0, 0, 255, 0});
    Bytes blt;
    put32(blt, gdi::kSrcCopy);
    // The stretch parameters in reverse order: source 1 by 1 at (0, 0), destination 1000 by 500 at
    // (0, 0).
    for (const int v : {1, 1, 0, 0, 500, 1000, 0, 0})
        put16(blt, static_cast<std::uint16_t>(v));
    blt.insert(blt.end(), dib.info.begin(), dib.info.end());
    blt.insert(blt.end(), dib.bits.begin(), dib.bits.end());

    Wmf w;
    w.raw(wmf::kCreateFontIndirect, font)
        .rec(wmf::kSelectObject, {0})
        .raw(wmf::kTextOut, textOut)
        .raw(wmf::kExtTextOut, ext)
        .raw(wmf::kDibStretchBlt, blt);
    const auto canvas = playInto(w.finish());
    const auto texts = canvas.of(Kind::Text);
    ASSERT_EQ(texts.size(), 2u);
    // The string's single bytes are turned into UTF-16, giving Grü.
    EXPECT_EQ(texts[0]->text, u"Grü");
    EXPECT_EQ(texts[0]->face, u"Arial");
    EXPECT_EQ(texts[0]->run.font.height, -100);
    // The reference point (500, 250) at 0.2 target pixels a unit.
    EXPECT_NEAR(texts[0]->run.transform.dx, 100, 1e-9);
    EXPECT_NEAR(texts[0]->run.transform.dy, 50, 1e-9);
    EXPECT_EQ(texts[1]->text, u"ok");
    // The advances come through unscaled, 40 and 60.
    EXPECT_EQ(texts[1]->advances, (std::vector<double>{40, 60}));
    EXPECT_NEAR(texts[1]->run.transform.dx, 10, 1e-9);
    const auto bitmaps = canvas.of(Kind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0]->pixels, (std::vector<std::uint32_t>{kRed}));
    // The destination 1000 by 500 at 0.2 target pixels a unit.
    EXPECT_NEAR(bitmaps[0]->xEdge.x, 200, 1e-9);
    EXPECT_NEAR(bitmaps[0]->yEdge.y, 100, 1e-9);
}

// --- Bad input ------------------------------------------------------------------------------

int countOf(const RecordingCanvas& canvas, Kind kind) {
    // The number of canvas calls of one kind, as an int so it compares with the case counts.
    return static_cast<int>(canvas.of(kind).size());
}

TEST(MetafileBadInput, DamagedRecordsEndOrSkipWithoutReadingPastTheFile) {
    struct Case {
        const char* name;
        Bytes data;
        int paths; // drawn before the damage, or around it
    };
    static const auto withRect = [](Emf e) { return e.rec(emf::kRectangle, {0, 0, 1, 1}); };
    auto patch = [](Bytes b, std::size_t at, std::uint32_t v) {
        set32(b, at, v);
        return b;
    };
    const Bytes two = withRect(withRect(Emf())).finish();
    // The header takes 88 bytes and each rectangle record takes 24, so the second record starts at
    // 112; its size field lies 4 bytes further on.
    constexpr std::size_t second = 88 + 24; // the second record
    Bytes cut = two;
    // Cuts the file 12 bytes into the second record.
    cut.resize(second + 12);
    std::vector<Case> cases = {
        {"record size 0", patch(two, second + 4, 0), 1},
        {"record size not a multiple of 4", patch(two, second + 4, 23), 1},
        {"record size past the end", patch(two, second + 4, 0x7FFFFFF0), 1},
        {"file cut inside a record", cut, 1},
        {"point count past the record",
         [] {
             Emf e;
             // A point count of 0x7FFFFFFF with only one point present: the polyline is skipped
             // and the rectangle after it still draws.
             e.rec(emf::kPolyline, {0, 0, 0, 0, 0x7FFFFFFF, 1, 2});
             return withRect(e).finish();
         }(),
         1},
        {"poly-polygon counts past their points",
         [] {
             Emf e;
             // Per-polygon counts of 2 and 0x40000000 against 3 points in all: nothing is drawn.
             e.rec(emf::kPolyPolygon, {0, 0, 0, 0, 2, 3, 2, 0x40000000, 0, 0, 1, 1, 2, 2});
             return e.finish();
         }(),
         0},
        {"object indexes out of range",
         [] {
             Emf e(2500, 2500, 0xFFFF);
             // A handle of 0x7FFFFFFF, negative and huge indexes, and a stock index past the stock
             // set must all be ignored, and the rectangle after them still drawn.
             e.rec(emf::kCreatePen, {0x7FFFFFFF, 0, 1, 0, 0})
                 .rec(emf::kSelectObject, {0x7FFFFFFF})
                 .rec(emf::kDeleteObject, {-1})
                 .rec(emf::kSelectObject, {kStock | 0x7FFF});
             return withRect(e).finish();
         }(),
         1},
        {"text whose string lies past the record",
         [] {
             Emf e;
             const std::size_t record = e.bytes().size();
             e.text(0, 0, u"abc");
             // The character count sits 44 bytes into the text record; a huge value puts the
             // string past the record, so the text is skipped.
             set32(e.bytes(), record + 44, 0x7FFFFFFF); // nChars
             return withRect(e).finish();
         }(),
         1},
        {"placeable record of size 0",
         [] {
             Wmf w;
             w.rec(wmf::kRectangle, {1, 1, 0, 0}).rec(wmf::kRectangle, {2, 2, 0, 0});
             Bytes b = w.finish();
             // The placeable header takes 22 bytes, the Windows metafile header 18 and the first
             // rectangle record 14, so this is the second record's size field.
             set32(b, 22 + 18 + 14, 0); // the second record's size
             return b;
         }(),
         1},
        {"placeable polygon count past the file",
         [] {
             Wmf w;
             // A count of -1 read as unsigned reaches past the end of the file: nothing is drawn.
             w.rec(wmf::kPolygon, {-1, 0, 0});
             return w.finish();
         }(),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto canvas = playInto(c.data);
        EXPECT_EQ(countOf(canvas, Kind::Path), c.paths);
        // However playback ends, every save the canvas saw must be matched by a restore.
        EXPECT_EQ(countOf(canvas, Kind::Save), countOf(canvas, Kind::Restore));
    }
}

TEST(MetafileBadInput, BitmapsWhoseDataHoldFewerRowsThanTheyClaim) {
    // 1000 by 1000 pixels claimed, two rows of data: the two rows are drawn, at the bottom of
    // the destination (the rows of a bottom-up bitmap start with its last).
    Bytes bits(2 * 3000, 0x80);
    // 1000 by 1000 claimed at 24 bits is 3000 bytes a row; the data hold 2 rows.
    const DibParts dib = makeDib(1000, 1000, 24, {}, bits);
    Emf e;
    e.stretchDiBits(dib, 0, 0, 100, 100);
    const auto bitmaps = playInto(e.finish()).of(Kind::Bitmap);
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0]->bitmapWidth, 1000);
    EXPECT_EQ(bitmaps[0]->bitmapHeight, 2);
    // 100 target pixels over 1000 rows is 0.1 per row, so the two rows span the bottom 0.2, from
    // 99.8 to 100.
    EXPECT_NEAR(bitmaps[0]->origin.y, 99.8, 1e-9);
    EXPECT_NEAR(bitmaps[0]->yEdge.y, 0.2, 1e-9);

    // A colour table that claims more entries than the header holds, and a header size past
    // the info block: drawn with black for the missing entries, or not at all.
    DibParts shortTable = makeDib(1, 1, 8, {0xFF0000}, {5, 0, 0, 0});
    // The colour count at offset 32 claims 256 entries where the table holds 1, so index 5 falls
    // past it and is drawn black.
    set32(shortTable.info, 32, 256);
    DibParts badHeader = makeDib(1, 1, 24, {}, {0, 0, 255, 0});
    // A header size of 4000 reaches past the info block, so that bitmap is not drawn and only one
    // bitmap is recorded.
    set32(badHeader.info, 0, 4000);
    Emf f;
    f.stretchDiBits(shortTable, 0, 0, 1, 1).stretchDiBits(badHeader, 0, 0, 1, 1);
    const auto more = playInto(f.finish()).of(Kind::Bitmap);
    ASSERT_EQ(more.size(), 1u);
    EXPECT_EQ(more[0]->pixels, (std::vector<std::uint32_t>{0xFF000000}));
}

TEST(MetafileBadInput, UnbalancedSavesAndAMillionTinyRecords) {
    Emf e;
    for (int i = 0; i < 3; ++i)
        e.rec(emf::kRestoreDc, {-1}); // nothing saved yet: refused
    for (int i = 0; i < 1'000'000; ++i)
        e.rec(emf::kSaveDc, {});
    e.rec(emf::kRectangle, {0, 0, 1, 1});
    const auto canvas = playInto(e.finish());
    // Saves beyond the deepest level kept are counted, not stored; every level the canvas saw
    // is restored by the end.
    EXPECT_LE(countOf(canvas, Kind::Save), 257);
    EXPECT_EQ(countOf(canvas, Kind::Save), countOf(canvas, Kind::Restore));
    EXPECT_EQ(countOf(canvas, Kind::Path), 1);
}

TEST(MetafileBadInput, HugeFramesAndCoordinatesStayFinite) {
    // A frame of INT32_MAX by 1, extreme rectangle coordinates and a viewport extent of INT32_MAX
    // are combined to push the mapping to its limits.
    Emf e(INT32_MAX, 1);
    e.rec(emf::kRectangle, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX})
        .rec(emf::kSetMapMode, {8})
        .rec(emf::kSetWindowExt, {1, 1})
        .rec(emf::kSetViewportExt, {INT32_MAX, INT32_MAX})
        .rec(emf::kEllipse, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX});
    const auto paths = playInto(e.finish()).of(Kind::Path);
    ASSERT_EQ(paths.size(), 2u);
    for (const auto& p : paths)
        for (const Point& point : p->points) {
            EXPECT_TRUE(std::isfinite(point.x) && std::isfinite(point.y));
            // Every point must be finite and within 4194304 target pixels of the origin, whatever
            // the input asked for.
            EXPECT_LE(std::abs(point.x), 4194304.0);
            EXPECT_LE(std::abs(point.y), 4194304.0);
        }
}

} // namespace
