// The file mover on POSIX: renameat2 with RENAME_NOREPLACE and its fallbacks.

#include "core/FileMover.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

#include "core/BatchRename.h"
#include "core/Error.h"
#include "core/Text.h"

namespace quorbel {

namespace {

constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;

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
    struct statfs system {};
    return ::statfs(to, &system) == 0 && system.f_type == kFuseMagic && a.st_mode == b.st_mode &&
           a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// A name beside `to`, in its folder, that no file of the user's is likely to have: "QB" and six
// hex digits, with the new name's extension where that is three letters or digits at most.
// Upper case and 8.3, so that the kernel's FAT driver keeps it in one directory entry. fusefat
// gives every name at least two (a long-name entry too), so it cannot keep a name from
// straddling two clusters of its folder; on FAT12 and FAT16, where that loses files, the mover
// renames nothing through fusefat at all.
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

namespace fusefat_check {

namespace {

// mountinfo writes a space, tab, newline and backslash in a field as a backslash and three
// octal digits.
std::string unescaped(std::string_view field) {
    const auto octal = [](char c) { return c >= '0' && c <= '7'; };
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(field[i + 1]) &&
            octal(field[i + 2]) && octal(field[i + 3])) {
            text += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                      (field[i + 3] - '0'));
            i += 3;
        } else {
            text += field[i];
        }
    }
    return text;
}

std::optional<unsigned> decimal(std::string_view digits) {
    if (digits.empty() || digits.size() > 9)
        return std::nullopt;
    unsigned value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value;
}

} // namespace

std::optional<MountLine> parseMountLine(std::string_view line) {
    // id parent major:minor root mount-point options [optional fields...] - type source options
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at)
            fields.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    if (fields.size() < 9)
        return std::nullopt;
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-")
        ++dash;
    if (dash + 2 >= fields.size())
        return std::nullopt;
    const std::string_view device = fields[2];
    const std::size_t colon = device.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    const auto major = decimal(device.substr(0, colon));
    const auto minor = decimal(device.substr(colon + 1));
    if (!major || !minor)
        return std::nullopt;
    MountLine mount;
    mount.major = *major;
    mount.minor = *minor;
    mount.mountPoint = unescaped(fields[4]);
    mount.type = unescaped(fields[dash + 1]);
    mount.source = unescaped(fields[dash + 2]);
    return mount;
}

std::optional<std::string> typeOfDevice(std::string_view mountinfo, unsigned major,
                                        unsigned minor) {
    std::size_t at = 0;
    while (at < mountinfo.size()) {
        const std::size_t end = std::min(mountinfo.find('\n', at), mountinfo.size());
        const auto mount = parseMountLine(mountinfo.substr(at, end - at));
        if (mount && mount->major == major && mount->minor == minor)
            return mount->type;
        at = end + 1;
    }
    return std::nullopt;
}

bool losesFiles(std::string_view type, unsigned long long clusters) noexcept {
    // Fewer clusters than this make a FAT file system FAT12 or FAT16, whatever its boot sector
    // says of itself.
    constexpr unsigned long long kFat32Clusters = 65525;
    return type == "fuse.fusefat" && clusters > 0 && clusters < kFat32Clusters;
}

} // namespace fusefat_check

void SystemFileMover::startRun() {
    lastFolder_.clear();
    lastRefused_ = false;
    folders_.clear();
    devices_.clear();
}

bool SystemFileMover::refuses(std::string_view folderName) {
    // Lists run folder after folder: the last answer serves nearly every entry, without a
    // system call or a copy of the name.
    if (!lastFolder_.empty() && folderName == lastFolder_)
        return lastRefused_;
    const std::string folder(folderName);
    bool refused = false;
    if (const auto known = folders_.find(folder); known != folders_.end()) {
        refused = known->second;
    } else {
        // Only a FUSE mount can be fusefat: every other folder costs one system call a run.
        // One that cannot be looked at is left to the move, which fails there.
        struct statfs system {};
        struct stat where {};
        if (::statfs(folder.c_str(), &system) == 0) {
            if (system.f_type == kFuseMagic && ::stat(folder.c_str(), &where) == 0) {
                const auto device = static_cast<unsigned long long>(where.st_dev);
                if (const auto seen = devices_.find(device); seen != devices_.end()) {
                    refused = seen->second;
                } else {
                    std::ifstream file("/proc/self/mountinfo", std::ios::binary);
                    const std::string mountinfo((std::istreambuf_iterator<char>(file)),
                                                std::istreambuf_iterator<char>());
                    const auto type = fusefat_check::typeOfDevice(mountinfo, ::major(where.st_dev),
                                                                  ::minor(where.st_dev));
                    refused = type && fusefat_check::losesFiles(*type, system.f_files);
                    devices_.emplace(device, refused);
                }
            }
            folders_.emplace(folder, refused);
        }
    }
    lastFolder_ = folder;
    lastRefused_ = refused;
    return refused;
}

bool SystemFileMover::move(const std::u16string& from, const std::u16string& to) {
    const auto a = toUtf8(from);
    const auto b = toUtf8(to);
    // A NUL would end the name early and move the file to another one.
    if (!a || !b || a->find('\0') != std::string::npos || b->find('\0') != std::string::npos)
        return false;
    // The file's own folder decides: a move to another file system fails anyway.
    const std::size_t slash = a->rfind('/');
    const std::string_view folder = slash == std::string::npos
                                        ? std::string_view(".")
                                        : std::string_view(*a).substr(0, slash + 1);
    if (refuses(folder))
        throw Error(std::u16string(kFusefatRefusedText));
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
