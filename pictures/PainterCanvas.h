#pragma once

#include <optional>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>
#include <QRawFont>
#include <QRegion>

#include "metafile/MetafileCanvas.h"

class QPainter;

namespace quorbel {

// The metafile player's canvas on a QPainter. Leaves the painter as it found it: its clip (a
// picture box's bounds) also bounds every clip the picture sets.
class PainterCanvas final : public metafile::Canvas {
public:
    explicit PainterCanvas(QPainter& painter);
    ~PainterCanvas() override;
    PainterCanvas(const PainterCanvas&) = delete;
    PainterCanvas& operator=(const PainterCanvas&) = delete;

    void drawPath(metafile::PathView path, const metafile::Pen* pen, const metafile::Brush* brush,
                  metafile::FillRule rule) override;
    void drawText(const metafile::TextRun& run) override;
    void drawBitmap(const metafile::BitmapView& bitmap, double sx, double sy, double sw, double sh,
                    metafile::Point origin, metafile::Point xEdge, metafile::Point yEdge,
                    metafile::Blend blend) override;
    void clip(metafile::PathView region, metafile::FillRule rule, metafile::ClipOp op) override;
    void offsetClip(double dx, double dy) override;
    void save() override;
    void restore() override;

private:
    struct FontKey {
        QString face;
        double height;
        int weight;
        bool italic, underline, strikeOut;
        double landing; // target pixels per logical unit, across the baseline
        bool operator==(const FontKey&) const = default;
    };
    struct CachedFont {
        FontKey key;
        QFont font;
        QFontMetricsF metrics{QFont()};
        QRawFont raw;
        double em = 12;
        int pixels = 1;
        bool visible = false;
    };
    const CachedFont& fontFor(const metafile::Font& font, double landing);
    const QPainterPath& toPath(metafile::PathView path, metafile::FillRule rule);
    void applyClip();

    QPainter& painter_;
    // A clip of rectangles stays a region (exact, and cheap to combine, however many); any
    // other shape makes it a path.
    struct Clip {
        bool isRegion = true;
        QRegion region;
        QPainterPath path;
        QPainterPath asPath() const;
    };
    static bool rectangles(metafile::PathView path, QRegion& region);

    bool baseClipped_ = false;
    Clip baseClip_;
    std::optional<Clip> clip_; // the picture's own, in target pixels
    std::vector<std::optional<Clip>> saved_;
    QPainterPath path_; // reused for every shape
    QPolygonF polygon_; // likewise
    std::optional<CachedFont> font_;
    bool rasterOps_ = false;
};

} // namespace quorbel
