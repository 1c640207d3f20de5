/*
 * Moves a file after converting both paths to UTF-8, refusing any path with a NUL, with renameat2
 * and RENAME_NOREPLACE so an existing target is never replaced; movable paths end at 4095.
 */
#include "FileMover.h"

#include <cstdio>
#include <fcntl.h>

#include "Text.h"

namespace quorbel {

bool SystemFileMover::move(const std::u16string& from, const std::u16string& to) {
    const auto a = toUtf8(from);
    const auto b = toUtf8(to);
    if (!a || !b || a->find('\0') != std::string::npos || b->find('\0') != std::string::npos)
        return false;
    return ::renameat2(AT_FDCWD, a->c_str(), AT_FDCWD, b->c_str(), RENAME_NOREPLACE) == 0;
}

std::size_t longestMovablePath() noexcept {
    return 4095;
}

} // namespace quorbel
