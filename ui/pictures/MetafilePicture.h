#pragma once

#include <utility>

#include <QByteArray>

#include "TPicture.h"

namespace quorbel {

// An enhanced metafile or a placeable Windows metafile that passed its header test. Playing its
// records comes later; until then it has its header's size and draws nothing, so the panel shows.
class MetafilePicture final : public TPicture {
public:
    MetafilePicture(QByteArray data, QSize size) : data_(std::move(data)), size_(size) {}
    QSize size() const override { return size_; }
    void draw(QPainter&, const QRect&) override {}

private:
    QByteArray data_; // the records, for the player
    QSize size_;
};

std::unique_ptr<TPicture> loadMetafile(QByteArray data);

} // namespace quorbel
