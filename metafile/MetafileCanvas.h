#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// What the metafile player draws onto. The player resolves every mapping mode, transform and
// selected object itself, so a canvas sees only finished geometry in target pixels (y down) and
// the styles to draw it with. Nothing here owns memory: every span and pointer lives only for the
// call that receives it.
namespace quorbel::metafile {

struct Point {
    double x = 0;
    double y = 0;
};

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy: the layout of GDI's XFORM.
struct Affine {
    double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
    Point map(Point p) const { return {m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy}; }
    // This transform first, then next.
    Affine then(const Affine& next) const {
        return {m11 * next.m11 + m12 * next.m21,         m11 * next.m12 + m12 * next.m22,
                m21 * next.m11 + m22 * next.m21,         m21 * next.m12 + m22 * next.m22,
                dx * next.m11 + dy * next.m21 + next.dx, dx * next.m12 + dy * next.m22 + next.dy};
    }
    double determinant() const { return m11 * m22 - m12 * m21; }
};

// A path: MoveTo and LineTo take one point, CubicTo three (two controls and the end point),
// Close none.
enum class Verb : std::uint8_t { MoveTo, LineTo, CubicTo, Close };

struct PathView {
    std::span<const Verb> verbs;
    std::span<const Point> points;
    bool empty() const { return verbs.empty(); }
};

enum class FillRule : std::uint8_t { Alternate, Winding };

enum class Dash : std::uint8_t { Solid, Dash, Dot, DashDot, DashDotDot, Custom };
enum class Cap : std::uint8_t { Round, Square, Flat };
enum class Join : std::uint8_t { Round, Bevel, Miter };

inline constexpr std::size_t kMaxDashEntries = 16;

struct Pen {
    Rgb color;
    // In target pixels; below one pixel the line is drawn one pixel wide (a cosmetic pen).
    double width = 0;
    Dash dash = Dash::Solid;
    Cap cap = Cap::Round;
    Join join = Join::Round;
    double miterLimit = 10;
    // For Dash::Custom: dash and gap lengths in target pixels, alternating.
    std::array<double, kMaxDashEntries> pattern{};
    std::uint8_t patternLength = 0;
};

// Pixels 0xAARRGGBB, rows top-down, width * height of them.
struct BitmapView {
    int width = 0;
    int height = 0;
    const std::uint32_t* pixels = nullptr;
    bool empty() const { return width <= 0 || height <= 0 || !pixels; }
};

enum class Hatch : std::uint8_t {
    Horizontal,
    Vertical,
    ForwardDiagonal,
    BackwardDiagonal,
    Cross,
    DiagonalCross
};

struct Brush {
    enum class Kind : std::uint8_t { Solid, Hatched, Pattern, Linear };
    Kind kind = Kind::Solid;
    Rgb color;
    Hatch hatch = Hatch::Horizontal;
    // Hatch lines are drawn over this colour when the background mode is opaque.
    bool opaqueBackground = false;
    Rgb background{255, 255, 255};
    BitmapView pattern; // Kind::Pattern, tiled from the target's origin
    // Kind::Linear: color at from, color2 at to.
    Point from, to;
    Rgb color2;
};

// How a bitmap meets what is already drawn.
enum class Blend : std::uint8_t { Copy, And, Or, Xor, NotCopy, Alpha };

struct Font {
    std::u16string_view face;
    // Logical units; below zero: the character height (em), above: the cell height, zero: a
    // default size.
    double height = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

// GDI's text alignment bits.
inline constexpr std::uint32_t kAlignRight = 2, kAlignCenter = 6, kAlignBottom = 8,
                               kAlignBaseline = 24;

struct TextRun {
    std::u16string_view text;
    Font font;
    // Maps the run's own space (x along the baseline from the reference point, y down, both in
    // logical units) into target pixels.
    Affine transform;
    std::uint32_t align = 0;
    Rgb color;
    bool opaqueBackground = false;
    Rgb background;
    // Advance of each character along the baseline, logical units; empty: the font's own.
    std::span<const double> advances;
};

enum class ClipOp : std::uint8_t { Intersect, Unite, Xor, Subtract, Replace };

class Canvas {
public:
    virtual ~Canvas() = default;
    // pen or brush may be null: the path is then not stroked or not filled.
    virtual void drawPath(PathView path, const Pen* pen, const Brush* brush, FillRule rule) = 0;
    virtual void drawText(const TextRun& run) = 0;
    // The source rectangle of bitmap (pixels) lands on the parallelogram at origin spanned by
    // the two edges xEdge (source width) and yEdge (source height).
    virtual void drawBitmap(const BitmapView& bitmap, double sx, double sy, double sw, double sh,
                            Point origin, Point xEdge, Point yEdge, Blend blend) = 0;
    // Combines the clip with a region (target pixels); op Replace with an empty path removes
    // the clip that the picture set.
    virtual void clip(PathView region, FillRule rule, ClipOp op) = 0;
    virtual void offsetClip(double dx, double dy) = 0;
    // A level of clip state, for the picture's own save and restore.
    virtual void save() = 0;
    virtual void restore() = 0;
};

} // namespace quorbel::metafile
