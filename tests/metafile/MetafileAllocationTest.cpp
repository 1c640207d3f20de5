// Playback allocates nothing that grows with the number of records: the scratch buffers grow
// to the largest record once, and the object table to the highest index used. Counted with a
// replaced global operator new, only while a playback runs.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <span>

#include "metafile/MetafilePlayer.h"
#include "tests/support/MetafileWriter.h"

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

} // namespace

// The replacements pair malloc with free; GCC, seeing them inlined into new and delete
// expressions, would take that for a mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace metafile_test;
using namespace quorbel::metafile;

class NullCanvas final : public Canvas {
public:
    void drawPath(PathView, const Pen*, const Brush*, FillRule) override {}
    void drawText(const TextRun&) override {}
    void drawBitmap(const BitmapView&, double, double, double, double, Point, Point, Point,
                    Blend) override {}
    void clip(PathView, FillRule, ClipOp) override {}
    void offsetClip(double, double) override {}
    void save() override {}
    void restore() override {}
};

// rounds times a mix of every record family the player draws.
Bytes mixed(int rounds) {
    const DibParts dib = makeDib(2, 2, 24, {}, Bytes(16, 0x40));
    Emf e;
    for (int i = 0; i < rounds; ++i) {
        e.rec(emf::kCreatePen, {1, 0, 1, 0, 0x0000FF})
            .rec(emf::kCreateBrushIndirect, {2, 2, 0x00FF00, 3}) // hatched
            .rec(emf::kSelectObject, {1})
            .rec(emf::kSelectObject, {2})
            .rec(emf::kSaveDc, {})
            .rec(emf::kIntersectClipRect, {0, 0, 50, 50})
            .rec(emf::kPolygon, {0, 0, 0, 0, 3, 0, 0, 10, 0, 0, 10})
            .rec(emf::kPolyBezier, {0, 0, 0, 0, 4, 0, 0, 1, 1, 2, 1, 3, 0})
            .rec(emf::kRectangle, {1, 1, 9, 9})
            .rec(emf::kEllipse, {1, 1, 9, 9})
            .rec(emf::kRoundRect, {1, 1, 9, 9, 2, 2})
            .rec(emf::kPie, {0, 0, 20, 20, 20, 10, 10, 0})
            .rec(emf::kBeginPath, {})
            .rec(emf::kMoveTo, {0, 0})
            .rec(emf::kLineTo, {5, 5})
            .rec(emf::kEndPath, {})
            .rec(emf::kStrokeAndFillPath, {0, 0, 0, 0})
            .text(1, 1, u"Bild", {5, 5, 5, 5})
            .stretchDiBits(dib, 0, 0, 4, 4)
            .rec(emf::kRestoreDc, {-1})
            .rec(emf::kSelectObject,
                 {static_cast<std::int32_t>(gdi::kStockObject | gdi::kBlackPen)})
            .rec(emf::kSelectObject,
                 {static_cast<std::int32_t>(gdi::kStockObject | gdi::kWhiteBrush)})
            .rec(emf::kDeleteObject, {1})
            .rec(emf::kDeleteObject, {2});
    }
    return e.finish();
}

long allocationsWhilePlaying(const Bytes& data) {
    NullCanvas canvas;
    allocations = 0;
    counting = true;
    play(std::span<const std::uint8_t>(data), canvas, 0, 0, 121, 113);
    counting = false;
    return allocations.load();
}

TEST(MetafileAllocation, DoesNotGrowWithTheNumberOfRecords) {
    const Bytes few = mixed(10);
    const Bytes many = mixed(1000);
    const long forFew = allocationsWhilePlaying(few);
    const long forMany = allocationsWhilePlaying(many);
    EXPECT_GT(forFew, 0); // the counter counts: the scratch buffers are made once
    EXPECT_EQ(forMany, forFew);
}

} // namespace
