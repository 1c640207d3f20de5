#include "core/PreviewGeometry.h"

#include <algorithm>

namespace quorbel {
namespace {

// Each result below is bounded by a side of the box (the second choice is only taken when it is
// the smaller), so the cut back to int cannot overflow once the box is not negative.
int cut(double value) noexcept {
    return static_cast<int>(value);
}

} // namespace

TargetSize previewTargetSize(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight) {
    const int boxW = std::max(boxWidth, 0);
    const int boxH = std::max(boxHeight, 0);
    if (pictureWidth <= 0 || pictureHeight <= 0)
        return {boxW, boxH};
    const double aspect = static_cast<double>(pictureWidth) / static_cast<double>(pictureHeight);
    if (pictureWidth > pictureHeight) {
        const int height = cut(boxW / aspect);
        if (height > boxH)
            return {cut(boxH * aspect), boxH};
        return {boxW, height};
    }
    const int width = cut(boxH * aspect);
    if (width > boxW)
        return {boxW, cut(boxW / aspect)};
    return {width, boxH};
}

} // namespace quorbel
