#pragma once

namespace quorbel {

// Gives assistive technology (AT-SPI on Linux, UI Automation on Windows, both through Qt) what
// the program's own widgets are: the numbering fields as spin buttons with a value and bounds,
// the preview box as a graphic, and the main window as a frame (Qt's own message box is an alert
// already). Call once before the first window is made; later calls do nothing.
void installAccessibility();

} // namespace quorbel
