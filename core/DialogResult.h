#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/PathHelpers.h"

namespace quorbel {

// Whether a name the open dialog hands back is already a full path. Windows: it begins with a
// backslash, or is longer than three characters with ":\" as its second and third. POSIX: it
// begins with a slash.
bool isFullPath(std::u16string_view name, PathStyle style = kNativePathStyle);

// A folder followed by names, as a multiple choice comes back: each name that is not a full path
// is joined to the folder with one delimiter, added only where the folder does not end in one.
std::vector<std::u16string> joinChosenNames(std::u16string_view folder,
                                            const std::vector<std::u16string>& names,
                                            PathStyle style = kNativePathStyle);

// A path with its "." and ".." steps taken and each run of delimiters made one, by the names
// alone, as the Windows dialog hands back a typed path: no link is followed, so ".." after a link
// to a folder is the folder that holds the link. ".." above the root stays at the root (Windows:
// "C:\", "\\server\share\" or "\"); a relative path keeps its leading ".." steps. A delimiter
// at the end goes, except the root's.
std::u16string cleanPath(std::u16string_view path, PathStyle style = kNativePathStyle);

// The full path a name typed into the dialog's file name field stands for: on POSIX a leading
// "~/" (or "~" alone) is the home folder, as the dialog's completion has it; any other name that
// is not a full path is in the folder. The result is clean (cleanPath).
std::u16string typedNamePath(std::u16string_view folder, std::u16string_view name,
                             std::u16string_view home, PathStyle style = kNativePathStyle);

} // namespace quorbel
