#pragma once

#include <exception>
#include <string>

namespace quorbel {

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
