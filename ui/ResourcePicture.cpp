/*
 * Builds a pixmap from a raw resource: a 4-byte little-endian size header followed by RGBA rows.
 */
#include "ui/ResourcePicture.h"

#include <QImage>
#include <QResource>

namespace quorbel {

QPixmap resourcePicture(const QString& path) {
    const QByteArray bytes = QResource(path).uncompressedData();
    if (bytes.size() < 4)
        return {};
    const auto byte = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
    const int width = byte(0) | byte(1) << 8;
    const int height = byte(2) | byte(3) << 8;
    // Widening to qsizetype keeps the product out of int arithmetic. For example, a 2x3 picture
    // needs exactly 4 + 2*3*4 = 28 bytes.
    if (bytes.size() != 4 + qsizetype{width} * height * 4)
        return {};
    // A copy of its own: the bytes go at the return.
    return QPixmap::fromImage(QImage(reinterpret_cast<const uchar*>(bytes.constData()) + 4, width,
                                     height, width * 4, QImage::Format_RGBA8888)
                                  .copy());
}

} // namespace quorbel
