/*
 * Splits a path at its last delimiter (backslash or colon in Windows style, slash in POSIX style)
 * into the folder part, the name and the extension.
 */
#include "core/PathHelpers.h"

namespace quorbel {
namespace {

// Position just past the last delimiter, 0 when there is none.
std::size_t nameStart(std::u16string_view path, PathStyle style) {
    const std::u16string_view delimiters = style == PathStyle::Windows ? u"\\:" : u"/";
    const std::size_t last = path.find_last_of(delimiters);
    return last == std::u16string_view::npos ? 0 : last + 1;
}

} // namespace

std::u16string ExtractFilePath(std::u16string_view path, PathStyle style) {
    return std::u16string(path.substr(0, nameStart(path, style)));
}

std::u16string ExtractFileName(std::u16string_view path, PathStyle style) {
    return std::u16string(path.substr(nameStart(path, style)));
}

std::u16string ExtractFileExt(std::u16string_view path, PathStyle style) {
    const std::size_t start = nameStart(path, style);
    const std::size_t dot = path.find_last_of(u'.');
    // A dot counts only inside the name. So "C:\a.b\c" has no extension, while a name such as
    // ".bashrc" is wholly its own extension.
    if (dot == std::u16string_view::npos || dot < start)
        return {};
    return std::u16string(path.substr(dot));
}

} // namespace quorbel
