/*
 * Checks previewTargetSize, which scales a picture to fit a box while keeping its proportions,
 * enlarging small pictures as well as shrinking large ones. Results are truncated, not rounded:
 * 4000 by 3000 in 121 by 113 is limited by width, and 121 * 3000 / 4000 = 90.75 gives 90.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "core/PreviewGeometry.h"

using namespace quorbel;

TEST(PreviewGeometry, FitsPictureIntoBoxKeepingProportions) {
    struct Case {
        int w, h, boxW, boxH;
        TargetSize expected;
    };
    // Sides of INT_MAX must not overflow: big by big - 1 is a shade wider than square, the box is
    // wider still, so height limits it to 113 and the width of just over 113 truncates to 113.
    constexpr int big = std::numeric_limits<int>::max();
    const Case cases[] = {
        {4000, 3000, 121, 113, {121, 90}},
        {3000, 4000, 121, 113, {84, 113}},
        {1000, 1000, 121, 113, {113, 113}},
        {40, 30, 121, 113, {121, 90}}, // small pictures are enlarged
        {1920, 1080, 121, 113, {121, 68}},
        {1000, 990, 121, 113, {114, 113}},
        {121, 113, 121, 113, {121, 112}}, // 121 / a falls just below 113
        {1, 1000, 121, 113, {0, 113}},
        {1000, 1, 121, 113, {121, 0}},
        {113, 121, 121, 113, {105, 113}},
        {big, 1, 121, 113, {121, 0}},
        {1, big, 121, 113, {0, 113}},
        {big, big - 1, 121, 113, {113, 113}},
        {4000, 3000, 242, 226, {242, 181}}, // a scaled box
        {4000, 3000, 0, 0, {0, 0}},
        {4000, 3000, 121, 0, {0, 0}},
        {3000, 4000, 0, 113, {0, 0}},
        {4000, 3000, -5, -100, {0, 0}},
        {3000, 4000, -5, -100, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " in " +
                     std::to_string(c.boxW) + "x" + std::to_string(c.boxH));
        const TargetSize got = previewTargetSize(c.w, c.h, c.boxW, c.boxH);
        EXPECT_EQ(got.width, c.expected.width);
        EXPECT_EQ(got.height, c.expected.height);
    }
}

// A side that is zero or negative gives no proportions to keep, so the whole box is used.
TEST(PreviewGeometry, PictureWithoutSizeFillsTheBox) {
    const int sizes[][2] = {{0, 0}, {0, 100}, {100, 0}, {-1, 50}, {50, -1}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
        EXPECT_EQ(previewTargetSize(s[0], s[1], 121, 113), (TargetSize{121, 113}));
    }
}
