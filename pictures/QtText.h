#pragma once

#include <cstddef>
#include <string_view>

#include <QString>

namespace quorbel {

// A QString's UTF-16 as the view the core's rules take, without a copy: valid while text lives
// unchanged.
inline std::u16string_view u16View(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

} // namespace quorbel
