// Playback allocates nothing that grows with the number of records: the scratch buffers grow
// to the largest record once, and the object table to the highest index used. Counted with a
// replaced global operator new, only while a playback runs.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <span>

#include "MetafilePlayer.h"
#include "MetafileWriter.h"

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
        e.rec(38, {1, 0, 1, 0, 0x0000FF}) // CREATEPEN
            .rec(39, {2, 2, 0x00FF00, 3}) // CREATEBRUSHINDIRECT, hatched
            .rec(37, {1})
            .rec(37, {2})
            .rec(33, {}) // SAVEDC
            .rec(30, {0, 0, 50, 50})
            .rec(3, {0, 0, 0, 0, 3, 0, 0, 10, 0, 0, 10})
            .rec(2, {0, 0, 0, 0, 4, 0, 0, 1, 1, 2, 1, 3, 0})
            .rec(43, {1, 1, 9, 9})
            .rec(42, {1, 1, 9, 9})
            .rec(44, {1, 1, 9, 9, 2, 2})
            .rec(47, {0, 0, 20, 20, 20, 10, 10, 0})
            .rec(59, {}) // BEGINPATH
            .rec(27, {0, 0})
            .rec(54, {5, 5})
            .rec(60, {})
            .rec(63, {0, 0, 0, 0})
            .text(1, 1, u"Bild", {5, 5, 5, 5})
            .stretchDiBits(dib, 0, 0, 4, 4)
            .rec(34, {-1}) // RESTOREDC
            .rec(37, {static_cast<std::int32_t>(0x80000007u)})
            .rec(37, {static_cast<std::int32_t>(0x80000000u)})
            .rec(40, {1})
            .rec(40, {2});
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
