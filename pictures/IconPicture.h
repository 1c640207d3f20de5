#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

#include "pictures/Picture.h"
#include "pictures/PictureChecks.h"

namespace quorbel {

namespace picture_checks {

// The icon header's type number is 0 or 1 (2 is a cursor). A file too short to hold it is none.
bool hasIconType(QByteArrayView data);

// One image of an icon file, given by its entry in the directory: an embedded PNG as a PNG; a
// bitmap must hold its colour table, its pixels and its mask, as icons are never compressed.
HeaderNeeds iconImageNeeds(QByteArrayView data, int index);

} // namespace picture_checks

// An icon file whose header has passed. Its images are decoded when the box first asks for the
// size or draws it, by which time the icon already is the box's current picture. A fault found
// then is thrown once, from that first size() or draw(), with the decoder's message; from then on
// the icon is empty (size 0 by 0, draws nothing), so the box stays usable and the error is not
// shown again at every paint.
class IconPicture final : public Picture {
public:
    IconPicture(QByteArray data, int iconSize);
    QSize size() const override;
    void draw(QPainter& painter, const QRect& target) override;
    bool drawsUnscaled() const override { return true; }
    std::unique_ptr<Picture> again() const override;

    // Which entry of the icon's directory is drawn at iconSize: exactly that size if there is
    // one (the most colours first), else the smallest larger one, else the largest. -1 when the
    // directory is empty or does not fit in data.
    static int chooseImage(QByteArrayView data, int iconSize);

private:
    void decode() const;

    mutable QByteArray data_; // freed once decoded
    mutable QImage image_;    // iconSize by iconSize, premultiplied ARGB32
    mutable bool decoded_ = false;
    int iconSize_;
};

// After the type check above; the images are checked and decoded at the first use.
std::unique_ptr<Picture> loadIcon(QByteArray data, int iconSize);

} // namespace quorbel
