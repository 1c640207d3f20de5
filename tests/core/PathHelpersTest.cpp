/*
 * Checks how ExtractFilePath, ExtractFileName and ExtractFileExt split a path in each style: the
 * folder keeps its trailing separator, the name is what follows it, and the extension runs from
 * the last dot of the name, dot included.
 */
#include <gtest/gtest.h>

#include "core/PathHelpers.h"

using namespace quorbel;

namespace {

struct PathCase {
    PathStyle style;
    std::u16string_view path;
    std::u16string_view folder;
    std::u16string_view name;
    std::u16string_view ext;
};

// Windows style splits at a backslash or after a drive colon but not at a forward slash; Posix
// style splits only at a slash. A name starting with a dot, as in ".hidden", is entirely
// extension.
const PathCase kPathCases[] = {
    {PathStyle::Windows, u"C:\\bild.jpg", u"C:\\", u"bild.jpg", u".jpg"},
    {PathStyle::Windows, u"C:\\a.b\\foto", u"C:\\a.b\\", u"foto", u""},
    {PathStyle::Windows, u"C:foto.JPG", u"C:", u"foto.JPG", u".JPG"},
    {PathStyle::Windows, u"D:\\x\\y/z.png", u"D:\\x\\", u"y/z.png", u".png"},
    {PathStyle::Windows, u"\\\\server\\share\\a.tar.gz", u"\\\\server\\share\\", u"a.tar.gz",
     u".gz"},
    {PathStyle::Windows, u"noext", u"", u"noext", u""},
    {PathStyle::Windows, u"dir\\.hidden", u"dir\\", u".hidden", u".hidden"},
    {PathStyle::Windows, u"trailing.", u"", u"trailing.", u"."},
    {PathStyle::Windows, u"", u"", u"", u""},
    {PathStyle::Posix, u"/home/u/a.jpg", u"/home/u/", u"a.jpg", u".jpg"},
    {PathStyle::Posix, u"/home/u/c:\\d.jpg", u"/home/u/", u"c:\\d.jpg", u".jpg"},
    {PathStyle::Posix, u"/a.b/foto", u"/a.b/", u"foto", u""},
    {PathStyle::Posix, u"rel.PNG", u"", u"rel.PNG", u".PNG"},
    {PathStyle::Posix, u"/", u"/", u"", u""},
};

} // namespace

TEST(PathHelpers, SplitsBothStyles) {
    for (const auto& c : kPathCases) {
        SCOPED_TRACE(std::string(c.path.begin(), c.path.end()));
        EXPECT_EQ(ExtractFilePath(c.path, c.style), c.folder);
        EXPECT_EQ(ExtractFileName(c.path, c.style), c.name);
        EXPECT_EQ(ExtractFileExt(c.path, c.style), c.ext);
    }
}

// Without a style argument the platform's own style applies, so on Posix a backslash stays part of
// the name.
TEST(PathHelpers, NativeStyleNeverSplitsAtBackslashOnPosix) {
#ifdef _WIN32
    EXPECT_EQ(ExtractFileName(u"C:\\x\\a.jpg"), u"a.jpg");
#else
    EXPECT_EQ(ExtractFileName(u"/x/C:\\a.jpg"), u"C:\\a.jpg");
#endif
}
