#pragma once

#include <QMargins>

#include <optional>

class QWidget;

namespace quorbel {

// The frame the window manager will put around a top-level window that is not shown yet, so that
// its first show can be placed by its outer size. An X11 window manager reports a frame only after
// the window is mapped, unless asked before (_NET_REQUEST_FRAME_EXTENTS); nullopt where no window
// manager offers that or none answers in time. Not built on Windows, where the frame is known as
// soon as the window exists.
std::optional<QMargins> frameExtentsBeforeShow(QWidget& window);

} // namespace quorbel
