// The file mover on POSIX: renameat2 with RENAME_NOREPLACE and its fallbacks.

#include "FileMover.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Text.h"

namespace quorbel {

namespace {

bool sameFile(const struct stat& a, const struct stat& b) noexcept {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The file system refuses the flag (or the call) rather than the move.
bool refusesNoReplace(int error) noexcept {
    return error == EINVAL || error == ENOSYS || error == ENOTSUP || error == EOPNOTSUPP;
}

// The file system refuses hard links (FAT: EPERM; also any directory), or this file can have
// no more of them.
bool refusesLink(int error) noexcept {
    return error == EPERM || error == ENOTSUP || error == EOPNOTSUPP || error == EMLINK ||
           error == ENOSYS;
}

} // namespace

namespace posix_move {

std::optional<bool> noReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    if (refusesNoReplace(errno))
        return std::nullopt;
    return false; // EEXIST, ENOENT, EXDEV (never a copy), EACCES, ...
}

// The kernel refuses the link when the name is taken, so nothing can be replaced.
std::optional<bool> byLink(const char* from, const char* to) {
    if (::linkat(AT_FDCWD, from, AT_FDCWD, to, 0) != 0) {
        if (refusesLink(errno))
            return std::nullopt;
        return false;
    }
    if (::unlink(from) == 0)
        return true;
    // Undo: the new name goes again, if it is still the link just made.
    struct stat source {};
    struct stat target {};
    if (::lstat(from, &source) == 0 && ::lstat(to, &target) == 0 && sameFile(source, target))
        ::unlink(to);
    return false;
}

// What another process puts under the name before us makes the exclusive create fail. What it
// does to the reservation afterwards (open it and write into it) is seen by the check right
// before the rename, which then leaves that file alone; only a write that lands between that
// check and the rename, one system call, can still be lost.
bool byReservation(const char* from, const char* to, const std::function<void()>& betweenSteps) {
    struct stat source {};
    if (::lstat(from, &source) != 0 || S_ISDIR(source.st_mode))
        return false;
    const int fd = ::open(to, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    struct stat reserved {};
    const bool made = ::fstat(fd, &reserved) == 0;
    // Closed before the check, so that nothing but the rename follows it: a close through FUSE
    // costs two round trips, and FUSE would move a target still open aside first (a
    // .fuse_hidden file), one more rename by the driver.
    ::close(fd);
    if (betweenSteps)
        betweenSteps();
    const auto isReservation = [&reserved](const struct stat& now) {
        return sameFile(now, reserved) && now.st_size == 0 &&
               now.st_mtim.tv_sec == reserved.st_mtim.tv_sec &&
               now.st_mtim.tv_nsec == reserved.st_mtim.tv_nsec;
    };
    struct stat named {};
    if (!made || ::lstat(to, &named) != 0 || !isReservation(named))
        return false;
    if (::renameat(AT_FDCWD, from, AT_FDCWD, to) == 0)
        return true;
    if (::lstat(to, &named) == 0 && isReservation(named))
        ::unlink(to);
    return false;
}

bool move(const char* from, const char* to) {
    if (const auto renamed = noReplace(from, to))
        return *renamed;
    if (const auto linked = byLink(from, to))
        return *linked;
    return byReservation(from, to);
}

} // namespace posix_move

bool SystemFileMover::move(const std::u16string& from, const std::u16string& to) {
    const auto a = toUtf8(from);
    const auto b = toUtf8(to);
    // A NUL would end the name early and move the file to another one.
    if (!a || !b || a->find('\0') != std::string::npos || b->find('\0') != std::string::npos)
        return false;
    return posix_move::move(a->c_str(), b->c_str());
}

// The kernel takes paths of fewer than PATH_MAX (4096) bytes, and UTF-8 never has fewer bytes
// than UTF-16 has code units.
std::size_t longestMovablePath() noexcept {
    return 4095;
}

} // namespace quorbel
