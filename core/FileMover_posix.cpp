// The file mover on POSIX: renameat2 with RENAME_NOREPLACE and its fallbacks.

#include "FileMover.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

// The file at `from` may be what `to` names: the same file number. A FUSE driver may give each
// spelling of a name a number of its own (fusefat and exfat-fuse do), so there a lone name of
// the same kind, size and modification time counts too; respell() proves it before anything is
// kept.
bool mayBeTheSameEntry(const char* from, const char* to) noexcept {
    struct stat a {};
    struct stat b {};
    if (::lstat(from, &a) != 0 || ::lstat(to, &b) != 0 || a.st_dev != b.st_dev)
        return false;
    if (a.st_nlink != 1 || b.st_nlink != 1) // another link of the file is another entry
        return false;
    if (a.st_ino == b.st_ino)
        return true;
    constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;
    struct statfs system {};
    return ::statfs(to, &system) == 0 && system.f_type == kFuseMagic && a.st_mode == b.st_mode &&
           a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A name beside `to`, in its folder, that no file of the user's is likely to have: "QB" and six
// hex digits, with the new name's extension where that is three letters or digits at most.
// Upper case and 8.3, so that FAT keeps it in one directory entry: fusefat loses a file renamed
// onto a name whose entries straddle two clusters of its folder.
std::string asideName(const char* to, unsigned attempt) {
    static unsigned counter = 0;
    const auto now = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    unsigned long long mixed = now ^ (static_cast<unsigned long long>(::getpid()) << 32) ^
                               (++counter * 0x9E3779B97F4A7C15ULL) ^ attempt;
    mixed ^= mixed >> 31;
    mixed *= 0xBF58476D1CE4E5B9ULL;
    mixed ^= mixed >> 29;
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name = "QB";
    for (int i = 0; i < 6; ++i)
        name += kHex[(mixed >> (4 * i)) & 0xF];
    const char* slash = std::strrchr(to, '/');
    const std::size_t folder = slash ? static_cast<std::size_t>(slash - to) + 1 : 0;
    const char* dot = std::strrchr(to + folder, '.');
    if (dot && dot[1] != '\0' && std::strlen(dot) <= 4) {
        std::string ext = ".";
        for (const char* c = dot + 1; *c; ++c) {
            if (!std::isalnum(static_cast<unsigned char>(*c)) ||
                static_cast<unsigned char>(*c) > 127)
                return std::string(to, folder) + name;
            ext += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        }
        name += ext;
    }
    return std::string(to, folder) + name;
}

// One move that never replaces: the first way the file system takes.
bool moveOnce(const char* from, const char* to) {
    if (const auto renamed = posix_move::noReplace(from, to))
        return *renamed;
    if (const auto linked = posix_move::byLink(from, to))
        return *linked;
    return posix_move::byReservation(from, to);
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

bool respell(const char* from, const char* to, const std::function<void()>& betweenSteps) {
    std::string aside;
    bool moved = false;
    // A name aside that is taken, or too long for the folder, fails the move: a few fresh ones
    // are tried, then the photo keeps its name.
    for (unsigned attempt = 0; attempt < 4 && !moved; ++attempt) {
        aside = asideName(to, attempt);
        moved = moveOnce(from, aside.c_str());
    }
    if (!moved)
        return false;
    if (betweenSteps)
        betweenSteps();
    // With the photo aside, a file still under `to` is another one, and the move refuses it. No
    // look at `to` first: a FUSE mount answers that from its cache of names, where the old
    // spelling may stand for a second, while a move's target is always looked up afresh.
    if (moveOnce(aside.c_str(), to))
        return true;
    // Back under its old name; when another program has taken that meanwhile, the photo stays
    // under the name aside, and is still there.
    moveOnce(aside.c_str(), from);
    return false;
}

bool move(const char* from, const char* to) {
    if (std::strcmp(from, to) == 0) {
        // The very file under its own name: a rename that changes nothing.
        struct stat self {};
        return ::lstat(from, &self) == 0;
    }
    if (moveOnce(from, to))
        return true;
    // Taken by the file itself under another spelling: the case of its letters, where the file
    // system ignores it.
    return mayBeTheSameEntry(from, to) && respell(from, to);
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

bool SystemFileMover::flushFolder(const std::u16string& folder) {
    const auto path = toUtf8(folder.empty() ? std::u16string(u".") : folder);
    if (!path || path->find('\0') != std::string::npos)
        return false;
    const int fd = ::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS ||
                         errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS;
    ::close(fd);
    return flushed;
}

// The kernel takes paths of fewer than PATH_MAX (4096) bytes, and UTF-8 never has fewer bytes
// than UTF-16 has code units.
std::size_t longestMovablePath() noexcept {
    return 4095;
}

} // namespace quorbel
