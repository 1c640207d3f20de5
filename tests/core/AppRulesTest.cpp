#include <gtest/gtest.h>

#include <string>

#include "AppRules.h"
#include "Text.h"

using namespace quorbel;

namespace {

std::string trace(std::u16string_view text) {
    return toUtf8(text).value_or("(not UTF-16)");
}

} // namespace

TEST(AppRules, TitleIsTheProgramNameUpToItsFirstPeriod) {
    struct Case {
        std::u16string path;
        PathStyle style;
        std::u16string title;
    };
    const Case cases[] = {
        {u"C:\\Programme\\Quorbel.exe", PathStyle::Windows, u"Quorbel"},
        {u"C:\\Programme\\PHOTO.TOOL.EXE", PathStyle::Windows, u"Photo"},
        {u"C:\\a.b\\quorbel", PathStyle::Windows, u"quorbel"},
        {u"Quorbel.exe", PathStyle::Windows, u"Quorbel"},
        {u"C:\\x/y\\Z/Quorbel.exe", PathStyle::Windows, u"Z/quorbel"},
        {u"/usr/bin/Quorbel", PathStyle::Posix, u"Quorbel"},
        {u"/opt/a.b/QUORBEL.bin", PathStyle::Posix, u"Quorbel"},
        {u"/opt/x\\Y/AB\\CD", PathStyle::Posix, u"Ab\\cd"},
        {u"/opt/.hidden", PathStyle::Posix, u""},
        {u"/opt/", PathStyle::Posix, u""},
        {u"", PathStyle::Posix, u""},
        {u"/opt/\u00C4RGER\u00D7\u00DE\u00DF\u0178.exe", PathStyle::Posix,
         u"\u00C4rger\u00D7\u00FE\u00DF\u0178"},
        {u"/opt/\u00C9TAPE", PathStyle::Posix, u"\u00C9tape"},
        // The name is found in the whole path, however long its folders are.
        {u"/" + std::u16string(300, u'd') + u"/Quorbel", PathStyle::Posix, u"Quorbel"},
        {u"C:\\" + std::u16string(300, u'd') + u"\\Quorbel.exe", PathStyle::Windows, u"Quorbel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace(c.path.substr(0, 60)));
        EXPECT_EQ(applicationTitle(c.path, c.style), c.title);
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
