/*
 * Checks the picture format table from two sides: the file-dialog filter built from it, and the
 * loader chosen for a file name. The results of filterEntries and buildFilter are compared whole
 * against expected text, so label wording, entry order and separators all matter. Each findLoader
 * case must either return the expected PictureLoader or throw an Error whose message quotes the
 * extension exactly as the name spells it. Case names go into SCOPED_TRACE as UTF-8, so a failing
 * case can be identified.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/Error.h"
#include "core/PictureFormats.h"
#include "core/Text.h"

using namespace quorbel;

namespace {

// Converts a case name for SCOPED_TRACE; a name holding a lone surrogate cannot become UTF-8, so
// it is shown by the fallback text instead of failing the trace.
std::string trace(std::u16string_view text) {
    return toUtf8(text).value_or("(not UTF-16)");
}

// The patterns in the order the entries come out; the combined entry uses this text both inside
// its label and as its pattern.
const std::u16string_view kAllPatterns =
    u"*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf";

} // namespace

TEST(PictureFormats, FilterEntriesRunFromTheLastFormatToTheFirst) {
    // The combined entry comes first, followed by one entry per format, each labelled with its
    // description and its single pattern in parentheses.
    const std::vector<FilterEntry> expected = {
        {u"All (" + std::u16string(kAllPatterns) + u")", std::u16string(kAllPatterns)},
        {u"GIF Image (*.gif)", u"*.gif"},
        {u"Portable Network Graphics (*.png)", u"*.png"},
        {u"JPEG Image File (*.jpg)", u"*.jpg"},
        {u"JPEG Image File (*.jpeg)", u"*.jpeg"},
        {u"Bitmaps (*.bmp)", u"*.bmp"},
        {u"TIFF Images (*.tif)", u"*.tif"},
        {u"TIFF Images (*.tiff)", u"*.tiff"},
        {u"Icons (*.ico)", u"*.ico"},
        {u"Enhanced Metafiles (*.emf)", u"*.emf"},
        {u"Metafiles (*.wmf)", u"*.wmf"},
    };
    EXPECT_EQ(filterEntries(), expected);
}

TEST(PictureFormats, FilterStringJoinsEverythingWithBars) {
    // A bar separates each label from its pattern and each entry from the next, with none at the
    // end.
    EXPECT_EQ(buildFilter(), u"All (*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf)|"
                             u"*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.ico;*.emf;*.wmf|"
                             u"GIF Image (*.gif)|*.gif|"
                             u"Portable Network Graphics (*.png)|*.png|"
                             u"JPEG Image File (*.jpg)|*.jpg|"
                             u"JPEG Image File (*.jpeg)|*.jpeg|"
                             u"Bitmaps (*.bmp)|*.bmp|"
                             u"TIFF Images (*.tif)|*.tif|"
                             u"TIFF Images (*.tiff)|*.tiff|"
                             u"Icons (*.ico)|*.ico|"
                             u"Enhanced Metafiles (*.emf)|*.emf|"
                             u"Metafiles (*.wmf)|*.wmf");
}

TEST(PictureFormats, CombinedEntryOnlyForMoreThanOneFormat) {
    // With only one format there is no combined entry.
    const PictureFormat one[] = {{u"gif", u"GIF Image", PictureLoader::Gif}};
    EXPECT_EQ(buildFilter(one), u"GIF Image (*.gif)|*.gif");

    // The entry with an empty extension is dropped, and the other two come out gif before png, the
    // reverse of the array order; two formats remain, so a combined entry is still built.
    const PictureFormat withEmpty[] = {{u"png", u"PNG", PictureLoader::Png},
                                       {u"", u"Nothing", PictureLoader::Bitmap},
                                       {u"gif", u"GIF", PictureLoader::Gif}};
    EXPECT_EQ(buildFilter(withEmpty),
              u"All (*.gif;*.png)|*.gif;*.png|GIF (*.gif)|*.gif|PNG (*.png)|*.png");

    // No formats at all give an empty filter rather than a lone combined entry.
    EXPECT_EQ(buildFilter(std::span<const PictureFormat>()), u"");
}

// Only the text after the last dot of the final path component counts, compared without regard to
// case: archiv.tar.gif is a GIF, and under the Posix style a backslash is an ordinary character,
// so a.b\c.png still ends in .png.
TEST(PictureFormats, FindsLoaderByExtensionIgnoringCase) {
    struct Case {
        std::u16string_view name;
        PathStyle style;
        PictureLoader loader;
    };
    const Case cases[] = {
        {u"C:\\Fotos\\IMG_0001.JPG", PathStyle::Windows, PictureLoader::Jpeg},
        {u"foto.jpg", PathStyle::Windows, PictureLoader::Jpeg},
        {u"foto.JpEg", PathStyle::Windows, PictureLoader::Jpeg},
        {u"scan.TIF", PathStyle::Windows, PictureLoader::Wic},
        {u"scan.tiff", PathStyle::Windows, PictureLoader::Wic},
        {u"a.wmf", PathStyle::Windows, PictureLoader::Metafile},
        {u"a.EMF", PathStyle::Windows, PictureLoader::Metafile},
        {u"a.ico", PathStyle::Windows, PictureLoader::Icon},
        {u"a.Bmp", PathStyle::Windows, PictureLoader::Bitmap},
        {u"a.png", PathStyle::Windows, PictureLoader::Png},
        {u"a.GIF", PathStyle::Windows, PictureLoader::Gif},
        {u"archiv.tar.gif", PathStyle::Windows, PictureLoader::Gif},
        {u"/home/u/urlaub.jpg", PathStyle::Posix, PictureLoader::Jpeg},
        {u"/home/u/a.b\\c.png", PathStyle::Posix, PictureLoader::Png},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace(c.name));
        EXPECT_EQ(findLoader(c.name, c.style), c.loader);
    }
}

// The message keeps the extension's case and spelling; a name with no extension, a dot only in a
// directory, a drive prefix or a trailing dot all report just the dot.
TEST(PictureFormats, UnknownExtensionNamesItAsWritten) {
    struct Case {
        std::u16string_view name;
        PathStyle style;
        std::u16string_view message;
    };
    const Case cases[] = {
        {u"C:\\x\\notiz.Txt", PathStyle::Windows, u"Unknown picture file extension (.Txt)"},
        {u"bild.jpe", PathStyle::Windows, u"Unknown picture file extension (.jpe)"},
        {u"bild.jfif", PathStyle::Windows, u"Unknown picture file extension (.jfif)"},
        {u"ohnepunkt", PathStyle::Windows, u"Unknown picture file extension (.)"},
        {u"C:\\a.b\\foto", PathStyle::Windows, u"Unknown picture file extension (.)"},
        {u"C:foto", PathStyle::Windows, u"Unknown picture file extension (.)"},
        {u"ende.", PathStyle::Windows, u"Unknown picture file extension (.)"},
        {u"a.jpg.bak", PathStyle::Windows, u"Unknown picture file extension (.bak)"},
        {u"a.jpg ", PathStyle::Windows, u"Unknown picture file extension (.jpg )"},
        {u"/a.jpg/foto", PathStyle::Posix, u"Unknown picture file extension (.)"},
        {u"", PathStyle::Posix, u"Unknown picture file extension (.)"},
        // Non-ASCII look-alikes never fold onto a table extension.
        {u"a.\uFF4A\uFF50\uFF47", PathStyle::Windows,
         u"Unknown picture file extension (.\uFF4A\uFF50\uFF47)"},
        {u"a.g\u0130f", PathStyle::Windows, u"Unknown picture file extension (.g\u0130f)"},
        {u"a.%s", PathStyle::Windows, u"Unknown picture file extension (.%s)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace(c.name));
        // findLoader must throw for every case: falling through to ADD_FAILURE means it returned a
        // loader instead.
        try {
            findLoader(c.name, c.style);
            ADD_FAILURE() << "no error thrown";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

// The same message must come back for an extension that cannot be converted to UTF-8, and what()
// must still give some text.
TEST(PictureFormats, LoneSurrogateInExtensionIsReportedNotFatal) {
    const std::u16string name = u"a.jp\xD800";
    try {
        findLoader(name, PathStyle::Windows);
        ADD_FAILURE() << "no error thrown";
    } catch (const Error& e) {
        // The expected message comes from unknownExtensionMessage with the raw UTF-16 extension,
        // so this compares the text without any conversion through UTF-8.
        EXPECT_EQ(e.message(), unknownExtensionMessage(u"jp\xD800"));
        EXPECT_NE(std::string(e.what()), "");
    }
}
