#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorbel {

// UTF-16 to UTF-8. Fails (nullopt) on a lone surrogate, so that a name that cannot be written
// exactly is never turned into another one.
std::optional<std::string> toUtf8(std::u16string_view text);

// UTF-8 to UTF-16. Fails (nullopt) on a malformed sequence.
std::optional<std::u16string> fromUtf8(std::string_view text);

// ASCII-only literal helper for texts built in code ("JPEG error #53").
std::u16string asciiToU16(std::string_view ascii);

std::u16string toU16Decimal(long long value);

} // namespace quorbel
