/*
 * Checks a metafile with the player's own header reader and takes its size from that header. A
 * valid file's bytes are kept whole, and each draw replays all of its records through a
 * PainterCanvas into the target rectangle.
 */
#include "pictures/MetafilePicture.h"

#include <cstdint>
#include <span>

#include "core/Error.h"
#include "metafile/MetafilePlayer.h"
#include "pictures/PainterCanvas.h"
#include "pictures/PictureMessages.h"

namespace quorbel {

std::optional<QSize> picture_checks::metafileSize(QByteArrayView data) {
    // One rule for the load and the player: the player's own header reader.
    const auto header = metafile::readHeader(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<std::size_t>(data.size())));
    // A header the player rejects gives nullopt, which loadMetafile turns into kMetafileNotValid.
    if (!header)
        return std::nullopt;
    return QSize(header->width, header->height);
}

void MetafilePicture::draw(QPainter& painter, const QRect& target) {
    // With no area to draw into, the player is never run.
    if (target.isEmpty())
        return;
    // The canvas saves the painter's state and restores it when draw returns, so clips and
    // settings made by the records go no further.
    PainterCanvas canvas(painter);
    const std::span<const std::uint8_t> bytes(
        reinterpret_cast<const std::uint8_t*>(data_.constData()),
        static_cast<std::size_t>(data_.size()));
    metafile::play(bytes, canvas, target.x(), target.y(), target.width(), target.height());
}

std::unique_ptr<Picture> loadMetafile(QByteArray data) {
    const auto size = picture_checks::metafileSize(data);
    if (!size)
        throw Error(std::u16string(picture_messages::kMetafileNotValid));
    return std::make_unique<MetafilePicture>(std::move(data), *size);
}

} // namespace quorbel
