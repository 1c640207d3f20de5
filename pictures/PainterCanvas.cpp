/*
 * Turns the metafile player's drawing calls into QPainter calls, converting its pens, brushes,
 * paths, text and bitmaps. Construction saves the painter and records any clip already set as the
 * base clip; destruction restores the painter. Each clip the picture makes is kept as a QRegion
 * while it is made only of rectangles, and as a QPainterPath otherwise. It is always intersected
 * with the base clip before it reaches the painter. The canvas's own save and restore push and pop
 * only that clip, and fontFor keeps only the last font it built.
 */
#include "pictures/PainterCanvas.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorbel {

using namespace metafile;

namespace {

// Beyond every coordinate the player hands over.
constexpr double kClipLimit = 8388608.0;

// Every colour is opaque: the player's Rgb carries no alpha.
QColor color(Rgb c) {
    return QColor(c.r, c.g, c.b);
}

// A value outside the six named hatches gives a solid brush.
Qt::BrushStyle hatchStyle(Hatch hatch) {
    switch (hatch) {
    case Hatch::Horizontal:
        return Qt::HorPattern;
    case Hatch::Vertical:
        return Qt::VerPattern;
    case Hatch::ForwardDiagonal:
        return Qt::FDiagPattern;
    case Hatch::BackwardDiagonal:
        return Qt::BDiagPattern;
    case Hatch::Cross:
        return Qt::CrossPattern;
    case Hatch::DiagonalCross:
        return Qt::DiagCrossPattern;
    }
    return Qt::SolidPattern;
}

// Rows are packed at four bytes a pixel with no padding, and the QImage does not own the pixels,
// so an image kept past the call must be copied.
QImage wrap(const BitmapView& view) {
    // No copy: the pixels live for the call.
    return QImage(reinterpret_cast<const uchar*>(view.pixels), view.width, view.height,
                  qsizetype{view.width} * 4, QImage::Format_ARGB32);
}

// A cap or join the ternaries do not name becomes flat or miter.
QPen makePen(const Pen& pen) {
    QPen q(color(pen.color));
    q.setWidthF(pen.width);
    q.setCapStyle(pen.cap == Cap::Round    ? Qt::RoundCap
                  : pen.cap == Cap::Square ? Qt::SquareCap
                                           : Qt::FlatCap);
    q.setJoinStyle(pen.join == Join::Round   ? Qt::RoundJoin
                   : pen.join == Join::Bevel ? Qt::BevelJoin
                                             : Qt::MiterJoin);
    q.setMiterLimit(pen.miterLimit);
    // The player's dash lengths are divided by the pen width, which counts as 1 below that: width
    // 3 and pattern {6, 3} give {2, 1}. No entry falls below 0.01.
    if (pen.patternLength > 0) {
        // Qt counts dashes in pen widths.
        const double unit = std::max(pen.width, 1.0);
        QList<qreal> pattern;
        for (std::size_t i = 0; i < pen.patternLength; ++i)
            pattern.append(std::max(pen.pattern[i] / unit, 0.01));
        // Qt pairs dashes with gaps, so an odd count repeats its last entry: {2, 1, 4} becomes {2,
        // 1, 4, 4}.
        if (pattern.size() % 2 == 1)
            pattern.append(pattern.back());
        q.setDashPattern(pattern);
    }
    return q;
}

QBrush makeBrush(const Brush& brush) {
    switch (brush.kind) {
    case Brush::Kind::Solid:
        return QBrush(color(brush.color));
    case Brush::Kind::Hatched:
        return QBrush(color(brush.color), hatchStyle(brush.hatch));
    case Brush::Kind::Pattern:
        // The pattern is copied so the brush outlives the player's pixels; an empty pattern falls
        // back to the solid colour.
        if (!brush.pattern.empty())
            return QBrush(wrap(brush.pattern).copy());
        return QBrush(color(brush.color));
    // The gradient runs from color at from to color2 at to; past either end Qt's default padding
    // repeats the end colour.
    case Brush::Kind::Linear: {
        QLinearGradient gradient(QPointF(brush.from.x, brush.from.y),
                                 QPointF(brush.to.x, brush.to.y));
        gradient.setColorAt(0, color(brush.color));
        gradient.setColorAt(1, color(brush.color2));
        return QBrush(gradient);
    }
    }
    // This is reached only by a kind outside the enum.
    return QBrush(color(brush.color));
}

} // namespace

PainterCanvas::PainterCanvas(QPainter& painter) : painter_(painter) {
    // This save pairs with the destructor's restore, which undoes every transform, clip and
    // setting made through this canvas.
    painter_.save();
    baseClipped_ = painter_.hasClipping();
    if (baseClipped_) {
        // A picture box clips to its rectangle: kept as a region where it is one.
        const QPainterPath path = painter_.clipPath();
        const QRectF bounds = path.boundingRect();
        QPainterPath box;
        box.addRect(bounds);
        // A clip counts as a region only for a single rectangle on whole pixels. That is at most
        // five path elements (a move and four lines), bounds that survive alignment, and nothing
        // of the bounding box left outside the path.
        baseClip_.isRegion = path.elementCount() <= 5 && bounds == bounds.toAlignedRect() &&
                             box.subtracted(path).isEmpty();
        if (baseClip_.isRegion)
            baseClip_.region = QRegion(bounds.toAlignedRect());
        else
            baseClip_.path = path;
    }
    // Raster-op composition is used in drawBitmap only where the paint engine reports it; without
    // it every blend draws source-over.
    rasterOps_ =
        painter_.paintEngine() && painter_.paintEngine()->hasFeature(QPaintEngine::RasterOpModes);
}

PainterCanvas::~PainterCanvas() {
    painter_.restore();
}

// The result is the reused member path_, valid until the next call. MoveTo and LineTo take one
// point each, CubicTo takes three and Close takes none. A verb whose points have run out is
// skipped but still advances the index, so every later verb is skipped too.
const QPainterPath& PainterCanvas::toPath(PathView path, FillRule rule) {
    path_.clear();
    path_.setFillRule(rule == FillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill);
    std::size_t at = 0;
    for (const Verb verb : path.verbs) {
        switch (verb) {
        case Verb::MoveTo:
            if (at < path.points.size())
                path_.moveTo(path.points[at].x, path.points[at].y);
            ++at;
            break;
        case Verb::LineTo:
            if (at < path.points.size())
                path_.lineTo(path.points[at].x, path.points[at].y);
            ++at;
            break;
        case Verb::CubicTo:
            if (at + 2 < path.points.size())
                path_.cubicTo(path.points[at].x, path.points[at].y, path.points[at + 1].x,
                              path.points[at + 1].y, path.points[at + 2].x, path.points[at + 2].y);
            at += 3;
            break;
        case Verb::Close:
            path_.closeSubpath();
            break;
        }
    }
    return path_;
}

// A single figure of straight lines: drawn as a polygon, without building a path.
static bool straightFigure(PathView path, bool& closed) {
    const auto& verbs = path.verbs;
    // For example, MoveTo, LineTo, LineTo, Close with three points is closed, has lines = 3, and
    // is accepted.
    if (verbs.size() < 2 || verbs.front() != Verb::MoveTo)
        return false;
    closed = verbs.back() == Verb::Close;
    const std::size_t lines = verbs.size() - (closed ? 1 : 0);
    for (std::size_t i = 1; i < lines; ++i)
        if (verbs[i] != Verb::LineTo)
            return false;
    // Every verb but a trailing Close must own exactly one point.
    return path.points.size() == lines;
}

void PainterCanvas::drawPath(PathView path, const Pen* pen, const Brush* brush, FillRule rule) {
    // Drawn as the system draws, without smoothing: fills meet their neighbours edge to edge
    // (smoothing would leave seams between them), and thin lines stay one pixel.
    painter_.setRenderHint(QPainter::Antialiasing, false);
    const QPen qpen = pen ? makePen(*pen) : QPen(Qt::NoPen);
    const Qt::FillRule qrule = rule == FillRule::Winding ? Qt::WindingFill : Qt::OddEvenFill;
    const bool hatchBackground =
        brush && brush->kind == Brush::Kind::Hatched && brush->opaqueBackground;
    bool closed = false;
    if (straightFigure(path, closed)) {
        polygon_.resize(qsizetype(path.points.size()));
        for (std::size_t i = 0; i < path.points.size(); ++i)
            polygon_[qsizetype(i)] = QPointF(path.points[i].x, path.points[i].y);
        const int count = int(polygon_.size());
        if (brush) {
            // The background goes down first with no pen, so it shows between the hatch lines
            // drawn over it.
            if (hatchBackground) {
                painter_.setPen(Qt::NoPen);
                painter_.setBrush(color(brush->background));
                painter_.drawPolygon(polygon_.constData(), count, qrule);
            }
            // A figure left open is filled as if closed, but its outline stays open.
            painter_.setPen(closed ? qpen : QPen(Qt::NoPen));
            painter_.setBrush(makeBrush(*brush));
            painter_.drawPolygon(polygon_.constData(), count, qrule);
        }
        // The outline is drawn separately only where no fill drew it: with no brush, or with an
        // open figure whose fill had no pen.
        if (pen && (!brush || !closed)) {
            painter_.setPen(qpen);
            painter_.setBrush(Qt::NoBrush);
            if (closed)
                painter_.drawPolygon(polygon_.constData(), count, qrule);
            else
                painter_.drawPolyline(polygon_.constData(), count);
        }
        return;
    }
    // Curves, several figures or mismatched points go through a full path, with the background
    // filled under a hatch as above.
    const QPainterPath& shape = toPath(path, rule);
    if (hatchBackground)
        painter_.fillPath(shape, color(brush->background));
    painter_.setPen(qpen);
    painter_.setBrush(brush ? makeBrush(*brush) : QBrush(Qt::NoBrush));
    painter_.drawPath(shape);
}

// The key includes landing, so a change of scale rebuilds the font even when its face and height
// stay the same.
const PainterCanvas::CachedFont& PainterCanvas::fontFor(const Font& f, double landing) {
    // Pictures use few fonts, record after record: the last one is kept.
    FontKey key{QString::fromUtf16(f.face.data(), qsizetype(f.face.size())),
                f.height,
                f.weight,
                f.italic,
                f.underline,
                f.strikeOut,
                landing};
    if (font_ && font_->key == key)
        return *font_;
    CachedFont cached;
    cached.key = key;
    QFont& font = cached.font;
    // An empty face falls back to a fixed family.
    font.setFamily(key.face.isEmpty() ? QStringLiteral("Arial") : key.face);
    // A weight of 0 or less means 400; any other weight is clamped to 100 to 900.
    font.setWeight(
        static_cast<QFont::Weight>(std::clamp(f.weight <= 0 ? 400 : f.weight, 100, 900)));
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setStrikeOut(f.strikeOut);
    font.setHintingPreference(QFont::PreferNoHinting);
    // The em height in logical units: a positive height is the cell (ascent and descent).
    double em = f.height < 0 ? -f.height : f.height;
    // A positive height is measured at 100 pixels. For example, height 20 with ascent plus descent
    // of 115 gives an em of 20 * 100 / 115, about 17.4; a negative height is the em itself.
    if (f.height > 0) {
        font.setPixelSize(100);
        const QFontMetricsF metrics(font);
        const double cell = metrics.ascent() + metrics.descent();
        if (cell > 0)
            em = f.height * 100 / cell;
    }
    // A height of 0 gives an em of 12.
    if (em == 0)
        em = 12;
    cached.em = em;
    // Glyphs at a whole pixel size near the size they land at, scaled the rest of the way.
    const double pixels = em * landing;
    cached.visible = pixels >= 0.5 && pixels <= 1e5 && std::isfinite(pixels);
    // Continuing the example, em 17.4 at landing 0.5 gives 8.7, rounded to 9 pixels. An invisible
    // font is still cached, at 1 pixel.
    cached.pixels = cached.visible ? std::max(1, static_cast<int>(std::lround(pixels))) : 1;
    font.setPixelSize(cached.pixels);
    cached.metrics = QFontMetricsF(font);
    cached.raw = QRawFont::fromFont(font);
    font_ = std::move(cached);
    return *font_;
}

void PainterCanvas::drawText(const TextRun& run) {
    const Affine& m = run.transform;
    // landing is the length of the transform's y column, the scale that text height lands at.
    const CachedFont& cached = fontFor(run.font, std::hypot(m.m21, m.m22));
    if (!cached.visible)
        return; // too small to see, or too large to mean anything
    // With em 17.4 and 9 pixels, one font pixel is about 1.93 logical units; advances are divided
    // by this to become font pixels.
    const double unit = cached.em / cached.pixels; // logical units per font pixel
    const QFontMetricsF& metrics = cached.metrics;
    const QString text = QString::fromUtf16(run.text.data(), qsizetype(run.text.size()));
    double width = 0;
    if (!run.advances.empty()) {
        for (const double a : run.advances)
            width += a / unit;
    } else {
        width = metrics.horizontalAdvance(text);
    }
    double x = 0;
    // Centre is tested with all of its bits and right with any of its bits; otherwise the text
    // starts at x = 0.
    if ((run.align & kAlignCenter) == kAlignCenter)
        x = -width / 2;
    else if (run.align & kAlignRight)
        x = -width;
    // By default the reference point is the top of the cell, so the baseline sits one ascent below
    // it. Baseline alignment puts the baseline at 0, and bottom alignment puts it one descent
    // above.
    double y = metrics.ascent(); // the top at the reference point
    if ((run.align & kAlignBaseline) == kAlignBaseline)
        y = 0;
    else if (run.align & kAlignBottom)
        y = -metrics.descent();

    painter_.save();
    // Combined with the current transform, this scales font pixels back to logical units and then
    // applies the run's own matrix.
    painter_.setTransform(
        QTransform(m.m11 * unit, m.m12 * unit, m.m21 * unit, m.m22 * unit, m.dx, m.dy), true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setRenderHint(QPainter::Antialiasing, true);
    // The background box covers the run's width and the font's full height from the top of the
    // cell.
    if (run.opaqueBackground)
        painter_.fillRect(QRectF(x, y - metrics.ascent(), width, metrics.height()),
                          color(run.background));
    painter_.setFont(cached.font);
    painter_.setPen(color(run.color));
    // Without advances Qt lays the text out itself; the restore here pairs with the save above.
    if (run.advances.empty()) {
        painter_.drawText(QPointF(x, y), text);
        painter_.restore();
        return;
    }
    // Each character at its own advance: one glyph run where the font has every glyph, else
    // character by character, so that the system's fallback fonts fill in.
    const QList<quint32> glyphs =
        cached.raw.isValid() ? cached.raw.glyphIndexesForString(text) : QList<quint32>();
    // This is complete only when there is one glyph per UTF-16 unit and none is index 0, the
    // missing glyph.
    const bool complete =
        glyphs.size() == text.size() && std::find(glyphs.begin(), glyphs.end(), 0u) == glyphs.end();
    if (complete) {
        QList<QPointF> positions;
        positions.reserve(glyphs.size());
        // Each advance must have an entry per UTF-16 unit of the text; positions accumulate from
        // the aligned x.
        for (qsizetype i = 0; i < text.size(); ++i) {
            positions.append(QPointF(x, y));
            x += run.advances[static_cast<std::size_t>(i)] / unit;
        }
        QGlyphRun glyphRun;
        glyphRun.setRawFont(cached.raw);
        glyphRun.setGlyphIndexes(glyphs);
        glyphRun.setPositions(positions);
        glyphRun.setUnderline(run.font.underline);
        glyphRun.setStrikeOut(run.font.strikeOut);
        // The positions already hold x and y, so the run is drawn at the origin.
        painter_.drawGlyphRun(QPointF(0, 0), glyphRun);
    } else {
        for (qsizetype i = 0; i < text.size(); ++i) {
            // A surrogate pair is drawn as one character at the first unit's position, with both
            // of its advances added after it.
            const bool pair = text[i].isHighSurrogate() && i + 1 < text.size();
            painter_.drawText(QPointF(x, y), text.mid(i, pair ? 2 : 1));
            x += run.advances[static_cast<std::size_t>(i)] / unit;
            if (pair)
                x += run.advances[static_cast<std::size_t>(++i)] / unit;
        }
    }
    painter_.restore();
}

void PainterCanvas::drawBitmap(const BitmapView& bitmap, double sx, double sy, double sw, double sh,
                               Point origin, Point xEdge, Point yEdge, Blend blend) {
    if (bitmap.empty() || sw <= 0 || sh <= 0)
        return;
    const QImage image = wrap(bitmap);
    // The source rectangle maps onto the parallelogram at origin spanned by xEdge and yEdge. With
    // sx = sy = 0, sw = sh = 10, edges (20, 0) and (0, 20) and origin (5, 5), source pixel (10,
    // 10) lands at (25, 25).
    const double m11 = xEdge.x / sw, m12 = xEdge.y / sw, m21 = yEdge.x / sh, m22 = yEdge.y / sh;
    const QTransform toTarget(m11, m12, m21, m22, origin.x - sx * m11 - sy * m21,
                              origin.y - sx * m12 - sy * m22);
    // Edges that are zero or parallel give no area, and nothing is drawn.
    if (!toTarget.isInvertible())
        return;
    painter_.save();
    painter_.setTransform(toTarget, true);
    // Reduced, a bitmap is smoothed (a photo in a thumbnail); enlarged, it keeps whole pixels,
    // as the system stretches it.
    const bool reduced = std::hypot(xEdge.x, xEdge.y) < sw && std::hypot(yEdge.x, yEdge.y) < sh;
    painter_.setRenderHint(QPainter::SmoothPixmapTransform, reduced);
    QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver;
    if (rasterOps_) {
        switch (blend) {
        case Blend::And:
            mode = QPainter::RasterOp_SourceAndDestination;
            break;
        case Blend::Or:
            mode = QPainter::RasterOp_SourceOrDestination;
            break;
        case Blend::Xor:
            mode = QPainter::RasterOp_SourceXorDestination;
            break;
        case Blend::NotCopy:
            mode = QPainter::RasterOp_NotSource;
            break;
        // Any other blend, and every blend on an engine without raster ops, draws source-over.
        default:
            break;
        }
    }
    painter_.setCompositionMode(mode);
    const QRectF source(sx, sy, sw, sh);
    // The source and target rectangles are the same, because the transform does the mapping.
    painter_.drawImage(source, image, source);
    painter_.restore();
}

QPainterPath PainterCanvas::Clip::asPath() const {
    if (!isRegion)
        return path;
    QPainterPath p;
    p.addRegion(region);
    return p;
}

// The path is accepted only as whole figures of MoveTo, three LineTo and Close, each an
// axis-aligned rectangle with four points. An empty path passes and gives an empty region.
bool PainterCanvas::rectangles(PathView path, QRegion& region) {
    const std::size_t figures = path.verbs.size() / 5;
    if (path.verbs.size() % 5 != 0 || path.points.size() != figures * 4)
        return false;
    // More rectangles than any producer's clip holds: their bounds stand in for them, since
    // combining regions of that many costs more than a picture should.
    constexpr std::size_t kMostRectangles = 4096;
    // Above 4096 figures, the bounds of all their points make a single rectangle.
    if (figures > kMostRectangles) {
        double minX = path.points[0].x, maxX = minX, minY = path.points[0].y, maxY = minY;
        for (const Point& p : path.points) {
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        // Corners are rounded, and QRect's bottom-right is inclusive: (10, 20) to (110, 70) gives
        // a rectangle 100 by 50.
        region = QRegion(QRect(QPoint(int(std::lround(minX)), int(std::lround(minY))),
                               QPoint(int(std::lround(maxX)) - 1, int(std::lround(maxY)) - 1)));
        return true;
    }
    QList<QRect> rects;
    for (std::size_t f = 0; f < figures; ++f) {
        const Verb* v = &path.verbs[f * 5];
        if (v[0] != Verb::MoveTo || v[1] != Verb::LineTo || v[2] != Verb::LineTo ||
            v[3] != Verb::LineTo || v[4] != Verb::Close)
            return false;
        const Point* p = &path.points[f * 4];
        const bool across =
            p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
        const bool down =
            p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
        if (!across && !down)
            return false;
        const auto [minX, maxX] = std::minmax({p[0].x, p[2].x});
        const auto [minY, maxY] = std::minmax({p[0].y, p[2].y});
        const QPoint topLeft(int(std::lround(minX)), int(std::lround(minY)));
        const QPoint bottomRight(int(std::lround(maxX)) - 1, int(std::lround(maxY)) - 1);
        // A rectangle that rounds to no width or height is dropped.
        if (bottomRight.x() >= topLeft.x() && bottomRight.y() >= topLeft.y())
            rects.append(QRect(topLeft, bottomRight));
    }
    // The output is overwritten only after every figure has passed; a rejected path returns before
    // this.
    region = QRegion();
    for (const QRect& r : rects)
        region += r;
    return true;
}

void PainterCanvas::clip(PathView region, FillRule rule, ClipOp op) {
    // Replacing with an empty path removes the picture's clip, leaving only the base clip.
    if (op == ClipOp::Replace && region.empty()) {
        clip_.reset();
        applyClip();
        return;
    }
    Clip shape;
    if (!rectangles(region, shape.region)) {
        shape.isRegion = false;
        shape.path = toPath(region, rule);
    }
    // Everything, where the picture has no clip of its own yet.
    Clip current;
    // No clip of the picture's own stands for a square reaching 8388608 units each way.
    if (clip_)
        current = *clip_;
    else
        current.region = QRegion(
            QRect(int(-kClipLimit), int(-kClipLimit), int(2 * kClipLimit), int(2 * kClipLimit)));
    if (op == ClipOp::Replace) {
        clip_ = shape;
    } else if (op == ClipOp::Unite && !clip_) {
        // Everything united with anything is still everything.
    } else if (op == ClipOp::Intersect && !clip_) {
        clip_ = shape;
    } else if (current.isRegion && shape.isRegion) {
        Clip next;
        next.region = op == ClipOp::Intersect  ? current.region.intersected(shape.region)
                      : op == ClipOp::Unite    ? current.region.united(shape.region)
                      : op == ClipOp::Subtract ? current.region.subtracted(shape.region)
                                               : current.region.xored(shape.region);
        clip_ = next;
    } else {
        // Otherwise both become paths, and Xor is built as the union minus the intersection.
        const QPainterPath a = current.asPath(), b = shape.asPath();
        Clip next;
        next.isRegion = false;
        next.path = op == ClipOp::Intersect  ? a.intersected(b)
                    : op == ClipOp::Unite    ? a.united(b)
                    : op == ClipOp::Subtract ? a.subtracted(b)
                                             : a.united(b).subtracted(a.intersected(b));
        clip_ = next;
    }
    applyClip();
}

// A region moves by whole pixels rounded half away from zero (dx 2.5 moves it 3); a path moves
// exactly.
void PainterCanvas::offsetClip(double dx, double dy) {
    if (!clip_)
        return;
    if (clip_->isRegion)
        clip_->region.translate(int(std::lround(dx)), int(std::lround(dy)));
    else
        clip_->path.translate(dx, dy);
    applyClip();
}

void PainterCanvas::save() {
    // Only the picture's clip is pushed, including its absence; painter state is untouched.
    saved_.push_back(clip_);
}

void PainterCanvas::restore() {
    // A restore with nothing saved is ignored.
    if (saved_.empty())
        return;
    clip_ = std::move(saved_.back());
    saved_.pop_back();
    applyClip();
}

// The base clip captured at construction always bounds what the picture sets.
void PainterCanvas::applyClip() {
    if (!clip_) {
        // With no picture clip, the painter goes back to the base clip, or to no clipping where
        // there was none.
        if (!baseClipped_)
            painter_.setClipping(false);
        else if (baseClip_.isRegion)
            painter_.setClipRegion(baseClip_.region);
        else
            painter_.setClipPath(baseClip_.path);
        return;
    }
    // Two regions intersect as a region; if either side is a path, both become paths.
    if (clip_->isRegion && (!baseClipped_ || baseClip_.isRegion)) {
        painter_.setClipRegion(baseClipped_ ? baseClip_.region.intersected(clip_->region)
                                            : clip_->region);
        return;
    }
    painter_.setClipPath(baseClipped_ ? baseClip_.asPath().intersected(clip_->asPath())
                                      : clip_->asPath());
}

} // namespace quorbel
