// The file mover on Windows: MoveFileExW.

#include "core/FileMover.h"

#include <windows.h>

#include <string>

namespace quorbel {

static_assert(sizeof(wchar_t) == sizeof(char16_t),
              "UTF-16 paths are passed to Windows as they are");

// From MAX_PATH characters on the wide calls take only the "\\?\" form, read literally, so it is
// made from the full path with its slashes, dots and doubled separators resolved as the short
// form would have them.
std::wstring moveFileExPath(const std::u16string& path) {
    std::wstring wide(path.begin(), path.end());
    if (wide.size() < MAX_PATH - 12 || wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\"))
        return wide;
    const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed)
        return wide;
    full.resize(length);
    if (full.starts_with(L"\\\\")) // \\server\share\...
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

bool SystemFileMover::move(const std::u16string& from, const std::u16string& to) {
    // A NUL would end the name early and move the file to another one.
    if (from.find(u'\0') != std::u16string::npos || to.find(u'\0') != std::u16string::npos)
        return false;
    // MoveFileW would copy and delete across volumes; with no flags MoveFileExW never copies
    // and, like MoveFileW, never replaces an existing file.
    return ::MoveFileExW(moveFileExPath(from).c_str(), moveFileExPath(to).c_str(), 0) != 0;
}

// The longest path the wide Windows calls take.
std::size_t longestMovablePath() noexcept {
    return 32767;
}

} // namespace quorbel
