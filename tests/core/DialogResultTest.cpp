/*
 * Table-driven checks of the helpers that turn what a file dialog hands back into full paths.
 * isFullPath decides whether a name already stands alone, and joinChosenNames puts chosen names
 * under the dialog's folder. cleanPath resolves "." and ".." by name only, and typedNamePath is
 * expected to give a clean full path for a typed name, with "~" as the home folder. Each row
 * carries its own PathStyle, so the Windows and POSIX rules run side by side on any platform.
 */
#include <gtest/gtest.h>

#include "core/DialogResult.h"

using namespace quorbel;

TEST(DialogResult, FullPathTestOfEachStyle) {
    struct Case {
        PathStyle style;
        std::u16string_view name;
        bool full;
    };
    // Under Windows, a drive with a backslash, a UNC prefix and a leading backslash count as full.
    // A bare drive root "C:\", a drive-relative "C:x.jpg" and a forward slash do not. Under Posix
    // only a leading slash counts, and the empty name is not full.
    const Case cases[] = {
        {PathStyle::Windows, u"C:\\x.jpg", true}, {PathStyle::Windows, u"\\\\srv\\a", true},
        {PathStyle::Windows, u"\\a.jpg", true},   {PathStyle::Windows, u"C:\\", false},
        {PathStyle::Windows, u"C:x.jpg", false},  {PathStyle::Windows, u"x.jpg", false},
        {PathStyle::Windows, u"/x.jpg", false},   {PathStyle::Posix, u"/x.jpg", true},
        {PathStyle::Posix, u"x.jpg", false},      {PathStyle::Posix, u"C:\\x.jpg", false},
        {PathStyle::Posix, u"", false},
    };
    for (const auto& c : cases) {
        // Each char16_t unit is cast to one char, so the trace reads well only for ASCII names
        // like these.
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        EXPECT_EQ(isFullPath(c.name, c.style), c.full);
    }
}

TEST(DialogResult, NamesAreJoinedToTheFolderWithOneDelimiter) {
    // A relative name gets exactly one delimiter between folder and name. A name that is already
    // full, like D:\c.png, is kept as it stands rather than joined.
    EXPECT_EQ(
        joinChosenNames(u"C:\\Bilder", {u"a.jpg", u"b.jpg", u"D:\\c.png"}, PathStyle::Windows),
        (std::vector<std::u16string>{u"C:\\Bilder\\a.jpg", u"C:\\Bilder\\b.jpg", u"D:\\c.png"}));
    // A folder that already ends in its delimiter gets none added, so the result carries no
    // doubled backslash.
    EXPECT_EQ(joinChosenNames(u"C:\\", {u"a.jpg"}, PathStyle::Windows),
              std::vector<std::u16string>{u"C:\\a.jpg"});
    EXPECT_EQ(joinChosenNames(u"/home/u/", {u"a.jpg", u"/tmp/b.gif"}, PathStyle::Posix),
              (std::vector<std::u16string>{u"/home/u/a.jpg", u"/tmp/b.gif"}));
    // The Posix root behaves the same way: "/" plus a.jpg gives "/a.jpg".
    EXPECT_EQ(joinChosenNames(u"/", {u"a.jpg"}, PathStyle::Posix),
              std::vector<std::u16string>{u"/a.jpg"});
    // The order of the names is kept, duplicates included.
    EXPECT_EQ(joinChosenNames(u"/d", {u"z", u"a", u"z"}, PathStyle::Posix),
              (std::vector<std::u16string>{u"/d/z", u"/d/a", u"/d/z"}));
}

TEST(DialogResult, PathsAreCleanedByTheirNames) {
    struct Case {
        PathStyle style;
        std::u16string_view path, clean;
    };
    // Each row pairs a path with its clean form. "." steps and repeated delimiters drop out, and a
    // ".." removes the step before it. A ".." at the root stays there, so /../../a.png gives
    // /a.png. A relative path keeps a ".." it cannot resolve (a/../../b gives ../b) and becomes
    // "." when nothing is left. On Windows the root is the drive or the \\srv\share prefix, and
    // ".." never climbs past it.
    const Case cases[] = {
        {PathStyle::Posix, u"/home/u/prev/../fotos/notes.txt", u"/home/u/fotos/notes.txt"},
        {PathStyle::Posix, u"/a/./b/./c.png", u"/a/b/c.png"},
        {PathStyle::Posix, u"/a//b///c.png", u"/a/b/c.png"},
        {PathStyle::Posix, u"/a/b/", u"/a/b"},
        {PathStyle::Posix, u"/a/b/..", u"/a"},
        {PathStyle::Posix, u"/..", u"/"},
        {PathStyle::Posix, u"/../../a.png", u"/a.png"},
        {PathStyle::Posix, u"/", u"/"},
        {PathStyle::Posix, u"//a.png", u"/a.png"},
        // A name that only looks like a step is a name.
        {PathStyle::Posix, u"/a/.../..b/b..", u"/a/.../..b/b.."},
        {PathStyle::Posix, u"/a/.x/x.", u"/a/.x/x."},
        // A backslash is part of a Linux name.
        {PathStyle::Posix, u"/a/..\\b", u"/a/..\\b"},
        {PathStyle::Posix, u"a/../../b", u"../b"},
        {PathStyle::Posix, u"a/..", u"."},
        {PathStyle::Windows, u"C:\\Bilder\\prev\\..\\fotos\\a.jpg", u"C:\\Bilder\\fotos\\a.jpg"},
        {PathStyle::Windows, u"C:\\Bilder\\.\\\\a.jpg", u"C:\\Bilder\\a.jpg"},
        {PathStyle::Windows, u"C:\\..\\a.jpg", u"C:\\a.jpg"},
        {PathStyle::Windows, u"C:\\Bilder\\..", u"C:\\"},
        {PathStyle::Windows, u"\\\\srv\\share\\..\\..\\a.jpg", u"\\\\srv\\share\\a.jpg"},
        {PathStyle::Windows, u"\\\\srv\\share\\x\\..\\a.jpg", u"\\\\srv\\share\\a.jpg"},
        {PathStyle::Windows, u"\\Bilder\\..\\a.jpg", u"\\a.jpg"},
        // A slash is no delimiter of the Windows form the dialog hands over.
        {PathStyle::Windows, u"C:\\a/../b.jpg", u"C:\\a/../b.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        EXPECT_EQ(cleanPath(c.path, c.style), c.clean);
        // Clean stays clean.
        EXPECT_EQ(cleanPath(c.clean, c.style), c.clean);
    }
}

TEST(DialogResult, TypedNamesStandForCleanFullPaths) {
    struct Case {
        PathStyle style;
        std::u16string_view name, path;
    };
    // A relative name is joined to the dialog's folder and then cleaned: with /home/u/prev,
    // ../fotos/notes.txt climbs one step to /home/u/fotos/notes.txt. Under Posix, a leading "~"
    // step stands for the home folder given, so ~/../x/bild.png becomes /home/x/bild.png. Under
    // Windows, "~" stays a name. A name that is already full is only cleaned.
    const Case cases[] = {
        {PathStyle::Posix, u"../fotos/notes.txt", u"/home/u/fotos/notes.txt"},
        {PathStyle::Posix, u"./a.png", u"/home/u/prev/a.png"},
        {PathStyle::Posix, u"a.png", u"/home/u/prev/a.png"},
        {PathStyle::Posix, u"~/bild.png", u"/home/me/bild.png"},
        {PathStyle::Posix, u"~/../x/bild.png", u"/home/x/bild.png"},
        {PathStyle::Posix, u"~", u"/home/me"},
        // Only "~" as the whole first step is the home folder.
        {PathStyle::Posix, u"~bild.png", u"/home/u/prev/~bild.png"},
        {PathStyle::Posix, u"a/~/b.png", u"/home/u/prev/a/~/b.png"},
        {PathStyle::Posix, u"/tmp/../b.gif", u"/b.gif"},
        {PathStyle::Windows, u"..\\fotos\\a.jpg", u"C:\\Bilder\\fotos\\a.jpg"},
        {PathStyle::Windows, u"~\\a.jpg", u"C:\\Bilder\\prev\\~\\a.jpg"},
        {PathStyle::Windows, u"D:\\x\\..\\a.jpg", u"D:\\a.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        const bool windows = c.style == PathStyle::Windows;
        // The folder and home folder passed depend on the row's style, so each style is tried
        // against roots of its own kind.
        EXPECT_EQ(typedNamePath(windows ? u"C:\\Bilder\\prev" : u"/home/u/prev", c.name,
                                windows ? u"C:\\Users\\me" : u"/home/me", c.style),
                  c.path);
    }
    // Without a home folder "~" is an ordinary name.
    EXPECT_EQ(typedNamePath(u"/d", u"~/a.png", u"", PathStyle::Posix), u"/d/~/a.png");
}
