/*
 * Converts text between UTF-16 and UTF-8, and widens ASCII text to UTF-16. toUtf8 makes two
 * passes. The first counts the output bytes and rejects any unpaired surrogate, and the second
 * writes into a string of exactly that size. fromUtf8 decodes one sequence at a time and rejects a
 * malformed one. Code points above U+FFFF become surrogate pairs.
 */
#include "core/Text.h"

#include <utility>

namespace quorbel {

std::optional<std::string> toUtf8(std::u16string_view text) {
    // Sized first and written in place: this runs twice for every file of a batch rename.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c < 0x80) {
            bytes += 1;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            // A high surrogate must be followed by a low one. A high surrogate at the end, or
            // before any other unit, fails.
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF)
                return std::nullopt;
            bytes += 4;
            // Skips the low surrogate that was just counted as part of the pair.
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return std::nullopt;
        } else {
            bytes += 3;
        }
    }
    std::string out(bytes, '\0');
    char* p = out.data();
    auto put = [&p](char32_t byte) { *p++ = static_cast<char>(byte); };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c < 0x80) {
            put(c);
        } else if (c < 0x800) {
            put(0xC0 | (c >> 6));
            put(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c <= 0xDBFF) {
            // The pair is not checked again because the first pass already did. For example, D83D
            // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
            put(0xF0 | (c >> 18));
            put(0x80 | ((c >> 12) & 0x3F));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        } else {
            put(0xE0 | (c >> 12));
            put(0x80 | ((c >> 6) & 0x3F));
            put(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<std::u16string> fromUtf8(std::string_view text) {
    std::u16string out;
    // Each sequence of n bytes yields at most n code units, so this reservation is always enough.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        char32_t c;
        std::size_t len;
        if (b0 < 0x80) {
            c = b0;
            len = 1;
        } else if ((b0 & 0xE0) == 0xC0) {
            c = b0 & 0x1F;
            len = 2;
        } else if ((b0 & 0xF0) == 0xE0) {
            c = b0 & 0x0F;
            len = 3;
        } else if ((b0 & 0xF8) == 0xF0) {
            c = b0 & 0x07;
            len = 4;
        } else {
            return std::nullopt;
        }
        // A sequence cut off by the end of the text fails rather than reading past it.
        if (i + len > text.size())
            return std::nullopt;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80)
                return std::nullopt;
            c = (c << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        // kMinimum is indexed by the sequence length. For example, C0 80 decodes to 0 with a
        // length of 2, which is below 0x80, so it is rejected as overlong.
        if (c < kMinimum[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        if (c >= 0x10000) {
            c -= 0x10000;
            // For U+1F600, c becomes 0xF600, which gives D800 + 0x3D = D83D and DC00 + 0x200 =
            // DE00.
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += len;
    }
    return out;
}

std::u16string asciiToU16(std::string_view ascii) {
    // Each char becomes one code unit with no decoding, so only ASCII input comes out as the same
    // text.
    return std::u16string(ascii.begin(), ascii.end());
}

std::u16string toU16Decimal(long long value) {
    // std::to_string writes only digits and possibly a leading '-', all of them ASCII.
    return asciiToU16(std::to_string(value));
}

} // namespace quorbel
