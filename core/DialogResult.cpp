/*
 * Turns what the open dialog returns into full paths. isFullPath and rootLength read a path's
 * start by style, and joinChosenNames puts the folder before each relative name through
 * folderPrefix, which adds a delimiter only when one is missing. cleanPath splits the part after
 * the root at delimiters and rebuilds it from a stack of steps, by text alone. typedNamePath picks
 * the home folder, the full path or the folder as the start, then always ends in cleanPath.
 */
#include "core/DialogResult.h"

namespace quorbel {

bool isFullPath(std::u16string_view name, PathStyle style) {
    if (style == PathStyle::Posix)
        return !name.empty() && name[0] == u'/';
    if (!name.empty() && name[0] == u'\\')
        return true;
    // A drive path counts only past its root: "C:\x" is full, while "C:\" and "C:x" are not.
    return name.size() > 3 && name[1] == u':' && name[2] == u'\\';
}

namespace {

char16_t delimiterOf(PathStyle style) {
    return style == PathStyle::Windows ? u'\\' : u'/';
}

std::u16string folderPrefix(std::u16string_view folder, PathStyle style) {
    std::u16string prefix(folder);
    if (prefix.empty() || prefix.back() != delimiterOf(style))
        prefix += delimiterOf(style);
    return prefix;
}

// How many characters of the path are its root, delimiters included; 0 for a relative path.
std::size_t rootLength(std::u16string_view path, PathStyle style) {
    if (style == PathStyle::Posix)
        return !path.empty() && path[0] == u'/' ? 1 : 0;
    if (path.size() >= 3 && path[1] == u':' && path[2] == u'\\')
        return 3;
    // For "\\srv\share\a" the server ends at 5 and the share at 11, so the root is 12 characters;
    // a path with no delimiter after the server or share is all root.
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') {
        // \\server\share\: ".." never climbs above the share.
        const std::size_t server = path.find(u'\\', 2);
        if (server == std::u16string_view::npos)
            return path.size();
        const std::size_t share = path.find(u'\\', server + 1);
        return share == std::u16string_view::npos ? path.size() : share + 1;
    }
    return !path.empty() && path[0] == u'\\' ? 1 : 0;
}

} // namespace

std::vector<std::u16string> joinChosenNames(std::u16string_view folder,
                                            const std::vector<std::u16string>& names,
                                            PathStyle style) {
    const std::u16string prefix = folderPrefix(folder, style);
    std::vector<std::u16string> paths;
    paths.reserve(names.size());
    for (const auto& name : names)
        paths.push_back(isFullPath(name, style) ? name : prefix + name);
    return paths;
}

std::u16string cleanPath(std::u16string_view path, PathStyle style) {
    const char16_t delimiter = delimiterOf(style);
    const std::size_t root = rootLength(path, style);
    std::vector<std::u16string_view> steps;
    std::size_t at = root;
    while (at < path.size()) {
        std::size_t end = path.find(delimiter, at);
        if (end == std::u16string_view::npos)
            end = path.size();
        const std::u16string_view step = path.substr(at, end - at);
        // A ".." with nothing to take back is dropped under a root and kept on a relative path:
        // "a/../../b" gives "../b".
        if (step == u"..") {
            if (!steps.empty() && steps.back() != u"..")
                steps.pop_back();
            else if (root == 0)
                steps.push_back(step);
        } else if (!step.empty() && step != u".") {
            steps.push_back(step);
        }
        at = end + 1;
    }
    std::u16string clean(path.substr(0, root));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i > 0)
            clean += delimiter;
        clean += steps[i];
    }
    // Only a relative path can end with no steps, as "a/.." does; it becomes "." rather than
    // empty.
    if (clean.empty() && !path.empty())
        clean = u".";
    return clean;
}

std::u16string typedNamePath(std::u16string_view folder, std::u16string_view name,
                             std::u16string_view home, PathStyle style) {
    // name.substr(1) keeps the slash of "~/", so home "/home/u" and "~/x" give "/home/u/x".
    if (style == PathStyle::Posix && !home.empty() && (name == u"~" || name.substr(0, 2) == u"~/"))
        return cleanPath(std::u16string(home) + std::u16string(name.substr(1)), style);
    if (isFullPath(name, style))
        return cleanPath(name, style);
    return cleanPath(folderPrefix(folder, style) + std::u16string(name), style);
}

} // namespace quorbel
