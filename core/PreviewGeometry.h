#pragma once

namespace quorbel {

// Width and height of the rectangle from the box's top-left corner in which the preview picture
// is drawn.
struct TargetSize {
    int width;
    int height;
    bool operator==(const TargetSize&) const = default;
};

// Scales the picture up or down to fit the box with its proportions kept, in double precision and
// cut toward zero, so that some sizes come out one pixel short (121 by 113 in a box of 121 by 113
// gives 121 by 112). A picture without a positive size fills the whole box. A box with a negative
// side counts as empty.
TargetSize previewTargetSize(int pictureWidth, int pictureHeight, int boxWidth, int boxHeight);

} // namespace quorbel
