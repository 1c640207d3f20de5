#pragma once

// Writers of little- and big-endian fields into a byte container (std::vector<std::uint8_t>,
// QByteArray: anything with push_back and operator[]), for the files the tests build.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quorbel::test {

template <typename Bytes> void putLe16(Bytes& b, std::uint32_t v) {
    using Byte = typename Bytes::value_type;
    b.push_back(static_cast<Byte>(v & 0xFF));
    b.push_back(static_cast<Byte>((v >> 8) & 0xFF));
}

template <typename Bytes> void putLe32(Bytes& b, std::uint32_t v) {
    putLe16(b, v & 0xFFFF);
    putLe16(b, v >> 16);
}

template <typename Bytes> void putLeI32(Bytes& b, std::int32_t v) {
    putLe32(b, static_cast<std::uint32_t>(v));
}

template <typename Bytes> void putLeF32(Bytes& b, float v) {
    std::uint32_t bits;
    static_assert(sizeof bits == sizeof v);
    std::memcpy(&bits, &v, sizeof bits);
    putLe32(b, bits);
}

// Overwrites four bytes at `at`, which must exist.
template <typename Bytes> void setLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    using Byte = typename Bytes::value_type;
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<Byte>((v >> (8 * i)) & 0xFF);
}

template <typename Bytes> void putBe16(Bytes& b, std::uint32_t v) {
    using Byte = typename Bytes::value_type;
    b.push_back(static_cast<Byte>((v >> 8) & 0xFF));
    b.push_back(static_cast<Byte>(v & 0xFF));
}

template <typename Bytes> void putBe32(Bytes& b, std::uint32_t v) {
    putBe16(b, v >> 16);
    putBe16(b, v & 0xFFFF);
}

} // namespace quorbel::test
