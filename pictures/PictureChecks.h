#pragma once

#include <cstdint>

#include <QByteArrayView>
#include <QtGlobal>

namespace quorbel::picture_checks {

// What the header checks of every format share. Each format's own checks (its signature, what
// its header promises, what decoding it needs) are in that format's file: BitmapPicture.h,
// GifPicture.h, IconPicture.h, MetafilePicture.h, PngPicture.h, TiffPicture.h.

// What a header says about a picture before a decoder allocates for it.
struct HeaderNeeds {
    // false only where the file provably cannot hold the picture its header describes: its data,
    // at the best ratio the format's coding allows, cannot fill that many pixels.
    bool holdsPicture = true;
    // Bytes the decoder and the copy made for drawing need at their peak, besides the file's own
    // bytes; saturated (see PictureLimits.h), never overflowed. 0 where the header says too
    // little, and the decoder judges it.
    qint64 decodeBytes = 0;
};

// Deflate's best: a 258-byte match from a one-bit length code and a one-bit distance code.
inline constexpr qint64 kDeflateRatio = 1032;

// Fields of a header; the caller has checked that they lie within data.
inline std::uint8_t u8(QByteArrayView d, qsizetype at) {
    return static_cast<std::uint8_t>(d[at]);
}
inline std::uint16_t u16(QByteArrayView d, qsizetype at) {
    return static_cast<std::uint16_t>(u8(d, at) | (u8(d, at + 1) << 8));
}
inline std::uint32_t u32(QByteArrayView d, qsizetype at) {
    return static_cast<std::uint32_t>(u16(d, at)) |
           (static_cast<std::uint32_t>(u16(d, at + 2)) << 16);
}
inline std::int32_t i32(QByteArrayView d, qsizetype at) {
    return static_cast<std::int32_t>(u32(d, at));
}
inline std::uint16_t u16be(QByteArrayView d, qsizetype at) {
    return static_cast<std::uint16_t>((u8(d, at) << 8) | u8(d, at + 1));
}
inline std::uint32_t u32be(QByteArrayView d, qsizetype at) {
    return (static_cast<std::uint32_t>(u16be(d, at)) << 16) | u16be(d, at + 2);
}

} // namespace quorbel::picture_checks
