#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quorbel {

// The one file-system operation of a batch rename: move a file to a new path, never replacing
// anything that exists there. True on success; on failure the file is left as it was.
class FileMover {
public:
    virtual ~FileMover() = default;
    // A run calls it once before its first move: what a mover learnt about the file systems in
    // an earlier run may be out of date (a card taken out and mounted again another way).
    virtual void startRun() {}
    // May throw Error where no move may be tried at all; that ends the run.
    virtual bool move(const std::u16string& from, const std::u16string& to) = 0;
    // Writes what the moves did in `folder` (with its trailing delimiter; empty for the working
    // folder) through to the disk, as far as the system allows. A run calls it once for each
    // folder it renamed in, at its end. False when the folder could not be flushed; nothing
    // else depends on it.
    virtual bool flushFolder(const std::u16string& folder) {
        (void)folder;
        return true;
    }
};

// The platform's own move: MoveFileExW without flags on Windows (never copies, never replaces);
// renameat2 with RENAME_NOREPLACE on Linux, with a fallback for file systems that refuse that flag
// which still cannot replace a file. It never copies: a move to another file system fails. A
// new path that names the file itself is no collision, as MoveFileW has it: the same name
// succeeds and touches nothing, another spelling of the same entry (the letter case, on a file
// system that ignores it) gives the entry the new spelling. On Linux the folder flush is an
// fsync of the folder; Windows has no flush of a folder short of the whole volume, which takes
// an administrator, so there it does nothing.
// On Linux it refuses to touch a FAT12 or FAT16 file system mounted through fusefat: that driver
// loses files renamed there. The first move from a folder on one throws Error with
// kFusefatRefusedText and renames nothing. What it found is kept per folder and per device
// until the next run.
class SystemFileMover final : public FileMover {
public:
    bool move(const std::u16string& from, const std::u16string& to) override;
#ifndef _WIN32
    void startRun() override;
    bool flushFolder(const std::u16string& folder) override;

private:
    // Whether the file system holding this folder (UTF-8, "." for the working folder) is one
    // that must not be touched.
    bool refuses(std::string_view folder);

    std::string lastFolder_;
    bool lastRefused_ = false;
    std::unordered_map<std::string, bool> folders_;
    std::unordered_map<unsigned long long, bool> devices_;
#endif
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
// All three in turn, and where the new name is taken by the file itself, under the same name or
// another spelling of it, what MoveFileW does there: nothing, or respell().
bool move(const char* from, const char* to);
// Gives the file at `from` the spelling `to` of its own name, through a name of our own beside
// it ("QB" and six hex digits, with the new name's short extension: QB1F0A9C.JPG): `from` moves
// aside, then from there to `to`;
// each step with the moves above, so neither can replace a file. When `to` still names a file
// with the photo aside (a case twin, or one another program put there), the photo goes back to
// `from`, or where that is taken too, stays aside. A kill between the steps leaves it aside.
// `betweenSteps`, for tests, runs while the photo is aside.
bool respell(const char* from, const char* to, const std::function<void()>& betweenSteps = {});
} // namespace posix_move

// How SystemFileMover tells a fusefat mount of FAT12 or FAT16 on Linux. Open to tests.
namespace fusefat_check {
// One line of /proc/self/mountinfo, the fields this needs, with their escapes (\040 for a
// space, \011, \012, \134) undone.
struct MountLine {
    unsigned major = 0;
    unsigned minor = 0;
    std::string mountPoint;
    std::string type; // "fuse.fusefat", "fuseblk", "vfat", ...
    std::string source;
};
std::optional<MountLine> parseMountLine(std::string_view line);
// The type of the file system mounted from this device (st_dev of a file on it), from the whole
// text of a mountinfo; nullopt when no line has that device. Every line of one device (bind
// mounts, a subfolder mounted elsewhere) is the same file system; a mount on top of a folder
// has a device of its own, so the device of the folder itself picks the right line however the
// mounts nest and whatever symbolic links the path went through.
std::optional<std::string> typeOfDevice(std::string_view mountinfo, unsigned major, unsigned minor);
// fusefat loses files on this file system: the driver is fusefat and the file system has fewer
// than 65,525 clusters, which makes it FAT12 or FAT16 (fusefat gives its clusters as the file
// count of statfs). A count of 0 is no count.
bool losesFiles(std::string_view type, unsigned long long clusters) noexcept;
} // namespace fusefat_check
#endif

} // namespace quorbel
