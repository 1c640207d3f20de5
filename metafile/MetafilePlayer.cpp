#include "metafile/MetafilePlayer.h"

#include <algorithm>
#include <cstdlib>

#include "metafile/MetafileDevice.h"
#include "metafile/MetafileRecords.h"

namespace quorbel::metafile {

namespace {

// Pixels at 96 dots per inch from a length in units of which perInch make an inch.
int toPixels(std::int64_t length, std::int64_t perInch) {
    if (perInch <= 0)
        return 0;
    const std::int64_t pixels = (std::llabs(length) * 96 + perInch / 2) / perInch;
    return static_cast<int>(std::min<std::int64_t>(pixels, INT32_MAX));
}

} // namespace

std::optional<Header> readHeader(std::span<const std::uint8_t> bytes) {
    const detail::Bytes data{bytes.data(), bytes.size()};
    if (data.size >= 44 && data.u32(0) == emf::kHeader && data.u32(40) == emf::kSignature) {
        // rclFrame, in hundredths of a millimetre: 2540 to the inch.
        const std::int64_t width = std::int64_t{data.i32(32)} - data.i32(24);
        const std::int64_t height = std::int64_t{data.i32(36)} - data.i32(28);
        return Header{Kind::Enhanced, toPixels(width, 2540), toPixels(height, 2540)};
    }
    if (data.size >= 22 && data.u32(0) == wmf::kPlaceableKey) {
        std::uint16_t checksum = 0;
        for (std::size_t at = 0; at < 20; at += 2)
            checksum ^= data.u16(at);
        if (checksum != data.u16(20))
            return std::nullopt;
        // The bounding box in metafile units, of which the header's "inch" field make an inch.
        const std::int64_t width = std::int64_t{data.i16(10)} - data.i16(6);
        const std::int64_t height = std::int64_t{data.i16(12)} - data.i16(8);
        const std::int64_t perInch = data.u16(14);
        return Header{Kind::Placeable, toPixels(width, perInch), toPixels(height, perInch)};
    }
    return std::nullopt;
}

void play(std::span<const std::uint8_t> bytes, Canvas& canvas, double x, double y, double width,
          double height) {
    const auto header = readHeader(bytes);
    if (!header)
        return;
    const detail::Bytes data{bytes.data(), bytes.size()};
    detail::Device device(canvas);
    // The picture's own save levels are undone at its end, so the canvas is left as it came.
    canvas.save();
    if (header->kind == Kind::Enhanced)
        detail::playEnhanced(data, device, x, y, width, height);
    else
        detail::playPlaceable(data, device, x, y, width, height);
    device.restoreDc(1);
    canvas.restore();
}

namespace detail {

void decodeAnsi(Bytes text, std::u16string& out) {
    // Code page 1252's characters 0x80 to 0x9F; the rest are Latin-1.
    static constexpr char16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    out.resize(text.size);
    for (std::size_t i = 0; i < text.size; ++i) {
        const std::uint8_t c = text.data[i];
        out[i] = c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : char16_t{c};
    }
}

} // namespace detail

} // namespace quorbel::metafile
