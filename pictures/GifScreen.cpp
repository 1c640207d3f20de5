#include "GifScreen.h"

#include <algorithm>
#include <cstdint>

namespace quorbel {

namespace {

std::uint32_t u8(const QByteArray& d, qsizetype at) {
    return static_cast<std::uint8_t>(d[at]);
}

std::uint32_t u16(const QByteArray& d, qsizetype at) {
    return u8(d, at) | (u8(d, at + 1) << 8);
}

qsizetype colourTableSize(std::uint32_t flags) {
    return (flags & 0x80) ? qsizetype{3} << ((flags & 7) + 1) : 0;
}

} // namespace

QByteArray withScreenHoldingFirstFrame(const QByteArray& data) {
    constexpr qsizetype screenDescriptorEnd = 13;
    const qsizetype size = data.size();
    // Only a file that starts with its signature has its screen where Qt's reader looks for it.
    if (size < screenDescriptorEnd || (data[0] | 0x20) != 'g' || (data[1] | 0x20) != 'i' ||
        (data[2] | 0x20) != 'f')
        return data;
    qsizetype at = screenDescriptorEnd + colourTableSize(u8(data, 10));
    // Extensions up to the first image descriptor.
    while (at + 1 < size && u8(data, at) == 0x21) {
        at += 2;
        while (at < size && u8(data, at) != 0)
            at += 1 + u8(data, at);
        ++at;
    }
    if (at + 10 > size || u8(data, at) != 0x2C)
        return data;
    const std::uint32_t screenWidth = u16(data, 6);
    const std::uint32_t screenHeight = u16(data, 8);
    // A screen of 0 is one Qt's reader takes from the frame already.
    const std::uint32_t width =
        std::min<std::uint32_t>(u16(data, at + 1) + u16(data, at + 5), 0xFFFF);
    const std::uint32_t height =
        std::min<std::uint32_t>(u16(data, at + 3) + u16(data, at + 7), 0xFFFF);
    // A frame without pixels has nothing to show and grows nothing.
    const bool empty = u16(data, at + 5) == 0 || u16(data, at + 7) == 0;
    const bool wider = !empty && screenWidth != 0 && width > screenWidth;
    const bool higher = !empty && screenHeight != 0 && height > screenHeight;
    if (!wider && !higher)
        return data;
    QByteArray grown = data;
    if (wider) {
        grown[6] = static_cast<char>(width & 0xFF);
        grown[7] = static_cast<char>(width >> 8);
    }
    if (higher) {
        grown[8] = static_cast<char>(height & 0xFF);
        grown[9] = static_cast<char>(height >> 8);
    }
    return grown;
}

} // namespace quorbel
