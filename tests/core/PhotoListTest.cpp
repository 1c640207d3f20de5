/*
 * Tests PhotoList, an ordered list of path and caption entries with at most one selected row,
 * through what it reports while it changes. A change listener gets the row and a ChangeKind,
 * ctText for captions and ctState for selection, and Recorder notes what the list looked like at
 * each report, which exposes the order of inner steps; exceptions thrown by the listener go to the
 * error sink. A PhotoListObserver gets row, clear and selection callbacks around each edit, and
 * the last test pins their sequence.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/PhotoList.h"

using namespace quorbel;

namespace {

// selectedThen and pathThen are read from the list inside the callback, so they show which inner
// steps had already run when the report came.
struct Report {
    std::size_t item;
    ChangeKind kind;
    std::optional<std::size_t> selectedThen;
    std::u16string pathThen;

    bool operator==(const Report&) const = default;
};

// Records every change report with what the list looked like at that moment.
struct Recorder {
    std::vector<Report> reports;
    std::vector<std::string> errors;

    explicit Recorder(PhotoList& list) {
        list.setChangeListener([this](PhotoList& sender, std::size_t item, ChangeKind kind) {
            reports.push_back({item, kind, sender.selected(), sender.path(item)});
        });
        // The sink gets the failure as an exception_ptr; rethrowing it is the way to reach its
        // message.
        list.setErrorSink([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                errors.emplace_back(ex.what());
            }
        });
    }
};

std::vector<std::u16string> fivePaths() {
    return {u"/f/a.jpg", u"/f/b.jpg", u"/f/c.jpg", u"/f/d.jpg", u"/f/e.jpg"};
}

void expectRows(const PhotoList& list, const std::vector<std::u16string>& paths) {
    ASSERT_EQ(list.count(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(list.path(i), paths[i]) << i;
        // Each caption is expected to be the file-name part of its path in Posix style.
        EXPECT_EQ(list.caption(i), ExtractFileName(paths[i], PathStyle::Posix)) << i;
    }
}

} // namespace

// Each appended row reports ctText while its path is still empty, so the caption is set before the
// path; nothing is selected afterwards.
TEST(PhotoList, AppendAddsEntriesInOrderUnselectedReportingEachCaptionBeforeItsPath) {
    PhotoList list(PathStyle::Posix);
    Recorder rec(list);
    list.append(fivePaths());
    expectRows(list, fivePaths());
    EXPECT_FALSE(list.selected());
    ASSERT_EQ(rec.reports.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(rec.reports[i], (Report{i, ChangeKind::ctText, std::nullopt, u""}));

    // A selected entry stays selected, and the same file can stand twice.
    list.select(1);
    list.append({u"/f/a.jpg"});
    EXPECT_EQ(list.selected(), 1u);
    ASSERT_EQ(list.count(), 6u);
    // The duplicate also gets the same caption, derived again from the same path.
    EXPECT_EQ(list.path(5), list.path(0));
    EXPECT_EQ(list.caption(5), list.caption(0));
}

TEST(PhotoList, CaptionIsTheFileNamePartInThePathStyle) {
    PhotoList windows(PathStyle::Windows);
    windows.append({u"C:\\bild.jpg", u"D:foto.png", u"nofolder"});
    EXPECT_EQ(windows.caption(0), u"bild.jpg");
    EXPECT_EQ(windows.path(0), u"C:\\bild.jpg");
    EXPECT_EQ(windows.caption(1), u"foto.png");
    EXPECT_EQ(windows.caption(2), u"nofolder");
}

// moveUp swaps the selected row with the one above. The reports show the captions exchanged while
// the paths are still in place (row 2 still holds c), then the selection cleared before it is set
// on the new row.
TEST(PhotoList, MoveUpExchangesWithTheEntryAboveAndTheSelectionFollows) {
    PhotoList list(PathStyle::Posix);
    list.append(fivePaths());
    list.select(2);
    Recorder rec(list);

    list.moveUp();
    expectRows(list, {u"/f/a.jpg", u"/f/c.jpg", u"/f/b.jpg", u"/f/d.jpg", u"/f/e.jpg"});
    EXPECT_EQ(list.selected(), 1u);
    // Both captions change, then the selection leaves row 2 and reaches row 1.
    const std::vector<Report> expected = {
        {2, ChangeKind::ctText, 2, u"/f/c.jpg"},
        {1, ChangeKind::ctText, 2, u"/f/b.jpg"},
        {2, ChangeKind::ctState, std::nullopt, u"/f/b.jpg"},
        {1, ChangeKind::ctState, 1, u"/f/c.jpg"},
    };
    EXPECT_EQ(rec.reports, expected);

    list.moveUp();
    expectRows(list, {u"/f/c.jpg", u"/f/a.jpg", u"/f/b.jpg", u"/f/d.jpg", u"/f/e.jpg"});
    EXPECT_EQ(list.selected(), 0u);
    rec.reports.clear();
    // At the top the move does nothing and reports nothing.
    list.moveUp();
    EXPECT_EQ(list.selected(), 0u);
    EXPECT_TRUE(rec.reports.empty());
}

// moveDown mirrors moveUp: row 3 goes to 4 and takes the selection, and a further move at the end
// leaves everything as it is.
TEST(PhotoList, MoveDownWalksTheSelectedPhotoToTheEnd) {
    PhotoList list(PathStyle::Posix);
    list.append(fivePaths());
    list.select(3);
    list.moveDown();
    expectRows(list, {u"/f/a.jpg", u"/f/b.jpg", u"/f/c.jpg", u"/f/e.jpg", u"/f/d.jpg"});
    EXPECT_EQ(list.selected(), 4u);
    list.moveDown();
    EXPECT_EQ(list.selected(), 4u);
    EXPECT_EQ(list.path(4), u"/f/d.jpg");
}

// Each case builds a list of count entries, sets the selection, and checks that the operation
// leaves paths, selection and reports untouched.
TEST(PhotoList, EditsThatDoNotApplyChangeNothingAndReportNothing) {
    struct Case {
        const char* name;
        std::size_t count;
        std::optional<std::size_t> selected;
        // A pointer to a member function, so one loop can call moveUp, moveDown, remove or clear.
        void (PhotoList::*op)();
    };
    const Case cases[] = {
        {"up without selection", 3, std::nullopt, &PhotoList::moveUp},
        {"down without selection", 3, std::nullopt, &PhotoList::moveDown},
        {"remove without selection", 3, std::nullopt, &PhotoList::remove},
        {"up on first", 3, 0, &PhotoList::moveUp},
        {"down on last", 3, 2, &PhotoList::moveDown},
        {"up on single", 1, 0, &PhotoList::moveUp},
        {"down on single", 1, 0, &PhotoList::moveDown},
        {"clear empty", 0, std::nullopt, &PhotoList::clear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoList list(PathStyle::Posix);
        auto paths = fivePaths();
        paths.resize(c.count);
        list.append(paths);
        list.select(c.selected);
        Recorder rec(list);
        (list.*c.op)();
        expectRows(list, paths);
        EXPECT_EQ(list.selected(), c.selected);
        EXPECT_TRUE(rec.reports.empty());
    }
}

// Both paths give the caption "bild.jpg", so exchanging captions changes no text and only the two
// selection reports remain.
TEST(PhotoList, MovingPastAnEntryOfTheSameCaptionReportsOnlyTheSelection) {
    PhotoList list(PathStyle::Posix);
    list.append({u"/one/bild.jpg", u"/two/bild.jpg"});
    list.select(1);
    Recorder rec(list);
    list.moveUp();
    EXPECT_EQ(list.path(0), u"/two/bild.jpg");
    EXPECT_EQ(list.path(1), u"/one/bild.jpg");
    EXPECT_EQ(list.selected(), 0u);
    for (const auto& r : rec.reports)
        EXPECT_EQ(r.kind, ChangeKind::ctState);
    EXPECT_EQ(rec.reports.size(), 2u);
}

// remove deletes the selected row and leaves nothing selected, with no change reports; a second
// remove without selection does nothing. clear empties the list, which stays usable for appending.
TEST(PhotoList, RemoveAndClearLeaveNothingSelectedWithoutReports) {
    PhotoList list(PathStyle::Posix);
    list.append(fivePaths());
    list.select(4);
    Recorder rec(list);
    list.remove();
    expectRows(list, {u"/f/a.jpg", u"/f/b.jpg", u"/f/c.jpg", u"/f/d.jpg"});
    EXPECT_FALSE(list.selected());
    list.remove();
    EXPECT_EQ(list.count(), 4u);

    list.select(1);
    rec.reports.clear();
    list.remove();
    expectRows(list, {u"/f/a.jpg", u"/f/c.jpg", u"/f/d.jpg"});
    EXPECT_TRUE(rec.reports.empty());

    list.select(0);
    rec.reports.clear();
    list.clear();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_FALSE(list.selected());
    EXPECT_TRUE(rec.reports.empty());
    list.append({u"/g/x.png"});
    EXPECT_EQ(list.path(0), u"/g/x.png");
}

// setCaption reports only when the new text differs, comparing letter case too, and setPath
// reports nothing; of the two select(0) calls only the first reports.
TEST(PhotoList, CaptionReportsOnlyForADifferentTextAndLetterCaseCounts) {
    PhotoList list(PathStyle::Posix);
    list.append({u"/f/a.jpg"});
    Recorder rec(list);
    list.setCaption(0, u"a.jpg");
    EXPECT_TRUE(rec.reports.empty());
    list.setCaption(0, u"A.jpg");
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_EQ(rec.reports[0].kind, ChangeKind::ctText);
    list.setPath(0, u"/f/other.jpg");
    EXPECT_EQ(rec.reports.size(), 1u);
    // Selecting the entry that is already selected is no change.
    list.select(0);
    list.select(0);
    EXPECT_EQ(rec.reports.size(), 2u);
}

// The listener's exception goes to the error sink and the edit still completes, so rows and
// selection match the listener-free tests.
TEST(PhotoList, AFailingListenerEndsOnlyItsReport) {
    PhotoList list(PathStyle::Posix);
    Recorder rec(list);
    list.setChangeListener(
        [](PhotoList&, std::size_t, ChangeKind) { throw std::runtime_error("cannot load"); });
    list.append(fivePaths());
    expectRows(list, fivePaths());
    list.select(2);
    list.moveUp();
    expectRows(list, {u"/f/a.jpg", u"/f/c.jpg", u"/f/b.jpg", u"/f/d.jpg", u"/f/e.jpg"});
    EXPECT_EQ(list.selected(), 1u);
    // Five appends, one selection, two captions and two selection reports of the move.
    EXPECT_EQ(rec.errors, std::vector<std::string>(10, "cannot load"));
}

TEST(PhotoList, ObserverSeesEveryRowChangeAtTheRightMoment) {
    // A view adapter relies on count() being old in "about to" and new in "done".
    struct Checker : PhotoListObserver {
        // Set after the list below is built, since the checker is declared first.
        PhotoList* list = nullptr;
        std::vector<std::string> log;
        // Appended, not "+" + std::to_string(row): GCC 12 at -O3 warns on that form (-Wrestrict).
        void note(const char* what, std::size_t row) {
            // emplace_back returns the new string, so the row number is appended to it in place.
            log.emplace_back(what) += std::to_string(row);
        }
        void rowAboutToBeAppended(std::size_t row) override {
            EXPECT_EQ(list->count(), row);
            note("+?", row);
        }
        void rowAppended(std::size_t row) override {
            EXPECT_EQ(list->count(), row + 1);
            note("+", row);
        }
        void rowAboutToBeRemoved(std::size_t row) override {
            EXPECT_LT(row, list->count());
            note("-?", row);
        }
        void rowRemoved(std::size_t row) override { note("-", row); }
        void aboutToBeCleared() override { log.push_back("clear?"); }
        void cleared() override {
            EXPECT_EQ(list->count(), 0u);
            log.push_back("clear");
        }
        void rowChanged(std::size_t row) override { note("~", row); }
        void selectionChanged(std::optional<std::size_t> before,
                              std::optional<std::size_t> after) override {
            log.push_back("sel" + (before ? std::to_string(*before) : "-") + ">" +
                          (after ? std::to_string(*after) : "-"));
        }
    } checker;
    PhotoList list(PathStyle::Posix);
    checker.list = &list;
    list.setObserver(&checker);
    list.append({u"/a", u"/b"});
    list.select(1);
    list.moveUp();
    list.remove();
    list.select(0);
    list.clear();
    // Each appended row brings two rowChanged calls; moveUp changes rows 1 and 0 twice each and
    // then reports one selection move, where the change listener got two ctState reports; remove
    // clears the selection before the row goes; and clear reports the lost selection only after
    // cleared.
    const std::vector<std::string> expected = {
        "+?0", "+0", "~0",     "~0",     "+?1", "+1", "~1",     "~1",     "sel->1", "~1",    "~1",
        "~0",  "~0", "sel1>0", "sel0>-", "-?0", "-0", "sel->0", "clear?", "clear",  "sel0>-"};
    EXPECT_EQ(checker.log, expected);
}
