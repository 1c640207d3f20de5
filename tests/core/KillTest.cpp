// A batch rename killed with SIGKILL at a random moment, again and again: every photo must still
// be there exactly once, under its old name or its new one, the renamed ones a prefix of the list
// (one file is in flight at a time), and the only leftovers the two the fallbacks can leave: a
// file under both names (link fallback, killed between link and unlink) and an empty file under
// the next target name (reservation fallback, killed between the exclusive create and the rename).
// On a FAT file system through FUSE the same holds when the program is killed; when the driver
// itself dies, its own rename can lose the one photo in flight, and nothing more. A new name that
// differs only in case goes through a name aside there, which is one leftover more: the photo in
// flight under that name.
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/BatchRename.h"
#include "core/Text.h"
#include "tests/core/FatMount.h"
#include "tests/support/Sandbox.h"

using namespace quorbel;
namespace fs = std::filesystem;

namespace {

enum class Way { System, Link, Reservation };

// The seam: the system's move, or one of its fallbacks alone, as on a file system that refuses
// what comes before it.
struct WayMover : FileMover {
    Way way;
    explicit WayMover(Way w) : way(w) {}
    bool move(const std::u16string& from, const std::u16string& to) override {
        const auto a = toUtf8(from).value();
        const auto b = toUtf8(to).value();
        switch (way) {
        case Way::System:
            return posix_move::move(a.c_str(), b.c_str());
        case Way::Link:
            return posix_move::byLink(a.c_str(), b.c_str()).value_or(false);
        case Way::Reservation:
            return posix_move::byReservation(a.c_str(), b.c_str());
        }
        return false;
    }
};

struct QuietHost : RenameHost {
    std::u16string baseName() override { return u"K"; }
    double firstNumber() override { return 0; }
    double step() override { return 1; }
    double digitCount() override { return 5; }
    void clearLog() override {}
    void appendLogLine(std::u16string_view) override {}
    void messageBox(std::u16string_view, std::u16string_view, unsigned) override {}
};

constexpr int kFiles = 3000;

// With `caseOnly` the old names differ from the new ones in their case alone.
std::string oldName(int i, bool caseOnly = false) {
    char name[32];
    std::snprintf(name, sizeof name, caseOnly ? "k%05d.jpg" : "f%05d.jpg", i);
    return name;
}
std::string newName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "K%05d.jpg", i);
    return name;
}
std::string content(int i) {
    return "photo " + std::to_string(i) + "\n";
}

// tmpfs where there is one: the kill lands among renames, not among disk writes.
fs::path scratchRoot() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path();
}

struct Folder {
    fs::path path;
    int count;
    // On a file system where even the system's move takes the reservation way.
    bool onlyReservations = false;
    bool caseOnly = false;
    explicit Folder(const std::string& tag, const fs::path& root = scratchRoot(),
                    int files = kFiles, bool reservesOnly = false, bool namesCaseOnly = false)
        : count(files), onlyReservations(reservesOnly), caseOnly(namesCaseOnly) {
        std::random_device rd;
        path = root / ("quorbel-kill-" + tag + "-" + std::to_string(rd()));
        fs::create_directories(path);
        for (int i = 0; i < count; ++i)
            test::Sandbox::write(path / oldName(i, caseOnly), content(i));
    }
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
};

// Runs the rename of the folder in a child; after `delay` (unless it ends first) `stop` is done to
// it: the child killed, or something else killed under it. Returns how long the child ran.
template <typename Stop>
std::chrono::microseconds runAndStop(const Folder& folder, Way way, std::chrono::microseconds delay,
                                     Stop stop) {
    std::vector<std::u16string> paths;
    for (int i = 0; i < folder.count; ++i)
        paths.push_back(fromUtf8((folder.path / oldName(i, folder.caseOnly)).native()).value());
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        PhotoList list;
        list.append(paths);
        QuietHost host;
        WayMover mover(way);
        runBatchRename(list, host, mover);
        ::_exit(0);
    }
    EXPECT_GT(child, 0);
    if (delay.count() > 0) {
        ::usleep(static_cast<useconds_t>(delay.count()));
        stop(child);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
}

std::chrono::microseconds runKilled(const Folder& folder, Way way,
                                    std::chrono::microseconds delay) {
    return runAndStop(folder, way, delay, [](pid_t child) { ::kill(child, SIGKILL); });
}

// Moments to kill at, in microseconds: anywhere within a whole run's length.
std::uniform_int_distribution<long long> killMoments(std::chrono::microseconds whole) {
    return std::uniform_int_distribution<long long>(1, std::max<long long>(2, whole.count()));
}

struct Leftovers {
    int bothNames = 0;
    int emptyReservations = 0;
    int brokenInFlight = 0;
    int aside = 0;
};

// Checks the folder after a run; adds what it left to `seen`. With `inFlightMayBreak` the one photo
// in flight may be lost or under both names (the file system's own driver died under it).
void checkFolder(const Folder& folder, Way way, Leftovers& seen, bool inFlightMayBreak = false) {
    std::map<std::string, std::string> files; // name -> content
    std::map<std::string, ino_t> inodes;
    for (const auto& item : fs::directory_iterator(folder.path)) {
        const auto name = item.path().filename().string();
        files[name] = test::Sandbox::read(item.path());
        struct stat st {};
        ASSERT_EQ(::lstat(item.path().c_str(), &st), 0);
        inodes[name] = st.st_ino;
    }
    int renamed = 0;        // entries at the front that carry their new name only
    bool pastFront = false; // an entry that kept its old name was seen
    int bothNames = 0;
    int broken = 0;
    for (int i = 0; i < folder.count; ++i) {
        const bool atOld = files.count(oldName(i)) && files[oldName(i)] == content(i);
        const bool atNew = files.count(newName(i)) && files[newName(i)] == content(i);
        if (inFlightMayBreak && (!(atOld || atNew) || (atOld && atNew))) {
            ASSERT_EQ(broken++, 0) << "photo " << i << " is a second one lost or doubled";
            ++seen.brokenInFlight;
            if (atOld) {
                files.erase(oldName(i));
                files.erase(newName(i));
            }
            pastFront = true;
            continue;
        }
        ASSERT_TRUE(atOld || atNew) << "photo " << i << " is lost";
        if (atOld && atNew) {
            // The link fallback killed between link and unlink: one file, two names.
            ASSERT_EQ(way, Way::Link) << "photo " << i << " is there twice";
            ASSERT_EQ(inodes[oldName(i)], inodes[newName(i)]) << "photo " << i << " was copied";
            ++bothNames;
        }
        if (atNew && !atOld) {
            ASSERT_FALSE(pastFront) << "photo " << i << " was renamed out of list order";
            ++renamed;
        } else {
            pastFront = true;
        }
        files.erase(oldName(i));
        if (atNew)
            files.erase(newName(i));
    }
    ASSERT_LE(bothNames, 1) << "more than one file in flight";
    // What is left besides the photos: at most one empty reservation, the next target name.
    ASSERT_LE(files.size(), 1u);
    for (const auto& [name, data] : files) {
        ASSERT_TRUE(way == Way::Reservation || folder.onlyReservations)
            << "unexpected file " << name;
        ASSERT_TRUE(data.empty()) << name << " is not an empty reservation";
        ASSERT_EQ(name, newName(renamed)) << "the reservation is not the next target name";
        ++seen.emptyReservations;
    }
    seen.bothNames += bothNames;
}

// After a run of new spellings on a file system that ignores case: every photo exactly once,
// under its old spelling, its new one, or (the one in flight) the name aside; the renamed ones a
// prefix of the list; besides, at most one empty reservation, of the new name or a name aside.
void checkRespelledFolder(const Folder& folder, Leftovers& seen) {
    std::map<std::string, std::string> files;
    for (const auto& item : fs::directory_iterator(folder.path))
        files[item.path().filename().string()] = test::Sandbox::read(item.path());
    const auto isAside = [](const std::string& name, const std::string&) {
        return name.size() == 12 && name.starts_with("QB") && name.ends_with(".JPG");
    };
    int renamed = 0;
    bool pastFront = false;
    int aside = 0;
    for (int i = 0; i < folder.count; ++i) {
        std::vector<std::string> under;
        for (const auto& [name, data] : files)
            if (data == content(i))
                under.push_back(name);
        ASSERT_EQ(under.size(), 1u) << "photo " << i << " is lost or there twice";
        const std::string& name = under[0];
        if (name == newName(i)) {
            ASSERT_FALSE(pastFront) << "photo " << i << " was renamed out of list order";
            ++renamed;
        } else if (isAside(name, newName(i))) {
            ASSERT_EQ(aside++, 0) << "photo " << i << " is a second one aside";
            ASSERT_EQ(i, renamed) << "photo " << i << " is aside but not in flight";
            pastFront = true;
        } else {
            ASSERT_EQ(name, oldName(i, true));
            pastFront = true;
        }
        files.erase(name);
    }
    ASSERT_LE(files.size(), 1u);
    for (const auto& [name, data] : files) {
        ASSERT_TRUE(data.empty()) << name << " is not an empty reservation";
        ASSERT_TRUE(name == newName(renamed) || isAside(name, newName(renamed)))
            << "the reservation " << name << " is not for the photo in flight";
        ++seen.emptyReservations;
    }
    seen.aside += aside;
}

} // namespace

class KilledRename : public ::testing::TestWithParam<Way> {};

TEST_P(KilledRename, EveryPhotoSurvivesUnderOneOfItsNames) {
    const Way way = GetParam();
    const std::string tag = way == Way::System ? "system" : way == Way::Link ? "link" : "reserve";
    // One run to its end first: it must rename everything, and its length bounds the kill times.
    std::chrono::microseconds whole{};
    {
        Folder folder(tag);
        whole = runKilled(folder, way, std::chrono::microseconds(0));
        for (int i = 0; i < kFiles; ++i)
            ASSERT_EQ(test::Sandbox::read(folder.path / newName(i)), content(i));
        ASSERT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()),
                  kFiles);
    }
    std::mt19937 random(20261216u + static_cast<unsigned>(way));
    auto when = killMoments(whole);
    Leftovers seen;
    for (int round = 0; round < 12; ++round) {
        Folder folder(tag);
        runKilled(folder, way, std::chrono::microseconds(when(random)));
        SCOPED_TRACE("round " + std::to_string(round));
        checkFolder(folder, way, seen);
        if (HasFatalFailure())
            return;
    }
    std::printf("[          ] %s: files under both names %d, empty reservations %d\n", tag.c_str(),
                seen.bothNames, seen.emptyReservations);
}

// The same on FAT through FUSE, where the system's move can only reserve names. The folders are
// small: the driver takes some 20 ms a move.
class KilledRenameOnFat : public ::testing::Test {
protected:
    static constexpr int kFatFiles = 30;
    void SetUp() override {
        if (!fat_.skipReason().empty())
            GTEST_SKIP() << fat_.skipReason();
    }
    std::chrono::microseconds wholeRun() {
        Folder f("whole", fat_.root(), kFatFiles, true);
        const auto took = runKilled(f, Way::System, std::chrono::microseconds(0));
        for (int i = 0; i < kFatFiles; ++i)
            EXPECT_EQ(test::Sandbox::read(f.path / newName(i)), content(i));
        return took;
    }
    test::Sandbox box_;
    test::FatMount fat_{box_.root()};
};

TEST_F(KilledRenameOnFat, EveryPhotoSurvivesTheProgramsDeath) {
    const auto whole = wholeRun();
    std::mt19937 random(20261217u);
    auto when = killMoments(whole);
    Leftovers seen;
    for (int round = 0; round < 20; ++round) {
        Folder f("fat", fat_.root(), kFatFiles, true);
        runKilled(f, Way::System, std::chrono::microseconds(when(random)));
        SCOPED_TRACE("round " + std::to_string(round));
        checkFolder(f, Way::System, seen);
        if (HasFatalFailure())
            return;
    }
    std::printf("[          ] FAT: empty reservations %d\n", seen.emptyReservations);
}

// fusefat's own rename removes the old entry before it writes the new one: when the driver dies
// between the two, the photo in flight is lost, which no program above it can prevent. The others
// stand, each exactly once.
TEST_F(KilledRenameOnFat, ADyingDriverBreaksAtMostThePhotoInFlight) {
    const auto whole = wholeRun();
    std::mt19937 random(20261218u);
    auto when = killMoments(whole);
    Leftovers seen;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Folder f("driver", fat_.root(), kFatFiles, true);
        runAndStop(f, Way::System, std::chrono::microseconds(when(random)),
                   [this](pid_t) { fat_.killDriver(); });
        ASSERT_TRUE(fat_.remount());
        checkFolder(f, Way::System, seen, true);
        if (HasFatalFailure())
            return;
    }
    std::printf("[          ] FAT, driver killed: photos in flight lost or doubled %d, empty "
                "reservations %d\n",
                seen.brokenInFlight, seen.emptyReservations);
}

// New names that differ from the old ones only in case, killed at random moments: each photo
// takes its new spelling through a name aside, and a kill leaves it under one of the three.
TEST_F(KilledRenameOnFat, EveryPhotoSurvivesANewSpellingUnderOneName) {
    std::chrono::microseconds whole{};
    {
        Folder f("whole-case", fat_.root(), kFatFiles, true, true);
        whole = runKilled(f, Way::System, std::chrono::microseconds(0));
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(f.path))
            names.push_back(item.path().filename().string());
        ASSERT_EQ(names.size(), std::size_t(kFatFiles));
        for (int i = 0; i < kFatFiles; ++i)
            ASSERT_TRUE(std::find(names.begin(), names.end(), newName(i)) != names.end())
                << newName(i) << " is not spelled anew";
    }
    std::mt19937 random(20261219u);
    auto when = killMoments(whole);
    Leftovers seen;
    for (int round = 0; round < 20; ++round) {
        Folder f("case", fat_.root(), kFatFiles, true, true);
        runKilled(f, Way::System, std::chrono::microseconds(when(random)));
        SCOPED_TRACE("round " + std::to_string(round));
        checkRespelledFolder(f, seen);
        if (HasFatalFailure())
            return;
    }
    std::printf("[          ] FAT, new spellings: photos aside %d, empty reservations %d\n",
                seen.aside, seen.emptyReservations);
}

INSTANTIATE_TEST_SUITE_P(Ways, KilledRename,
                         ::testing::Values(Way::System, Way::Link, Way::Reservation),
                         [](const ::testing::TestParamInfo<Way>& p) {
                             return p.param == Way::System ? "System"
                                    : p.param == Way::Link ? "LinkFallback"
                                                           : "ReservationFallback";
                         });

#endif
