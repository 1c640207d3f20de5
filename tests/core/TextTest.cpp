/*
 * Checks toUtf8 and fromUtf8, which convert between UTF-16 and UTF-8 and return an empty optional
 * rather than a guess when the input is malformed.
 */
#include <gtest/gtest.h>

#include "core/Text.h"

using namespace quorbel;

TEST(Text, Utf8RoundTripKeepsEveryPlane) {
    const std::u16string samples[] = {
        u"",
        u"a.jpg",
        u"Gr\u00FC\u00DFe",
        u"\u20AC\u4E2D",
        u"\U0001F600 e\u0301",
        std::u16string(u"nul\0inside", 10),
    };
    for (const auto& s : samples) {
        const auto utf8 = toUtf8(s);
        ASSERT_TRUE(utf8);
        EXPECT_EQ(fromUtf8(*utf8), s);
    }
    EXPECT_EQ(toUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(toUtf8(u"\u00E9\u20AC"), "\xC3\xA9\xE2\x82\xAC");
}

TEST(Text, MalformedTextIsRefusedNotGuessed) {
    // A trailing high surrogate, a low surrogate with no high one before it, and two high
    // surrogates in a row are each refused.
    EXPECT_FALSE(toUtf8(u"a\xD800"));
    EXPECT_FALSE(toUtf8(u"\xDC00z"));
    EXPECT_FALSE(toUtf8(u"\xD800\xD800"));
    for (const char* bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xFF"})
        EXPECT_FALSE(fromUtf8(bad)) << bad;
}
