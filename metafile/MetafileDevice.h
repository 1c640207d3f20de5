#pragma once

// The player's device context: the drawing state both metafile kinds share (mapping, selected
// objects, colours, the object table, the path being recorded) and the primitives the record
// readers call with logical coordinates. Internal to the player.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "metafile/MetafileCanvas.h"
#include "metafile/MetafileDib.h"
#include "metafile/MetafileRecords.h"

namespace quorbel::metafile::detail {

// Little-endian reads that give 0 past the end, so no read can leave the buffer; callers check
// counts against the size before looping over them.
struct Bytes {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;

    bool has(std::size_t at, std::size_t length) const { return at <= size && length <= size - at; }
    std::uint8_t u8(std::size_t at) const { return at < size ? data[at] : 0; }
    std::uint16_t u16(std::size_t at) const {
        return has(at, 2) ? static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8)) : 0;
    }
    std::uint32_t u32(std::size_t at) const {
        return has(at, 4) ? static_cast<std::uint32_t>(u16(at)) |
                                (static_cast<std::uint32_t>(u16(at + 2)) << 16)
                          : 0;
    }
    std::int16_t i16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::int32_t i32(std::size_t at) const { return static_cast<std::int32_t>(u32(at)); }
    float f32(std::size_t at) const;
    // count items of itemSize bytes at at fit in the buffer.
    bool holds(std::size_t at, std::uint64_t count, std::size_t itemSize) const {
        return at <= size && count <= (size - at) / itemSize;
    }
    Bytes sub(std::size_t at, std::size_t length) const {
        if (!has(at, length))
            return {};
        return {data + at, length};
    }
};

inline Rgb colorRef(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
            static_cast<std::uint8_t>((value >> 16) & 0xFF)};
}

struct LogPen {
    std::uint32_t style = 0; // PS_* bits
    double width = 0;        // logical units
    Rgb color;
    std::array<double, kMaxDashEntries> dashes{}; // PS_USERSTYLE, logical units
    std::uint8_t dashCount = 0;
    bool geometric = false;
};

struct LogBrush {
    std::uint32_t style = 0; // BS_*
    Rgb color;
    std::uint32_t hatch = 0;
    Dib pattern; // BS_DIBPATTERN: bytes inside the file
};

struct LogFont {
    double height = 0;
    std::int32_t escapement = 0;
    std::int32_t weight = 400;
    bool italic = false, underline = false, strikeOut = false;
    std::uint8_t charset = 0;
    std::array<char16_t, 32> face{};
    std::uint8_t faceLength = 0;
};

struct OtherObject {}; // palettes, regions: they take a slot and nothing else

using GdiObject = std::variant<std::monostate, LogPen, LogBrush, LogFont, OtherObject>;

enum class MapMode : std::uint8_t {
    Text = 1,
    LoMetric,
    HiMetric,
    LoEnglish,
    HiEnglish,
    Twips,
    Isotropic,
    Anisotropic
};

struct DcState {
    MapMode mapMode = MapMode::Text;
    Point windowOrg{0, 0}, windowExt{1, 1}, viewportOrg{0, 0}, viewportExt{1, 1};
    Affine world;
    bool advancedGraphics = false;
    LogPen pen;
    LogBrush brush;
    LogFont font;
    Rgb textColor{0, 0, 0};
    Rgb bkColor{255, 255, 255};
    bool bkOpaque = true;
    std::uint32_t textAlign = 0;
    FillRule fillRule = FillRule::Alternate;
    int rop2 = gdi::kR2CopyPen;
    bool clockwise = false;
    Point current{0, 0};
};

// Records are played until this many have been seen: a file of a million tiny records plays in
// bounded time and the rest is skipped.
inline constexpr std::size_t kMaxRecords = 4'000'000;
// Deepest save level kept; saves beyond it are counted and their restores only uncount them.
inline constexpr std::size_t kMaxSaveDepth = 256;
// Largest object table; indexes beyond it select nothing.
inline constexpr std::size_t kMaxObjects = 16384;
// Coordinates are kept within this many target pixels of the origin: nothing a canvas is given
// overflows its rasterizer, and a hostile file's huge numbers only draw far outside the box.
inline constexpr double kCoordinateLimit = 4194304.0;

class Device {
public:
    explicit Device(Canvas& canvas);

    Canvas& canvas() { return canvas_; }
    DcState& state() { return state_; }

    // The reference device: pixels per millimetre of the device the records were made for, and
    // the affine map from its pixels to the target.
    void setDeviceToTarget(const Affine& toTarget, Point pixelsPerMm);
    // Forces a mapping in which only the window changes (a placeable metafile's playback).
    void setFixedViewport(bool fixed) { fixedViewport_ = fixed; }
    void mappingChanged() { transformValid_ = false; }
    const Affine& toTarget();
    Point map(Point logical);
    Point mapDevice(Point device) const;
    double scale(); // target pixels per logical unit (geometric mean of both axes)

    // State
    void setMapMode(int mode);
    void setWindowOrg(double x, double y);
    void setWindowExt(double x, double y);
    void setViewportOrg(double x, double y);
    void setViewportExt(double x, double y);
    void scaleWindowExt(double xNum, double xDenom, double yNum, double yDenom);
    void scaleViewportExt(double xNum, double xDenom, double yNum, double yDenom);
    void setWorld(const Affine& world);
    void modifyWorld(const Affine& by, std::uint32_t mode);
    void saveDc();
    void restoreDc(int relative);

    // Object table
    void resizeObjectTable(std::size_t count);
    GdiObject* object(std::uint32_t index);
    // WMF: the lowest free slot.
    void createInFreeSlot(GdiObject object);
    void createAt(std::uint32_t index, GdiObject object);
    void selectObject(std::uint32_t index);
    void selectStock(std::uint32_t stock);
    void deleteObject(std::uint32_t index);

    // Geometry in logical coordinates
    void moveTo(Point p);
    void lineTo(Point p);
    void polyline(std::span<const Point> points, bool closed, bool fill);
    // Starts at the current position (…To records) and updates it.
    void polylineTo(std::span<const Point> points);
    void polyBezier(std::span<const Point> points, bool fromCurrent);
    void polyPolygon(std::span<const Point> points, std::span<const std::uint32_t> counts,
                     bool closed);
    void polyDraw(std::span<const Point> points, std::span<const std::uint8_t> types);
    void rectangle(double left, double top, double right, double bottom);
    void roundRect(double left, double top, double right, double bottom, double w, double h);
    void ellipse(double left, double top, double right, double bottom);
    enum class ArcKind : std::uint8_t { Arc, ArcTo, Chord, Pie };
    void arc(ArcKind kind, double left, double top, double right, double bottom, Point start,
             Point end);
    void angleArc(Point center, double radius, double startDegrees, double sweepDegrees);
    void setPixel(Point p, Rgb color);
    // Fills a logical rectangle with a colour, no pen (opaque text backgrounds, raster ops).
    void fillRect(double left, double top, double right, double bottom, Rgb color);
    void fillRectWithBrush(double left, double top, double right, double bottom);
    void gradientRect(Point a, Rgb colorA, Point b, Rgb colorB, bool vertical);
    void gradientTriangle(std::span<const Point, 3> corners, Rgb average);

    // Paths
    void beginPath();
    void endPath();
    void abortPath();
    void closeFigure();
    void fillPath(bool stroke, bool fill);
    void selectClipPath(std::uint32_t mode);

    // Clipping
    void intersectClipRect(double left, double top, double right, double bottom);
    void excludeClipRect(double left, double top, double right, double bottom);
    // Rectangles in reference device pixels; mode RGN_*; no rectangles with RGN_COPY: no clip.
    void selectClipRects(std::span<const std::array<std::int32_t, 4>> rects, std::uint32_t mode);
    void offsetClip(double dx, double dy);
    // Fills rectangles in reference device pixels with the selected brush.
    void paintRects(std::span<const std::array<std::int32_t, 4>> rects);

    // Text in logical units; advances may be empty.
    void text(Point reference, std::u16string_view text, std::span<const double> advances,
              std::uint32_t options, const double* rect);

    // Bitmaps: dest is the logical rectangle's corner and extents; source in DIB pixels with the
    // origin at the top-left of the picture as stored.
    void stretchDib(const Dib& dib, double sx, double sy, double sw, double sh, double x, double y,
                    double w, double h, std::uint32_t rop, bool sourceFromBottom);
    // A raster operation without a source bitmap, over a logical rectangle.
    void patBlt(double x, double y, double w, double h, std::uint32_t rop);
    void alphaBlend(const Dib& dib, double sx, double sy, double sw, double sh, double x, double y,
                    double w, double h, std::uint32_t blendFunction);
    void transparentBlt(const Dib& dib, double sx, double sy, double sw, double sh, double x,
                        double y, double w, double h, std::uint32_t transparent);

    // Scratch for record readers: reused, so playback allocates only for the largest record.
    std::vector<Point>& points() { return pointScratch_; }
    std::vector<double>& doubles() { return doubleScratch_; }
    std::u16string& chars() { return textScratch_; }

private:
    struct PathBuffer {
        std::vector<Verb> verbs;
        std::vector<Point> points;
        bool figureOpen = false;
        void clear() {
            verbs.clear();
            points.clear();
            figureOpen = false;
        }
        PathView view() const { return {verbs, points}; }
    };

    // Where geometry goes: the recorded path inside a path bracket, else the scratch path.
    PathBuffer& sink();
    void emitMove(Point target);
    void emitLine(Point target);
    void emitCubic(Point c1, Point c2, Point end);
    void emitClose();
    void addEllipseArc(Point center, double rx, double ry, double startAngle, double sweep,
                       bool moveFirst);
    // Draws the scratch path now (outside a path bracket) with the selected pen and brush.
    void finish(bool stroke, bool fill);
    void stroke(PathView path);
    bool makePen(Pen& pen);
    bool makeBrush(Brush& brush);
    void drawBitmap(const Dib& dib, double sx, double sy, double sw, double sh, double x, double y,
                    double w, double h, Blend blend, bool sourceFromBottom, int transparentRgb);
    PathView rectPath(double left, double top, double right, double bottom);
    PathView deviceRectsPath(std::span<const std::array<std::int32_t, 4>> rects);
    Point clampPoint(Point p) const;
    void stockPen(LogPen& pen, std::uint32_t stock) const;

    Canvas& canvas_;
    DcState state_;
    std::vector<DcState> saved_;
    std::size_t overflowSaves_ = 0;
    std::vector<GdiObject> objects_;
    std::size_t objectLimit_ = kMaxObjects;
    std::size_t firstFree_ = 0; // no free slot below it
    Affine deviceToTarget_;
    Point pixelsPerMm_{96 / 25.4, 96 / 25.4};
    bool fixedViewport_ = false;
    Affine transform_;
    bool transformValid_ = false;
    bool inPath_ = false;
    PathBuffer path_;    // the recorded path
    PathBuffer scratch_; // one primitive
    PathBuffer clipScratch_;
    std::vector<Point> pointScratch_;
    std::vector<double> doubleScratch_;
    std::vector<double> advanceScratch_;
    std::u16string textScratch_;
    std::vector<std::uint32_t> pixels_;
    std::vector<std::uint32_t> patternPixels_;
};

// The record readers of the two kinds. data is the whole file; the target rectangle is in
// target pixels.
void playEnhanced(Bytes data, Device& device, double x, double y, double width, double height);
void playPlaceable(Bytes data, Device& device, double x, double y, double width, double height);

// Text in the Windows ANSI code page (1252), as 8-bit records hold it.
void decodeAnsi(Bytes text, std::u16string& out);

} // namespace quorbel::metafile::detail
