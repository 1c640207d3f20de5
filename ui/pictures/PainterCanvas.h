#pragma once

#include <optional>
#include <vector>

#include <QPainterPath>

#include "MetafileCanvas.h"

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
    const QPainterPath& toPath(metafile::PathView path, metafile::FillRule rule);
    void applyClip();

    QPainter& painter_;
    bool baseClipped_ = false;
    QPainterPath baseClip_;
    std::optional<QPainterPath> clip_; // the picture's own, in target pixels
    std::vector<std::optional<QPainterPath>> saved_;
    QPainterPath path_; // reused for every shape
    bool rasterOps_ = false;
};

} // namespace quorbel
