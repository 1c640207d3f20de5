#include <gtest/gtest.h>

#include "DialogResult.h"

using namespace quorbel;

TEST(DialogResult, FullPathTestOfEachStyle) {
    struct Case {
        PathStyle style;
        std::u16string_view name;
        bool full;
    };
    const Case cases[] = {
        {PathStyle::Windows, u"C:\\x.jpg", true}, {PathStyle::Windows, u"\\\\srv\\a", true},
        {PathStyle::Windows, u"\\a.jpg", true},   {PathStyle::Windows, u"C:\\", false},
        {PathStyle::Windows, u"C:x.jpg", false},  {PathStyle::Windows, u"x.jpg", false},
        {PathStyle::Windows, u"/x.jpg", false},   {PathStyle::Posix, u"/x.jpg", true},
        {PathStyle::Posix, u"x.jpg", false},      {PathStyle::Posix, u"C:\\x.jpg", false},
        {PathStyle::Posix, u"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(isFullPath(c.name, c.style), c.full);
    }
}

TEST(DialogResult, NamesAreJoinedToTheFolderWithOneDelimiter) {
    EXPECT_EQ(
        joinChosenNames(u"C:\\Bilder", {u"a.jpg", u"b.jpg", u"D:\\c.png"}, PathStyle::Windows),
        (std::vector<std::u16string>{u"C:\\Bilder\\a.jpg", u"C:\\Bilder\\b.jpg", u"D:\\c.png"}));
    EXPECT_EQ(joinChosenNames(u"C:\\", {u"a.jpg"}, PathStyle::Windows),
              std::vector<std::u16string>{u"C:\\a.jpg"});
    EXPECT_EQ(joinChosenNames(u"/home/u/", {u"a.jpg", u"/tmp/b.gif"}, PathStyle::Posix),
              (std::vector<std::u16string>{u"/home/u/a.jpg", u"/tmp/b.gif"}));
    EXPECT_EQ(joinChosenNames(u"/", {u"a.jpg"}, PathStyle::Posix),
              std::vector<std::u16string>{u"/a.jpg"});
    // The order of the names is kept, duplicates included.
    EXPECT_EQ(joinChosenNames(u"/d", {u"z", u"a", u"z"}, PathStyle::Posix),
              (std::vector<std::u16string>{u"/d/z", u"/d/a", u"/d/z"}));
}
