#pragma once

// The numbers of the two metafile formats, named once for the player, its tests, the benchmarks
// and the fuzz target. Names follow the formats' own without their prefix: emf::kPolyline is
// EMR_POLYLINE, wmf::kPolyline is META_POLYLINE, gdi::kPsNull is PS_NULL.

#include <cstdint>

namespace quorbel::metafile {

// Enhanced metafile record types.
namespace emf {
enum : std::uint32_t {
    kHeader = 1,
    kPolyBezier = 2,
    kPolygon = 3,
    kPolyline = 4,
    kPolyBezierTo = 5,
    kPolylineTo = 6,
    kPolyPolyline = 7,
    kPolyPolygon = 8,
    kSetWindowExt = 9,
    kSetWindowOrg = 10,
    kSetViewportExt = 11,
    kSetViewportOrg = 12,
    kEof = 14,
    kSetPixel = 15,
    kSetMapMode = 17,
    kSetBkMode = 18,
    kSetPolyFillMode = 19,
    kSetRop2 = 20,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kSetBkColor = 25,
    kOffsetClipRgn = 26,
    kMoveTo = 27,
    kExcludeClipRect = 29,
    kIntersectClipRect = 30,
    kScaleViewportExt = 31,
    kScaleWindowExt = 32,
    kSaveDc = 33,
    kRestoreDc = 34,
    kSetWorldTransform = 35,
    kModifyWorldTransform = 36,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kDeleteObject = 40,
    kAngleArc = 41,
    kEllipse = 42,
    kRectangle = 43,
    kRoundRect = 44,
    kArc = 45,
    kChord = 46,
    kPie = 47,
    kCreatePalette = 49,
    kLineTo = 54,
    kArcTo = 55,
    kPolyDraw = 56,
    kSetArcDirection = 57,
    kBeginPath = 59,
    kEndPath = 60,
    kCloseFigure = 61,
    kFillPath = 62,
    kStrokeAndFillPath = 63,
    kStrokePath = 64,
    kSelectClipPath = 67,
    kAbortPath = 68,
    kGdiComment = 70,
    kFillRgn = 71,
    kPaintRgn = 74,
    kExtSelectClipRgn = 75,
    kBitBlt = 76,
    kStretchBlt = 77,
    kSetDiBitsToDevice = 80,
    kStretchDiBits = 81,
    kExtCreateFontIndirectW = 82,
    kExtTextOutA = 83,
    kExtTextOutW = 84,
    kPolyBezier16 = 85,
    kPolygon16 = 86,
    kPolyline16 = 87,
    kPolyBezierTo16 = 88,
    kPolylineTo16 = 89,
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kPolyDraw16 = 92,
    kCreateMonoBrush = 93,
    kCreateDibPatternBrushPt = 94,
    kExtCreatePen = 95,
    kPolyTextOutA = 96,
    kPolyTextOutW = 97,
    kAlphaBlend = 114,
    kTransparentBlt = 116,
    kGradientFill = 118,
};
// " EMF", the signature at offset 40 of the header record.
inline constexpr std::uint32_t kSignature = 0x464D4520;
} // namespace emf

// Windows metafile function numbers (the record's third and fourth bytes).
namespace wmf {
enum : std::uint16_t {
    kEof = 0x0000,
    kSaveDc = 0x001E,
    kCreatePalette = 0x00F7,
    kSetBkMode = 0x0102,
    kSetMapMode = 0x0103,
    kSetRop2 = 0x0104,
    kSetPolyFillMode = 0x0106,
    kRestoreDc = 0x0127,
    kSelectClipRegion = 0x012C,
    kSelectObject = 0x012D,
    kSetTextAlign = 0x012E,
    kDibCreatePatternBrush = 0x0142,
    kDeleteObject = 0x01F0,
    kCreatePatternBrush = 0x01F9,
    kSetBkColor = 0x0201,
    kSetTextColor = 0x0209,
    kSetWindowOrg = 0x020B,
    kSetWindowExt = 0x020C,
    kSetViewportOrg = 0x020D,
    kSetViewportExt = 0x020E,
    kOffsetWindowOrg = 0x020F,
    kLineTo = 0x0213,
    kMoveTo = 0x0214,
    kOffsetClipRgn = 0x0220,
    kCreatePenIndirect = 0x02FA,
    kCreateFontIndirect = 0x02FB,
    kCreateBrushIndirect = 0x02FC,
    kPolygon = 0x0324,
    kPolyline = 0x0325,
    kScaleWindowExt = 0x0410,
    kExcludeClipRect = 0x0415,
    kIntersectClipRect = 0x0416,
    kEllipse = 0x0418,
    kRectangle = 0x041B,
    kSetPixel = 0x041F,
    kTextOut = 0x0521,
    kPolyPolygon = 0x0538,
    kRoundRect = 0x061C,
    kPatBlt = 0x061D,
    kCreateRegion = 0x06FF,
    kArc = 0x0817,
    kPie = 0x081A,
    kChord = 0x0830,
    kBitBlt = 0x0922,
    kDibBitBlt = 0x0940,
    kExtTextOut = 0x0A32,
    kStretchBlt = 0x0B23,
    kDibStretchBlt = 0x0B41,
    kSetDibToDev = 0x0D33,
    kStretchDib = 0x0F43,
};
// The placeable header's key.
inline constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
} // namespace wmf

// Values of the drawing state that records carry.
namespace gdi {
// Pen styles: the style in the low four bits, then the end cap, the join and the pen type.
enum : std::uint32_t {
    kPsSolid = 0,
    kPsNull = 5,
    kPsUserStyle = 7,
    kPsAlternate = 8,
    kPsStyleMask = 0x0000000F,
    kPsEndcapSquare = 0x00000100,
    kPsEndcapFlat = 0x00000200,
    kPsEndcapMask = 0x00000F00,
    kPsJoinBevel = 0x00001000,
    kPsJoinMiter = 0x00002000,
    kPsJoinMask = 0x0000F000,
    kPsGeometric = 0x00010000,
    kPsTypeMask = 0x000F0000,
};
// Brush styles.
enum : std::uint32_t {
    kBsSolid = 0,
    kBsNull = 1,
    kBsHatched = 2,
    kBsPattern = 3,
    kBsDibPattern = 5,
    kBsDibPatternPt = 6,
};
// Binary raster operations (SetROP2) that change a pen's or a brush's colour.
enum : int {
    kR2Black = 1,
    kR2Nop = 11,
    kR2CopyPen = 13,
    kR2White = 16,
};
// Ternary raster operations the player knows by name.
enum : std::uint32_t {
    kSrcCopy = 0x00CC0020,
    kSrcAnd = 0x008800C6,
    kSrcPaint = 0x00EE0086,
    kSrcInvert = 0x00660046,
    kNotSrcCopy = 0x00330008,
    kMergePaint = 0x00BB0226,
    kPatCopy = 0x00F00021,
    kPatInvert = 0x005A0049,
    kDstCopy = 0x00AA0029, // the destination as it is
    kBlackness = 0x00000042,
    kWhiteness = 0x00FF0062,
};
// A handle with this bit set names a stock object by its number.
inline constexpr std::uint32_t kStockObject = 0x80000000u;
// Stock objects.
enum : std::uint32_t {
    kWhiteBrush = 0,
    kLtGrayBrush = 1,
    kGrayBrush = 2,
    kDkGrayBrush = 3,
    kBlackBrush = 4,
    kNullBrush = 5,
    kWhitePen = 6,
    kBlackPen = 7,
    kNullPen = 8,
    kOemFixedFont = 10,
    kAnsiFixedFont = 11,
    kAnsiVarFont = 12,
    kSystemFont = 13,
    kDeviceDefaultFont = 14,
    kSystemFixedFont = 16,
    kDefaultGuiFont = 17,
    kDcBrush = 18,
    kDcPen = 19,
};
// ModifyWorldTransform modes.
enum : std::uint32_t {
    kMwtIdentity = 1,
    kMwtLeftMultiply = 2,
    kMwtRightMultiply = 3,
    kMwtSet = 4,
};
// How a new clipping region combines with the current one.
enum : std::uint32_t {
    kRgnAnd = 1,
    kRgnOr = 2,
    kRgnXor = 3,
    kRgnDiff = 4,
    kRgnCopy = 5,
};
// PolyDraw point types.
enum : std::uint8_t {
    kPtCloseFigure = 1,
    kPtLineTo = 2,
    kPtBezierTo = 4,
    kPtMoveTo = 6,
};
} // namespace gdi

} // namespace quorbel::metafile
