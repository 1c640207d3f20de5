#pragma once

#include <QPixmap>
#include <QString>

namespace quorbel {

// One of the program's own pictures (ui/resources/*.rgba, made by tools/make_buttons.py and
// make_icon.py): width and height, 16 bits each, little-endian, then straight RGBA rows. Built
// without Qt's image readers, whose first use reads the description of every image-format plug-in
// installed, which would cost the start a few milliseconds. A null pixmap if the file is not one.
QPixmap resourcePicture(const QString& path);

} // namespace quorbel
