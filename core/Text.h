#pragma once

#include <exception>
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

// A failure with a text for the user. Everything the program raises for the default error
// display derives from this, so that the text survives as UTF-16.
class Error : public std::exception {
public:
    explicit Error(std::u16string message);
    const std::u16string& message() const noexcept { return message_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

private:
    std::u16string message_;
    std::string utf8_;
};

} // namespace quorbel
