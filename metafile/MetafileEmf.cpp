// The records of enhanced metafiles. Offsets are from the start of each record.

#include <algorithm>
#include <array>
#include <cmath>

#include "metafile/MetafileDevice.h"

namespace quorbel::metafile::detail {

namespace {

using namespace emf;

// Plays the records of an enhanced metafile onto a Device. playEnhanced reads the header to get
// the reference device's pixels per millimetre and maps the picture's frame onto the target
// rectangle. It then walks the records by their size fields and hands each one except the header
// to EmfPlayer::record, stopping at the end-of-file record, at a record that does not fit, or
// after kMaxRecords. record reads fields at fixed offsets and either sets DcState directly or
// calls the Device. Its helpers check each count and offset with holds or has before reading
// points, regions, bitmap references, text and gradient meshes. Points go into the device's shared
// d_.points() buffer, text into d_.chars() and d_.doubles(), and region rectangles into rects_, so
// each buffer is overwritten by the next record that uses it.
class EmfPlayer {
public:
    // Only a reference is kept, so the Device must outlive the player.
    explicit EmfPlayer(Device& device) : d_(device) {}
    // r spans exactly one record, starting at its type field, so every offset used here is
    // measured from the record's start.
    void record(std::uint32_t type, Bytes r);

private:
    // Points of count items at at, 32- or 16-bit; false when they do not fit.
    bool readPoints(Bytes r, std::size_t at, std::uint64_t count, bool small);
    // Returns an empty Dib, whose present() is false, when the header part is zero-sized or either
    // part reaches past the record. Otherwise the Dib points into the record's own bytes.
    Dib dib(Bytes r, std::size_t offBmi, std::size_t cbBmi, std::size_t offBits, std::size_t cbBits,
            std::uint32_t usage) const;
    void poly(std::uint32_t type, Bytes r, bool small);
    void polyPoly(std::uint32_t type, Bytes r, bool small);
    void text(Bytes r, std::size_t emrText, bool wide, bool advanced);
    bool readRegion(Bytes r, std::size_t at, std::size_t size);
    void gradient(Bytes r);

    Device& d_;
    // Point count of each polygon in the last poly-polygon record; the vector is reused from
    // record to record.
    std::vector<std::uint32_t> counts_;
    // One type byte per point of the last PolyDraw record.
    std::vector<std::uint8_t> types_;
    // The four 32-bit values of each rectangle of the last region read, in stored order. They are
    // passed to paintRects or selectClipRects.
    std::vector<std::array<std::int32_t, 4>> rects_;
};

// Six consecutive 32-bit floats (24 bytes) starting at at, handed to Affine in the order stored.
Affine xform(Bytes r, std::size_t at) {
    return {r.f32(at),      r.f32(at + 4),  r.f32(at + 8),
            r.f32(at + 12), r.f32(at + 16), r.f32(at + 20)};
}

bool EmfPlayer::readPoints(Bytes r, std::size_t at, std::uint64_t count, bool small) {
    // A 16-bit point is two int16 values (4 bytes); a 32-bit point is two int32 values (8 bytes).
    const std::size_t item = small ? 4 : 8;
    // The check comes before the resize, so a huge count read from the file never sizes the
    // buffer.
    if (!r.holds(at, count, item))
        return false;
    auto& points = d_.points();
    // The shared buffer is set to exactly count points, and the drawing calls read it back through
    // d_.points().
    points.resize(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t p = at + i * item;
        points[i] = small ? Point{double(r.i16(p)), double(r.i16(p + 2))}
                          : Point{double(r.i32(p)), double(r.i32(p + 4))};
    }
    return true;
}

Dib EmfPlayer::dib(Bytes r, std::size_t offBmi, std::size_t cbBmi, std::size_t offBits,
                   std::size_t cbBits, std::uint32_t usage) const {
    // A zero-sized header means the record has no bitmap.
    if (cbBmi == 0 || !r.has(offBmi, cbBmi) || !r.has(offBits, cbBits))
        return {};
    return {r.data + offBmi, cbBmi, r.data + offBits, cbBits, usage};
}

void EmfPlayer::poly(std::uint32_t type, Bytes r, bool small) {
    // In every poly record the count sits at 24 and the points start at 28.
    if (!readPoints(r, 28, r.u32(24), small))
        return;
    const auto& points = d_.points();
    switch (type) {
    case kPolyBezier:
    case kPolyBezier16:
        d_.polyBezier(points, false);
        break;
    case kPolygon:
    case kPolygon16:
        d_.polyline(points, true, true);
        break;
    case kPolyline:
    case kPolyline16:
        d_.polyline(points, false, false);
        break;
    case kPolyBezierTo:
    case kPolyBezierTo16:
        d_.polyBezier(points, true);
        break;
    case kPolylineTo:
    case kPolylineTo16:
        d_.polylineTo(points);
        break;
    default:
        break;
    }
}

void EmfPlayer::polyPoly(std::uint32_t type, Bytes r, bool small) {
    const std::uint32_t polys = r.u32(24);
    const std::uint32_t total = r.u32(28);
    // The count table starts at 32 and must fit in the record before counts_ is sized from it.
    if (!r.holds(32, polys, 4))
        return;
    counts_.resize(polys);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < polys; ++i) {
        counts_[i] = r.u32(32 + 4 * i);
        // The sum is 64-bit, so adding many 32-bit counts cannot wrap at 32 bits.
        sum += counts_[i];
    }
    // The counts may add up to less than total but never more, and all total points are read.
    // Example: counts 3 and 4 with total 7 read 7 points starting at 32 + 2*4 = 40.
    if (sum > total || !readPoints(r, 32 + std::size_t{polys} * 4, total, small))
        return;
    // Only the two polygon types close their figures; the polyline types stay open.
    const bool closed = type == kPolyPolygon || type == kPolyPolygon16;
    d_.polyPolygon(d_.points(), counts_, closed);
}

// at is the offset of the text block; offString and offDx are measured from the record's start,
// not from at.
void EmfPlayer::text(Bytes r, std::size_t at, bool wide, bool advanced) {
    const Point reference{double(r.i32(at)), double(r.i32(at + 4))};
    const std::uint32_t chars = r.u32(at + 8);
    const std::uint32_t offString = r.u32(at + 12);
    const std::uint32_t options = r.u32(at + 16);
    const double rect[4] = {double(r.i32(at + 20)), double(r.i32(at + 24)), double(r.i32(at + 28)),
                            double(r.i32(at + 32))};
    const std::uint32_t offDx = r.u32(at + 36);
    // ETO_GLYPH_INDEX means the string holds glyph indices, so no text is decoded. ETO_PDY makes
    // each advance an 8-byte x,y pair, of which only x is read.
    constexpr std::uint32_t kGlyphIndexes = 0x10, kPdy = 0x2000;
    auto& text = d_.chars();
    text.clear();
    // A zero count, a string past the record, or glyph indices all leave text empty, but d_.text
    // is still called with the rectangle.
    if (chars > 0 && r.holds(offString, chars, wide ? 2 : 1) && !(options & kGlyphIndexes)) {
        if (wide) {
            text.resize(chars);
            for (std::size_t i = 0; i < chars; ++i)
                text[i] = static_cast<char16_t>(r.u16(offString + 2 * i));
        } else {
            // decodeAnsi maps code page 1252 bytes to UTF-16 one for one, so text.size() equals
            // chars.
            decodeAnsi(r.sub(offString, chars), text);
        }
    }
    auto& advances = d_.doubles();
    advances.clear();
    const std::size_t step = (options & kPdy) ? 8 : 4;
    // Advances are used only when there is one for every decoded character; otherwise advances
    // stays empty.
    if (!text.empty() && offDx != 0 && r.holds(offDx, text.size(), step)) {
        advances.resize(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            advances[i] = r.i32(offDx + step * i);
    }
    // The rectangle counts only when right > left and bottom > top; an empty or inverted one is
    // passed as nullptr.
    const bool hasRect = rect[2] > rect[0] && rect[3] > rect[1];
    // The flag holds for this call only and is reset to false afterwards, so later records do not
    // inherit it.
    d_.state().advancedGraphics = advanced;
    d_.text(reference, text, advances, options, hasRect ? rect : nullptr);
    d_.state().advancedGraphics = false;
}

bool EmfPlayer::readRegion(Bytes r, std::size_t at, std::size_t size) {
    // The region's header size is its first 32-bit value and the rectangle count its third.
    // Example: headerSize 32 and count 2 put the rectangles at 32 and 48, needing 64 bytes.
    const Bytes region = r.sub(at, size);
    const std::uint32_t headerSize = region.u32(0);
    const std::uint32_t count = region.u32(8);
    // On failure rects_ is left as it was, because the function returns before the resize.
    if (headerSize < 32 || !region.holds(headerSize, count, 16))
        return false;
    rects_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t p = headerSize + 16 * i;
        rects_[i] = {region.i32(p), region.i32(p + 4), region.i32(p + 8), region.i32(p + 12)};
    }
    return true;
}

void EmfPlayer::gradient(Bytes r) {
    // Each vertex is 16 bytes: x and y, then 16-bit red, green and blue at 8, 10 and 12.
    const std::uint32_t vertices = r.u32(24);
    const std::uint32_t meshes = r.u32(28);
    const std::uint32_t mode = r.u32(32);
    constexpr std::size_t vertexAt = 36;
    if (!r.holds(vertexAt, vertices, 16))
        return;
    const std::size_t meshAt = vertexAt + std::size_t{vertices} * 16;
    // In mode 2 (triangles) each mesh is three 32-bit indices, 12 bytes. In modes 0 and 1
    // (rectangles) it is two indices, 8 bytes. Any mode above 2 draws nothing.
    const std::size_t meshSize = mode == 2 ? 12 : 8;
    if (mode > 2 || !r.holds(meshAt, meshes, meshSize))
        return;
    // An index past the vertex table fails the lookup. Each colour keeps the high byte of its
    // 16-bit channel: 0xFF00 gives 0xFF, and 0x80FF gives 0x80.
    auto vertex = [&](std::uint32_t i, Point& p, Rgb& c) {
        if (i >= vertices)
            return false;
        const std::size_t v = vertexAt + std::size_t{i} * 16;
        p = {double(r.i32(v)), double(r.i32(v + 4))};
        c = {static_cast<std::uint8_t>(r.u16(v + 8) >> 8),
             static_cast<std::uint8_t>(r.u16(v + 10) >> 8),
             static_cast<std::uint8_t>(r.u16(v + 12) >> 8)};
        return true;
    };
    for (std::size_t m = 0; m < meshes; ++m) {
        const std::size_t at = meshAt + m * meshSize;
        if (mode == 2) {
            std::array<Point, 3> p;
            std::array<Rgb, 3> c;
            bool ok = true;
            for (std::size_t k = 0; k < 3; ++k)
                ok = ok && vertex(r.u32(at + 4 * k), p[k], c[k]);
            // One bad index skips only this triangle; the other meshes are still drawn.
            if (!ok)
                continue;
            // A triangle gets one flat colour, the mean of its corners. Channels 255, 0 and 0 give
            // 85. The sum is taken as int, so 765 does not wrap.
            auto mean = [&](std::uint8_t Rgb::*channel) {
                return static_cast<std::uint8_t>((c[0].*channel + c[1].*channel + c[2].*channel) /
                                                 3);
            };
            d_.gradientTriangle(p, {mean(&Rgb::r), mean(&Rgb::g), mean(&Rgb::b)});
        } else {
            Point a, b;
            Rgb ca, cb;
            if (vertex(r.u32(at), a, ca) && vertex(r.u32(at + 4), b, cb))
                d_.gradientRect(a, ca, b, cb, mode == 1);
        }
    }
}

void EmfPlayer::record(std::uint32_t type, Bytes r) {
    DcState& s = d_.state();
    // Reads a signed 32-bit field as a double, the form the Device's coordinate arguments take.
    auto i32 = [&](std::size_t at) { return double(r.i32(at)); };
    switch (type) {
    case kPolyBezier:
    case kPolygon:
    case kPolyline:
    case kPolyBezierTo:
    case kPolylineTo:
        poly(type, r, false);
        break;
    case kPolyBezier16:
    case kPolygon16:
    case kPolyline16:
    case kPolyBezierTo16:
    case kPolylineTo16:
        // The 16-bit type numbers run parallel to the 32-bit ones. Subtracting 83 maps each 16-bit
        // type to its 32-bit counterpart, e.g. kPolygon16 86 to kPolygon 3.
        poly(type - (kPolyBezier16 - kPolyBezier), r, true);
        break;
    case kPolyPolyline:
    case kPolyPolygon:
        polyPoly(type, r, false);
        break;
    case kPolyPolyline16:
    case kPolyPolygon16:
        polyPoly(type, r, true);
        break;
    case kPolyDraw:
    case kPolyDraw16: {
        const bool small = type == kPolyDraw16;
        const std::uint32_t count = r.u32(24);
        if (!readPoints(r, 28, count, small))
            break;
        // The type bytes follow the points. With 3 points of 32 bits they start at 28 + 24 = 52.
        const std::size_t typesAt = 28 + std::size_t{count} * (small ? 4 : 8);
        if (!r.holds(typesAt, count, 1))
            break;
        types_.assign(r.data + typesAt, r.data + typesAt + count);
        d_.polyDraw(d_.points(), types_);
        break;
    }
    case kSetWindowExt:
        d_.setWindowExt(i32(8), i32(12));
        break;
    case kSetWindowOrg:
        d_.setWindowOrg(i32(8), i32(12));
        break;
    case kSetViewportExt:
        d_.setViewportExt(i32(8), i32(12));
        break;
    case kSetViewportOrg:
        d_.setViewportOrg(i32(8), i32(12));
        break;
    case kSetPixel:
        d_.setPixel({i32(8), i32(12)}, colorRef(r.u32(16)));
        break;
    case kSetMapMode:
        d_.setMapMode(static_cast<int>(r.u32(8)));
        break;
    case kSetBkMode:
        // 2 is OPAQUE; any other value means transparent.
        s.bkOpaque = r.u32(8) == 2;
        break;
    case kSetPolyFillMode:
        // 2 is WINDING; any other value means ALTERNATE.
        s.fillRule = r.u32(8) == 2 ? FillRule::Winding : FillRule::Alternate;
        break;
    case kSetRop2:
        s.rop2 = static_cast<int>(r.u32(8) & 0xFF);
        break;
    case kSetTextAlign:
        s.textAlign = r.u32(8);
        break;
    case kSetTextColor:
        s.textColor = colorRef(r.u32(8));
        break;
    case kSetBkColor:
        s.bkColor = colorRef(r.u32(8));
        break;
    case kOffsetClipRgn:
        d_.offsetClip(i32(8), i32(12));
        break;
    case kMoveTo:
        d_.moveTo({i32(8), i32(12)});
        break;
    case kExcludeClipRect:
        d_.excludeClipRect(i32(8), i32(12), i32(16), i32(20));
        break;
    case kIntersectClipRect:
        d_.intersectClipRect(i32(8), i32(12), i32(16), i32(20));
        break;
    case kScaleViewportExt:
        d_.scaleViewportExt(i32(8), i32(12), i32(16), i32(20));
        break;
    case kScaleWindowExt:
        d_.scaleWindowExt(i32(8), i32(12), i32(16), i32(20));
        break;
    case kSaveDc:
        d_.saveDc();
        break;
    case kRestoreDc:
        d_.restoreDc(r.i32(8));
        break;
    case kSetWorldTransform:
        d_.setWorld(xform(r, 8));
        break;
    case kModifyWorldTransform:
        // The mode at 32 follows the 24-byte transform at 8.
        d_.modifyWorld(xform(r, 8), r.u32(32));
        break;
    case kSelectObject:
        d_.selectObject(r.u32(8));
        break;
    case kDeleteObject:
        d_.deleteObject(r.u32(8));
        break;
    case kCreatePen: {
        LogPen pen;
        pen.style = r.u32(12);
        // The width is the x of the stored POINT; its y at 20 is not read.
        pen.width = r.i32(16);
        pen.color = colorRef(r.u32(24));
        d_.createAt(r.u32(8), pen);
        break;
    }
    case kExtCreatePen: {
        LogPen pen;
        pen.style = r.u32(28);
        // Only a geometric pen keeps its width; a cosmetic pen gets width 0.
        pen.geometric = (pen.style & gdi::kPsTypeMask) == gdi::kPsGeometric;
        pen.width = pen.geometric ? double(r.u32(32)) : 0;
        if (r.u32(36) == 1) // BS_NULL: a pen that draws nothing
            pen.style = (pen.style & ~0xFu) | 5;
        pen.color = colorRef(r.u32(40));
        const std::uint32_t entries = r.u32(48);
        // A user style (7) reads its dash table at 52 only when every entry fits, and at most
        // kMaxDashEntries of them are kept.
        if ((pen.style & 0xF) == 7 && r.holds(52, entries, 4)) {
            pen.dashCount =
                static_cast<std::uint8_t>(std::min<std::size_t>(entries, kMaxDashEntries));
            for (std::size_t i = 0; i < pen.dashCount; ++i)
                pen.dashes[i] = r.u32(52 + 4 * i);
        }
        d_.createAt(r.u32(8), pen);
        break;
    }
    case kCreateBrushIndirect: {
        LogBrush brush;
        brush.style = r.u32(12);
        brush.color = colorRef(r.u32(16));
        brush.hatch = r.u32(20);
        if (brush.style != 1 && brush.style != 2) // a pattern needs its bitmap: solid instead
            brush.style = 0;
        d_.createAt(r.u32(8), brush);
        break;
    }
    case kCreateMonoBrush:
    case kCreateDibPatternBrushPt: {
        LogBrush brush;
        // 3 and 6 are BS_PATTERN and BS_DIBPATTERNPT. The pattern is the DIB at offsets 16 to 28,
        // with its usage at 12.
        brush.style = type == kCreateMonoBrush ? 3 : 6;
        brush.color = {128, 128, 128};
        brush.pattern = dib(r, r.u32(16), r.u32(20), r.u32(24), r.u32(28), r.u32(12));
        d_.createAt(r.u32(8), brush);
        break;
    }
    case kExtCreateFontIndirectW: {
        LogFont font;
        font.height = r.i32(12);
        font.escapement = r.i32(20);
        font.weight = r.i32(28);
        font.italic = r.u8(32) != 0;
        font.underline = r.u8(33) != 0;
        font.strikeOut = r.u8(34) != 0;
        font.charset = r.u8(35);
        // The face name is copied up to the first null or up to font.face's size, whichever comes
        // first. faceLength counts the characters kept.
        for (std::size_t i = 0; i < font.face.size(); ++i) {
            const char16_t c = static_cast<char16_t>(r.u16(40 + 2 * i));
            if (c == 0)
                break;
            font.face[i] = c;
            font.faceLength = static_cast<std::uint8_t>(i + 1);
        }
        d_.createAt(r.u32(8), font);
        break;
    }
    case kCreatePalette:
        // Only the object slot is filled, with an OtherObject; the palette's entries are not read.
        d_.createAt(r.u32(8), OtherObject{});
        break;
    case kAngleArc:
        // The radius is unsigned, at 16; the start and sweep angles are floats at 20 and 24.
        d_.angleArc({i32(8), i32(12)}, r.u32(16), r.f32(20), r.f32(24));
        break;
    case kEllipse:
        d_.ellipse(i32(8), i32(12), i32(16), i32(20));
        break;
    case kRectangle:
        d_.rectangle(i32(8), i32(12), i32(16), i32(20));
        break;
    case kRoundRect:
        d_.roundRect(i32(8), i32(12), i32(16), i32(20), i32(24), i32(28));
        break;
    case kArc:
    case kChord:
    case kPie:
    case kArcTo: {
        const auto kind = type == kArc     ? Device::ArcKind::Arc
                          : type == kChord ? Device::ArcKind::Chord
                          : type == kPie   ? Device::ArcKind::Pie
                                           : Device::ArcKind::ArcTo;
        d_.arc(kind, i32(8), i32(12), i32(16), i32(20), {i32(24), i32(28)}, {i32(32), i32(36)});
        break;
    }
    case kLineTo:
        d_.lineTo({i32(8), i32(12)});
        break;
    case kSetArcDirection:
        s.clockwise = r.u32(8) == 2;
        break;
    case kBeginPath:
        d_.beginPath();
        break;
    case kEndPath:
        d_.endPath();
        break;
    case kCloseFigure:
        d_.closeFigure();
        break;
    case kFillPath:
        // The two flags are stroke and fill, in that order.
        d_.fillPath(false, true);
        break;
    case kStrokeAndFillPath:
        d_.fillPath(true, true);
        break;
    case kStrokePath:
        d_.fillPath(true, false);
        break;
    case kSelectClipPath:
        d_.selectClipPath(r.u32(8));
        break;
    case kAbortPath:
        d_.abortPath();
        break;
    case kFillRgn:
    case kPaintRgn: {
        const bool fill = type == kFillRgn;
        // Both records keep the region size at 24. FillRgn puts the brush handle at 28 and the
        // region at 32; PaintRgn puts the region at 28.
        const std::uint32_t size = r.u32(24);
        if (!readRegion(r, fill ? 32 : 28, size))
            break;
        // The current brush is saved and put back, so FillRgn's brush paints only these rectangles
        // and PaintRgn uses the selected brush.
        const LogBrush selected = s.brush;
        if (fill)
            d_.selectObject(r.u32(28));
        d_.paintRects(rects_);
        s.brush = selected;
        break;
    }
    case kExtSelectClipRgn: {
        const std::uint32_t size = r.u32(8);
        const std::uint32_t mode = r.u32(12);
        // A missing or bad region clears rects_, so an empty set is passed rather than the
        // previous region's rectangles.
        if (size == 0 || !readRegion(r, 16, size))
            rects_.clear();
        if (size == 0 && mode != 5)
            break; // only a copy of no region means anything: no clip
        d_.selectClipRects(rects_, mode);
        break;
    }
    case kBitBlt:
    case kStretchBlt:
    case kAlphaBlend:
    case kTransparentBlt: {
        // The destination box is at 24 to 36 and the raster op at 40. The source origin at 44 and
        // 48 goes through the source transform at 52. BitBlt copies at 1:1, so its source size is
        // the destination's; the other three carry theirs at 100 and 104.
        const double x = i32(24), y = i32(28), w = i32(32), h = i32(36);
        const std::uint32_t rop = r.u32(40);
        const Affine source = xform(r, 52);
        const Point s0 = source.map({i32(44), i32(48)});
        double sw = w, sh = h;
        if (type != kBitBlt) {
            sw = i32(100);
            sh = i32(104);
        }
        // The bitmap's header and bits offsets and sizes are at 84 to 96, with the colour usage at
        // 80.
        const Dib bitmap = dib(r, r.u32(84), r.u32(88), r.u32(92), r.u32(96), r.u32(80));
        if (type == kAlphaBlend)
            d_.alphaBlend(bitmap, s0.x, s0.y, sw, sh, x, y, w, h, rop);
        else if (type == kTransparentBlt)
            d_.transparentBlt(bitmap, s0.x, s0.y, sw, sh, x, y, w, h, rop);
        else
            d_.stretchDib(bitmap, s0.x, s0.y, sw, sh, x, y, w, h, rop, false);
        break;
    }
    case kStretchDiBits: {
        // The destination origin is at 24 and 28, the source box at 32 to 44, and the bitmap at 48
        // to 60 with usage at 64. The raster op is at 68 and the destination size at 72 and 76.
        const Dib bitmap = dib(r, r.u32(48), r.u32(52), r.u32(56), r.u32(60), r.u32(64));
        d_.stretchDib(bitmap, i32(32), i32(36), i32(40), i32(44), i32(24), i32(28), i32(72),
                      i32(76), r.u32(68), true);
        break;
    }
    case kSetDiBitsToDevice: {
        const Dib bitmap = dib(r, r.u32(48), r.u32(52), r.u32(56), r.u32(60), r.u32(64));
        // This record has no destination size: the source width and height at 40 and 44 serve for
        // both sides, and it always copies with SRCCOPY.
        d_.stretchDib(bitmap, i32(32), i32(36), i32(40), i32(44), i32(24), i32(28), i32(40),
                      i32(44), gdi::kSrcCopy, true);
        break;
    }
    case kExtTextOutA:
    case kExtTextOutW:
        // Offset 24 holds the graphics mode, and 2 means advanced; the text block starts at 36.
        text(r, 36, type == kExtTextOutW, r.u32(24) == 2);
        break;
    case kPolyTextOutA:
    case kPolyTextOutW: {
        const std::uint32_t strings = r.u32(36);
        // Each text block here is 40 bytes, starting at 40. If any would fall past the record,
        // none are drawn.
        if (!r.holds(40, strings, 40))
            break;
        for (std::size_t i = 0; i < strings; ++i)
            text(r, 40 + 40 * i, type == kPolyTextOutW, r.u32(24) == 2);
        break;
    }
    case kGradientFill:
        gradient(r);
        break;
    default: // comments (EMF+ among them), palettes, colour management, the unknown: skipped
        break;
    }
}

} // namespace

void playEnhanced(Bytes data, Device& device, double x, double y, double width, double height) {
    // The header is cut to its own record size, so the extension tests below only ever see bytes
    // of the header record.
    const Bytes header = data.sub(0, std::min<std::size_t>(data.u32(4), data.size));
    auto ratio = [](double pixels, double mm) { return mm > 0 ? pixels / mm : 0.0; };
    // Pixels per millimetre of the reference device: the pixel size at 72 and 76 over the
    // millimetre size at 80 and 84. Example: 1920 pixels over 508 mm is about 3.78.
    Point perMm{ratio(header.i32(72), header.i32(80)), ratio(header.i32(76), header.i32(84))};
    // The micrometre size is a header extension: only there when the header reaches past it and
    // the description text, if any, starts after it. Writers that put the description right after
    // the basic header (offset 88) leave text where the extension would be.
    const std::uint32_t descriptionChars = header.u32(60);
    const std::uint32_t descriptionAt = header.u32(64);
    const bool hasMicrometres =
        header.size >= 108 && (descriptionChars == 0 || descriptionAt >= 108);
    // Micrometres, when present and positive, give a finer ratio: 1920 over 508000 µm is 1920 /
    // 508.0.
    if (hasMicrometres && header.i32(100) > 0 && header.i32(104) > 0)
        perMm = {ratio(header.i32(72), header.i32(100) / 1000.0),
                 ratio(header.i32(76), header.i32(104) / 1000.0)};
    // A zero, negative, NaN or infinite ratio falls back to 96 dpi, that is 96/25.4 ≈ 3.78 pixels
    // per mm. The !(x > 0) test also catches NaN.
    if (!(perMm.x > 0) || !(perMm.y > 0) || !std::isfinite(perMm.x) || !std::isfinite(perMm.y))
        perMm = {96 / 25.4, 96 / 25.4};
    // The frame, hundredths of a millimetre, in reference device pixels.
    const double left = data.i32(24) / 100.0 * perMm.x, top = data.i32(28) / 100.0 * perMm.y;
    const double right = data.i32(32) / 100.0 * perMm.x, bottom = data.i32(36) / 100.0 * perMm.y;
    // A frame with no width or height would divide by zero below, so nothing is drawn.
    if (right == left || bottom == top)
        return;
    // The scale and offset map the frame's corner (left, top) onto (x, y) and its size onto width
    // by height. Example: a frame 2000 pixels wide drawn into width 500 gives sx 0.25.
    const double sx = width / (right - left), sy = height / (bottom - top);
    device.setDeviceToTarget({sx, 0, 0, sy, x - left * sx, y - top * sy}, perMm);
    // The handle count at 56 sizes the object table before any record creates an object.
    device.resizeObjectTable(data.u16(56));

    EmfPlayer player(device);
    std::size_t at = 0;
    for (std::size_t records = 0; records < kMaxRecords && data.has(at, 8); ++records) {
        const std::uint32_t type = data.u32(at);
        const std::uint32_t size = data.u32(at + 4);
        // Records must be 4-byte aligned and fit entirely in the data.
        if (size < 8 || size % 4 != 0 || !data.has(at, size))
            break; // the record cannot be found, so neither can any after it
        if (type == kEof)
            break;
        // The header record is skipped because its fields were already read above.
        if (type != kHeader)
            player.record(type, data.sub(at, size));
        // Since size is at least 8, every pass moves forward.
        at += size;
    }
}

} // namespace quorbel::metafile::detail
