#include "core/AppRules.h"

namespace quorbel {

std::u16string applicationTitle(std::u16string_view programPath, LowerCase lower, PathStyle style) {
    // The whole path is searched, not only a fixed-size prefix of it: on a long path a prefix
    // would end inside some folder and yield a piece of that folder's name.
    const char16_t delimiter = style == PathStyle::Windows ? u'\\' : u'/';
    std::u16string_view name = programPath;
    if (const std::size_t last = name.rfind(delimiter); last != std::u16string_view::npos)
        name.remove_prefix(last + 1);
    if (const std::size_t period = name.find(u'.'); period != std::u16string_view::npos)
        name = name.substr(0, period);
    if (name.empty())
        return {};
    // The first character is a whole code point: a letter outside the BMP is two code units.
    const bool pair =
        name.size() > 1 && (name[0] & 0xFC00) == 0xD800 && (name[1] & 0xFC00) == 0xDC00;
    const std::size_t first = pair ? 2 : 1;
    // The rest is lowered as one text, so that the mapping sees each letter in its word.
    return std::u16string(name.substr(0, first)) + lower(name.substr(first));
}

std::u16string errorDisplayText(std::u16string_view message) {
    std::u16string text(message);
    if (!text.empty() && text.back() > u'.')
        text += u'.';
    return text;
}

} // namespace quorbel
