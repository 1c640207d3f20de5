#pragma once

#include <memory>

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include "core/PictureFormats.h"

class QPainter;

namespace quorbel {

// The size at which icons are drawn, unscaled: the system's standard icon size.
inline constexpr int kStandardIconSize = 32;

// The current picture of a picture box. Loading reads the whole file and closes it before
// returning.
class Picture {
public:
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    virtual ~Picture() = default;

    // Width and height in pixels; (0, 0) is allowed. An icon decodes its images on the first call
    // to size() or draw(), and that first call may throw quorbel::Error once (see IconPicture.h).
    virtual QSize size() const = 0;

    // Draws into target (the box computes target with the core rule). Raster pictures are scaled
    // by taking whole source pixels, with no smoothing. May throw quorbel::Error once: for a fault
    // found when a JPEG's data are first decoded (the rows decoded before it are drawn first and
    // by every later call, without an error), or for an icon whose images cannot be decoded.
    virtual void draw(QPainter& painter, const QRect& target) = 0;

    // Icons are not scaled: they are drawn at the standard icon size at the box's top-left corner,
    // whatever target is.
    virtual bool drawsUnscaled() const { return false; }

    // The same picture once more, made from what this one holds and sharing it (no copy): the
    // file's bytes while it still has them, else its decoded picture if no fault was found in it.
    // A picture made so goes through the same steps from there as this one did (a JPEG not yet
    // drawn decodes at its first drawing). nullptr when neither is held: the new picture must be
    // made from the file's bytes again.
    virtual std::unique_ptr<Picture> again() const = 0;
};

// Picks the loader by the file's extension (the core table; nothing is opened for an unknown
// one), reads the file whole and loads it. Throws quorbel::Error with the user's message.
std::unique_ptr<Picture> loadPictureFromFile(const QString& path, int iconSize = kStandardIconSize);

// The same for bytes already read, with the loader given.
std::unique_ptr<Picture> loadPictureFromData(PictureLoader loader, QByteArray data,
                                             int iconSize = kStandardIconSize);

} // namespace quorbel
