#pragma once

// A FAT file system of its own for a test, through fusefat (FUSE): it refuses RENAME_NOREPLACE and
// hard links, so every move there takes the reservation way. FAT32 unless asked: fusefat loses
// files renamed on FAT12 and FAT16, and the file mover refuses to touch those. The driver runs in
// the foreground as a child of the test, so that a test can kill it and mount the image again.
// ExfatMount below gives an exFAT one through exfat-fuse.
#ifndef _WIN32

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorbel::test {

class FatMount {
public:
    enum class Type { Fat16, Fat32 };

    // Makes a FAT image in `folder` and mounts it on `folder`/mnt. skipReason() says why not.
    explicit FatMount(const std::filesystem::path& folder, Type type = Type::Fat32)
        : image_(folder / "fat.img"), mount_(folder / "mnt") {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            skip_ = "FAT tests need FUSE: /dev/fuse is missing or not usable";
            return;
        }
        if (std::system(
                "command -v fusefat >/dev/null 2>&1 &&"
                " { PATH=\"$PATH:/usr/sbin:/sbin\"; command -v mkfs.vfat; } >/dev/null 2>&1") !=
            0) {
            skip_ = "FAT tests need fusefat and mkfs.vfat (packages fusefat, dosfstools)";
            return;
        }
        std::filesystem::create_directory(mount_);
        // Sparse: FAT32 takes 65,525 clusters at the least, 33 MB with clusters of 512 bytes.
        const std::string image = "'" + image_.string() + "'";
        const std::string mkfs = std::string("truncate -s ") +
                                 (type == Type::Fat32 ? "40M " : "16M ") + image +
                                 " && PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.vfat -F " +
                                 (type == Type::Fat32 ? "32 " : "16 ") + image + " >/dev/null 2>&1";
        if (std::system(mkfs.c_str()) != 0) {
            skip_ = "mkfs.vfat could not make a FAT image";
            return;
        }
        if (!mount())
            skip_ = "fusefat could not mount the FAT image (FUSE not permitted here?)";
    }
    ~FatMount() { unmount(); }
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    const std::string& skipReason() const { return skip_; }
    const std::filesystem::path& root() const { return mount_; }

    // The driver dies as in a crash: what it had not written to the image is lost.
    void killDriver() {
        if (driver_ > 0) {
            ::kill(driver_, SIGKILL);
            ::waitpid(driver_, nullptr, 0);
            driver_ = -1;
        }
        detach();
    }
    // The image mounted again by a new driver.
    bool remount() {
        unmount();
        return mount();
    }

private:
    bool mount() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string image = image_.string();
        std::string mount = mount_.string();
        char name[] = "fusefat";
        char foreground[] = "-f";
        // One request at a time, in the order they came: a rename the driver is still doing for
        // a program just killed must end before the check lists the folder, or the check sees
        // the old entry gone and the new one not yet written.
        char singleThreaded[] = "-s";
        char option[] = "-o";
        char readWrite[] = "rw+";
        char* argv[] = {name,      foreground,   singleThreaded, option,
                        readWrite, image.data(), mount.data(),   nullptr};
        const int spawned = ::posix_spawnp(&driver_, "fusefat", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            driver_ = -1;
            return false;
        }
        struct stat parent {};
        if (::stat(mount_.parent_path().c_str(), &parent) != 0)
            return false;
        for (int attempt = 0; attempt < 200; ++attempt) {
            struct stat inside {};
            if (::stat(mount_.c_str(), &inside) == 0 && inside.st_dev != parent.st_dev)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    void detach() {
        std::string quoted(1, '\'');
        quoted += mount_.string();
        quoted += '\'';
        // Nothing to do when it fails: the mount was gone already.
        [[maybe_unused]] const int detached =
            std::system(("fusermount -u -z " + quoted + " >/dev/null 2>&1 || umount -l " + quoted +
                         " >/dev/null 2>&1")
                            .c_str());
    }
    void unmount() {
        if (driver_ <= 0)
            return;
        detach();
        // The driver ends once the file system is detached; a driver that hangs is killed.
        for (int attempt = 0; attempt < 100; ++attempt) {
            if (::waitpid(driver_, nullptr, WNOHANG) == driver_) {
                driver_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        killDriver();
    }

    std::filesystem::path image_;
    std::filesystem::path mount_;
    std::string skip_;
    pid_t driver_ = -1;
};

// An exFAT file system of its own, through exfat-fuse. Run as root, the driver wants a block
// device, so the image goes onto a loop device first; skipReason() says why not.
class ExfatMount {
public:
    explicit ExfatMount(const std::filesystem::path& folder)
        : image_(folder / "exfat.img"), mount_(folder / "mnt") {
        if (::access("/dev/fuse", R_OK | W_OK) != 0) {
            skip_ = "exFAT tests need FUSE: /dev/fuse is missing or not usable";
            return;
        }
        if (std::system("PATH=\"$PATH:/usr/sbin:/sbin\"; command -v mount.exfat-fuse >/dev/null &&"
                        " command -v mkfs.exfat >/dev/null && command -v losetup >/dev/null") !=
            0) {
            skip_ = "exFAT tests need exfat-fuse, mkfs.exfat and losetup (packages exfat-fuse, "
                    "exfatprogs, mount)";
            return;
        }
        std::filesystem::create_directory(mount_);
        const std::string image = quoted(image_.string());
        const std::string mkfs = "truncate -s 16M " + image +
                                 " && PATH=\"$PATH:/usr/sbin:/sbin\" mkfs.exfat " + image +
                                 " >/dev/null 2>&1";
        if (std::system(mkfs.c_str()) != 0) {
            skip_ = "mkfs.exfat could not make an exFAT image";
            return;
        }
        FILE* loop = ::popen(("losetup -f --show " + image + " 2>/dev/null").c_str(), "r");
        char line[256] = {};
        if (loop) {
            if (std::fgets(line, sizeof line, loop) == nullptr)
                line[0] = '\0';
            ::pclose(loop);
        }
        device_ = line;
        while (!device_.empty() && (device_.back() == '\n' || device_.back() == ' '))
            device_.pop_back();
        if (device_.empty()) {
            skip_ = "no loop device for the exFAT image (not root, or no loop devices here)";
            return;
        }
        const std::string mount = "PATH=\"$PATH:/usr/sbin:/sbin\" mount.exfat-fuse " +
                                  quoted(device_) + " " + quoted(mount_.string()) +
                                  " >/dev/null 2>&1";
        if (std::system(mount.c_str()) != 0 || !mounted()) {
            skip_ = "exfat-fuse could not mount the exFAT image";
            return;
        }
        mounted_ = true;
    }
    ~ExfatMount() {
        if (mounted_) {
            [[maybe_unused]] const int detached = std::system(
                ("fusermount -u " + quoted(mount_.string()) + " >/dev/null 2>&1 || umount " +
                 quoted(mount_.string()) + " >/dev/null 2>&1")
                    .c_str());
        }
        if (!device_.empty()) {
            // The driver lets go of the device a moment after the unmount.
            for (int attempt = 0; attempt < 50; ++attempt) {
                if (std::system(("losetup -d " + quoted(device_) + " >/dev/null 2>&1").c_str()) ==
                    0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }
    ExfatMount(const ExfatMount&) = delete;
    ExfatMount& operator=(const ExfatMount&) = delete;

    const std::string& skipReason() const { return skip_; }
    const std::filesystem::path& root() const { return mount_; }

private:
    static std::string quoted(const std::string& text) { return "'" + text + "'"; }
    bool mounted() const {
        struct stat parent {};
        struct stat inside {};
        return ::stat(mount_.parent_path().c_str(), &parent) == 0 &&
               ::stat(mount_.c_str(), &inside) == 0 && inside.st_dev != parent.st_dev;
    }

    std::filesystem::path image_;
    std::filesystem::path mount_;
    std::string device_;
    std::string skip_;
    bool mounted_ = false;
};

} // namespace quorbel::test

#endif
