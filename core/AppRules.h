#pragma once

#include <string>
#include <string_view>

#include "core/PathHelpers.h"

namespace quorbel {

// Lower case by Unicode's full mapping. Core carries no case tables: the caller brings them.
using LowerCase = std::u16string (*)(std::u16string_view text);

// The caption of the default error display: the program file's name without its folder, cut at
// its first period, every character after the first in lower case (Quorbel.exe gives Quorbel,
// PHOTO.TOOL.EXE gives Photo). Windows style splits at the backslash only, POSIX style at the
// slash.
std::u16string applicationTitle(std::u16string_view programPath, LowerCase lower,
                                PathStyle style = kNativePathStyle);

// The text the default error display shows for a failure's message: a full stop is appended when
// the last character's code is above that of the full stop, so "...(.Txt)" or "Fertig." get none.
std::u16string errorDisplayText(std::u16string_view message);

// The flags of every message box the program shows, the default error display's and the rename's
// own: MB_OK | MB_ICONERROR, the error icon and one OK button.
inline constexpr unsigned kErrorBoxFlags = 0x10;

} // namespace quorbel
