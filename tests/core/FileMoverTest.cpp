/*
 * Exercises SystemFileMover, which moves an entry to a new name and must never replace what
 * already stands there, and the POSIX steps behind it in posix_move and fusefat_check. Paths
 * travel as UTF-16 and are read back from the folder with namesIn. Each test therefore checks both
 * the return value and exactly which names and contents are left. On POSIX the steps are first
 * tried one by one, then on real FAT and exFAT mounts made through FUSE; tests skip with the
 * mount's reason when it cannot be made. The Windows tests cover drive letters, case and paths
 * past MAX_PATH.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/BatchRename.h"
#include "core/Error.h"
#include "core/FileMover.h"
#include "core/Text.h"
#include "tests/core/FatMount.h"
#include "tests/support/Sandbox.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

using quorbel::SystemFileMover;
using quorbel::test::Sandbox;
namespace fs = std::filesystem;

namespace {

// The sandbox folder and a name as one UTF-16 path, the name taken as it is: it may hold what
// std::filesystem cannot (a NUL, a lone surrogate).
std::u16string pathIn(const Sandbox& box, std::u16string_view name) {
    // Plain concatenation rather than fs::path, so a NUL or a lone surrogate in the name reaches
    // the mover untouched.
    return box.folder() + std::u16string(name);
}

// A name as the system reads it back from the folder.
std::u16string systemName(const fs::path& p) {
#ifdef _WIN32
    // The native Windows form is already UTF-16, so the wide units are copied one for one.
    return std::u16string(p.native().begin(), p.native().end());
#else
    // Elsewhere the bytes are decoded as UTF-8. A name that is not valid UTF-8 shows as a marker
    // instead of breaking the listing.
    return quorbel::fromUtf8(p.native()).value_or(u"<not UTF-8>");
#endif
}

fs::path nativePath(std::u16string_view text) {
#ifdef _WIN32
    return fs::path(std::wstring(text.begin(), text.end()));
#else
    // value() throws when toUtf8 gives nothing, so only names that can be encoded are passed here.
    return fs::path(quorbel::toUtf8(text).value());
#endif
}

std::vector<std::u16string> namesIn(const fs::path& folder) {
    std::vector<std::u16string> names;
    for (const auto& item : fs::directory_iterator(folder))
        names.push_back(systemName(item.path().filename()));
    // Sorted, so a result can be compared with a fixed list whatever order the directory yields.
    std::sort(names.begin(), names.end());
    return names;
}

std::string printable(const std::vector<std::u16string>& names) {
    std::string text;
    for (const auto& n : names)
        text += quorbel::toUtf8(n).value_or("<lone surrogate>") + " ";
    return text;
}

#ifndef _WIN32
// Another program at work on the reserved name between the reservation and the rename. What it
// did must stand afterwards, and the photo must keep its name and content.
void checkOtherProgramsOnTheReservation(const fs::path& folder) {
    // One way the other program meddles. act runs on the reserved path when the hook fires, moved
    // is what byReservation must return, and leftAtTarget is the content expected under the new
    // name afterwards.
    struct Interference {
        const char* what;
        void (*act)(const std::string& reserved);
        bool moved;
        std::optional<std::string> leftAtTarget; // nullopt: no file there
    };
    // Only an untouched reservation lets the move through. A write, an append, a replacement or a
    // removal makes byReservation give up. The target then stays as the other program left it, and
    // the photo stays at a.jpg.
    const Interference cases[] = {
        {"nothing", [](const std::string&) {}, true, "photo"},
        {"writes into it",
         [](const std::string& reserved) { Sandbox::write(reserved, "their notes"); }, false,
         "their notes"},
        {"appends to it",
         [](const std::string& reserved) {
             const int fd = ::open(reserved.c_str(), O_WRONLY | O_APPEND);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, "x", 1), 1);
             ::close(fd);
         },
         false, "x"},
        {"replaces it by an empty file of its own",
         [](const std::string& reserved) {
             ASSERT_EQ(::unlink(reserved.c_str()), 0);
             Sandbox::write(reserved, "");
         },
         false, ""},
        {"removes it", [](const std::string& reserved) { ::unlink(reserved.c_str()); }, false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same two names serve every row, so the cleanup at the end of each row must leave the
        // folder empty.
        const auto from = folder / "a.jpg";
        const auto to = folder / "Urlaub0001.jpg";
        Sandbox::write(from, "photo");
        const std::string target = to.string();
        // The third argument is the hook that runs between reserving the target name and the
        // rename, which is where another program could step in.
        EXPECT_EQ(quorbel::posix_move::byReservation(from.c_str(), target.c_str(),
                                                     [&] { c.act(target); }),
                  c.moved);
        if (c.leftAtTarget) {
            ASSERT_TRUE(fs::exists(to));
            EXPECT_EQ(Sandbox::read(to), *c.leftAtTarget);
        } else {
            EXPECT_FALSE(fs::exists(to));
        }
        if (!c.moved) {
            EXPECT_EQ(Sandbox::read(from), "photo");
        }
        // Nothing else, no .fuse_hidden file among them.
        const auto names = namesIn(folder);
        // After a move, only the target is left. After a refusal, a.jpg is left plus whatever the
        // other program put there: two entries, or one when it removed the reservation.
        EXPECT_EQ(names.size(), std::size_t(c.moved          ? 1
                                            : c.leftAtTarget ? 2
                                                             : 1))
            << printable(names);
        // Errors are ignored because one of the two names may already be missing, and the next row
        // must start on an empty folder.
        std::error_code ec;
        fs::remove(from, ec);
        fs::remove(to, ec);
    }
}
#endif

} // namespace

TEST(SystemFileMover, LongestMovablePathIsThePlatformLimit) {
#ifdef _WIN32
    EXPECT_EQ(quorbel::longestMovablePath(), 32767u);
#else
    EXPECT_EQ(quorbel::longestMovablePath(), 4095u);
#endif
}

TEST(SystemFileMover, MovesAndKeepsTheContent) {
    Sandbox box;
    Sandbox::write(box / "a.jpg", "picture A");
    SystemFileMover mover;
    EXPECT_TRUE(mover.move(pathIn(box, u"a.jpg"), pathIn(box, u"Urlaub0001.jpg")));
    EXPECT_EQ(namesIn(box.root()), std::vector<std::u16string>{u"Urlaub0001.jpg"});
    EXPECT_EQ(Sandbox::read(box / "Urlaub0001.jpg"), "picture A");
}

TEST(SystemFileMover, NeverReplacesAnExistingTarget) {
    Sandbox box;
    Sandbox::write(box / "a.jpg", "picture A");
    Sandbox::write(box / "b.jpg", "picture B");
    SystemFileMover mover;
    // The refusal must leave both files byte for byte as before, so b.jpg was not overwritten and
    // a.jpg was not lost.
    EXPECT_FALSE(mover.move(pathIn(box, u"a.jpg"), pathIn(box, u"b.jpg")));
    EXPECT_EQ(Sandbox::read(box / "a.jpg"), "picture A");
    EXPECT_EQ(Sandbox::read(box / "b.jpg"), "picture B");
}

TEST(SystemFileMover, MissingSourceFails) {
    Sandbox box;
    SystemFileMover mover;
    EXPECT_FALSE(mover.move(pathIn(box, u"missing.jpg"), pathIn(box, u"b.jpg")));
    // A missing source must leave nothing at the target either, not even an empty reservation.
    EXPECT_TRUE(namesIn(box.root()).empty());
}

TEST(SystemFileMover, NulInEitherPathFailsAndIsNeverTruncated) {
    Sandbox box;
    Sandbox::write(box / "a.jpg", "picture A");
    Sandbox::write(box / "b", "B");
    SystemFileMover mover;
    const std::u16string nul(1, u'\0');
    // Cut at the NUL these would be a.jpg -> b (taken) and a.jpg -> c: neither may happen.
    EXPECT_FALSE(mover.move(pathIn(box, u"a.jpg"), pathIn(box, u"c") + nul + u".jpg"));
    EXPECT_FALSE(mover.move(pathIn(box, u"a.jpg") + nul + u"x", pathIn(box, u"c.jpg")));
    EXPECT_FALSE(mover.move(pathIn(box, u"a.jpg"), pathIn(box, u"b") + nul));
    // Both files are unchanged, so no call acted on a path cut short at the NUL.
    EXPECT_EQ(namesIn(box.root()), (std::vector<std::u16string>{u"a.jpg", u"b"}));
    EXPECT_EQ(Sandbox::read(box / "a.jpg"), "picture A");
}

TEST(SystemFileMover, NamesOutsideTheBmpAndCombiningCharactersSurvive) {
    Sandbox box;
    Sandbox::write(box / "a.jpg", "picture A");
    SystemFileMover mover;
    // U+1F4F7 CAMERA (a surrogate pair), "e" + U+0301 COMBINING ACUTE (not precomposed), U+00E9.
    const std::u16string name = u"Caf\u0065\u0301 \U0001F4F7 \u00E9t\u00E9 0001.jpg";
    ASSERT_TRUE(mover.move(pathIn(box, u"a.jpg"), pathIn(box, name)));
    EXPECT_EQ(namesIn(box.root()), std::vector<std::u16string>{name});
    EXPECT_EQ(Sandbox::read(box / nativePath(name)), "picture A");
    // And back again under the name read from the folder.
    ASSERT_TRUE(mover.move(pathIn(box, namesIn(box.root()).front()), pathIn(box, u"a.jpg")));
    EXPECT_EQ(Sandbox::read(box / "a.jpg"), "picture A");
}

TEST(SystemFileMover, MoveIntoAMissingSubFolderFails) {
    Sandbox box;
    Sandbox::write(box / "a.jpg", "picture A");
    SystemFileMover mover;
    // Ferien was never made, so the move must fail rather than create the folder.
    EXPECT_FALSE(mover.move(pathIn(box, u"a.jpg"), (box / "Ferien" / "a.jpg").u16string()));
    EXPECT_EQ(namesIn(box.root()), std::vector<std::u16string>{u"a.jpg"});
}

TEST(SystemFileMover, MoveIntoAnExistingSubFolderWorks) {
    Sandbox box;
    Sandbox::write(box / "a.jpg", "picture A");
    fs::create_directory(box / "Ferien");
    SystemFileMover mover;
    EXPECT_TRUE(mover.move(pathIn(box, u"a.jpg"), (box / "Ferien" / "Tag1.jpg").u16string()));
    EXPECT_EQ(namesIn(box / "Ferien"), std::vector<std::u16string>{u"Tag1.jpg"});
    EXPECT_EQ(Sandbox::read(box / "Ferien" / "Tag1.jpg"), "picture A");
}

#ifdef _WIN32

// Under wine, the temporary folder is on a drive letter: C:\users\...\Temp.
TEST(SystemFileMoverWindows, WorksOnDriveLetterPaths) {
    Sandbox box;
    const std::u16string folder = box.folder();
    ASSERT_GE(folder.size(), 3u);
    EXPECT_EQ(folder.substr(1, 2), u":\\") << box.root();
    Sandbox::write(box / "a.jpg", "picture A");
    Sandbox::write(box / "b.jpg", "picture B");
    SystemFileMover mover;
    // c.jpg onto the existing b.jpg is a collision, and a target ending in a NUL is refused. Only
    // the first move changes the folder.
    EXPECT_TRUE(mover.move(folder + u"a.jpg", folder + u"c.jpg"));
    EXPECT_FALSE(mover.move(folder + u"c.jpg", folder + u"b.jpg"));
    EXPECT_FALSE(mover.move(folder + u"c.jpg", folder + u"d" + std::u16string(1, u'\0')));
    EXPECT_EQ(namesIn(box.root()), (std::vector<std::u16string>{u"b.jpg", u"c.jpg"}))
        << printable(namesIn(box.root()));
    EXPECT_EQ(Sandbox::read(box / "b.jpg"), "picture B");
    EXPECT_EQ(Sandbox::read(box / "c.jpg"), "picture A");
}

// Wine is recognised by the ntdll export wine_get_version.
bool underWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// MoveFileExW onto the very file, as Windows has it on NTFS and FAT: the same name succeeds and
// changes nothing, another case of the same name is applied; a case twin of another file is a
// collision. Wine 8 reports the case change done but keeps the old spelling on disk; the test
// expects that under wine only, so that a wine that changes is noticed.
TEST(SystemFileMoverWindows, TheVeryFileIsNoCollisionButACaseTwinIs) {
    Sandbox box;
    const std::u16string folder = box.folder();
    Sandbox::write(box / "Urlaub0001.jpg", "photo");
    Sandbox::write(box / "urlaub0002.jpg", "second");
    Sandbox::write(box / "a.jpg", "third");
    Sandbox::write(box / "URLAUB0003.JPG", "other");
    SystemFileMover mover;
    // The same name onto the same file succeeds with no change. A new spelling of that file
    // succeeds too. A spelling of another file, URLAUB0003.JPG, is a collision because the file
    // system ignores case.
    EXPECT_TRUE(mover.move(folder + u"Urlaub0001.jpg", folder + u"Urlaub0001.jpg"));
    EXPECT_TRUE(mover.move(folder + u"urlaub0002.jpg", folder + u"Urlaub0002.jpg"));
    EXPECT_FALSE(mover.move(folder + u"a.jpg", folder + u"Urlaub0003.jpg"));
    const std::u16string second = underWine() ? u"urlaub0002.jpg" : u"Urlaub0002.jpg";
    std::vector<std::u16string> expected = {u"URLAUB0003.JPG", u"Urlaub0001.jpg", u"a.jpg", second};
    std::sort(expected.begin(), expected.end());
    const auto names = namesIn(box.root());
    EXPECT_EQ(names, expected) << printable(names);
    // Opened under the new spelling; where case is ignored, this finds the file whichever spelling
    // is stored.
    EXPECT_EQ(Sandbox::read(box / "Urlaub0002.jpg"), "second");
    EXPECT_EQ(Sandbox::read(box / "URLAUB0003.JPG"), "other");
}

// What MoveFileExW is handed. Wine takes long paths in the short form too; Windows does not.
TEST(SystemFileMoverWindows, LongPathsGoInTheirLiteralForm) {
    const std::u16string deep = u"C:\\Fotos\\" + std::u16string(240, u'd') + u"\\";
    const std::wstring wideDeep(deep.begin(), deep.end());
    const std::u16string unc = u"\\\\server\\share\\" + std::u16string(250, u'u') + u"\\a.jpg";
    struct Case {
        std::u16string path;
        std::wstring expected;
    };
    const Case cases[] = {
        {u"C:\\Fotos\\a.jpg", L"C:\\Fotos\\a.jpg"},
        // Short paths keep their slashes: the system resolves them itself.
        {u"C:\\Fotos\\sub/a.jpg", L"C:\\Fotos\\sub/a.jpg"},
        {deep + u"Urlaub0001.jpg", L"\\\\?\\" + wideDeep + L"Urlaub0001.jpg"},
        {deep + u"sub/Urlaub0001.jpg", L"\\\\?\\" + wideDeep + L"sub\\Urlaub0001.jpg"},
        {deep + u"sub\\..\\.\\Urlaub0001.jpg", L"\\\\?\\" + wideDeep + L"Urlaub0001.jpg"},
        {unc, L"\\\\?\\UNC\\server\\share\\" + std::wstring(250, L'u') + L"\\a.jpg"},
        {u"\\\\?\\" + deep + u"a/b.jpg", L"\\\\?\\" + wideDeep + L"a/b.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quorbel::moveFileExPath(c.path), c.expected) << printable({c.path});
}

// Names in a folder whose path may be longer than MAX_PATH: the C library's directory
// listing stops there, so the folder is listed in its "\\?\" form.
std::vector<std::u16string> namesInLong(const std::u16string& folder) {
    // The folder must end in a backslash for the * pattern to list its entries.
    const std::u16string pattern = u"\\\\?\\" + folder + u"*";
    WIN32_FIND_DATAW found;
    std::vector<std::u16string> names;
    const HANDLE search =
        ::FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern.c_str()), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
        // The "." and ".." entries are dropped so the result matches namesIn.
        if (name != u"." && name != u"..")
            names.push_back(name);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// Past MAX_PATH the wide calls need the "\\?\" form, which takes every character literally: a
// slash in the typed name or a ".." still means what it means in a short path.
TEST(SystemFileMoverWindows, PathsLongerThanMaxPath) {
    Sandbox box;
    const std::u16string folder = box.folder();
    std::u16string deep = folder;
    fs::path deepPath = box.root();
    // Appends parts of 61 characters, told apart by the letter after "Tag ". Each part plus its
    // backslash adds 62 units, until the folder path alone is at least 300 units long.
    for (int level = 0; deep.size() < 300; ++level) {
        const std::u16string part = u"Urlaub am Meer, Tag " +
                                    std::u16string(1, static_cast<char16_t>(u'A' + level)) +
                                    std::u16string(40, u'x');
        deepPath /= nativePath(part);
        deep += part + u"\\";
    }
    fs::create_directories(deepPath / "sub");
    Sandbox::write(deepPath / "a.jpg", "picture A");
    Sandbox::write(deepPath / "b.jpg", "picture B");
    ASSERT_GT(deep.size() + 20, std::size_t{260}); // MAX_PATH
    SystemFileMover mover;
    // a.jpg moves to Urlaub0001.jpg, and b.jpg is refused as a target. The file then moves through
    // a slash into sub, and back out through sub\..\. The move into the missing folder nope fails,
    // which leaves Urlaub0003.jpg holding picture A.
    EXPECT_TRUE(mover.move(deep + u"a.jpg", deep + u"Urlaub0001.jpg"));
    EXPECT_FALSE(mover.move(deep + u"Urlaub0001.jpg", deep + u"b.jpg"));
    EXPECT_TRUE(mover.move(deep + u"Urlaub0001.jpg", deep + u"sub/Urlaub0002.jpg"));
    EXPECT_TRUE(mover.move(deep + u"sub\\Urlaub0002.jpg", deep + u"sub\\..\\Urlaub0003.jpg"));
    EXPECT_FALSE(mover.move(deep + u"Urlaub0003.jpg", deep + u"nope/Urlaub0004.jpg"));
    EXPECT_EQ(namesInLong(deep), (std::vector<std::u16string>{u"Urlaub0003.jpg", u"b.jpg", u"sub"}))
        << printable(namesInLong(deep));
    EXPECT_EQ(namesInLong(deep + u"sub\\"), std::vector<std::u16string>{});
    EXPECT_EQ(Sandbox::read(deepPath / "Urlaub0003.jpg"), "picture A");
    EXPECT_EQ(Sandbox::read(deepPath / "b.jpg"), "picture B");
}

#else // POSIX

namespace pm = quorbel::posix_move;

TEST(SystemFileMover, LoneSurrogateFails) {
    Sandbox box;
    Sandbox::write(box / "a.jpg", "picture A");
    SystemFileMover mover;
    // A high surrogate alone, a low one alone and the two in the wrong order: none can be encoded
    // as UTF-8, so every move must fail with the folder untouched.
    const std::u16string high(1, u'\xD83D');
    const std::u16string low(1, u'\xDCF7');
    EXPECT_FALSE(mover.move(pathIn(box, u"a.jpg"), pathIn(box, u"x") + high + u".jpg"));
    EXPECT_FALSE(mover.move(pathIn(box, u"a.jpg"), pathIn(box, u"x") + low + high + u".jpg"));
    EXPECT_FALSE(mover.move(pathIn(box, u"a") + low + u".jpg", pathIn(box, u"b.jpg")));
    EXPECT_EQ(namesIn(box.root()), std::vector<std::u16string>{u"a.jpg"});
}

TEST(SystemFileMover, MovesADirectory) {
    Sandbox box;
    fs::create_directory(box / "Ferien");
    Sandbox::write(box / "Ferien" / "a.jpg", "picture A");
    SystemFileMover mover;
    // The whole mover renames a directory, although byLink and byReservation are not for one.
    EXPECT_TRUE(mover.move(pathIn(box, u"Ferien"), pathIn(box, u"Urlaub")));
    EXPECT_EQ(Sandbox::read(box / "Urlaub" / "a.jpg"), "picture A");
}

TEST(SystemFileMover, ALongerPathThanTheKernelTakesFails) {
    Sandbox box;
    Sandbox::write(box / "a.jpg", "picture A");
    SystemFileMover mover;
    // 4096 bytes: one more than the kernel takes.
    const std::u16string target = pathIn(box, u"");
    // The path is padded to exactly 4096 UTF-16 units. With single-byte x's, this is also 4096
    // UTF-8 bytes when the sandbox path is ASCII.
    std::u16string tooLong = target + std::u16string(4096 - target.size(), u'x');
    EXPECT_FALSE(mover.move(pathIn(box, u"a.jpg"), tooLong));
    EXPECT_EQ(namesIn(box.root()), std::vector<std::u16string>{u"a.jpg"});
}

// The steps of the fallback, one by one, on the sandbox's own file system.

TEST(PosixMoveSteps, LinkAndReservationMoveButNeverReplace) {
    // byLink answers with an optional, nullopt where the file system refuses it. byReservation's
    // bool is wrapped so that both share one signature.
    struct Step {
        const char* name;
        std::optional<bool> (*move)(const char*, const char*);
    };
    const Step steps[] = {
        {"link then unlink", [](const char* f, const char* t) { return pm::byLink(f, t); }},
        {"reservation",
         [](const char* f, const char* t) { return std::optional<bool>(pm::byReservation(f, t)); }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        Sandbox box;
        Sandbox::write(box / "a.jpg", "picture A");
        Sandbox::write(box / "b.jpg", "picture B");
        const auto a = (box / "a.jpg").string();
        const auto b = (box / "b.jpg").string();
        const auto c = (box / "c.jpg").string();
        // The taken name b.jpg must give false for both steps, and c.jpg must give true, with
        // a.jpg gone afterwards.
        EXPECT_EQ(step.move(a.c_str(), b.c_str()), false);
        EXPECT_EQ(Sandbox::read(box / "b.jpg"), "picture B");
        EXPECT_EQ(step.move(a.c_str(), c.c_str()), true);
        EXPECT_EQ(namesIn(box.root()), (std::vector<std::u16string>{u"b.jpg", u"c.jpg"}));
        EXPECT_EQ(Sandbox::read(box / "c.jpg"), "picture A");
    }
}

TEST(PosixMoveSteps, LinkIsRefusedForADirectory) {
    Sandbox box;
    fs::create_directory(box / "Ferien");
    const auto from = (box / "Ferien").string();
    const auto to = (box / "Urlaub").string();
    // nullopt, as for a file system without hard links, and not false as for a taken name.
    EXPECT_EQ(pm::byLink(from.c_str(), to.c_str()), std::nullopt);
    EXPECT_EQ(namesIn(box.root()), std::vector<std::u16string>{u"Ferien"});
}

TEST(PosixMoveSteps, ReservationIsNotForADirectoryNorAMissingSource) {
    Sandbox box;
    fs::create_directory(box / "Ferien");
    const auto from = (box / "Ferien").string();
    const auto to = (box / "Urlaub").string();
    const auto missing = (box / "missing").string();
    // Plain false, with no reservation left in the folder.
    EXPECT_FALSE(pm::byReservation(from.c_str(), to.c_str()));
    EXPECT_FALSE(pm::byReservation(missing.c_str(), to.c_str()));
    EXPECT_EQ(namesIn(box.root()), std::vector<std::u16string>{u"Ferien"});
}

TEST(PosixMoveSteps, ReservationTouchedByAnotherProgramIsLeftToIt) {
    Sandbox box;
    checkOtherProgramsOnTheReservation(box.root());
}

TEST(PosixMoveSteps, AFailedRenameRemovesTheReservation) {
    // A rename across file systems fails after the name has been reserved: /dev/shm is tmpfs.
    Sandbox here;
    // mkdtemp fills in the XXXXXX in place, so the array must be writable; afterwards it holds the
    // new folder's path.
    char shmTemplate[] = "/dev/shm/quorbel-test-XXXXXX";
    if (::mkdtemp(shmTemplate) == nullptr)
        GTEST_SKIP() << "no /dev/shm to move from";
    const fs::path there = shmTemplate;
    // Removes the /dev/shm folder however the test ends, a failed ASSERT included.
    struct Remove {
        fs::path dir;
        ~Remove() {
            std::error_code error;
            fs::remove_all(dir, error);
        }
    } removeThere{there};
    struct stat hereInfo {};
    struct stat thereInfo {};
    ASSERT_EQ(::stat(here.root().c_str(), &hereInfo), 0);
    ASSERT_EQ(::stat(there.c_str(), &thereInfo), 0);
    // Two file systems are needed so that the rename fails after the name is reserved; an equal
    // st_dev means there is only one.
    if (hereInfo.st_dev == thereInfo.st_dev)
        GTEST_SKIP() << "the temporary folder and /dev/shm are one file system";
    Sandbox::write(there / "a.jpg", "picture A");
    const auto from = (there / "a.jpg").string();
    const auto to = (here / "a.jpg").string();
    // The target name was reserved before the rename failed, so the empty listing of here shows
    // the reservation was removed again.
    EXPECT_FALSE(pm::byReservation(from.c_str(), to.c_str()));
    EXPECT_TRUE(namesIn(here.root()).empty()) << printable(namesIn(here.root()));
    EXPECT_EQ(Sandbox::read(there / "a.jpg"), "picture A");
    // And the whole move never copies.
    SystemFileMover mover;
    EXPECT_FALSE(mover.move((there / "a.jpg").u16string(), (here / "a.jpg").u16string()));
    EXPECT_TRUE(namesIn(here.root()).empty());
}

// A real FAT file system through fusefat, where every move takes the reservation way.
class FatFileMover : public ::testing::Test {
protected:
    // A missing FUSE, tool or permission skips the test with the reason FatMount gave, instead of
    // failing it.
    void SetUp() override {
        if (!fat_.skipReason().empty())
            GTEST_SKIP() << fat_.skipReason();
        mount_ = fat_.root();
    }

    std::u16string path(std::u16string_view name) const {
        // mount_ / "" gives the mount point with a trailing delimiter, so the name can be appended
        // in UTF-16.
        return (mount_ / "").u16string() + std::u16string(name);
    }
    std::string utf8(std::u16string_view name) const {
        return (mount_ / nativePath(name)).string();
    }

    // box_ is declared first so the sandbox folder exists before FatMount makes its image there.
    // Members are destroyed in reverse order, so the mount is taken down before the sandbox goes.
    Sandbox box_;
    quorbel::test::FatMount fat_{box_.root()};
    fs::path mount_;
};

TEST_F(FatFileMover, FileSystemRefusesWhatTheFallbackIsFor) {
    Sandbox::write(mount_ / "a.jpg", "picture A");
    const auto a = utf8(u"a.jpg");
    const auto b = utf8(u"b.jpg");
    // Checks the fixture's premise: both faster ways answer nullopt on this mount, so the mover
    // tests below really take the reservation way.
    EXPECT_EQ(pm::noReplace(a.c_str(), b.c_str()), std::nullopt) << "RENAME_NOREPLACE taken";
    EXPECT_EQ(pm::byLink(a.c_str(), b.c_str()), std::nullopt) << "hard link taken";
    EXPECT_EQ(namesIn(mount_), std::vector<std::u16string>{u"a.jpg"});
}

TEST_F(FatFileMover, MovesAndKeepsTheContent) {
    Sandbox::write(mount_ / "a.jpg", "picture A");
    SystemFileMover mover;
    EXPECT_TRUE(mover.move(path(u"a.jpg"), path(u"Urlaub0001.jpg")));
    // No reservation, no .fuse_hidden file left behind.
    EXPECT_EQ(namesIn(mount_), std::vector<std::u16string>{u"Urlaub0001.jpg"})
        << printable(namesIn(mount_));
    EXPECT_EQ(Sandbox::read(mount_ / "Urlaub0001.jpg"), "picture A");
}

TEST_F(FatFileMover, NeverReplacesAnExistingTarget) {
    Sandbox::write(mount_ / "a.jpg", "picture A");
    Sandbox::write(mount_ / "b.jpg", "picture B");
    SystemFileMover mover;
    EXPECT_FALSE(mover.move(path(u"a.jpg"), path(u"b.jpg")));
    EXPECT_EQ(Sandbox::read(mount_ / "a.jpg"), "picture A");
    EXPECT_EQ(Sandbox::read(mount_ / "b.jpg"), "picture B");
    EXPECT_EQ(namesIn(mount_), (std::vector<std::u16string>{u"a.jpg", u"b.jpg"}));
}

TEST_F(FatFileMover, MissingSourceLeavesNoReservation) {
    SystemFileMover mover;
    EXPECT_FALSE(mover.move(path(u"missing.jpg"), path(u"b.jpg")));
    EXPECT_TRUE(namesIn(mount_).empty()) << printable(namesIn(mount_));
}

TEST_F(FatFileMover, DirectoryIsNotMovedOntoAReservation) {
    fs::create_directory(mount_ / "Ferien");
    Sandbox::write(mount_ / "Ferien" / "a.jpg", "picture A");
    SystemFileMover mover;
    // The mover must refuse to move the directory here, since the reservation step takes files
    // only.
    EXPECT_FALSE(mover.move(path(u"Ferien"), path(u"Urlaub")));
    EXPECT_EQ(namesIn(mount_), std::vector<std::u16string>{u"Ferien"});
    EXPECT_EQ(Sandbox::read(mount_ / "Ferien" / "a.jpg"), "picture A");
}

TEST_F(FatFileMover, ReservationTouchedByAnotherProgramIsLeftToIt) {
    checkOtherProgramsOnTheReservation(mount_);
}

TEST_F(FatFileMover, MoveIntoASubFolder) {
    Sandbox::write(mount_ / "a.jpg", "picture A");
    SystemFileMover mover;
    // The first move fails because Ferien does not exist yet. The second, after the folder is
    // made, succeeds under the new name inside it.
    EXPECT_FALSE(mover.move(path(u"a.jpg"), path(u"Ferien/a.jpg")));
    fs::create_directory(mount_ / "Ferien");
    EXPECT_TRUE(mover.move(path(u"a.jpg"), path(u"Ferien/Tag1.jpg")));
    EXPECT_EQ(namesIn(mount_ / "Ferien"), std::vector<std::u16string>{u"Tag1.jpg"});
    EXPECT_EQ(Sandbox::read(mount_ / "Ferien" / "Tag1.jpg"), "picture A");
}

// A new name that names the file itself, on the file systems photos live on: the sandbox's own,
// which tells letter cases apart, and FAT and exFAT through FUSE, which ignore them.
class TheVeryFile : public ::testing::TestWithParam<std::string> {
protected:
    // The parameter picks the file system. disk is a plain folder in the sandbox, while fat and
    // exfat are mounted inside it. The optionals hold a mount only for the kinds that need one,
    // and only disk is treated as telling cases apart.
    void SetUp() override {
        const std::string& kind = GetParam();
        std::string skip;
        if (kind == "fat") {
            fat_.emplace(box_.root());
            skip = fat_->skipReason();
            root_ = fat_->root();
        } else if (kind == "exfat") {
            exfat_.emplace(box_.root());
            skip = exfat_->skipReason();
            root_ = exfat_->root();
        } else {
            root_ = box_ / "disk";
            fs::create_directory(root_);
        }
        if (!skip.empty())
            GTEST_SKIP() << skip;
        ignoresCase_ = kind != "disk";
    }

    std::u16string path(std::u16string_view name) const {
        return (root_ / "").u16string() + std::u16string(name);
    }
    std::string utf8(std::string_view name) const { return (root_ / name).string(); }

    // box_ comes first, so the mounts emplaced in SetUp are destroyed before the sandbox that
    // holds their images.
    Sandbox box_;
    std::optional<quorbel::test::FatMount> fat_;
    std::optional<quorbel::test::ExfatMount> exfat_;
    fs::path root_;
    bool ignoresCase_ = false;
};

TEST_P(TheVeryFile, IsNoCollisionButAnotherFileIs) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files; // the photo first
        std::u16string from, to;
        bool sameTime; // the two files of a twin with one modification time
        bool moved;
        std::vector<std::u16string> after;
        // Where the file system tells cases apart, where it differs from the above.
        std::optional<bool> movedWithCases;
        std::vector<std::u16string> afterWithCases;
    };
    // Moving to the same name, or to another case of it, succeeds and leaves one entry under the
    // new spelling. A different file whose name differs only in case is a collision where case is
    // ignored, even with equal size and time. Where case counts, that name is simply free. A
    // missing file fails even under its own name.
    const Case cases[] = {
        {"the same name",
         {{"Urlaub0001.jpg", "photo"}},
         u"Urlaub0001.jpg",
         u"Urlaub0001.jpg",
         false,
         true,
         {u"Urlaub0001.jpg"},
         {},
         {}},
        {"only the case",
         {{"urlaub0001.jpg", "photo"}},
         u"urlaub0001.jpg",
         u"Urlaub0001.jpg",
         false,
         true,
         {u"Urlaub0001.jpg"},
         {},
         {}},
        {"only the extension's case",
         {{"Urlaub0001.JPG", "photo"}},
         u"Urlaub0001.JPG",
         u"Urlaub0001.jpg",
         false,
         true,
         {u"Urlaub0001.jpg"},
         {},
         {}},
        {"a case twin of another file",
         {{"a.jpg", "photo"}, {"URLAUB0001.JPG", "other picture"}},
         u"a.jpg",
         u"Urlaub0001.jpg",
         false,
         false,
         {u"URLAUB0001.JPG", u"a.jpg"},
         true,
         {u"URLAUB0001.JPG", u"Urlaub0001.jpg"}},
        {"a case twin of the same size and time",
         {{"a.jpg", "photo"}, {"URLAUB0001.JPG", "other"}},
         u"a.jpg",
         u"Urlaub0001.jpg",
         true,
         false,
         {u"URLAUB0001.JPG", u"a.jpg"},
         true,
         {u"URLAUB0001.JPG", u"Urlaub0001.jpg"}},
        {"a missing file under its own name", {}, u"x.jpg", u"x.jpg", false, false, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [name, content] : c.files)
            Sandbox::write(root_ / name, content);
        if (c.sameTime) {
            // "photo" and "other" are both five bytes, so with one time set on both files the
            // twins agree on size and time and differ only in name and content.
            const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
            for (const auto& [name, content] : c.files)
                ASSERT_EQ(::utimensat(AT_FDCWD, utf8(name).c_str(), times, 0), 0);
        }
        SystemFileMover mover;
        const bool moved = mover.move(path(c.from), path(c.to));
        // A set movedWithCases marks a row that differs where case counts. Otherwise moved and
        // after hold for every file system.
        const bool withCases = !ignoresCase_ && c.movedWithCases;
        EXPECT_EQ(moved, withCases ? *c.movedWithCases : c.moved);
        const auto names = namesIn(root_);
        EXPECT_EQ(names, withCases ? c.afterWithCases : c.after) << printable(names);
        if (!c.files.empty()) {
            // The photo must be under the new name when moved and under the old one otherwise. A
            // second file must keep its own content.
            EXPECT_EQ(Sandbox::read(root_ / nativePath(moved ? c.to : c.from)), "photo");
            if (c.files.size() > 1) {
                EXPECT_EQ(Sandbox::read(root_ / c.files[1].first), c.files[1].second);
            }
        }
        // Each entry is removed so the next row starts on an empty folder while the mount stays.
        for (const auto& n : names)
            fs::remove(root_ / nativePath(n));
    }
}

// While the photo is aside for a new spelling, another program takes the new name, or both.
// What it put there stays; the photo is back under its old name, or else under the name aside.
TEST_P(TheVeryFile, ANameTakenWhileThePhotoIsAsideStaysItsOwners) {
    struct Case {
        const char* what;
        std::vector<const char*> taken;
        bool moved;
        const char* photoUnder; // nullptr: under the name aside
    };
    const Case cases[] = {
        {"nothing", {}, true, "Urlaub0001.jpg"},
        {"the new name", {"Urlaub0001.jpg"}, false, "urlaub0001.jpg"},
        {"the new and the old name", {"Urlaub0001.jpg", "urlaub0001.jpg"}, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (ignoresCase_ && c.taken.size() > 1)
            continue; // one name there, and the next row is this one
        Sandbox::write(root_ / "urlaub0001.jpg", "photo");
        const auto from = utf8("urlaub0001.jpg");
        const auto to = utf8("Urlaub0001.jpg");
        // respell's hook runs while the photo is aside under another name. The lambda writes the
        // listed names meanwhile, as another program would.
        EXPECT_EQ(pm::respell(from.c_str(), to.c_str(),
                              [&] {
                                  for (const char* name : c.taken)
                                      Sandbox::write(root_ / name, "theirs");
                              }),
                  c.moved);
        auto names = namesIn(root_);
        // Every taken name plus exactly one entry for the photo, under whatever name it ended.
        EXPECT_EQ(names.size(), c.taken.size() + 1) << printable(names);
        for (const char* name : c.taken)
            EXPECT_EQ(Sandbox::read(root_ / name), "theirs");
        // Where the case is ignored, the new name taken is the old one taken too.
        if (c.photoUnder && !(ignoresCase_ && !c.taken.empty())) {
            EXPECT_EQ(Sandbox::read(root_ / c.photoUnder), "photo");
        } else {
            // The name aside is recognised by its shape alone: 12 characters, beginning with QB
            // and ending in .JPG.
            const auto aside = std::find_if(names.begin(), names.end(), [](const auto& n) {
                return n.size() == 12 && n.starts_with(u"QB") && n.ends_with(u".JPG");
            });
            ASSERT_NE(aside, names.end()) << printable(names);
            EXPECT_EQ(Sandbox::read(root_ / nativePath(*aside)), "photo");
        }
        for (const auto& n : names)
            fs::remove(root_ / nativePath(n));
    }
}

// Each parameter becomes the test name's suffix, so a run shows disk, fat or exfat.
INSTANTIATE_TEST_SUITE_P(FileSystems, TheVeryFile, ::testing::Values("disk", "fat", "exfat"),
                         [](const auto& test) { return test.param; });

// Two links of one file are two entries: the name is taken, as by any other file.
TEST(SystemFileMover, AnotherLinkOfTheSameFileIsACollision) {
    Sandbox box;
    Sandbox::write(box / "a.jpg", "photo");
    // A second hard link makes Urlaub0001.jpg name the very same file as a.jpg, yet the move must
    // still refuse it.
    ASSERT_EQ(::link((box / "a.jpg").c_str(), (box / "Urlaub0001.jpg").c_str()), 0);
    SystemFileMover mover;
    EXPECT_FALSE(mover.move(box.folder() + u"a.jpg", box.folder() + u"Urlaub0001.jpg"));
    EXPECT_EQ(namesIn(box.root()), (std::vector<std::u16string>{u"Urlaub0001.jpg", u"a.jpg"}));
}

TEST(SystemFileMover, FlushesAFolderAndFailsOnlyWhereThereIsNone) {
    Sandbox box;
    SystemFileMover mover;
    // An existing folder and the empty path succeed; a missing folder and a regular file fail.
    EXPECT_TRUE(mover.flushFolder(box.folder()));
    EXPECT_TRUE(mover.flushFolder(u""));
    EXPECT_FALSE(mover.flushFolder(box.folder() + u"missing/"));
    Sandbox::write(box / "a.jpg", "photo");
    EXPECT_FALSE(mover.flushFolder(box.folder() + u"a.jpg"));
    // Flushing on a FAT mount must succeed too; this part is skipped quietly where FUSE is not
    // available.
    quorbel::test::FatMount fat(box.root());
    if (fat.skipReason().empty()) {
        EXPECT_TRUE(mover.flushFolder((fat.root() / "").u16string()));
    }
}

namespace fc = quorbel::fusefat_check;

TEST(FusefatCheck, ReadsTheFieldsOfAMountinfoLine) {
    struct Case {
        const char* what;
        const char* line;
        std::optional<fc::MountLine> mount;
    };
    // The fields wanted are the device major:minor (third field), the mount point (fifth), and the
    // type and source after the lone "-" separator. Optional fields in between vary in number.
    // Three-digit octal escapes in the mount point are decoded, \040 to a space. A line without a
    // separator, with nothing after it, or with a malformed device gives nullopt.
    const Case cases[] = {
        {"the kernel's own example, one optional field",
         "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue",
         fc::MountLine{98, 0, "/mnt2", "ext3", "/dev/root"}},
        {"no optional field",
         "45 27 0:40 / /tmp/q/mnt rw,nosuid,nodev,relatime - fuse.fusefat fusefat rw,user_id=0",
         fc::MountLine{0, 40, "/tmp/q/mnt", "fuse.fusefat", "fusefat"}},
        {"several optional fields",
         "50 27 259:3 / /boot rw shared:1 master:2 propagate_from:3 - vfat /dev/nvme0n1p1 rw",
         fc::MountLine{259, 3, "/boot", "vfat", "/dev/nvme0n1p1"}},
        {"spaces, a tab and a backslash in the mount point",
         "60 27 0:52 / /media/u/Meine\\040Karte\\011A\\134B rw - fuseblk /dev/sdb1 rw",
         fc::MountLine{0, 52, "/media/u/Meine Karte\tA\\B", "fuseblk", "/dev/sdb1"}},
        {"a backslash not followed by three octal digits stays",
         "61 27 0:53 / /m\\09x rw - tmpfs tmpfs rw",
         fc::MountLine{0, 53, "/m\\09x", "tmpfs", "tmpfs"}},
        {"no separator", "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 ext3 /dev/root rw",
         std::nullopt},
        {"nothing after the separator", "36 35 98:0 / /mnt2 rw master:1 - ext3", std::nullopt},
        {"a device that is no number", "36 35 98:x / /mnt2 rw - ext3 /dev/root rw", std::nullopt},
        {"a device without a colon", "36 35 980 / /mnt2 rw - ext3 /dev/root rw", std::nullopt},
        {"an empty line", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // has_value is asserted first, so the field checks run only on rows that parsed.
        const auto mount = fc::parseMountLine(c.line);
        ASSERT_EQ(mount.has_value(), c.mount.has_value());
        if (!mount)
            continue;
        EXPECT_EQ(mount->major, c.mount->major);
        EXPECT_EQ(mount->minor, c.mount->minor);
        EXPECT_EQ(mount->mountPoint, c.mount->mountPoint);
        EXPECT_EQ(mount->type, c.mount->type);
        EXPECT_EQ(mount->source, c.mount->source);
    }
}

// The folder's own device picks its line: a mount inside the card, or the card mounted twice,
// cannot mislead it, and the order of the lines does not matter.
TEST(FusefatCheck, FindsTheFileSystemOfADevice) {
    // Device 0:40 appears twice, as the card and as a bind of its DCIM, and 0:41 is mounted inside
    // the card. The garbage line and a last line without a newline must not upset the search.
    const std::string mountinfo =
        "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "45 21 0:40 / /media/u/EOS\\040Karte rw,nosuid,nodev - fuse.fusefat fusefat rw\n"
        "46 45 0:41 / /media/u/EOS\\040Karte/DCIM rw - tmpfs tmpfs rw\n"
        "47 21 0:40 /DCIM /home/u/Karte rw - fuse.fusefat fusefat rw\n"
        "48 21 0:42 / /media/u/exfat rw - fuseblk /dev/loop0 rw\n"
        "49 21 8:17 / /media/u/SD rw - vfat /dev/sdb1 rw\n"
        "garbage\n"
        "50 21 0:43 / /media/u/new rw - fuse.fusefat fusefat rw"; // no newline at the end
    struct Case {
        unsigned major, minor;
        std::optional<std::string> type;
    };
    // 0:44 is on no line, while 1:40 and 40:0 reuse the numbers of an existing device. A match
    // therefore needs both major and minor.
    const Case cases[] = {
        {8, 1, "ext4"},        {0, 40, "fuse.fusefat"}, {0, 41, "tmpfs"},
        {0, 42, "fuseblk"},    {8, 17, "vfat"},         {0, 43, "fuse.fusefat"},
        {0, 44, std::nullopt}, {1, 40, std::nullopt},   {40, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.major) + ":" + std::to_string(c.minor));
        EXPECT_EQ(fc::typeOfDevice(mountinfo, c.major, c.minor), c.type);
    }
    EXPECT_EQ(fc::typeOfDevice("", 8, 1), std::nullopt);
}

TEST(FusefatCheck, OnlyFusefatWithTheClustersOfFat12OrFat16LosesFiles) {
    struct Case {
        const char* type;
        unsigned long long clusters;
        bool loses;
    };
    // Only the type fuse.fusefat with a cluster count from 1 through 65524 loses files. 0 means no
    // count was given and passes, and every other type passes.
    const Case cases[] = {
        {"fuse.fusefat", 4081, true},   // FAT12
        {"fuse.fusefat", 65517, true},  // FAT16 of 1 GB, clusters of 16 KiB
        {"fuse.fusefat", 65524, true},  // the largest FAT16
        {"fuse.fusefat", 65525, false}, // the smallest FAT32
        {"fuse.fusefat", 80628, false}, // FAT32 of 40 MB
        {"fuse.fusefat", 0, false},     // no count given
        {"fuseblk", 4081, false},       // exfat-fuse, ntfs-3g
        {"fuse.exfat-fuse", 4081, false},
        {"vfat", 4081, false}, // the kernel's own driver
        {"fuse", 4081, false},
        {"fuse.fusefat2", 4081, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.clusters));
        EXPECT_EQ(fc::losesFiles(c.type, c.clusters), c.loses);
    }
}

// The number of clusters the mount gives, which is what the mover goes by.
unsigned long long clustersOf(const fs::path& folder) {
    struct statvfs system {};
    // statvfs's f_files serves as the count; a failed call gives 0, which the callers assert
    // against.
    return ::statvfs(folder.c_str(), &system) == 0 ? system.f_files : 0;
}

TEST(SystemFileMover, TouchesNothingOnFat16ThroughFusefat) {
    Sandbox box;
    quorbel::test::FatMount fat(box.root(), quorbel::test::FatMount::Type::Fat16);
    if (!fat.skipReason().empty())
        GTEST_SKIP() << fat.skipReason();
    ASSERT_GT(clustersOf(fat.root()), 0u);
    ASSERT_LT(clustersOf(fat.root()), 65525u) << "not FAT16";
    fs::create_directories(fat.root() / "DCIM" / "100CANON");
    const fs::path folder = fat.root() / "DCIM" / "100CANON";
    Sandbox::write(folder / "IMG_0001.JPG", "photo 1");
    Sandbox::write(folder / "IMG_0002.JPG", "photo 2");
    SystemFileMover mover;
    // startRun begins the run whose mount check makes each later move on this card refuse.
    mover.startRun();
    const std::u16string dir = (folder / "").u16string();
    // Every kind of move must throw the fusefat refusal: a rename, a move onto itself, a new
    // spelling, and a missing source.
    for (const auto& [from, to] : {std::pair{u"IMG_0001.JPG", u"Urlaub0001.JPG"},
                                   {u"IMG_0002.JPG", u"IMG_0002.JPG"}, // itself
                                   {u"IMG_0002.JPG", u"img_0002.jpg"}, // a new spelling
                                   {u"missing.jpg", u"Urlaub0003.jpg"}}) {
        SCOPED_TRACE(quorbel::toUtf8(from).value_or(""));
        try {
            // Returning at all, true or false, is a failure here; only the exception is accepted.
            mover.move(dir + from, dir + to);
            ADD_FAILURE() << "moved without a word";
        } catch (const quorbel::Error& e) {
            EXPECT_EQ(e.message(), quorbel::kFusefatRefusedText);
        }
    }
    EXPECT_EQ(namesIn(folder), (std::vector<std::u16string>{u"IMG_0001.JPG", u"IMG_0002.JPG"}));
    EXPECT_EQ(Sandbox::read(folder / "IMG_0001.JPG"), "photo 1");
    EXPECT_EQ(Sandbox::read(folder / "IMG_0002.JPG"), "photo 2");
    // The root folder too, and the same card through a path with a dot in it.
    Sandbox::write(fat.root() / "a.jpg", "photo A");
    EXPECT_THROW(mover.move((fat.root() / "").u16string() + u"a.jpg",
                            (fat.root() / "").u16string() + u"b.jpg"),
                 quorbel::Error);
    // A "./" inside the path must not slip past the check.
    EXPECT_THROW(mover.move(dir + u"./IMG_0001.JPG", dir + u"b.jpg"), quorbel::Error);
    EXPECT_EQ(namesIn(fat.root()), (std::vector<std::u16string>{u"DCIM", u"a.jpg"}));
}

// FAT32 through fusefat keeps its files (the FAT tests above), and the mover works there.
TEST(SystemFileMover, MovesOnFat32ThroughFusefat) {
    Sandbox box;
    quorbel::test::FatMount fat(box.root());
    if (!fat.skipReason().empty())
        GTEST_SKIP() << fat.skipReason();
    ASSERT_GE(clustersOf(fat.root()), 65525u) << "not FAT32";
    Sandbox::write(fat.root() / "a.jpg", "photo A");
    SystemFileMover mover;
    mover.startRun();
    const std::u16string dir = (fat.root() / "").u16string();
    EXPECT_TRUE(mover.move(dir + u"a.jpg", dir + u"Urlaub0001.jpg"));
    EXPECT_EQ(Sandbox::read(fat.root() / "Urlaub0001.jpg"), "photo A");
}

// Why the mover refuses FAT12 and FAT16 through fusefat: the very steps it takes there, with no
// refusal in front of them, lose a photo of twenty in a camera's folder on FAT16, and none on
// FAT32. Should this fail for FAT16, fusefat no longer loses them, and the refusal can go.
TEST(FusefatLosesFiles, OnFat16ButNotOnFat32) {
    using Type = quorbel::test::FatMount::Type;
    for (const Type type : {Type::Fat16, Type::Fat32}) {
        const bool fat16 = type == Type::Fat16;
        SCOPED_TRACE(fat16 ? "FAT16" : "FAT32");
        Sandbox box;
        quorbel::test::FatMount fat(box.root(), type);
        if (!fat.skipReason().empty())
            GTEST_SKIP() << fat.skipReason();
        const fs::path folder = fat.root() / "DCIM" / "100CANON";
        fs::create_directories(folder);
        constexpr int kPhotos = 20;
        std::vector<std::string> photos;
        for (int i = 0; i < kPhotos; ++i) {
            // Each photo is 4096 copies of its own letter plus its index, so its bytes are unique
            // and a lost one can be told by content.
            photos.push_back(std::string(4096, static_cast<char>('A' + i)) + std::to_string(i));
            Sandbox::write(folder / ("IMG_" + std::to_string(1000 + i) + ".JPG"), photos.back());
        }
        for (int i = 0; i < kPhotos; ++i) {
            const auto from = folder / ("IMG_" + std::to_string(1000 + i) + ".JPG");
            const auto to = folder / ("Sommer" + std::to_string(1000 + i) + ".JPG");
            // The steps are called directly, so nothing refuses FAT16 first. Their result is
            // ignored because losses are counted afterwards.
            pm::move(from.c_str(), to.c_str());
        }
        // A photo is lost when no name in the folder holds its bytes.
        std::set<std::string> held;
        std::error_code error;
        // The error_code form ends the loop on a failed listing instead of throwing.
        for (const auto& item : fs::directory_iterator(folder, error))
            held.insert(Sandbox::read(item.path()));
        const auto lost = std::count_if(photos.begin(), photos.end(),
                                        [&](const std::string& p) { return !held.count(p); });
        if (fat16) {
            EXPECT_GT(lost, 0) << "fusefat kept every photo on FAT16";
        } else {
            EXPECT_EQ(lost, 0);
        }
    }
}

// What the mover learnt of a folder holds for one run: a card mounted on that folder since is
// seen by the next.
TEST(SystemFileMover, LooksAtTheMountsAfreshInEachRun) {
    Sandbox box;
    const fs::path folder = box.root() / "mnt"; // where FatMount mounts
    fs::create_directory(folder);
    const std::u16string dir = (folder / "").u16string();
    Sandbox::write(folder / "a.jpg", "photo A");
    SystemFileMover mover;
    mover.startRun();
    // In the first run the folder is plain sandbox storage, so the move goes through.
    ASSERT_TRUE(mover.move(dir + u"a.jpg", dir + u"b.jpg"));
    fs::remove(folder / "b.jpg"); // FUSE mounts on an empty folder only
    quorbel::test::FatMount fat(box.root(), quorbel::test::FatMount::Type::Fat16);
    if (!fat.skipReason().empty())
        GTEST_SKIP() << fat.skipReason();
    Sandbox::write(folder / "c.jpg", "photo C");
    // A new run must see the FAT16 mount made since, so the move on it throws.
    mover.startRun();
    EXPECT_THROW(mover.move(dir + u"c.jpg", dir + u"d.jpg"), quorbel::Error);
    EXPECT_EQ(namesIn(folder), std::vector<std::u16string>{u"c.jpg"});
}

#endif
