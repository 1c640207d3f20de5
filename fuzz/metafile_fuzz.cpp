// Fuzz target for the metafile parser and player: any bytes, played into the preview box's size
// onto a canvas that checks what the player hands over (consistent paths, finite coordinates
// within the player's limits, readable bitmaps and text).

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "metafile/MetafileCanvas.h"
#include "metafile/MetafilePlayer.h"

namespace {

using namespace quorbel::metafile;

constexpr double kLimit = 4194304.0; // the player's coordinate limit

void check(bool ok) {
    if (!ok)
        std::abort();
}

void checkPoint(Point p) {
    check(std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) <= kLimit &&
          std::abs(p.y) <= kLimit);
}

void checkPath(PathView path) {
    std::size_t needed = 0;
    for (const Verb v : path.verbs)
        needed += v == Verb::CubicTo ? 3 : v == Verb::Close ? 0 : 1;
    check(needed == path.points.size());
    for (const Point& p : path.points)
        checkPoint(p);
}

volatile std::uint32_t sink;

void touch(const BitmapView& b) {
    check(b.width > 0 && b.height > 0 && b.pixels);
    // The first and the last pixel: the sanitizer catches a view larger than its buffer.
    sink = b.pixels[0] ^ b.pixels[std::size_t(b.width) * std::size_t(b.height) - 1];
}

class CheckingCanvas final : public Canvas {
public:
    int depth = 0;

    void drawPath(PathView path, const Pen* pen, const Brush* brush, FillRule) override {
        checkPath(path);
        if (pen) {
            check(std::isfinite(pen->width) && pen->width >= 0 && pen->width <= kLimit);
            check(pen->patternLength <= kMaxDashEntries);
            for (std::size_t i = 0; i < pen->patternLength; ++i)
                check(std::isfinite(pen->pattern[i]) && pen->pattern[i] >= 0);
        }
        if (brush && brush->kind == Brush::Kind::Pattern)
            touch(brush->pattern);
        if (brush && brush->kind == Brush::Kind::Linear) {
            checkPoint(brush->from);
            checkPoint(brush->to);
        }
    }
    void drawText(const TextRun& run) override {
        check(run.advances.empty() || run.advances.size() == run.text.size());
        std::uint32_t sum = 0;
        for (const char16_t c : run.text)
            sum += c;
        for (const char16_t c : run.font.face)
            sum += c;
        sink = sum;
        check(std::isfinite(run.transform.m11) && std::isfinite(run.transform.dx) &&
              std::isfinite(run.font.height));
    }
    void drawBitmap(const BitmapView& bitmap, double sx, double sy, double sw, double sh,
                    Point origin, Point xEdge, Point yEdge, Blend) override {
        touch(bitmap);
        check(sx >= 0 && sy >= 0 && sw > 0 && sh > 0 && sx + sw <= bitmap.width + 1e-6 &&
              sy + sh <= bitmap.height + 1e-6);
        checkPoint(origin);
        check(std::isfinite(xEdge.x) && std::isfinite(xEdge.y) && std::isfinite(yEdge.x) &&
              std::isfinite(yEdge.y));
    }
    void clip(PathView region, FillRule, ClipOp) override { checkPath(region); }
    void offsetClip(double dx, double dy) override {
        check(std::isfinite(dx) && std::isfinite(dy));
    }
    void save() override { ++depth; }
    void restore() override {
        --depth;
        check(depth >= 0);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    if (!readHeader(bytes))
        return 0;
    CheckingCanvas canvas;
    play(bytes, canvas, 0, 0, 121, 113);
    check(canvas.depth == 0); // every level the picture saved is restored
    return 0;
}
