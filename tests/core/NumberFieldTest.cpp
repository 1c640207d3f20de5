/*
 * Exercises the number-field helpers through tables of cases, each looped with SCOPED_TRACE naming
 * its input. readValue turns text into a whole number or falls back to the bounds' minimum;
 * normalise, stepUp and stepDown build on that value and clamp it; formatValue rounds and clamps
 * any double; isAcceptedCharacter filters typed characters; and pastedTextIsNumber decides whether
 * textAfterPaste keeps a pasted text or swaps in the earlier text normalised. Typed and pasted
 * input thus follow different grammars, the pasted one allowing fractions and exponents.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/NumberField.h"
#include "core/Text.h"

using namespace quorbel;

namespace {

// toUtf8 yields an optional; when it holds no value, the trace prints a placeholder instead of
// failing.
std::string trace(std::u16string_view text) {
    return toUtf8(text).value_or("(not UTF-16)");
}

// By the cases below, empty text reads as 0 under kBegin and 1 under kDez, and both clamp at
// 10000000.
constexpr NumberBounds kBegin = kBeginNumEd.bounds;
constexpr NumberBounds kDez = kDezEd.bounds;

// Eleven digits exceed the signed 32-bit limit of 2147483647, so this text reads as out of range.
const std::u16string kElevenNines = u"99999999999";

} // namespace

TEST(NumberField, InitialTexts) {
    EXPECT_EQ(initialText(kBeginNumEd), u"1");
    EXPECT_EQ(initialText(kNumSchritteEd), u"1");
    EXPECT_EQ(initialText(kDezEd), u"4");
}

// A readable text is optional leading spaces (not tabs), at most one sign, then ASCII decimal
// digits whose value fits a signed 32-bit integer; anything else reads as the bounds' minimum. The
// value is not clamped here: "20000000" under kBegin stays 20000000, and any count of leading
// zeros is allowed.
TEST(NumberField, ReadsWholeNumbersAndFallsBackToMinimum) {
    struct Case {
        std::u16string text;
        NumberBounds bounds;
        double value;
    };
    const Case cases[] = {
        {u"", kBegin, 0},
        {u"", kDez, 1},
        {u"12", kDez, 12},
        {u"-5", kBegin, -5}, // not clamped before normalising
        {u"0", kDez, 0},
        {u"20000000", kBegin, 20000000},
        {u"007", kDez, 7},
        {u"+5", kDez, 5},
        {u"-0", kDez, 0},
        {u"   42", kDez, 42},
        {u"42 ", kDez, 1},
        {u"\t42", kDez, 1},
        {u" ", kDez, 1},
        {u"+", kDez, 1},
        {u"-", kDez, 1},
        {u"+-5", kDez, 1},
        {u"- 5", kDez, 1},
        {u"1-2", kDez, 1},
        {u"5-", kDez, 1},
        {u"1.0", kDez, 1},
        {u"1,5", kDez, 1},
        {u"1e3", kDez, 1},
        {u"0x10", kDez, 1},
        {u"\uFF15", kDez, 1}, // a full-width digit is no decimal digit here
        {u"2147483647", kDez, 2147483647.0},
        {u"+2147483647", kDez, 2147483647.0},
        {u"2147483648", kDez, 1},
        {u"-2147483648", kDez, -2147483648.0},
        {u"-2147483649", kDez, 1},
        {kElevenNines, kBegin, 0},
        {kElevenNines, kDez, 1},
        {u"-" + kElevenNines, kDez, 1},
        {std::u16string(5000, u'0') + u"5", kDez, 5},
        {std::u16string(5000, u'9'), kDez, 1},
        {std::u16string(5000, u'9') + u"x", kDez, 1},
    };
    for (const auto& c : cases) {
        // Only the first 40 code units go into the trace, so the 5000-character cases stay
        // readable.
        SCOPED_TRACE(trace(c.text.substr(0, 40)));
        EXPECT_EQ(readValue(c.text, c.bounds), c.value);
    }
}

// normalise reads the value as above, clamps it into the bounds and formats it: "2147483647" under
// kDez reads 2147483647 and becomes "10000000", while "1-2" reads as the minimum, 0 or 1.
TEST(NumberField, NormalisingClampsTheValueRead) {
    struct Case {
        std::u16string text;
        NumberBounds bounds;
        std::u16string normalised;
    };
    const Case cases[] = {
        {u"", kBegin, u"0"},
        {u"", kNumSchritteEd.bounds, u"1"},
        {u"", kDez, u"1"},
        {u"-5", kBegin, u"0"},
        {u"0", kDez, u"1"},
        {u"20000000", kBegin, u"10000000"},
        {u"10000000", kBegin, u"10000000"},
        {u"2147483647", kDez, u"10000000"},
        {u"007", kBegin, u"7"},
        {u"+5", kBegin, u"5"},
        {u"  12", kBegin, u"12"},
        {u"1-2", kBegin, u"0"},
        {u"1-2", kDez, u"1"},
        {kElevenNines, kBegin, u"0"},
        {kElevenNines, kDez, u"1"},
        {u"3.5", kDez, u"1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace(c.text));
        EXPECT_EQ(normalise(c.text, c.bounds), c.normalised);
    }
}

// NaN becomes the minimum, infinities and huge values clamp to the nearer bound, and anything else
// rounds to the nearest whole number before clamping; -0.4 rounds to zero and prints without a
// sign.
TEST(NumberField, FormatsAnyDoubleWithinBounds) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr NumberBounds signedRange{-10, 10};
    // The full 64-bit range shows that clamping 1e19 or infinity still yields the exact extreme
    // integers, not a rounded double.
    constexpr NumberBounds widest{std::numeric_limits<std::int64_t>::min(),
                                  std::numeric_limits<std::int64_t>::max()};
    struct Case {
        double value;
        NumberBounds bounds;
        std::u16string text;
    };
    const Case cases[] = {
        {std::nan(""), kDez, u"1"},
        {std::nan(""), signedRange, u"-10"},
        {inf, kDez, u"10000000"},
        {-inf, kDez, u"1"},
        {1e300, kBegin, u"10000000"},
        {-1e300, kBegin, u"0"},
        {2.4, kDez, u"2"},
        {2.6, kDez, u"3"},
        {-7, signedRange, u"-7"},
        {-0.4, signedRange, u"0"}, // never "-0"
        {-11, signedRange, u"-10"},
        {1e19, widest, u"9223372036854775807"},
        {-1e19, widest, u"-9223372036854775808"},
        {inf, widest, u"9223372036854775807"},
        {-2147483648.0, widest, u"-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formatValue(c.value, c.bounds), c.text);
    }
}

// Each step reads the value (unreadable text gives the minimum), adds or subtracts one, then
// clamps: "-5" under kBegin gives -4 and -6, both clamped to "0", and "abc" under kDez starts from
// 1, so down stays "1".
TEST(NumberField, StepsByOneAndStaysAtBounds) {
    struct Case {
        std::u16string text;
        NumberBounds bounds;
        std::u16string up;
        std::u16string down;
    };
    const Case cases[] = {
        {u"", kBegin, u"1", u"0"},
        {u"4", kDez, u"5", u"3"},
        {u"1", kDez, u"2", u"1"},
        {u"10000000", kDez, u"10000000", u"9999999"},
        {u"abc", kDez, u"2", u"1"},         // invalid text starts from the minimum
        {kElevenNines, kBegin, u"1", u"0"}, // so does a number beyond 32 bits
        {u"-5", kBegin, u"0", u"0"},
        {u"20000000", kBegin, u"10000000", u"10000000"},
        {u"-2147483648", kBegin, u"0", u"0"},
        {u" 007", kBegin, u"8", u"6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace(c.text));
        EXPECT_EQ(stepUp(c.text, c.bounds), c.up);
        EXPECT_EQ(stepDown(c.text, c.bounds), c.down);
    }
}

// Every code unit below 32 is accepted; beyond those only ASCII digits and the two signs are, so
// spaces, separators, exponent letters, non-ASCII digits and U+2212 are refused.
TEST(NumberField, AcceptsDigitsSignsAndControlCharactersOnly) {
    for (char16_t c = 0; c < 32; ++c) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_TRUE(isAcceptedCharacter(c));
    }
    for (char16_t c : std::u16string_view(u"0123456789+-")) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_TRUE(isAcceptedCharacter(c));
    }
    // U+007F typed as a character; the Delete key that X11 sends with it is the widget's concern.
    for (char16_t c : std::u16string_view(u" .,/:*eEa\u007F\u00A0\u0660\uFF10\uFF0B\u2212")) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_FALSE(isAcceptedCharacter(c));
    }
}

// Pasted text may carry spaces around it (not tabs), one sign, digits with at most one of the
// given separator and at least one digit, and an exponent e or E with an optional sign and at
// least one digit. Length is not limited: 100000 nines pass, while words such as inf or nan do
// not.
TEST(NumberField, RecognisesPastedNumbers) {
    struct Case {
        std::u16string text;
        char16_t separator;
        bool isNumber;
    };
    const Case cases[] = {
        {u"12", u'.', true},
        {u"007", u'.', true},
        {u"-0", u'.', true},
        {u"1e5", u'.', true},
        {u"1E+5", u'.', true},
        {u"1e-05", u'.', true},
        {u"  3.5  ", u'.', true},
        {u"+.5", u'.', true},
        {u"5.", u'.', true},
        {u".5e3", u'.', true},
        {u"1,5", u',', true},
        {u"1.5", u',', false},
        {u"1,5", u'.', false},
        {u"", u'.', false},
        {u"   ", u'.', false},
        {u".", u'.', false},
        {u"-", u'.', false},
        {u"+", u'.', false},
        {u"-.", u'.', false},
        {u"abc", u'.', false},
        {u"12abc", u'.', false},
        {u"1.2.3", u'.', false},
        {u"1e", u'.', false},
        {u"1e+", u'.', false},
        {u"e5", u'.', false},
        {u".e5", u'.', false},
        {u"1e5.5", u'.', false},
        {u"1 5", u'.', false},
        {u"1 000", u'.', false},
        {u"- 5", u'.', false},
        {u"--5", u'.', false},
        {u"+-5", u'.', false},
        {u"5-", u'.', false},
        {u"\t5", u'.', false},
        {u"inf", u'.', false},
        {u"nan", u'.', false},
        {u"0x10", u'.', false},
        {std::u16string(100000, u'9'), u'.', true},
        {std::u16string(100000, u'9') + u"x", u'.', false},
        {u"1e" + std::u16string(100000, u'9'), u'.', true},
        {std::u16string(100000, u' '), u'.', false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace(c.text.substr(0, 40)) + " separator " + static_cast<char>(c.separator));
        EXPECT_EQ(pastedTextIsNumber(c.text, c.separator), c.isNumber);
    }
}

// A text that pastedTextIsNumber accepts is kept verbatim, fractions included; otherwise the text
// before the paste is normalised: "007.." fails, so "007" comes back as "7".
TEST(NumberField, PasteKeepsANumberAndUndoesAnythingElse) {
    struct Case {
        std::u16string before;
        std::u16string after;
        NumberBounds bounds;
        char16_t separator;
        std::u16string result;
    };
    const Case cases[] = {
        {u"12", u"12abc", kDez, u'.', u"12"},
        {u"1", u"12", kDez, u'.', u"12"},
        {u"12", u"1e5", kDez, u'.', u"1e5"},
        {u"7", u"  3,5 ", kDez, u',', u"  3,5 "},
        {u"7", u"3.5", kDez, u',', u"7"},
        {u"", u"x", kDez, u'.', u"1"},
        {u"-5", u"-5x", kBegin, u'.', u"0"}, // the value read before is set, so clamped
        {u"007", u"007.", kBegin, u'.', u"007."},
        {u"007", u"007..", kBegin, u'.', u"7"},
        {kElevenNines, kElevenNines + u"a", kBegin, u'.', u"0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(trace(c.before) + " -> " + trace(c.after));
        EXPECT_EQ(textAfterPaste(c.before, c.after, c.bounds, c.separator), c.result);
    }
}

// The kept "12.5" is not a whole number, so it reads as the minimum 1 and normalising turns it
// into "1", not 12 or 13.
TEST(NumberField, PastedFractionReadsAsMinimumUntilNormalised) {
    const std::u16string kept = textAfterPaste(u"12", u"12.5", kDez, u'.');
    ASSERT_EQ(kept, u"12.5");
    EXPECT_EQ(readValue(kept, kDez), 1);
    EXPECT_EQ(normalise(kept, kDez), u"1");
}
