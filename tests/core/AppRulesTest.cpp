#include <gtest/gtest.h>

#include <string>

#include "core/AppRules.h"
#include "core/Text.h"

using namespace quorbel;

namespace {

std::string trace(std::u16string_view text) {
    return toUtf8(text).value_or("(not UTF-16)");
}

// Stands in for the window's Unicode lowering: ASCII only, and it marks what it was given, so
// that a row shows which part of the name went through it.
std::u16string lowerMarked(std::u16string_view text) {
    std::u16string lowered(text);
    for (auto& c : lowered)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 0x20);
    return u"[" + lowered + u"]";
}

} // namespace

TEST(AppRules, TitleIsTheProgramNameUpToItsFirstPeriod) {
    struct Case {
        std::u16string path;
        PathStyle style;
        std::u16string title;
    };
    const Case cases[] = {
        {u"C:\\Programme\\Quorbel.exe", PathStyle::Windows, u"Q[uorbel]"},
        {u"C:\\Programme\\PHOTO.TOOL.EXE", PathStyle::Windows, u"P[hoto]"},
        {u"C:\\a.b\\quorbel", PathStyle::Windows, u"q[uorbel]"},
        {u"Quorbel.exe", PathStyle::Windows, u"Q[uorbel]"},
        {u"C:\\x/y\\Z/Quorbel.exe", PathStyle::Windows, u"Z[/quorbel]"},
        {u"/usr/bin/Quorbel", PathStyle::Posix, u"Q[uorbel]"},
        {u"/opt/a.b/QUORBEL.bin", PathStyle::Posix, u"Q[uorbel]"},
        {u"/opt/x\\Y/AB\\CD", PathStyle::Posix, u"A[b\\cd]"},
        {u"/opt/X.exe", PathStyle::Posix, u"X[]"},
        {u"/opt/.hidden", PathStyle::Posix, u""},
        {u"/opt/", PathStyle::Posix, u""},
        {u"", PathStyle::Posix, u""},
        // A first letter outside the BMP stays whole; a lone surrogate is one character.
        {u"/opt/\U0001D400BC", PathStyle::Posix, u"\U0001D400[bc]"},
        {u"/opt/" + std::u16string(1, 0xD835) + u"BC", PathStyle::Posix,
         std::u16string(1, 0xD835) + u"[bc]"},
        // The name is found in the whole path, however long its folders are.
        {u"/" + std::u16string(300, u'd') + u"/Quorbel", PathStyle::Posix, u"Q[uorbel]"},
        {u"C:\\" + std::u16string(300, u'd') + u"\\Quorbel.exe", PathStyle::Windows, u"Q[uorbel]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace(c.path.substr(0, 60)));
        EXPECT_EQ(applicationTitle(c.path, lowerMarked, c.style), c.title);
    }
}

TEST(AppRules, ErrorTextGetsAFullStopAfterCharactersAboveIt) {
    struct Case {
        std::u16string_view message;
        std::u16string_view shown;
    };
    const Case cases[] = {
        {u"Invalid image", u"Invalid image."},
        {u"JPEG error #53", u"JPEG error #53."},
        {u"Achtung:", u"Achtung:."},
        {u"Warum?", u"Warum?."},
        {u"\u00DCberm\u00E4\u00DFig \u00E4", u"\u00DCberm\u00E4\u00DFig \u00E4."},
        {u"Unknown picture file extension (.Txt)", u"Unknown picture file extension (.Txt)"},
        {u"Fertig.", u"Fertig."},
        {u"a,", u"a,"},
        {u"Halt!", u"Halt!"},
        {u"a-", u"a-"},
        {u"a ", u"a "},
        {u"a\n", u"a\n"},
        {u"/", u"/."},
        {u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace(c.message));
        EXPECT_EQ(errorDisplayText(c.message), c.shown);
    }
}
