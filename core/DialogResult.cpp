#include "DialogResult.h"

namespace quorbel {

bool isFullPath(std::u16string_view name, PathStyle style) {
    if (style == PathStyle::Posix)
        return !name.empty() && name[0] == u'/';
    if (!name.empty() && name[0] == u'\\')
        return true;
    return name.size() > 3 && name[1] == u':' && name[2] == u'\\';
}

std::vector<std::u16string> joinChosenNames(std::u16string_view folder,
                                            const std::vector<std::u16string>& names,
                                            PathStyle style) {
    const char16_t delimiter = style == PathStyle::Windows ? u'\\' : u'/';
    std::u16string prefix(folder);
    if (prefix.empty() || prefix.back() != delimiter)
        prefix += delimiter;
    std::vector<std::u16string> paths;
    paths.reserve(names.size());
    for (const auto& name : names)
        paths.push_back(isFullPath(name, style) ? name : prefix + name);
    return paths;
}

} // namespace quorbel
