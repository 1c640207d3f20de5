/*
 * Tests batch renaming by driving runBatchRename over a PhotoList, either with FakeHost and
 * FakeMover, which record fields, log lines, message boxes, moves and folder flushes, or with
 * SystemFileMover on files written under a Sandbox folder. Each test builds its own host, mover
 * and list, runs once or twice, then checks the entries' paths and captions, the log, the flushed
 * folders and the files left behind. numberText is also checked directly. On non-Windows builds
 * two tests mount a FAT image through FatMount and skip when it reports a reason.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/AppRules.h"
#include "core/BatchRename.h"
#include "core/Error.h"
#include "core/Text.h"
#include "tests/core/FatMount.h"
#include "tests/support/Sandbox.h"

using namespace quorbel;
using quorbel::test::Sandbox;

namespace {

// One recorded messageBox call, with the flags exactly as passed.
struct Box {
    std::u16string text, caption;
    unsigned flags;
};

// The window around a run: fields, log and message boxes, recorded.
struct FakeHost : RenameHost {
    // With these defaults, entries are renamed Urlaub0001, Urlaub0002 and so on, which most tests
    // expect; the fields are doubles because the host returns doubles, and how they are truncated
    // is tested below.
    std::u16string name = u"Urlaub";
    double first = 1, stepValue = 1, digits = 4;
    // The log starts non-empty so a test can see whether a run cleared it.
    std::vector<std::u16string> log{u"old line"};
    std::vector<Box> boxes;

    std::u16string baseName() override { return name; }
    double firstNumber() override { return first; }
    double step() override { return stepValue; }
    double digitCount() override { return digits; }
    void clearLog() override { log.clear(); }
    void appendLogLine(std::u16string_view line) override { log.emplace_back(line); }
    void messageBox(std::u16string_view text, std::u16string_view caption,
                    unsigned flags) override {
        boxes.push_back({std::u16string(text), std::u16string(caption), flags});
    }
};

// A file system of names only: a move succeeds when the source exists and the target does not.
// Its folder flushes are recorded, and refused on request; a move from `throwFrom` throws.
struct FakeMover : FileMover {
    // The whole file system of the fake; move both checks and updates it.
    std::set<std::u16string> files;
    // Every attempted move in order, including ones that fail or throw; tests count it.
    std::vector<std::pair<std::u16string, std::u16string>> calls;
    std::vector<std::u16string> flushed;
    bool refuseFlush = false;
    // A move from exactly this source throws instead of moving.
    std::u16string throwFrom;
    // Counts startRun calls, so a test can see that a run after a thrown failure starts the mover
    // again.
    int runsStarted = 0;

    void startRun() override { ++runsStarted; }

    bool flushFolder(const std::u16string& folder) override {
        flushed.push_back(folder);
        return !refuseFlush;
    }

    bool move(const std::u16string& from, const std::u16string& to) override {
        calls.emplace_back(from, to);
        // The call is recorded before the throw, so a thrown move still counts in calls.
        if (from == throwFrom)
            throw Error(u"Refused here");
        // A missing source or an existing target refuses the move, so the fake never replaces a
        // file.
        if (!files.count(from) || files.count(to))
            return false;
        files.erase(from);
        files.insert(to);
        return true;
    }
};

// The expected log line for a failed rename, built from the same kLog pieces the run uses.
std::u16string logLine(std::u16string_view from, std::u16string_view to) {
    return std::u16string(kLogBefore) + std::u16string(from) + std::u16string(kLogMiddle) +
           std::u16string(to) + std::u16string(kLogAfter);
}

// Posix style makes '/' the folder separator; the set collapses a path listed twice into one file,
// so the second rename of it finds its source gone.
PhotoList listOf(const std::vector<std::u16string>& paths, FakeMover& mover) {
    PhotoList list(PathStyle::Posix);
    list.append(paths);
    mover.files.insert(paths.begin(), paths.end());
    return list;
}

// a.jpg ("A") and b.jpg ("B") in the sandbox, listed in that order.
PhotoList twoPhotosIn(const Sandbox& box) {
    // Unlike listOf, the list keeps its default path style, so it matches the platform the files
    // are on.
    Sandbox::write(box / "a.jpg", "A");
    Sandbox::write(box / "b.jpg", "B");
    PhotoList list;
    list.append({box.folder() + u"a.jpg", box.folder() + u"b.jpg"});
    return list;
}

} // namespace

TEST(BatchRename, EmptyBaseNameShowsTheBoxAndTouchesNothing) {
    FakeHost host;
    host.name.clear();
    FakeMover mover;
    PhotoList list = listOf({u"/f/a.jpg"}, mover);
    // Nothing is moved and the log keeps its old line, so the name check comes before the log is
    // cleared.
    runBatchRename(list, host, mover);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              u"Sie müssen zunächst einen neuen Namen eingeben. Dieser Name erscheint dann für "
              u"alle Bilder vor der fortlaufenden Nummerierung.");
    EXPECT_EQ(host.boxes[0].caption, u"Kein Name");
    EXPECT_EQ(host.boxes[0].flags, 0x10u);
    EXPECT_EQ(host.log, std::vector<std::u16string>{u"old line"});
    EXPECT_TRUE(mover.calls.empty());
    EXPECT_EQ(list.path(0), u"/f/a.jpg");
}

TEST(BatchRename, EmptyListOnlyEmptiesTheLog) {
    FakeHost host;
    FakeMover mover;
    PhotoList list(PathStyle::Posix);
    // With an empty list the default name passes, the log is cleared and no box is shown.
    runBatchRename(list, host, mover);
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(mover.calls.empty());
}

TEST(BatchRename, RenamesInListOrderKeepingEachExtensionAndWritesPathBeforeCaption) {
    FakeHost host;
    FakeMover mover;
    PhotoList list = listOf({u"/f/a.jpg", u"/f/b.PNG", u"/f/c"}, mover);
    std::vector<std::u16string> pathsAtReport;
    // Each rename reports ctText, and the path read inside the listener is already the new one.
    list.setChangeListener([&](PhotoList& l, std::size_t item, ChangeKind kind) {
        EXPECT_EQ(kind, ChangeKind::ctText);
        pathsAtReport.push_back(l.path(item));
    });
    runBatchRename(list, host, mover);
    // b.PNG keeps its upper-case extension; c has none, so its new name gets none.
    const std::vector<std::u16string> expected = {u"/f/Urlaub0001.jpg", u"/f/Urlaub0002.PNG",
                                                  u"/f/Urlaub0003"};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(list.path(i), expected[i]);
        EXPECT_EQ(list.caption(i), ExtractFileName(expected[i], PathStyle::Posix));
    }
    EXPECT_EQ(pathsAtReport, expected);
    EXPECT_TRUE(host.log.empty());
}

TEST(BatchRename, NumberTextIsWidenedInFrontButNeverCut) {
    struct Case {
        std::int32_t number;
        std::int64_t digits;
        std::u16string_view text;
    };
    // The digit count is a minimum width counted over the whole text, minus sign included: -5 is
    // two characters, so width 4 puts two zeros in front, giving 00-5; the lowest int is eleven
    // characters, so width 12 adds one zero.
    const Case cases[] = {
        {1, 4, u"0001"},
        {123, 2, u"123"},
        {123, 3, u"123"},
        {0, 1, u"0"},
        {-5, 4, u"00-5"},
        {7, 0, u"7"},
        {7, -3, u"7"},
        {-2147483647 - 1, 12, u"0-2147483648"},
        {2147483647, 1, u"2147483647"},
        // Where the decimal gains a digit.
        {9, 2, u"09"},
        {10, 2, u"10"},
        {-1, 3, u"0-1"},
        {-10, 3, u"-10"},
        {1000000000, 0, u"1000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(numberText(c.number, c.digits), c.text);
    }
}

TEST(BatchRename, NumbersRunFromTheFirstByTheStepWhateverHappensToAnEntry) {
    struct Case {
        double first, step, digits;
        std::u16string_view name;
        std::vector<std::u16string> names;
    };
    const Case cases[] = {
        {0, 1, 1, u"N", {u"N0.jpg", u"N1.jpg", u"N2.jpg"}},
        {5, 10, 3, u"N", {u"N005.jpg", u"N015.jpg", u"N025.jpg"}},
        // Field values are truncated towards zero; first number and step keep 32 bits.
        {4294967301.0, 1.9, 2.9, u"N", {u"N05.jpg", u"N06.jpg", u"N07.jpg"}},
        {1, 1, 0, u"   ", {u"   1.jpg", u"   2.jpg", u"   3.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()) + std::to_string(c.first));
        FakeHost host;
        host.name = c.name;
        host.first = c.first;
        host.stepValue = c.step;
        host.digits = c.digits;
        FakeMover mover;
        PhotoList list = listOf({u"/f/a.jpg", u"/f/b.jpg", u"/f/c.jpg"}, mover);
        runBatchRename(list, host, mover);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(list.caption(i), c.names[i]);
    }
}

TEST(BatchRename, AFailedEntryIsLoggedKeepsItsEntryAndUsesUpItsNumber) {
    FakeHost host;
    FakeMover mover;
    // The first target is taken by the second file; the third file is listed twice.
    PhotoList list = listOf(
        {u"/f/a.jpg", u"/f/Urlaub0001.jpg", u"/f/d.png", u"/f/d.png", u"/f/gone.gif"}, mover);
    // gone.gif stays listed but has no file, so its move fails.
    mover.files.erase(u"/f/gone.gif");
    // a.jpg fails on Urlaub0001 (taken by the second file) and uses up 1; the second file takes
    // 0002, d.png takes 0003; the duplicate d.png finds its source gone at 0004, and gone.gif
    // fails at 0005.
    runBatchRename(list, host, mover);
    EXPECT_EQ(list.path(0), u"/f/a.jpg");
    EXPECT_EQ(list.caption(0), u"a.jpg");
    EXPECT_EQ(list.path(1), u"/f/Urlaub0002.jpg");
    EXPECT_EQ(list.path(2), u"/f/Urlaub0003.png");
    EXPECT_EQ(list.path(3), u"/f/d.png");
    EXPECT_EQ(list.path(4), u"/f/gone.gif");
    const std::vector<std::u16string> expected = {
        logLine(u"/f/a.jpg", u"/f/Urlaub0001.jpg"),
        logLine(u"/f/d.png", u"/f/Urlaub0004.png"),
        logLine(u"/f/gone.gif", u"/f/Urlaub0005.gif"),
    };
    EXPECT_EQ(host.log, expected);
    // The freed name Urlaub0001 is not tried again for a.jpg.
    EXPECT_EQ(mover.calls.size(), 5u);
}

TEST(BatchRename, TheNumberWrapsAroundAt32Bits) {
    FakeHost host;
    host.first = 10000000;
    host.stepValue = 10000000;
    host.digits = 12;
    FakeMover mover;
    std::vector<std::u16string> paths;
    for (int i = 0; i < 216; ++i)
        paths.push_back(u"/f/" + asciiToU16(std::to_string(i)) + u".jpg");
    PhotoList list = listOf(paths, mover);
    runBatchRename(list, host, mover);
    // Entry 213 is 10000000 + 213 × 10000000 = 2140000000, ten digits padded to twelve.
    EXPECT_EQ(list.caption(213), u"Urlaub002140000000.jpg");
    // 215 × 10000000 passes 2147483647 and continues from the negative end.
    EXPECT_EQ(list.caption(214), u"Urlaub0-2144967296.jpg");
    EXPECT_EQ(list.caption(215), u"Urlaub0-2134967296.jpg");
}

TEST(BatchRename, AHugeDigitCountFailsEveryEntryWithoutBuildingThePath) {
    FakeHost host;
    host.digits = 10000000;
    FakeMover mover;
    PhotoList list = listOf({u"/f/a.jpg", u"/f/b.jpg"}, mover);
    // No move is called for any entry; the log shows the padding as a count of zeros instead of
    // the zeros themselves, and 9999999 zeros plus the one-digit number make up the ten million
    // digits.
    runBatchRename(list, host, mover);
    EXPECT_TRUE(mover.calls.empty());
    EXPECT_EQ(list.path(0), u"/f/a.jpg");
    const std::vector<std::u16string> expected = {
        logLine(u"/f/a.jpg", u"/f/Urlaub[9999999 × 0]1.jpg"),
        logLine(u"/f/b.jpg", u"/f/Urlaub[9999999 × 0]2.jpg"),
    };
    EXPECT_EQ(host.log, expected);
}

TEST(BatchRename, AFailingReportDoesNotStopTheRun) {
    FakeHost host;
    FakeMover mover;
    PhotoList list = listOf({u"/f/a.jpg", u"/f/b.jpg", u"/f/c.jpg"}, mover);
    int errors = 0;
    list.setChangeListener(
        [](PhotoList&, std::size_t, ChangeKind) { throw Error(u"Invalid image"); });
    list.setErrorSink([&](std::exception_ptr) { ++errors; });
    runBatchRename(list, host, mover);
    EXPECT_EQ(errors, 3);
    EXPECT_EQ(list.caption(2), u"Urlaub0003.jpg");
    EXPECT_EQ(mover.files.count(u"/f/Urlaub0003.jpg"), 1u);
}

// Each folder renamed in is flushed once, after the last rename, wherever its entries stand in
// the list; a folder where every rename failed is not, and a refused flush changes nothing.
TEST(BatchRename, FlushesEachFolderRenamedInOnceAtTheEnd) {
    for (const bool refuse : {false, true}) {
        SCOPED_TRACE(refuse ? "the flush refused" : "the flush done");
        FakeMover mover;
        mover.refuseFlush = refuse;
        // /a/ has three successful entries; /b/ and /c/ have one each; /d/6.jpg fails because
        // Urlaub0006 is already there, so /d/ is not flushed; 7.jpg has an empty folder, flushed
        // as the empty string.
        PhotoList list = listOf({u"/a/1.jpg", u"/a/2.jpg", u"/b/3.jpg", u"/a/4.jpg", u"/c/5.jpg",
                                 u"/d/6.jpg", u"7.jpg"},
                                mover);
        mover.files.insert(u"/d/Urlaub0006.jpg");
        FakeHost host;
        runBatchRename(list, host, mover);
        EXPECT_EQ(mover.flushed, (std::vector<std::u16string>{u"/a/", u"/b/", u"/c/", u""}));
        EXPECT_EQ(host.log,
                  std::vector<std::u16string>{logLine(u"/d/6.jpg", u"/d/Urlaub0006.jpg")});
        // The entry after the failure still gets its own number, 7, whether or not the flushes are
        // refused.
        EXPECT_EQ(list.caption(6), u"Urlaub0007.jpg");
    }
}

// A failure the mover throws ends the run at its entry: the entries before it stay renamed and
// their folders are flushed, nothing after it is tried, and the failure reaches the caller.
TEST(BatchRename, AFailureOfTheMoverEndsTheRunThere) {
    FakeMover mover;
    PhotoList list = listOf({u"/a/1.jpg", u"/b/2.jpg", u"/c/3.jpg", u"/a/4.jpg"}, mover);
    // The third entry throws: entries 1 and 2 stay renamed, entry 4 is never tried, and the thrown
    // failure is not written to the log.
    mover.throwFrom = u"/c/3.jpg";
    FakeHost host;
    try {
        runBatchRename(list, host, mover);
        ADD_FAILURE() << "the run did not end";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), u"Refused here");
    }
    EXPECT_EQ(mover.runsStarted, 1);
    EXPECT_EQ(mover.calls.size(), 3u);
    EXPECT_EQ(list.path(0), u"/a/Urlaub0001.jpg");
    EXPECT_EQ(list.caption(1), u"Urlaub0002.jpg");
    EXPECT_EQ(list.path(2), u"/c/3.jpg");
    EXPECT_EQ(list.caption(3), u"4.jpg");
    EXPECT_EQ(mover.flushed, (std::vector<std::u16string>{u"/a/", u"/b/"}));
    EXPECT_TRUE(host.log.empty());
    // The next run starts the mover afresh.
    mover.throwFrom.clear();
    runBatchRename(list, host, mover);
    EXPECT_EQ(mover.runsStarted, 2);
}

TEST(BatchRename, ABaseNameWithAFolderFlushesBothFolders) {
    FakeMover mover;
    PhotoList list = listOf({u"/a/1.jpg", u"/a/2.jpg"}, mover);
    FakeHost host;
    // The target becomes /a/Ferien/Tag0001.jpg; the fake has no folders, so the move succeeds and
    // both the source folder and the target's folder are flushed.
    host.name = u"Ferien/Tag";
    runBatchRename(list, host, mover);
    EXPECT_EQ(mover.flushed, (std::vector<std::u16string>{u"/a/", u"/a/Ferien/"}));
}

// The same rules against the real file system of this platform.
TEST(BatchRenameOnDisk, RenamesFilesAndNeverReplacesOne) {
    Sandbox box;
    Sandbox::write(box / "a.jpg", "A");
    Sandbox::write(box / "Urlaub0001.jpg", "B");
    Sandbox::write(box / "c", "C");
    const std::u16string dir = box.folder();
    PhotoList list;
    // Same pattern as the fake test above: a.jpg fails on the existing Urlaub0001.jpg, that file
    // moves to 0002, c moves to 0003, and the duplicate c fails at 0004.
    list.append({dir + u"a.jpg", dir + u"Urlaub0001.jpg", dir + u"c", dir + u"c"});
    FakeHost host;
    SystemFileMover mover;
    runBatchRename(list, host, mover);

    EXPECT_EQ(Sandbox::read(box / "a.jpg"), "A");
    // No file is left under Urlaub0001.jpg once its content has moved on to 0002, and the read
    // shows that as empty text.
    EXPECT_EQ(Sandbox::read(box / "Urlaub0001.jpg"), "");
    EXPECT_EQ(Sandbox::read(box / "Urlaub0002.jpg"), "B");
    EXPECT_EQ(Sandbox::read(box / "Urlaub0003"), "C");
    EXPECT_EQ(list.path(1), dir + u"Urlaub0002.jpg");
    EXPECT_EQ(list.path(2), dir + u"Urlaub0003");
    const std::vector<std::u16string> expected = {
        logLine(dir + u"a.jpg", dir + u"Urlaub0001.jpg"),
        logLine(dir + u"c", dir + u"Urlaub0004"),
    };
    EXPECT_EQ(host.log, expected);
}

TEST(BatchRenameOnDisk, ABaseNameWithAFolderMovesIntoAnExistingSubFolderOnly) {
    Sandbox withSub, withoutSub;
    std::filesystem::create_directory(withSub / "Ferien");
    Sandbox::write(withSub / "a.jpg", "A");
    Sandbox::write(withoutSub / "b.jpg", "B");
    PhotoList list;
    list.append({withSub.folder() + u"a.jpg", withoutSub.folder() + u"b.jpg"});
    FakeHost host;
#ifdef _WIN32
    host.name = u"Ferien\\Tag";
#else
    host.name = u"Ferien/Tag";
#endif
    SystemFileMover mover;
    runBatchRename(list, host, mover);
    // Only withSub has a Ferien folder, so b.jpg's move fails, is logged with number 0002 and
    // keeps its entry.
    EXPECT_EQ(Sandbox::read(withSub / "Ferien" / "Tag0001.jpg"), "A");
    EXPECT_EQ(list.caption(0), u"Tag0001.jpg");
    EXPECT_EQ(list.path(1), withoutSub.folder() + u"b.jpg");
    EXPECT_EQ(Sandbox::read(withoutSub / "b.jpg"), "B");
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0], logLine(withoutSub.folder() + u"b.jpg",
                                   withoutSub.folder() + host.name + u"0002.jpg"));
}

TEST(BatchRenameOnDisk, NamesOutsideTheBasicPlaneAndCombiningMarksSurvive) {
    Sandbox box;
    // A combining acute accent and a character outside the BMP in both the old and the new name;
    // the folder must afterwards hold exactly the new name with the same code units.
    const std::u16string original = u"e\u0301t\u00E9 \U0001F600.jpg";
    Sandbox::write(box / std::filesystem::path(original), "X");
    PhotoList list;
    list.append({box.folder() + original});
    FakeHost host;
    host.name = u"Fe\u0301rien\U0001F3D6";
    SystemFileMover mover;
    runBatchRename(list, host, mover);
    ASSERT_TRUE(host.log.empty());
    const std::u16string wanted = u"Fe\u0301rien\U0001F3D60001.jpg";
    EXPECT_EQ(list.caption(0), wanted);
    std::vector<std::u16string> names;
    for (const auto& e : std::filesystem::directory_iterator(box.root()))
        names.push_back(e.path().filename().u16string());
    EXPECT_EQ(names, std::vector<std::u16string>{wanted});
}

TEST(BatchRenameOnDisk, ABaseNameTheFileSystemRefusesFailsEveryEntry) {
    Sandbox box;
    PhotoList list = twoPhotosIn(box);
    FakeHost host;
    // A NUL can stand in no file name on any platform; a lone surrogate has no UTF-8 form.
    for (const std::u16string& name : {std::u16string(u"A\0B", 3), std::u16string(u"A\xD800")}) {
        host.name = name;
        SystemFileMover mover;
        runBatchRename(list, host, mover);
        // Each run clears the log first, so each name leaves exactly two failure lines.
        EXPECT_EQ(host.log.size(), 2u);
        EXPECT_EQ(list.caption(0), u"a.jpg");
        EXPECT_EQ(list.caption(1), u"b.jpg");
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(box.root()), {}), 2);
}

// A second run with the same inputs finds every file under its new name already: nothing is
// logged. Where the file system ignores case, a name that differs only in it takes the new
// spelling, and the entry follows it.
TEST(BatchRenameOnDisk, TheVeryFileUnderItsNewNameIsRenamedWithoutAFailure) {
    Sandbox box;
    PhotoList list = twoPhotosIn(box);
    FakeHost host;
    SystemFileMover mover;
    runBatchRename(list, host, mover);
    // The second run moves each file onto the name it already has, and that counts as success.
    runBatchRename(list, host, mover);
    EXPECT_TRUE(host.log.empty());
    EXPECT_EQ(list.caption(1), u"Urlaub0002.jpg");
    EXPECT_EQ(Sandbox::read(box / "Urlaub0002.jpg"), "B");
}

#ifndef _WIN32
TEST(BatchRenameOnDisk, OnFatOnlyTheCaseChangesAndTheEntryFollows) {
    Sandbox box;
    quorbel::test::FatMount fat(box.root());
    // Without a usable FAT mount the test is skipped with the mount's reason.
    if (!fat.skipReason().empty())
        GTEST_SKIP() << fat.skipReason();
    const std::u16string dir = (fat.root() / "").u16string();
    Sandbox::write(fat.root() / "urlaub0001.jpg", "A");
    Sandbox::write(fat.root() / "b.jpg", "B");
    Sandbox::write(fat.root() / "URLAUB0002.JPG", "other");
    PhotoList list;
    list.append({dir + u"urlaub0001.jpg", dir + u"b.jpg"});
    FakeHost host;
    SystemFileMover mover;
    // urlaub0001.jpg differs from its target only in case, so it is renamed to the new spelling;
    // b.jpg's target collides with URLAUB0002.JPG on the case-blind system, so it fails and is
    // logged.
    runBatchRename(list, host, mover);
    EXPECT_EQ(list.caption(0), u"Urlaub0001.jpg");
    EXPECT_EQ(list.path(0), dir + u"Urlaub0001.jpg");
    EXPECT_EQ(list.caption(1), u"b.jpg");
    EXPECT_EQ(host.log,
              std::vector<std::u16string>{logLine(dir + u"b.jpg", dir + u"Urlaub0002.jpg")});
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(fat.root()))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"URLAUB0002.JPG", "Urlaub0001.jpg", "b.jpg"}));
    EXPECT_EQ(Sandbox::read(fat.root() / "Urlaub0001.jpg"), "A");
}

// fusefat loses files renamed on FAT12 and FAT16: a run ends at the first photo on such a card
// with the refusal for the default error display, after renaming what came before it elsewhere,
// and leaves the card as it was.
TEST(BatchRenameOnDisk, EndsAtAFat16CardThroughFusefatAndTouchesNothingThere) {
    Sandbox box;
    quorbel::test::FatMount fat(box.root(), quorbel::test::FatMount::Type::Fat16);
    if (!fat.skipReason().empty())
        GTEST_SKIP() << fat.skipReason();
    const std::filesystem::path card = fat.root() / "DCIM" / "100CANON";
    std::filesystem::create_directories(card);
    const std::u16string cardDir = (card / "").u16string();
    Sandbox::write(box / "a.jpg", "A");
    Sandbox::write(box / "d.jpg", "D");
    Sandbox::write(card / "IMG_0001.JPG", "photo 1");
    Sandbox::write(card / "IMG_0002.JPG", "photo 2");
    PhotoList list;
    list.append({box.folder() + u"a.jpg", cardDir + u"IMG_0001.JPG", cardDir + u"IMG_0002.JPG",
                 box.folder() + u"d.jpg"});
    FakeHost host;
    host.name = u"Sommer";
    SystemFileMover mover;
    std::u16string shown;
    try {
        // a.jpg outside the card is renamed first; the first card entry throws, so d.jpg is never
        // tried and neither card file is changed.
        runBatchRename(list, host, mover);
    } catch (const Error& e) {
        shown = errorDisplayText(e.message());
    }
    // The thrown message, passed through errorDisplayText, must equal the fusefat refusal text
    // exactly.
    EXPECT_EQ(shown, kFusefatRefusedText);
    EXPECT_EQ(list.path(0), box.folder() + u"Sommer0001.jpg");
    EXPECT_EQ(list.caption(0), u"Sommer0001.jpg");
    EXPECT_EQ(Sandbox::read(box / "Sommer0001.jpg"), "A");
    EXPECT_EQ(list.caption(1), u"IMG_0001.JPG");
    EXPECT_EQ(list.caption(3), u"d.jpg");
    EXPECT_EQ(Sandbox::read(box / "d.jpg"), "D");
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(host.boxes.empty());
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(card))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
    EXPECT_EQ(Sandbox::read(card / "IMG_0001.JPG"), "photo 1");
    EXPECT_EQ(Sandbox::read(card / "IMG_0002.JPG"), "photo 2");
}
#endif
