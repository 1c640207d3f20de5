#include "pictures/GifPicture.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "core/Text.h"
#include "pictures/LoaderHelpers.h"
#include "pictures/PictureLimits.h"
#include "pictures/PictureMessages.h"
#include "pictures/RasterPicture.h"

namespace quorbel {

namespace picture_checks {

namespace {

qsizetype gifColourTableSize(std::uint8_t flags) {
    return (flags & 0x80) ? qsizetype{3} << ((flags & 7) + 1) : 0;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool gifLettersAt(QByteArrayView d, qsizetype at) {
    return d.size() >= at + 3 && lower(d[at]) == 'g' && lower(d[at + 1]) == 'i' &&
           lower(d[at + 2]) == 'f';
}

} // namespace

bool hasGifSignature(QByteArrayView data) {
    return gifLettersAt(data, 0) || gifLettersAt(data, 4);
}

bool gifFirstFrameComplete(QByteArrayView data) {
    if (!gifLettersAt(data, 0))
        return true;
    const qsizetype size = data.size();
    constexpr qsizetype screenDescriptorEnd = 13;
    if (size < screenDescriptorEnd)
        return false;
    qsizetype at = screenDescriptorEnd + gifColourTableSize(u8(data, 10));
    // Data sub-blocks up to their empty terminator; false when the file ends first.
    auto skipSubBlocks = [&]() {
        for (;;) {
            if (at >= size)
                return false;
            const qsizetype length = u8(data, at);
            at += 1 + length;
            if (at > size)
                return false;
            if (length == 0)
                return true;
        }
    };
    for (;;) {
        if (at >= size)
            return false;
        switch (u8(data, at)) {
        case 0x21: // extension: label, then sub-blocks
            at += 2;
            if (!skipSubBlocks())
                return false;
            break;
        case 0x2C: { // image descriptor, local colour table, LZW code size, image data
            constexpr qsizetype descriptor = 10;
            if (at + descriptor > size)
                return false;
            at += descriptor;
            at += gifColourTableSize(u8(data, at - 1)) + 1;
            return skipSubBlocks();
        }
        default: // the trailer before any frame, or no block at all
            return true;
        }
    }
}

HeaderNeeds gifNeeds(QByteArrayView data) {
    HeaderNeeds needs;
    const qsizetype size = data.size();
    if (!gifLettersAt(data, 0) || size < 13)
        return needs;
    const qint64 screenWidth = u16(data, 6);
    const qint64 screenHeight = u16(data, 8);
    qsizetype at = 13 + gifColourTableSize(u8(data, 10));
    int disposal = 0;
    // Bytes of the sub-blocks from at up to their terminator or the file's end.
    auto subBlockBytes = [&]() {
        qint64 bytes = 0;
        while (at < size) {
            const qsizetype length = u8(data, at);
            ++at;
            if (length == 0)
                break;
            bytes += std::min<qint64>(length, size - at);
            at += length;
        }
        return bytes;
    };
    for (;;) {
        if (at + 1 >= size)
            return needs;
        switch (u8(data, at)) {
        case 0x21: {
            const bool control = u8(data, at + 1) == 0xF9;
            at += 2;
            if (control && at + 1 < size && u8(data, at) >= 1)
                disposal = (u8(data, at + 1) >> 2) & 7;
            subBlockBytes();
            break;
        }
        case 0x2C: {
            if (at + 10 > size)
                return needs;
            const qint64 left = u16(data, at + 1);
            const qint64 top = u16(data, at + 3);
            const qint64 width = u16(data, at + 5);
            const qint64 height = u16(data, at + 7);
            at += 10 + gifColourTableSize(u8(data, at + 9));
            if (at >= size)
                return needs;
            const qint64 codeBits = qint64{u8(data, at)} + 1;
            ++at;
            const qint64 codes = subBlockBytes() * 8 / codeBits;
            needs.holdsPicture = width * height <= saturatingProduct(codes, 8192);
            // Qt's decoder disbelieves a screen ten times larger than the first frame and takes
            // the frame's extent instead.
            qint64 canvasWidth = screenWidth;
            qint64 canvasHeight = screenHeight;
            if (canvasWidth / 10 > std::max<qint64>(width, 200) || canvasWidth == 0)
                canvasWidth = left + width;
            if (canvasHeight / 10 > std::max<qint64>(height, 200) || canvasHeight == 0)
                canvasHeight = top + height;
            needs.decodeBytes = qtImageBytes(canvasWidth, canvasHeight, 32);
            // "Restore to previous" keeps a copy of what the frame covers.
            if (disposal == 3)
                needs.decodeBytes = saturatingSum(
                    needs.decodeBytes,
                    qtImageBytes(std::min(width, canvasWidth), std::min(height, canvasHeight), 32));
            return needs;
        }
        default:
            return needs;
        }
    }
}

} // namespace picture_checks

QByteArray withScreenHoldingFirstFrame(const QByteArray& data) {
    using picture_checks::u16;
    using picture_checks::u8;
    constexpr qsizetype screenDescriptorEnd = 13;
    const qsizetype size = data.size();
    // Only a file that starts with its signature has its screen where Qt's reader looks for it.
    if (size < screenDescriptorEnd || (data[0] | 0x20) != 'g' || (data[1] | 0x20) != 'i' ||
        (data[2] | 0x20) != 'f')
        return data;
    qsizetype at = screenDescriptorEnd + picture_checks::gifColourTableSize(u8(data, 10));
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

std::unique_ptr<Picture> loadGif(const QByteArray& data) {
    if (!picture_checks::hasGifSignature(data))
        failWith(picture_messages::kInvalidGifSignature);
    if (!picture_checks::gifFirstFrameComplete(data))
        failWith(picture_messages::kGifTruncated);
    // A first frame beyond the logical screen is shown whole: the picture grows to hold it.
    const QByteArray shown = withScreenHoldingFirstFrame(data);
    const qint64 copy = shown.constData() == data.constData() ? 0 : shown.size();
    refuseBeyondHeader(saturatingSum(data.size(), copy), picture_checks::gifNeeds(shown),
                       picture_messages::kGifTruncated);
    // The first frame only, still.
    QImage image = readWithQtOrFail(shown, "gif");
    // No transparent colour: Qt keeps a transparent pixel's palette colour under alpha 0, and
    // RGB32 drops the alpha, so the pixel shows that colour.
    convertForDrawing(image, QImage::Format_RGB32);
    return std::make_unique<RasterPicture>(std::move(image));
}

} // namespace quorbel
