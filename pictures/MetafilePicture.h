#pragma once

#include <optional>
#include <utility>

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>

#include "pictures/Picture.h"

namespace quorbel {

namespace picture_checks {

// An enhanced metafile, or a placeable Windows metafile whose header checksum matches: its size
// in pixels at 96 dots per inch, from the header's frame or bounding box. nullopt: not valid.
std::optional<QSize> metafileSize(QByteArrayView data);

} // namespace picture_checks

// An enhanced metafile or a placeable Windows metafile that passed its header test. Drawing
// plays its records into the target rectangle; what they do not paint shows the panel.
class MetafilePicture final : public Picture {
public:
    MetafilePicture(QByteArray data, QSize size) : data_(std::move(data)), size_(size) {}
    QSize size() const override { return size_; }
    void draw(QPainter& painter, const QRect& target) override;
    std::unique_ptr<Picture> again() const override {
        return std::make_unique<MetafilePicture>(data_, size_);
    }

private:
    QByteArray data_; // the file's bytes, kept once: the player reads them in place
    QSize size_;
};

// After the header check above; the records are played at each drawing. Throws Error.
std::unique_ptr<Picture> loadMetafile(QByteArray data);

} // namespace quorbel
