#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace quorbel {

// The one file-system operation of a batch rename: move a file to a new path, never replacing
// anything that exists there. True on success; on failure the file is left as it was.
class FileMover {
public:
    virtual ~FileMover() = default;
    virtual bool move(const std::u16string& from, const std::u16string& to) = 0;
};

// The platform's own move: MoveFileExW without flags on Windows (never copies, never replaces);
// renameat2 with RENAME_NOREPLACE on Linux, with a fallback for file systems that refuse that flag
// which still cannot replace a file. It never copies: a move to another file system fails.
class SystemFileMover final : public FileMover {
public:
    bool move(const std::u16string& from, const std::u16string& to) override;
};

// No path longer than this (in UTF-16 code units) can be moved on this platform; a rename to such
// a path fails without the system being asked.
std::size_t longestMovablePath() noexcept;

#ifdef _WIN32
// The path as SystemFileMover hands it to MoveFileExW: from MAX_PATH - 12 characters on, the
// "\\?\" form of the full path (which the system reads literally), made with the path's slashes
// and dots resolved; shorter paths and those in a "\\?\" or "\\.\" form as they are.
std::wstring moveFileExPath(const std::u16string& path);
#endif

#ifndef _WIN32
// The ways SystemFileMover tries on POSIX, in its order, on UTF-8 paths. Open to tests so that each
// can be run on any file system.
namespace posix_move {
// renameat2 with RENAME_NOREPLACE; nullopt when the file system refuses the flag.
std::optional<bool> noReplace(const char* from, const char* to);
// A hard link under the new name, then the old name unlinked; nullopt when links are refused.
std::optional<bool> byLink(const char* from, const char* to);
// The new name reserved by an exclusive create, then the file renamed onto the reservation, but
// only while the name still holds that reservation unchanged (the same file, still empty); the
// reservation is removed again when the rename fails. Never for a directory. `betweenSteps`, for
// tests, runs after the reservation is made and before it is checked.
bool byReservation(const char* from, const char* to,
                   const std::function<void()>& betweenSteps = {});
// All three in turn.
bool move(const char* from, const char* to);
} // namespace posix_move
#endif

} // namespace quorbel
