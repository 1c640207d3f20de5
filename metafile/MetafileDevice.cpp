/*
 * Replays recorded drawing commands onto a Canvas by keeping a device context: mapping mode,
 * window and viewport, world transform, selected pen, brush and font, current position and a save
 * stack. Coordinates pass from world transform to page mapping to deviceToTarget_, and toTarget()
 * caches the product until a state change clears transformValid_. Geometry is built through the
 * emit helpers into scratch_, which finish() draws right away, or into path_ while a path bracket
 * is open, which fillPath or selectClipPath later consumes. Objects sit in a table indexed by the
 * recorded handles, and bitmaps are decoded, trimmed to their decoded rows and placed as a
 * parallelogram on the canvas.
 */
#include "metafile/MetafileDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace quorbel::metafile::detail {

namespace {

// True only when all six matrix entries are finite; used to reject world transforms and to drop
// transforms that overflowed.
bool finite(const Affine& a) {
    return std::isfinite(a.m11) && std::isfinite(a.m12) && std::isfinite(a.m21) &&
           std::isfinite(a.m22) && std::isfinite(a.dx) && std::isfinite(a.dy);
}

using namespace gdi;

// Nonzero when any bit in the masked positions differs from the bit two places above it.
// stretchDib treats a zero result as an operation that ignores the source and hands it to patBlt.
bool usesSource(std::uint32_t rop) {
    return (((rop >> 2) ^ rop) & 0x00330000) != 0;
}

// Raster operations not listed here are drawn as a plain copy.
Blend blendFor(std::uint32_t rop) {
    switch (rop) {
    case kSrcAnd:
        return Blend::And;
    case kSrcPaint:
    case kMergePaint:
        return Blend::Or;
    case kSrcInvert:
        return Blend::Xor;
    case kNotSrcCopy:
        return Blend::NotCopy;
    default:
        return Blend::Copy;
    }
}

constexpr double kTwoPi = 2 * std::numbers::pi;

} // namespace

// Reads the 32 bits at the offset and reinterprets them as a float through memcpy, which copies
// the bit pattern without converting the value.
float Bytes::f32(std::size_t at) const {
    const std::uint32_t bits = u32(at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Starts with a black solid pen, a white brush and a 12-unit font; the negative height follows the
// LogFont sign convention used across this class.
Device::Device(Canvas& canvas) : canvas_(canvas) {
    stockPen(state_.pen, 7); // BLACK_PEN
    state_.brush.color = {255, 255, 255};
    state_.font.height = -12;
}

// A scale that is non-finite or not positive is ignored and the previous pixelsPerMm_ is kept, so
// the metric modes never get a zero or NaN factor. The transform is always marked stale.
void Device::setDeviceToTarget(const Affine& toTarget, Point pixelsPerMm) {
    deviceToTarget_ = toTarget;
    if (std::isfinite(pixelsPerMm.x) && std::isfinite(pixelsPerMm.y) && pixelsPerMm.x > 0 &&
        pixelsPerMm.y > 0)
        pixelsPerMm_ = pixelsPerMm;
    transformValid_ = false;
}

// Builds logical-to-target as world, then page (window to viewport), then device-to-target, and
// caches it until transformValid_ is cleared.
const Affine& Device::toTarget() {
    if (transformValid_)
        return transform_;
    const DcState& s = state_;
    double sx = 1;
    double sy = 1;
    // A fixed viewport forces the anisotropic path so the preset viewport extents decide the page
    // scale.
    MapMode mode = fixedViewport_ ? MapMode::Anisotropic : s.mapMode;
    // Metric modes scale by pixels per unit and flip y so that logical y grows upward. Example:
    // LoMetric at 4 pixels per mm gives sx = 0.4 and sy = -0.4, so 100 units become 40 pixels.
    auto metric = [&](double mmPerUnit) {
        sx = pixelsPerMm_.x * mmPerUnit;
        sy = -pixelsPerMm_.y * mmPerUnit;
    };
    switch (mode) {
    case MapMode::Text:
        break;
    case MapMode::LoMetric:
        metric(0.1);
        break;
    case MapMode::HiMetric:
        metric(0.01);
        break;
    case MapMode::LoEnglish:
        metric(0.254);
        break;
    case MapMode::HiEnglish:
        metric(0.0254);
        break;
    case MapMode::Twips:
        metric(25.4 / 1440);
        break;
    // Window extents are never zero because setWindowExt refuses zero. Isotropic uses the smaller
    // magnitude on both axes and keeps each sign: viewport (200, -100) over window (100, 100)
    // gives (1, -1).
    case MapMode::Isotropic:
    case MapMode::Anisotropic:
        sx = s.viewportExt.x / s.windowExt.x;
        sy = s.viewportExt.y / s.windowExt.y;
        if (mode == MapMode::Isotropic) {
            const double m = std::min(std::abs(sx), std::abs(sy));
            sx = std::copysign(m, sx);
            sy = std::copysign(m, sy);
        }
        break;
    }
    // The translation maps windowOrg onto viewportOrg: windowOrg (10, 0) with sx = 2 and
    // viewportOrg (0, 0) gives dx = -20.
    const Affine page{
        sx, 0, 0, sy, s.viewportOrg.x - s.windowOrg.x * sx, s.viewportOrg.y - s.windowOrg.y * sy};
    transform_ = s.world.then(page).then(deviceToTarget_);
    // An overflowed product becomes the zero matrix, which collapses every point to the origin
    // instead of passing NaN or infinity to the canvas.
    if (!finite(transform_))
        transform_ = Affine{0, 0, 0, 0, 0, 0};
    transformValid_ = true;
    return transform_;
}

// NaN becomes 0 and everything else is clamped to plus or minus kCoordinateLimit, so each
// coordinate the canvas receives is bounded.
Point Device::clampPoint(Point p) const {
    auto clamp = [](double v) {
        if (std::isnan(v))
            return 0.0;
        return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
    };
    return {clamp(p.x), clamp(p.y)};
}

Point Device::map(Point logical) {
    return clampPoint(toTarget().map(logical));
}

// Maps device units through deviceToTarget_ alone, skipping the world and page steps.
Point Device::mapDevice(Point device) const {
    return clampPoint(deviceToTarget_.map(device));
}

// Returns the square root of the absolute determinant, which is the geometric mean of the two axis
// scales: a determinant of -0.16 gives 0.4. A non-finite result gives 0.
double Device::scale() {
    const double s = std::sqrt(std::abs(toTarget().determinant()));
    return std::isfinite(s) ? s : 0;
}

// --- State ----------------------------------------------------------------------------------

void Device::setMapMode(int mode) {
    // Only modes 1 to 8 exist; any other value leaves the mode unchanged.
    if (mode < 1 || mode > 8)
        return;
    state_.mapMode = static_cast<MapMode>(mode);
    mappingChanged();
}

void Device::setWindowOrg(double x, double y) {
    state_.windowOrg = {x, y};
    mappingChanged();
}

void Device::setWindowExt(double x, double y) {
    // The same refusal applies to results of scaleWindowExt.
    if (x == 0 || y == 0) // refused, as the system refuses it
        return;
    state_.windowExt = {x, y};
    mappingChanged();
}

void Device::setViewportOrg(double x, double y) {
    // While the viewport is fixed, recorded viewport changes are ignored so the preset fit stays
    // in place.
    if (fixedViewport_)
        return;
    state_.viewportOrg = {x, y};
    mappingChanged();
}

void Device::setViewportExt(double x, double y) {
    if (fixedViewport_ || x == 0 || y == 0)
        return;
    state_.viewportExt = {x, y};
    mappingChanged();
}

// Multiplies the current extents by num/denom; extent 1000 scaled by 1/2 becomes 500. A zero
// denominator is ignored, and a zero result is refused by setWindowExt.
void Device::scaleWindowExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom == 0 || yDenom == 0)
        return;
    setWindowExt(state_.windowExt.x * xNum / xDenom, state_.windowExt.y * yNum / yDenom);
}

void Device::scaleViewportExt(double xNum, double xDenom, double yNum, double yDenom) {
    if (xDenom == 0 || yDenom == 0)
        return;
    setViewportExt(state_.viewportExt.x * xNum / xDenom, state_.viewportExt.y * yNum / yDenom);
}

void Device::setWorld(const Affine& world) {
    // The system refuses a transform that cannot be inverted.
    if (!finite(world) || world.determinant() == 0 || !std::isfinite(world.determinant()))
        return;
    state_.world = world;
    mappingChanged();
}

// Left-multiply applies `by` before the current world transform and right-multiply applies it
// after. The results go through setWorld, so a product that cannot be inverted is refused; the
// identity case skips that check.
void Device::modifyWorld(const Affine& by, std::uint32_t mode) {
    switch (mode) {
    case kMwtIdentity:
        state_.world = Affine{};
        mappingChanged();
        break;
    case kMwtLeftMultiply:
        setWorld(by.then(state_.world));
        break;
    case kMwtRightMultiply:
        setWorld(state_.world.then(by));
        break;
    case kMwtSet:
        setWorld(by);
        break;
    default:
        break;
    }
}

// Past kMaxSaveDepth a save is only counted and the canvas is not saved, so restores later consume
// those counted saves first and canvas save/restore calls stay balanced.
void Device::saveDc() {
    if (saved_.size() >= kMaxSaveDepth) {
        ++overflowSaves_;
        return;
    }
    saved_.push_back(state_);
    canvas_.save();
}

// A negative value pops that many levels. A positive value names an absolute level, so depth 3
// with relative 1 pops 3 and relative 3 pops 1. With 3 stored and 2 counted, relative -3 takes 2
// from the counter and restores 1 stored state.
void Device::restoreDc(int relative) {
    const std::size_t depth = saved_.size() + overflowSaves_;
    std::size_t pops = 0;
    if (relative < 0)
        pops = static_cast<std::size_t>(-static_cast<std::int64_t>(relative));
    else if (relative > 0 && static_cast<std::size_t>(relative) <= depth)
        pops = depth - static_cast<std::size_t>(relative) + 1;
    if (pops == 0 || pops > depth) // nothing saved that far back: refused
        return;
    // Counted saves are the most recent ones, so they are consumed before any stored state.
    const std::size_t fromOverflow = std::min(pops, overflowSaves_);
    overflowSaves_ -= fromOverflow;
    pops -= fromOverflow;
    if (pops == 0)
        return;
    // The state saved earliest among those popped is the one restored; the others are discarded
    // with it.
    state_ = saved_[saved_.size() - pops];
    saved_.resize(saved_.size() - pops);
    for (std::size_t i = 0; i < pops; ++i)
        canvas_.restore();
    mappingChanged();
}

// --- Objects --------------------------------------------------------------------------------

void Device::resizeObjectTable(std::size_t count) {
    // Caps the table at kMaxObjects whatever size the recording asks for; createAt drops indices
    // at or past this limit.
    objectLimit_ = std::min(count, kMaxObjects);
}

// A deleted or never-created slot in range still returns a pointer, to a monostate entry.
GdiObject* Device::object(std::uint32_t index) {
    if (index >= objects_.size())
        return nullptr;
    return &objects_[index];
}

// The table grows on demand up to the index, and the new slots between hold monostate.
void Device::createAt(std::uint32_t index, GdiObject object) {
    if (index >= objectLimit_)
        return;
    if (index >= objects_.size())
        objects_.resize(index + 1);
    objects_[index] = std::move(object);
}

// firstFree_ is a lower bound on the first empty slot: the scan moves it past occupied slots, and
// deleteObject moves it back.
void Device::createInFreeSlot(GdiObject object) {
    while (firstFree_ < objects_.size() &&
           !std::holds_alternative<std::monostate>(objects_[firstFree_]))
        ++firstFree_;
    if (firstFree_ >= objectLimit_)
        return; // the table is full: the object is lost, as on the system
    const auto index = static_cast<std::uint32_t>(firstFree_);
    createAt(index, std::move(object));
    ++firstFree_;
}

void Device::selectObject(std::uint32_t index) {
    // Stock-object handles carry the kStockObject bit and never refer to the table.
    if (index & kStockObject) {
        selectStock(index & ~kStockObject);
        return;
    }
    GdiObject* o = object(index);
    if (!o)
        return;
    // Only pens, brushes and fonts change the selection; other object kinds are left alone.
    if (auto* pen = std::get_if<LogPen>(o))
        state_.pen = *pen;
    else if (auto* brush = std::get_if<LogBrush>(o))
        state_.brush = *brush;
    else if (auto* font = std::get_if<LogFont>(o))
        state_.font = *font;
}

// Resets every pen field, then sets a null style for the null stock pen and white for the white
// stock pen; every other value gives solid black.
void Device::stockPen(LogPen& pen, std::uint32_t stock) const {
    pen = LogPen{};
    pen.style = stock == kNullPen ? kPsNull : kPsSolid;
    pen.color = stock == kWhitePen ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
}

void Device::selectStock(std::uint32_t stock) {
    auto grey = [](std::uint8_t v) { return Rgb{v, v, v}; };
    switch (stock) {
    // The DC brush and DC pen are given fixed white and black defaults.
    case kWhiteBrush:
    case kDcBrush:
        state_.brush = LogBrush{kBsSolid, grey(255), 0, {}};
        break;
    case kLtGrayBrush:
        state_.brush = LogBrush{kBsSolid, grey(192), 0, {}};
        break;
    case kGrayBrush:
        state_.brush = LogBrush{kBsSolid, grey(128), 0, {}};
        break;
    case kDkGrayBrush:
        state_.brush = LogBrush{kBsSolid, grey(64), 0, {}};
        break;
    case kBlackBrush:
        state_.brush = LogBrush{kBsSolid, grey(0), 0, {}};
        break;
    case kNullBrush:
        state_.brush = LogBrush{kBsNull, grey(0), 0, {}};
        break;
    case kWhitePen:
    case kBlackPen:
    case kNullPen:
        stockPen(state_.pen, stock);
        break;
    case kDcPen:
        stockPen(state_.pen, kBlackPen);
        break;
    // Every stock font resets to a default 12-unit font, and the three fixed-pitch ones also get a
    // monospace face name.
    case kOemFixedFont:
    case kAnsiFixedFont:
    case kAnsiVarFont:
    case kSystemFont:
    case kDeviceDefaultFont:
    case kSystemFixedFont:
    case kDefaultGuiFont:
        state_.font = LogFont{};
        state_.font.height = -12;
        if (stock == kOemFixedFont || stock == kAnsiFixedFont || stock == kSystemFixedFont) {
            constexpr std::u16string_view mono = u"Courier New";
            std::copy(mono.begin(), mono.end(), state_.font.face.begin());
            state_.font.faceLength = static_cast<std::uint8_t>(mono.size());
        }
        break;
    default:
        break;
    }
}

// Stock handles and out-of-range indices are ignored. Clearing a slot lowers firstFree_ so
// createInFreeSlot reuses the lowest free index.
void Device::deleteObject(std::uint32_t index) {
    if (index & kStockObject || index >= objects_.size())
        return;
    objects_[index] = std::monostate{};
    firstFree_ = std::min<std::size_t>(firstFree_, index);
}

// --- Geometry -------------------------------------------------------------------------------

Device::PathBuffer& Device::sink() {
    // Geometry goes to path_ inside a path bracket and to scratch_ otherwise; scratch_ is drawn
    // and emptied by finish().
    return inPath_ ? path_ : scratch_;
}

// Opens a figure so that a later emitClose has something to close.
void Device::emitMove(Point target) {
    PathBuffer& b = sink();
    b.verbs.push_back(Verb::MoveTo);
    b.points.push_back(target);
    b.figureOpen = true;
}

void Device::emitLine(Point target) {
    PathBuffer& b = sink();
    b.verbs.push_back(Verb::LineTo);
    b.points.push_back(target);
}

void Device::emitCubic(Point c1, Point c2, Point end) {
    PathBuffer& b = sink();
    b.verbs.push_back(Verb::CubicTo);
    b.points.push_back(c1);
    b.points.push_back(c2);
    b.points.push_back(end);
}

// Does nothing without an open figure, so repeated closes add only one Close verb.
void Device::emitClose() {
    PathBuffer& b = sink();
    if (!b.figureOpen)
        return;
    b.verbs.push_back(Verb::Close);
    b.figureOpen = false;
}

// Outside a path nothing is emitted: the next drawing call starts from the stored point. Inside a
// path the open figure ends, so the next line begins with a new MoveTo.
void Device::moveTo(Point p) {
    state_.current = p;
    if (inPath_)
        path_.figureOpen = false;
}

void Device::lineTo(Point p) {
    // Starts the segment at the current position unless a path figure is already open and
    // continuing from it.
    if (!inPath_ || !path_.figureOpen)
        emitMove(map(state_.current));
    emitLine(map(p));
    state_.current = p;
    finish(true, false);
}

// With fewer than two points nothing is drawn. An open polyline is only stroked; a closed one is
// filled only when fill is also set.
void Device::polyline(std::span<const Point> points, bool closed, bool fill) {
    if (points.size() < 2)
        return;
    emitMove(map(points[0]));
    for (std::size_t i = 1; i < points.size(); ++i)
        emitLine(map(points[i]));
    if (closed)
        emitClose();
    finish(true, closed && fill);
}

void Device::polylineTo(std::span<const Point> points) {
    if (points.empty())
        return;
    if (!inPath_ || !path_.figureOpen)
        emitMove(map(state_.current));
    for (const Point& p : points)
        emitLine(map(p));
    state_.current = points.back();
    finish(true, false);
}

// Each cubic takes three points. From the current position, 7 points give two cubics and the
// seventh is ignored; otherwise the first point is the start, so 7 points give two cubics ending
// at the last point.
void Device::polyBezier(std::span<const Point> points, bool fromCurrent) {
    std::size_t at = 0;
    if (fromCurrent) {
        if (points.size() < 3)
            return;
        if (!inPath_ || !path_.figureOpen)
            emitMove(map(state_.current));
    } else {
        if (points.size() < 4)
            return;
        emitMove(map(points[0]));
        at = 1;
    }
    for (; at + 3 <= points.size(); at += 3)
        emitCubic(map(points[at]), map(points[at + 1]), map(points[at + 2]));
    // The current position becomes the end point of the last whole cubic, points[at - 1].
    if (fromCurrent)
        state_.current = points[at - 1];
    finish(true, false);
}

// Consumes points in runs given by counts. A count larger than the points left stops the loop, and
// a run shorter than two points is skipped but its points are still consumed.
void Device::polyPolygon(std::span<const Point> points, std::span<const std::uint32_t> counts,
                         bool closed) {
    std::size_t at = 0;
    for (const std::uint32_t count : counts) {
        if (count > points.size() - at)
            break;
        if (count >= 2) {
            emitMove(map(points[at]));
            for (std::size_t i = 1; i < count; ++i)
                emitLine(map(points[at + i]));
            if (closed)
                emitClose();
        }
        at += count;
    }
    finish(true, closed);
}

// Only as many entries as both spans hold are used. A figure is first started at the current
// position unless an open path figure continues.
void Device::polyDraw(std::span<const Point> points, std::span<const std::uint8_t> types) {
    const std::size_t n = std::min(points.size(), types.size());
    if (n == 0)
        return;
    if (!inPath_ || !path_.figureOpen)
        emitMove(map(state_.current));
    for (std::size_t i = 0; i < n; ++i) {
        // The flag bits are masked off before the type is compared; the close flag is tested
        // separately below.
        const std::uint8_t type = types[i] & kPtMoveTo;
        if (type == kPtMoveTo) {
            emitMove(map(points[i]));
        } else if (type == kPtLineTo) {
            emitLine(map(points[i]));
        } else if (type == kPtBezierTo && i + 2 < n) { // three points
            emitCubic(map(points[i]), map(points[i + 1]), map(points[i + 2]));
            i += 2;
        }
        // Uses the type of the last point consumed, so a close flag on a cubic's end point closes
        // after the cubic.
        if (types[i] & kPtCloseFigure)
            emitClose();
        state_.current = points[i];
    }
    finish(true, false);
}

void Device::rectangle(double left, double top, double right, double bottom) {
    emitMove(map({left, top}));
    emitLine(map({right, top}));
    emitLine(map({right, bottom}));
    emitLine(map({left, bottom}));
    emitClose();
    finish(true, true);
}

// Approximates an elliptical arc with one cubic per quarter turn or less. Angles run
// counter-clockwise with y measured downward, hence the minus on sin. moveFirst chooses between
// starting a new figure and joining the arc to the open one.
void Device::addEllipseArc(Point c, double rx, double ry, double start, double sweep,
                           bool moveFirst) {
    auto at = [&](double t) { return Point{c.x + rx * std::cos(t), c.y - ry * std::sin(t)}; };
    // Derivative of at(t), used as the tangent direction for the control points.
    auto slope = [&](double t) { return Point{-rx * std::sin(t), -ry * std::cos(t)}; };
    if (moveFirst)
        emitMove(map(at(start)));
    else
        emitLine(map(at(start)));
    // The small epsilon keeps an exact quarter turn at one segment; a full turn gives 4 segments.
    const int segments =
        std::max(1, static_cast<int>(std::ceil(std::abs(sweep) / (std::numbers::pi / 2) - 1e-9)));
    const double step = sweep / segments;
    // Standard control-arm factor for a circular arc of this step: a quarter turn gives 4/3 ×
    // tan(π/8) ≈ 0.552 of the tangent length.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double t = start;
    for (int i = 0; i < segments; ++i) {
        const double t1 = t + step;
        const Point p0 = at(t), p1 = at(t1), d0 = slope(t), d1 = slope(t1);
        emitCubic(map({p0.x + k * d0.x, p0.y + k * d0.y}), map({p1.x - k * d1.x, p1.y - k * d1.y}),
                  map(p1));
        t = t1;
    }
}

// Corners are normalized first. Each radius is half the given corner size, limited to half the
// side, so w = 40 on a 30-wide box gives rx = 15; a zero radius falls back to a plain rectangle.
void Device::roundRect(double left, double top, double right, double bottom, double w, double h) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    const double rx = std::min(std::abs(w) / 2, (right - left) / 2);
    const double ry = std::min(std::abs(h) / 2, (bottom - top) / 2);
    if (rx <= 0 || ry <= 0) {
        rectangle(left, top, right, bottom);
        return;
    }
    constexpr double q = std::numbers::pi / 2;
    // Four quarter arcs trace the corners from top-right through top-left, bottom-left and
    // bottom-right; each arc after the first joins the previous one with a line along an edge.
    addEllipseArc({right - rx, top + ry}, rx, ry, 0, q, true);
    addEllipseArc({left + rx, top + ry}, rx, ry, q, q, false);
    addEllipseArc({left + rx, bottom - ry}, rx, ry, 2 * q, q, false);
    addEllipseArc({right - rx, bottom - ry}, rx, ry, 3 * q, q, false);
    emitClose();
    finish(true, true);
}

// Skipped only when both radii are zero; a box flat on one axis is still emitted as a degenerate
// ellipse.
void Device::ellipse(double left, double top, double right, double bottom) {
    const double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
    if (rx <= 0 && ry <= 0)
        return;
    addEllipseArc({(left + right) / 2, (top + bottom) / 2}, rx, ry, 0, kTwoPi, true);
    emitClose();
    finish(true, true);
}

void Device::arc(ArcKind kind, double left, double top, double right, double bottom, Point start,
                 Point end) {
    // Start and end points are reduced to angles on the unit ellipse, so only their direction from
    // the centre matters, not their distance.
    const Point c{(left + right) / 2, (top + bottom) / 2};
    const double rx = std::abs(right - left) / 2, ry = std::abs(bottom - top) / 2;
    if (rx <= 0 || ry <= 0)
        return;
    auto angle = [&](Point p) { return std::atan2(-(p.y - c.y) / ry, (p.x - c.x) / rx); };
    const double a0 = angle(start), a1 = angle(end);
    // Makes the counter-clockwise sweep fall in (0, 2π]: a0 = π/2 and a1 = 0 give -π/2, which
    // becomes 3π/2. Equal angles give a full turn.
    double sweep = std::fmod(a1 - a0, kTwoPi);
    if (sweep <= 1e-12)
        sweep += kTwoPi;
    // The direction is counter-clockwise as seen on the device, whatever the mapping mirrors;
    // in the advanced graphics mode it is taken in logical space.
    bool clockwise = state_.clockwise;
    // A negative determinant means the mapping mirrors the image, which would reverse the apparent
    // direction.
    const Affine& t = toTarget();
    if (!state_.advancedGraphics && t.determinant() < 0)
        clockwise = !clockwise;
    // Turns the sweep into the matching clockwise one: 3π/2 becomes -π/2.
    if (clockwise)
        sweep -= kTwoPi;
    // ArcTo joins the arc to the current position with a line and moves the current position to
    // the arc's end; only the stroke is drawn.
    if (kind == ArcKind::ArcTo) {
        if (!inPath_ || !path_.figureOpen)
            emitMove(map(state_.current));
        addEllipseArc(c, rx, ry, a0, sweep, false);
        const double e = a0 + sweep;
        state_.current = {c.x + rx * std::cos(e), c.y - ry * std::sin(e)};
        finish(true, false);
        return;
    }
    // A pie runs from the centre to the arc and closes back; a chord closes the arc's ends
    // directly; both are filled.
    if (kind == ArcKind::Pie) {
        emitMove(map(c));
        addEllipseArc(c, rx, ry, a0, sweep, false);
    } else {
        addEllipseArc(c, rx, ry, a0, sweep, true);
    }
    if (kind != ArcKind::Arc)
        emitClose();
    finish(true, kind != ArcKind::Arc);
}

// The angle is in degrees counter-clockwise from the x axis. Like ArcTo, it draws a line from the
// current position to the arc's start and leaves the current position at its end.
void Device::angleArc(Point center, double radius, double startDegrees, double sweepDegrees) {
    if (!std::isfinite(startDegrees) || !std::isfinite(sweepDegrees) || radius <= 0)
        return;
    const double a0 = startDegrees * std::numbers::pi / 180;
    // More than one turn draws the same circle.
    const double sweep = std::clamp(sweepDegrees, -360.0, 360.0) * std::numbers::pi / 180;
    if (!inPath_ || !path_.figureOpen)
        emitMove(map(state_.current));
    addEllipseArc(center, radius, radius, a0, sweep, false);
    const double e = a0 + sweep;
    state_.current = {center.x + radius * std::cos(e), center.y - radius * std::sin(e)};
    finish(true, false);
}

// Builds a closed four-corner path in clipScratch_, which rectPath, deviceRectsPath and
// gradientTriangle all clear before filling.
PathView Device::rectPath(double left, double top, double right, double bottom) {
    clipScratch_.clear();
    const Point corners[4] = {map({left, top}), map({right, top}), map({right, bottom}),
                              map({left, bottom})};
    for (int i = 0; i < 4; ++i) {
        clipScratch_.verbs.push_back(i == 0 ? Verb::MoveTo : Verb::LineTo);
        clipScratch_.points.push_back(corners[i]);
    }
    clipScratch_.verbs.push_back(Verb::Close);
    return clipScratch_.view();
}

// The square's half-size is half a target pixel expressed in logical units: at scale 2, half =
// 0.25, so the square covers one pixel. The floor on the scale avoids dividing by zero.
void Device::setPixel(Point p, Rgb color) {
    Brush brush;
    brush.color = color;
    const double half = 0.5 / std::max(scale(), 1e-9);
    canvas_.drawPath(rectPath(p.x - half, p.y - half, p.x + half, p.y + half), nullptr, &brush,
                     FillRule::Winding);
}

void Device::fillRect(double left, double top, double right, double bottom, Rgb color) {
    Brush brush;
    brush.color = color;
    canvas_.drawPath(rectPath(left, top, right, bottom), nullptr, &brush, FillRule::Winding);
}

void Device::fillRectWithBrush(double left, double top, double right, double bottom) {
    Brush brush;
    if (makeBrush(brush))
        canvas_.drawPath(rectPath(left, top, right, bottom), nullptr, &brush, FillRule::Winding);
}

// One linear gradient runs from corner a to the opposite edge along a single axis; the brush ends
// are mapped like the rectangle's corners.
void Device::gradientRect(Point a, Rgb colorA, Point b, Rgb colorB, bool vertical) {
    Brush brush;
    brush.kind = Brush::Kind::Linear;
    brush.color = colorA;
    brush.color2 = colorB;
    brush.from = map(a);
    brush.to = map(vertical ? Point{a.x, b.y} : Point{b.x, a.y});
    canvas_.drawPath(rectPath(a.x, a.y, b.x, b.y), nullptr, &brush, FillRule::Winding);
}

// The triangle is filled with a single colour, the average passed in by the caller.
void Device::gradientTriangle(std::span<const Point, 3> corners, Rgb average) {
    clipScratch_.clear();
    for (int i = 0; i < 3; ++i) {
        clipScratch_.verbs.push_back(i == 0 ? Verb::MoveTo : Verb::LineTo);
        clipScratch_.points.push_back(map(corners[static_cast<std::size_t>(i)]));
    }
    clipScratch_.verbs.push_back(Verb::Close);
    Brush brush;
    brush.color = average;
    canvas_.drawPath(clipScratch_.view(), nullptr, &brush, FillRule::Winding);
}

// --- Drawing with the selected objects ------------------------------------------------------

bool Device::makePen(Pen& pen) {
    // Returns false for a null pen or the no-op mix mode, so callers draw no stroke. The black and
    // white mix modes override the pen's colour.
    const LogPen& p = state_.pen;
    const std::uint32_t type = p.style & kPsStyleMask;
    if (type == kPsNull || state_.rop2 == kR2Nop)
        return false;
    pen.color = state_.rop2 == kR2Black   ? Rgb{0, 0, 0}
                : state_.rop2 == kR2White ? Rgb{255, 255, 255}
                                          : p.color;
    // Widths under one target pixel become 0, a cosmetic hairline: width 2 at scale 0.4 gives 0.8,
    // hence 0. The upper bound keeps the stroker within kCoordinateLimit.
    double width = p.width * scale();
    if (!std::isfinite(width) || width < 1)
        width = 0;
    pen.width = std::min(width, kCoordinateLimit);
    const bool cosmetic = pen.width == 0;
    switch (p.style & kPsEndcapMask) {
    case kPsEndcapSquare:
        pen.cap = Cap::Square;
        break;
    case kPsEndcapFlat:
        pen.cap = Cap::Flat;
        break;
    default:
        // With no cap style given, a hairline gets flat ends and a wide pen round ends.
        pen.cap = cosmetic ? Cap::Flat : Cap::Round;
        break;
    }
    switch (p.style & kPsJoinMask) {
    case kPsJoinBevel:
        pen.join = Join::Bevel;
        break;
    case kPsJoinMiter:
        pen.join = Join::Miter;
        break;
    default:
        pen.join = Join::Round;
        break;
    }
    // Dash lengths: a cosmetic pen's in pixels, a wide pen's in multiples of its width.
    static constexpr double kCosmetic[5][6] = {
        {0}, {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
    static constexpr double kGeometric[5][6] = {
        {0}, {3, 1}, {1, 1}, {3, 1, 1, 1}, {3, 1, 1, 1, 1, 1}};
    static constexpr std::uint8_t kLengths[5] = {0, 2, 2, 4, 6};
    pen.dash = Dash::Solid;
    pen.patternLength = 0;
    double total = 0;
    // Built-in styles 1 to 4 read their dash pattern from the tables above, and kLengths gives how
    // many entries each one uses.
    if (type >= 1 && type <= 4) {
        pen.dash = static_cast<Dash>(type);
        pen.patternLength = kLengths[type];
        for (std::size_t i = 0; i < pen.patternLength; ++i) {
            pen.pattern[i] = cosmetic ? kCosmetic[type][i] : kGeometric[type][i] * pen.width;
            total += pen.pattern[i];
        }
    } else if (type == kPsUserStyle || type == kPsAlternate) {
        pen.dash = Dash::Custom;
        // The alternate style, or a user style with no entries, is drawn as one-unit on and
        // one-unit off.
        if (type == kPsAlternate || p.dashCount == 0) {
            pen.pattern[0] = pen.pattern[1] = 1;
            pen.patternLength = 2;
            total = 2;
        } else {
            // Geometric pen dashes are in logical units and are scaled to the target; cosmetic
            // ones are already in pixels.
            const double unit = p.geometric ? scale() : 1;
            pen.patternLength = p.dashCount;
            for (std::size_t i = 0; i < p.dashCount; ++i) {
                pen.pattern[i] = std::min(std::abs(p.dashes[i]) * unit, kCoordinateLimit);
                total += pen.pattern[i];
            }
            // An odd count repeats its last entry to complete the pairs: {5, 2, 3} becomes {5, 2,
            // 3, 3}. This is skipped when the array has no room.
            if (p.dashCount % 2 == 1 && p.dashCount < kMaxDashEntries) { // on-off pairs
                pen.pattern[p.dashCount] = pen.pattern[p.dashCount - 1];
                total += pen.pattern[p.dashCount];
                ++pen.patternLength;
            }
        }
    }
    // Dashes too fine to see are drawn as a solid line, in bounded time.
    if (pen.patternLength > 0 && !(total >= 0.5)) {
        pen.dash = Dash::Solid;
        pen.patternLength = 0;
    }
    return true;
}

bool Device::makeBrush(Brush& brush) {
    const LogBrush& b = state_.brush;
    // Returns false for a null brush or the no-op mix mode, so callers skip the fill.
    if (b.style == kBsNull || state_.rop2 == kR2Nop)
        return false;
    brush = Brush{};
    brush.color = state_.rop2 == kR2Black   ? Rgb{0, 0, 0}
                  : state_.rop2 == kR2White ? Rgb{255, 255, 255}
                                            : b.color;
    brush.opaqueBackground = state_.bkOpaque;
    brush.background = state_.bkColor;
    if (b.style == kBsHatched) {
        brush.kind = Brush::Kind::Hatched;
        // Hatch indices above 5 are clamped to 5.
        brush.hatch = static_cast<Hatch>(std::min<std::uint32_t>(b.hatch, 5));
    } else if (b.style == kBsPattern || b.style == kBsDibPattern || b.style == kBsDibPatternPt) {
        DecodedDib d;
        // The pattern points into patternPixels_, reused on each call. If decoding fails, the
        // brush keeps the default kind from Brush{} with the solid colour and is still reported as
        // usable.
        if (decodeDib(b.pattern, patternPixels_, d)) {
            brush.kind = Brush::Kind::Pattern;
            brush.pattern = {d.width, d.rows, patternPixels_.data()};
        }
    }
    return true;
}

// Inside a path bracket nothing is drawn: the geometry stays in path_. Otherwise scratch_ is drawn
// with whatever pen and brush apply and is always emptied, even when nothing was drawn.
void Device::finish(bool strokeIt, bool fillIt) {
    if (inPath_)
        return;
    Pen pen;
    Brush brush;
    const bool hasPen = strokeIt && makePen(pen);
    const bool hasBrush = fillIt && makeBrush(brush);
    if ((hasPen || hasBrush) && !scratch_.verbs.empty())
        canvas_.drawPath(scratch_.view(), hasPen ? &pen : nullptr, hasBrush ? &brush : nullptr,
                         state_.fillRule);
    scratch_.clear();
}

// --- Paths ----------------------------------------------------------------------------------

void Device::beginPath() {
    // Starting a path discards any earlier unused path.
    path_.clear();
    inPath_ = true;
}

void Device::endPath() {
    inPath_ = false;
}

void Device::abortPath() {
    path_.clear();
    inPath_ = false;
}

void Device::closeFigure() {
    if (inPath_)
        emitClose();
}

void Device::fillPath(bool strokeIt, bool fillIt) {
    // Ends the path bracket and draws path_ with the current fill rule; the path is consumed
    // whether it was drawn or not.
    inPath_ = false;
    Pen pen;
    Brush brush;
    const bool hasPen = strokeIt && makePen(pen);
    const bool hasBrush = fillIt && makeBrush(brush);
    if ((hasPen || hasBrush) && !path_.verbs.empty())
        canvas_.drawPath(path_.view(), hasPen ? &pen : nullptr, hasBrush ? &brush : nullptr,
                         state_.fillRule);
    path_.clear();
}

// Maps a region combine mode onto a canvas clip operation; any value not listed intersects.
static ClipOp clipOp(std::uint32_t mode) {
    switch (mode) {
    case kRgnOr:
        return ClipOp::Unite;
    case kRgnXor:
        return ClipOp::Xor;
    case kRgnDiff:
        return ClipOp::Subtract;
    case kRgnCopy:
        return ClipOp::Replace;
    default:
        return ClipOp::Intersect;
    }
}

void Device::selectClipPath(std::uint32_t mode) {
    // Modes outside 1 to 5 leave the clip unchanged, but the path is still consumed.
    inPath_ = false;
    if (mode >= 1 && mode <= 5)
        canvas_.clip(path_.view(), state_.fillRule, clipOp(mode));
    path_.clear();
}

// --- Clipping -------------------------------------------------------------------------------

void Device::intersectClipRect(double left, double top, double right, double bottom) {
    // The rectangle is in logical units and goes through the full mapping.
    canvas_.clip(rectPath(left, top, right, bottom), FillRule::Winding, ClipOp::Intersect);
}

void Device::excludeClipRect(double left, double top, double right, double bottom) {
    canvas_.clip(rectPath(left, top, right, bottom), FillRule::Winding, ClipOp::Subtract);
}

// Rectangles here are in device units as left, top, right, bottom, and are mapped with
// deviceToTarget_ only, skipping the world and page transforms.
PathView Device::deviceRectsPath(std::span<const std::array<std::int32_t, 4>> rects) {
    clipScratch_.clear();
    for (const auto& r : rects) {
        const Point corners[4] = {
            mapDevice({double(r[0]), double(r[1])}), mapDevice({double(r[2]), double(r[1])}),
            mapDevice({double(r[2]), double(r[3])}), mapDevice({double(r[0]), double(r[3])})};
        for (int i = 0; i < 4; ++i) {
            clipScratch_.verbs.push_back(i == 0 ? Verb::MoveTo : Verb::LineTo);
            clipScratch_.points.push_back(corners[i]);
        }
        clipScratch_.verbs.push_back(Verb::Close);
    }
    return clipScratch_.view();
}

void Device::selectClipRects(std::span<const std::array<std::int32_t, 4>> rects,
                             std::uint32_t mode) {
    if (mode < 1 || mode > 5)
        return;
    canvas_.clip(deviceRectsPath(rects), FillRule::Winding, clipOp(mode));
}

void Device::paintRects(std::span<const std::array<std::int32_t, 4>> rects) {
    Brush brush;
    if (!rects.empty() && makeBrush(brush))
        canvas_.drawPath(deviceRectsPath(rects), nullptr, &brush, FillRule::Winding);
}

void Device::offsetClip(double dx, double dy) {
    // Maps the offset as the difference of two mapped points, so translation cancels and only
    // scale, rotation and mirroring apply: with sx = 0.4, dx = 10 moves the clip 4 pixels.
    const Point a = map({0, 0}), b = map({dx, dy});
    canvas_.offsetClip(b.x - a.x, b.y - a.y);
}

// --- Text -----------------------------------------------------------------------------------

void Device::text(Point reference, std::u16string_view text, std::span<const double> advances,
                  std::uint32_t options, const double* rect) {
    constexpr std::uint32_t kUpdateCp = 1, kOpaque = 2, kClipped = 4;
    // With the update flag in the alignment, text starts at the current position and the given
    // reference is ignored.
    if (state_.textAlign & kUpdateCp)
        reference = state_.current;
    if (rect && (options & kOpaque))
        fillRect(rect[0], rect[1], rect[2], rect[3], state_.bkColor);
    // A clipped run saves the canvas, narrows the clip to the rectangle and restores after
    // drawing, so the clip does not outlast this call.
    const bool clipped = rect && (options & kClipped);
    if (clipped) {
        canvas_.save();
        intersectClipRect(rect[0], rect[1], rect[2], rect[3]);
    }
    if (!text.empty()) {
        const Affine& t = toTarget();
        const Point origin = map(reference);
        // Escapement is in tenths of a degree: 900 gives π/2.
        const double e = state_.font.escapement / 10.0 * std::numbers::pi / 180;
        const double c = std::cos(e), s = std::sin(e);
        Affine m;
        // In advanced mode the rotation is combined with the full linear part of the mapping, so
        // text skews and mirrors with it.
        if (state_.advancedGraphics) {
            const Affine rotate{c, -s, s, c, 0, 0};
            m = rotate.then(Affine{t.m11, t.m12, t.m21, t.m22, 0, 0});
        } else {
            // Text stays upright on the device, whatever the mapping mirrors.
            const double sx = std::hypot(t.m11, t.m12), sy = std::hypot(t.m21, t.m22);
            m = Affine{sx * c, -sx * s, sy * s, sy * c, 0, 0};
        }
        m.dx = origin.x;
        m.dy = origin.y;
        TextRun run;
        run.text = text;
        run.font.face = std::u16string_view(state_.font.face.data(), state_.font.faceLength);
        run.font.height = state_.font.height;
        run.font.weight = state_.font.weight;
        run.font.italic = state_.font.italic;
        run.font.underline = state_.font.underline;
        run.font.strikeOut = state_.font.strikeOut;
        run.transform = m;
        run.align = state_.textAlign & (kAlignCenter | kAlignBaseline);
        run.color = state_.textColor;
        // When the rectangle has already been filled opaque, the run does not paint its own
        // background over it.
        run.opaqueBackground = state_.bkOpaque && !(rect && (options & kOpaque));
        run.background = state_.bkColor;
        // Per-character advances are passed on only when there is at least one per character;
        // otherwise the canvas gets none.
        run.advances = advances.size() >= text.size() ? advances.first(text.size())
                                                      : std::span<const double>{};
        if (finite(m) && std::isfinite(run.font.height))
            canvas_.drawText(run);
        // Moves the current position by the sum of the advances; with no advances passed on, it
        // stays at the reference.
        if (state_.textAlign & kUpdateCp) {
            double width = 0;
            for (const double a : run.advances)
                width += a;
            state_.current.x = reference.x + width;
        }
    }
    if (clipped)
        canvas_.restore();
}

// --- Bitmaps --------------------------------------------------------------------------------

void Device::drawBitmap(const Dib& dib, double sx, double sy, double sw, double sh, double x,
                        double y, double w, double h, Blend blend, bool sourceFromBottom,
                        int transparentRgb) {
    // A zero or non-finite source size would make the fractions below divide by zero.
    if (!std::isfinite(sw) || !std::isfinite(sh) || sw == 0 || sh == 0 || w == 0 || h == 0)
        return;
    DecodedDib d;
    if (!decodeDib(dib, pixels_, d, blend == Blend::Alpha))
        return;
    // Pixels whose low 24 bits equal the packed key are set to zero, and the draw switches to
    // alpha blending.
    if (transparentRgb >= 0) {
        const auto key = static_cast<std::uint32_t>(transparentRgb);
        for (auto& p : pixels_)
            if ((p & 0xFFFFFF) == key)
                p = 0;
        blend = Blend::Alpha;
    }
    // The destination is kept as an origin plus two edge vectors so that rotation and shear from
    // the mapping carry over to the bitmap.
    Point origin = map({x, y});
    Point xEdge = map({x + w, y}), yEdge = map({x, y + h});
    xEdge = {xEdge.x - origin.x, xEdge.y - origin.y};
    yEdge = {yEdge.x - origin.x, yEdge.y - origin.y};
    // A mirrored source is a mirrored destination.
    if (sw < 0) {
        sx += sw;
        sw = -sw;
        origin = {origin.x + xEdge.x, origin.y + xEdge.y};
        xEdge = {-xEdge.x, -xEdge.y};
    }
    if (sh < 0) {
        sy += sh;
        sh = -sh;
        origin = {origin.x + yEdge.x, origin.y + yEdge.y};
        yEdge = {-yEdge.x, -yEdge.y};
    }
    // A bottom-up bitmap counts its source rows from its last row.
    const double top = sourceFromBottom && d.bottomUp ? d.height - sy - sh : sy;
    // Only the part of the source that was decoded.
    const double x0 = std::max(sx, 0.0), x1 = std::min(sx + sw, double(d.width));
    const double y0 = std::max(top, double(d.firstRow)),
                 y1 = std::min(top + sh, double(d.firstRow) + d.rows);
    if (!(x1 > x0) || !(y1 > y0))
        return;
    // The trimmed range as fractions of the requested one: sx = 0, sw = 100 on a 50-wide bitmap
    // gives u1 = 0.5, so the destination uses half of xEdge.
    const double u0 = (x0 - sx) / sw, u1 = (x1 - sx) / sw;
    const double v0 = (y0 - top) / sh, v1 = (y1 - top) / sh;
    const Point o{origin.x + xEdge.x * u0 + yEdge.x * v0, origin.y + xEdge.y * u0 + yEdge.y * v0};
    const Point xe{xEdge.x * (u1 - u0), xEdge.y * (u1 - u0)};
    const Point ye{yEdge.x * (v1 - v0), yEdge.y * (v1 - v0)};
    const BitmapView view{d.width, d.rows, pixels_.data()};
    // Source rows are passed relative to firstRow because the decoded buffer holds only those
    // rows.
    canvas_.drawBitmap(view, x0, y0 - d.firstRow, x1 - x0, y1 - y0, o, xe, ye, blend);
}

// An operation that ignores the source, or a missing bitmap, is drawn as a pattern fill. An
// operation that keeps the destination draws nothing.
void Device::stretchDib(const Dib& dib, double sx, double sy, double sw, double sh, double x,
                        double y, double w, double h, std::uint32_t rop, bool sourceFromBottom) {
    if (!usesSource(rop) || !dib.present()) {
        patBlt(x, y, w, h, rop);
        return;
    }
    if (rop == kDstCopy)
        return;
    drawBitmap(dib, sx, sy, sw, sh, x, y, w, h, blendFor(rop), sourceFromBottom, -1);
}

// The rectangle's corners come from position plus size. Both pattern operations fill with the
// selected brush, and blackness and whiteness fill with a fixed colour.
void Device::patBlt(double x, double y, double w, double h, std::uint32_t rop) {
    switch (rop) {
    case kPatCopy:
    case kPatInvert:
        fillRectWithBrush(x, y, x + w, y + h);
        break;
    case kBlackness:
        fillRect(x, y, x + w, y + h, {0, 0, 0});
        break;
    case kWhiteness:
        fillRect(x, y, x + w, y + h, {255, 255, 255});
        break;
    default: // inverting the destination and the like: nothing a preview needs
        break;
    }
}

void Device::alphaBlend(const Dib& dib, double sx, double sy, double sw, double sh, double x,
                        double y, double w, double h, std::uint32_t blendFunction) {
    // AC_SRC_ALPHA in the alpha format byte: per-pixel alpha; else the constant alpha only,
    // which a preview draws as opaque.
    const bool perPixel = ((blendFunction >> 24) & 0xFF) == 1;
    drawBitmap(dib, sx, sy, sw, sh, x, y, w, h, perPixel ? Blend::Alpha : Blend::Copy, false, -1);
}

void Device::transparentBlt(const Dib& dib, double sx, double sy, double sw, double sh, double x,
                            double y, double w, double h, std::uint32_t transparent) {
    // Packs the key as red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, the layout
    // drawBitmap compares against the decoded pixels.
    const Rgb key = colorRef(transparent);
    drawBitmap(dib, sx, sy, sw, sh, x, y, w, h, Blend::Copy, false,
               (key.r << 16) | (key.g << 8) | key.b);
}

} // namespace quorbel::metafile::detail
