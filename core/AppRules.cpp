#include "AppRules.h"

namespace quorbel {
namespace {

// ASCII and Latin-1 capitals only: program file names beyond those are rare enough that a full
// Unicode case table is not worth carrying in core. Anything else stays as it is.
char16_t toLowerLatin1(char16_t c) noexcept {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<char16_t>(c + 0x20);
    return c;
}

} // namespace

std::u16string applicationTitle(std::u16string_view programPath, PathStyle style) {
    // The whole path is searched, not only a fixed-size prefix of it: on a long path a prefix
    // would end inside some folder and yield a piece of that folder's name.
    const char16_t delimiter = style == PathStyle::Windows ? u'\\' : u'/';
    std::u16string_view name = programPath;
    if (const std::size_t last = name.rfind(delimiter); last != std::u16string_view::npos)
        name.remove_prefix(last + 1);
    if (const std::size_t period = name.find(u'.'); period != std::u16string_view::npos)
        name = name.substr(0, period);
    std::u16string title(name);
    for (std::size_t i = 1; i < title.size(); ++i)
        title[i] = toLowerLatin1(title[i]);
    return title;
}

std::u16string errorDisplayText(std::u16string_view message) {
    std::u16string text(message);
    if (!text.empty() && text.back() > u'.')
        text += u'.';
    return text;
}

} // namespace quorbel
