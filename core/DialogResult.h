#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "PathHelpers.h"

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

} // namespace quorbel
