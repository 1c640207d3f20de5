// The records of Windows metafiles behind a placeable header. A record is its size in 16-bit
// words, its function number, then its parameters, most of them in reverse order.

#include <algorithm>
#include <array>

#include "metafile/MetafileDevice.h"

namespace quorbel::metafile::detail {

namespace {

using namespace wmf;

// Plays the records of one metafile against a Device, one call to record() per record. It keeps
// the device reference and a reusable list of per-polygon point counts.
class WmfPlayer {
public:
    explicit WmfPlayer(Device& device) : d_(device) {}
    void record(std::uint16_t function, Bytes r);

private:
    // Parameter i (16-bit words after the function number).
    static double p(Bytes r, std::size_t i) { return r.i16(6 + 2 * i); }
    // Fills the device's shared points buffer with count points of two signed 16-bit words each
    // (x, then y), starting at byte at. It returns false and leaves the buffer untouched when
    // r.holds rejects count 4-byte items there.
    bool readPoints(Bytes r, std::size_t at, std::size_t count);
    // Returns an empty Dib when at lies at or past the record's end; otherwise it hands packedDib
    // every byte from at to the end, with the colour usage.
    Dib packed(Bytes r, std::size_t at, std::uint32_t usage) const {
        if (at >= r.size)
            return {};
        return packedDib(r.data + at, r.size - at, usage);
    }
    void text(Bytes r, bool extended);

    Device& d_;
    // Member rather than local, so its capacity is reused from one PolyPolygon record to the next.
    std::vector<std::uint32_t> counts_;
};

// Example: count 3 at byte 8 reads x and y from bytes 8..19, x at 8, 12 and 16, y two bytes after
// each.
bool WmfPlayer::readPoints(Bytes r, std::size_t at, std::size_t count) {
    if (!r.holds(at, count, 4))
        return false;
    auto& points = d_.points();
    points.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        points[i] = {double(r.i16(at + 4 * i)), double(r.i16(at + 4 * i + 2))};
    return true;
}

// Builds the characters, the optional advances and the optional rectangle for TextOut (extended
// false) or ExtTextOut (extended true). A record too short for its string returns without drawing.
void WmfPlayer::text(Bytes r, bool extended) {
    auto& chars = d_.chars();
    auto& advances = d_.doubles();
    // Cleared first, so TextOut, or an ExtTextOut whose advances do not fit, passes no advances
    // left over from an earlier record.
    advances.clear();
    Point at;
    std::uint32_t options = 0;
    double rect[4] = {};
    bool hasRect = false;
    if (!extended) {
        const std::size_t count = r.u16(6);
        // The string is padded to an even byte count: 5 gives 6 and 4 stays 4.
        const std::size_t padded = (count + 1) & ~std::size_t{1};
        // With count 5, the record must hold 10 bytes from byte 8, up to byte 18. The string is at
        // 8..12, y at 14 and x at 16.
        if (!r.has(8, padded + 4))
            return;
        decodeAnsi(r.sub(8, count), chars);
        at = {double(r.i16(8 + padded + 2)), double(r.i16(8 + padded))};
    } else {
        // ExtTextOut keeps y in parameter 0 and x in parameter 1, then the count at byte 10 and
        // the options at byte 12.
        at = {p(r, 1), p(r, 0)};
        const std::size_t count = r.u16(10);
        options = r.u16(12);
        std::size_t stringAt = 14;
        if (options & 6) { // ETO_OPAQUE, ETO_CLIPPED: a rectangle comes first
            for (std::size_t i = 0; i < 4; ++i)
                rect[i] = r.i16(14 + 2 * i);
            hasRect = true;
            stringAt = 22;
        }
        if (!r.has(stringAt, count))
            return;
        decodeAnsi(r.sub(stringAt, count), chars);
        // Advances follow the string at its even-padded length. They are read only when all count
        // of them fit; otherwise advances stays empty.
        const std::size_t dxAt = stringAt + ((count + 1) & ~std::size_t{1});
        if (count > 0 && r.holds(dxAt, count, 2)) {
            advances.resize(count);
            for (std::size_t i = 0; i < count; ++i)
                advances[i] = r.i16(dxAt + 2 * i);
        }
    }
    // The rectangle is passed only when one of the two option bits announced it.
    d_.text(at, chars, advances, options, hasRect ? rect : nullptr);
}

// r is the whole record, including its 6-byte size and function header, which is why parameters
// start at byte 6.
void WmfPlayer::record(std::uint16_t function, Bytes r) {
    DcState& s = d_.state();
    // Records that may come with or without a bitmap: without one they are one word longer
    // than the function number's high byte says, and only the raster operation applies.
    const bool withoutBitmap = r.size / 2 == std::size_t{(function >> 8) + 3u};
    switch (function) {
    case kSaveDc:
        d_.saveDc();
        break;
    case kRestoreDc:
        d_.restoreDc(static_cast<int>(p(r, 0)));
        break;
    case kSetBkMode:
        // Only mode 2 makes the background opaque; any other value clears it.
        s.bkOpaque = r.u16(6) == 2;
        break;
    case kSetMapMode:
        d_.setMapMode(r.u16(6));
        break;
    case kSetRop2:
        // Only the low byte of the word is kept.
        s.rop2 = r.u16(6) & 0xFF;
        break;
    case kSetPolyFillMode:
        // 2 selects Winding; every other value selects Alternate.
        s.fillRule = r.u16(6) == 2 ? FillRule::Winding : FillRule::Alternate;
        break;
    case kSetTextAlign:
        s.textAlign = r.u16(6);
        break;
    case kSetBkColor:
        s.bkColor = colorRef(r.u32(6));
        break;
    case kSetTextColor:
        s.textColor = colorRef(r.u32(6));
        break;
    case kSetWindowOrg:
        d_.setWindowOrg(p(r, 1), p(r, 0));
        break;
    case kSetWindowExt:
        d_.setWindowExt(p(r, 1), p(r, 0));
        break;
    case kSetViewportOrg:
        d_.setViewportOrg(p(r, 1), p(r, 0));
        break;
    case kSetViewportExt:
        d_.setViewportExt(p(r, 1), p(r, 0));
        break;
    case kOffsetWindowOrg:
        // The offset is added to the current origin in the DC state, rather than replacing it.
        d_.setWindowOrg(s.windowOrg.x + p(r, 1), s.windowOrg.y + p(r, 0));
        break;
    case kScaleWindowExt:
        d_.scaleWindowExt(p(r, 3), p(r, 2), p(r, 1), p(r, 0));
        break;
    case kLineTo:
        d_.lineTo({p(r, 1), p(r, 0)});
        break;
    case kMoveTo:
        d_.moveTo({p(r, 1), p(r, 0)});
        break;
    case kOffsetClipRgn:
        d_.offsetClip(p(r, 1), p(r, 0));
        break;
    case kExcludeClipRect:
        d_.excludeClipRect(p(r, 3), p(r, 2), p(r, 1), p(r, 0));
        break;
    case kIntersectClipRect:
        d_.intersectClipRect(p(r, 3), p(r, 2), p(r, 1), p(r, 0));
        break;
    case kSelectClipRegion: // regions are not kept: no clip
        d_.canvas().clip({}, FillRule::Winding, ClipOp::Replace);
        break;
    case kSelectObject:
        d_.selectObject(r.u16(6));
        break;
    case kDeleteObject:
        d_.deleteObject(r.u16(6));
        break;
    case kCreatePenIndirect: {
        LogPen pen;
        pen.style = r.u16(6);
        pen.width = r.i16(8);
        // The style is at byte 6 and the width at byte 8. The word at byte 10 is skipped, and the
        // colour is read from byte 12.
        pen.color = colorRef(r.u32(12));
        d_.createInFreeSlot(pen);
        break;
    }
    case kCreateBrushIndirect: {
        LogBrush brush;
        brush.style = r.u16(6);
        brush.color = colorRef(r.u32(8));
        brush.hatch = r.u16(12);
        // Any style other than 1 or 2 is stored as 0.
        if (brush.style != 1 && brush.style != 2)
            brush.style = 0;
        d_.createInFreeSlot(brush);
        break;
    }
    case kDibCreatePatternBrush: {
        LogBrush brush;
        brush.style = 5;
        brush.color = {128, 128, 128};
        // The colour usage is the word at byte 8 and the packed bitmap starts at byte 10. The grey
        // colour stays set beside the pattern.
        brush.pattern = packed(r, 10, r.u16(8));
        d_.createInFreeSlot(brush);
        break;
    }
    case kCreatePatternBrush: { // a device-dependent bitmap: a grey stands in for it
        LogBrush brush;
        brush.color = {128, 128, 128};
        d_.createInFreeSlot(brush);
        break;
    }
    case kCreateFontIndirect: {
        LogFont font;
        font.height = r.i16(6);
        font.escapement = r.i16(10);
        font.weight = r.i16(14);
        font.italic = r.u8(16) != 0;
        font.underline = r.u8(17) != 0;
        font.strikeOut = r.u8(18) != 0;
        font.charset = r.u8(19);
        std::size_t length = 0;
        // The face name is taken from byte 24: at most 32 bytes, ending at the first zero byte or
        // the record's end.
        while (length < 32 && r.u8(24 + length) != 0 && 24 + length < r.size)
            ++length;
        std::u16string& face = d_.chars();
        decodeAnsi(r.sub(24, length), face);
        // The decoded name is held in the device's shared chars buffer, then copied into the
        // font's fixed array, cut to 32 units.
        font.faceLength = static_cast<std::uint8_t>(std::min<std::size_t>(face.size(), 32));
        std::copy_n(face.begin(), font.faceLength, font.face.begin());
        d_.createInFreeSlot(font);
        break;
    }
    case kCreatePalette:
    case kCreateRegion:
        // These objects still take a slot, so the indices that later records select or delete by
        // keep pointing at the right slots.
        d_.createInFreeSlot(OtherObject{});
        break;
    case kPolygon:
    case kPolyline: {
        const std::size_t count = r.u16(6);
        if (readPoints(r, 8, count))
            d_.polyline(d_.points(), function == kPolygon, function == kPolygon);
        break;
    }
    // The layout is the polygon count, one count per polygon, then every point. Example: 2
    // polygons of 3 and 4 points have their counts at bytes 8 and 10, and 7 points from byte 12.
    case kPolyPolygon: {
        const std::size_t polys = r.u16(6);
        if (!r.holds(8, polys, 2))
            break;
        counts_.resize(polys);
        std::size_t total = 0;
        for (std::size_t i = 0; i < polys; ++i) {
            counts_[i] = r.u16(8 + 2 * i);
            // Each count is at most 65535, so total cannot overflow for any polys read from 16
            // bits.
            total += counts_[i];
        }
        if (readPoints(r, 8 + 2 * polys, total))
            d_.polyPolygon(d_.points(), counts_, true);
        break;
    }
    case kEllipse:
        d_.ellipse(p(r, 3), p(r, 2), p(r, 1), p(r, 0));
        break;
    case kRectangle:
        d_.rectangle(p(r, 3), p(r, 2), p(r, 1), p(r, 0));
        break;
    case kRoundRect:
        d_.roundRect(p(r, 5), p(r, 4), p(r, 3), p(r, 2), p(r, 1), p(r, 0));
        break;
    case kArc:
    case kPie:
    case kChord: {
        const auto kind = function == kArc   ? Device::ArcKind::Arc
                          : function == kPie ? Device::ArcKind::Pie
                                             : Device::ArcKind::Chord;
        // The bounding box comes from parameters 7..4, the start point from parameters 3 and 2,
        // and the end point from parameters 1 and 0.
        d_.arc(kind, p(r, 7), p(r, 6), p(r, 5), p(r, 4), {p(r, 3), p(r, 2)}, {p(r, 1), p(r, 0)});
        break;
    }
    case kSetPixel:
        // The colour fills parameters 0 and 1 (bytes 6..9), so the point is in parameters 3 and 2.
        d_.setPixel({p(r, 3), p(r, 2)}, colorRef(r.u32(6)));
        break;
    case kPatBlt:
        // The raster operation is the doubleword at bytes 6..9, and the rectangle is in parameters
        // 5..2.
        d_.patBlt(p(r, 5), p(r, 4), p(r, 3), p(r, 2), r.u32(6));
        break;
    case kTextOut:
        text(r, false);
        break;
    case kExtTextOut:
        text(r, true);
        break;
    case kStretchDib:
        // The raster operation is at byte 6, the colour usage at byte 10, and the bitmap at byte
        // 28.
        d_.stretchDib(packed(r, 28, r.u16(10)), p(r, 6), p(r, 5), p(r, 4), p(r, 3), p(r, 10),
                      p(r, 9), p(r, 8), p(r, 7), r.u32(6), true);
        break;
    case kDibStretchBlt:
        if (withoutBitmap)
            d_.patBlt(p(r, 10), p(r, 9), p(r, 8), p(r, 7), r.u32(6));
        else
            d_.stretchDib(packed(r, 26, 0), p(r, 5), p(r, 4), p(r, 3), p(r, 2), p(r, 9), p(r, 8),
                          p(r, 7), p(r, 6), r.u32(6), false);
        break;
    case kDibBitBlt:
        if (withoutBitmap)
            d_.patBlt(p(r, 8), p(r, 7), p(r, 6), p(r, 5), r.u32(6));
        else
            d_.stretchDib(packed(r, 22, 0), p(r, 3), p(r, 2), p(r, 5), p(r, 4), p(r, 7), p(r, 6),
                          p(r, 5), p(r, 4), r.u32(6), false);
        break;
    case kBitBlt: // device-dependent bitmaps are not drawn; the raster operation alone is
        if (withoutBitmap)
            d_.patBlt(p(r, 8), p(r, 7), p(r, 6), p(r, 5), r.u32(6));
        break;
    case kStretchBlt:
        if (withoutBitmap)
            d_.patBlt(p(r, 10), p(r, 9), p(r, 8), p(r, 7), r.u32(6));
        break;
    case kSetDibToDev:
        // The colour usage is at byte 6 and the bitmap at byte 24. The raster operation is always
        // kSrcCopy, and parameters 6 and 5 serve as both sizes.
        d_.stretchDib(packed(r, 24, r.u16(6)), p(r, 4), p(r, 3), p(r, 6), p(r, 5), p(r, 8), p(r, 7),
                      p(r, 6), p(r, 5), gdi::kSrcCopy, true);
        break;
    default: // escapes, palettes and the unknown: skipped
        break;
    }
}

} // namespace

// Maps the placeable header's bounding box, at bytes 6..13, onto the target rectangle, then plays
// the records. A box of zero width or height draws nothing.
void playPlaceable(Bytes data, Device& device, double x, double y, double width, double height) {
    const double left = data.i16(6), top = data.i16(8), right = data.i16(10), bottom = data.i16(12);
    if (right == left || bottom == top)
        return;
    // The bounding box fills the target; the records' own window, where they set one,
    // replaces it.
    device.setDeviceToTarget(Affine{}, {});
    device.setMapMode(8);
    device.setViewportOrg(x, y);
    device.setViewportExt(width, height);
    device.setWindowOrg(left, top);
    device.setWindowExt(right - left, bottom - top);
    device.setFixedViewport(true);

    constexpr std::size_t kPlaceableSize = 22;
    // The standard header follows the 22-byte placeable one, with its size in words at its second
    // word. Records start after it, counted as at least 9 words: a size of 9 or less puts them at
    // byte 40.
    const std::size_t headerWords = data.u16(kPlaceableSize + 2);
    // The object table is sized from the standard header's word at offset 10, before any record
    // creates an object.
    device.resizeObjectTable(data.u16(kPlaceableSize + 10));
    std::size_t at = kPlaceableSize + std::max<std::size_t>(headerWords, 9) * 2;
    WmfPlayer player(device);
    // Each pass needs the 6-byte record header in the data, and kMaxRecords bounds the count.
    for (std::size_t records = 0; records < kMaxRecords && data.has(at, 6); ++records) {
        const std::uint64_t words = data.u32(at);
        const std::uint16_t function = data.u16(at + 4);
        // Fewer than 3 words cannot hold the header. Comparing against half of what remains avoids
        // multiplying words first: with 100 bytes left, at most 50 words pass.
        if (words < 3 || words > (data.size - at) / 2)
            break;
        if (function == kEof)
            break;
        const auto size = static_cast<std::size_t>(words * 2);
        player.record(function, data.sub(at, size));
        // The next record starts right after this one's own declared size.
        at += size;
    }
}

} // namespace quorbel::metafile::detail
