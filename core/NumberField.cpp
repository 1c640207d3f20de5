/*
 * Implements the spin field's rules as pure functions of its text. readValue parses the text, and
 * formatValue rounds, clamps and prints a value; normalising, stepping and the initial text all
 * pass through formatValue. Pasted text is judged by the separate grammar in pastedTextIsNumber,
 * and a failed paste is reset to the value read before it.
 */
#include "core/NumberField.h"

#include <cmath>

#include "core/Text.h"

namespace quorbel {
namespace {

bool isDigit(char16_t c) noexcept {
    return c >= u'0' && c <= u'9';
}

std::size_t skipSpaces(std::u16string_view text, std::size_t i) noexcept {
    while (i < text.size() && text[i] == u' ')
        ++i;
    return i;
}

std::size_t skipSign(std::u16string_view text, std::size_t i) noexcept {
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    return i;
}

std::size_t skipDigits(std::u16string_view text, std::size_t i) noexcept {
    while (i < text.size() && isDigit(text[i]))
        ++i;
    return i;
}

} // namespace

// Any text that does not parse fully reads as the minimum. With bounds {1, 10000000}, the texts
// "", "-", "12a" and "3000000000" all read as 1, while " -5" reads as -5 despite the bound.
double readValue(std::u16string_view text, NumberBounds bounds) {
    const double fallback = static_cast<double>(bounds.minimum);
    std::size_t i = skipSpaces(text, 0);
    const bool negative = i < text.size() && text[i] == u'-';
    i = skipSign(text, i);
    if (i == text.size())
        return fallback;
    // The magnitude stops growing as soon as it leaves the 32-bit range, so any number of digits
    // is read without overflow.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            return fallback;
        magnitude = magnitude * 10 + (text[i] - u'0');
        // The negative limit is one larger, so "-2147483648" is read while "2147483648" falls
        // back.
        if (magnitude > limit)
            return fallback;
    }
    return static_cast<double>(negative ? -magnitude : magnitude);
}

std::u16string formatValue(double value, NumberBounds bounds) {
    if (std::isnan(value))
        return toU16Decimal(bounds.minimum);
    // Compared as doubles before converting, so that infinities and values far beyond 64 bits
    // never reach the integer conversion.
    const double rounded = std::round(value);
    // std::round takes halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3 before the
    // clamp.
    if (rounded >= static_cast<double>(bounds.maximum))
        return toU16Decimal(bounds.maximum);
    if (rounded <= static_cast<double>(bounds.minimum))
        return toU16Decimal(bounds.minimum);
    return toU16Decimal(static_cast<std::int64_t>(rounded));
}

std::u16string initialText(const NumberFieldSettings& settings) {
    return formatValue(static_cast<double>(settings.initialValue), settings.bounds);
}

std::u16string normalise(std::u16string_view text, NumberBounds bounds) {
    return formatValue(readValue(text, bounds), bounds);
}

// Unreadable text steps from the minimum. With bounds {1, 10000000}, stepping up from "x" reads 1
// and gives "2".
std::u16string stepUp(std::u16string_view text, NumberBounds bounds) {
    return formatValue(readValue(text, bounds) + 1.0, bounds);
}

// With bounds {1, 10000000}, stepping down from "1" gives 0, which formatValue clamps back to "1".
std::u16string stepDown(std::u16string_view text, NumberBounds bounds) {
    return formatValue(readValue(text, bounds) - 1.0, bounds);
}

bool isAcceptedCharacter(char16_t c) noexcept {
    return isDigit(c) || c == u'+' || c == u'-' || c < 32;
}

bool pastedTextIsNumber(std::u16string_view text, char16_t decimalSeparator) noexcept {
    std::size_t i = skipSign(text, skipSpaces(text, 0));
    const std::size_t integerEnd = skipDigits(text, i);
    // Digits before and after the separator are counted together. So "5." and ".5" pass, but a
    // lone separator or sign does not.
    std::size_t digits = integerEnd - i;
    i = integerEnd;
    if (i < text.size() && text[i] == decimalSeparator) {
        const std::size_t fractionEnd = skipDigits(text, i + 1);
        digits += fractionEnd - (i + 1);
        i = fractionEnd;
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        const std::size_t exponentStart = skipSign(text, i + 1);
        i = skipDigits(text, exponentStart);
        // An exponent marker needs at least one digit after its optional sign: "1e+3" passes,
        // while "1e" and "1e+" do not.
        if (i == exponentStart)
            return false;
    }
    return skipSpaces(text, i) == text.size();
}

std::u16string textAfterPaste(std::u16string_view textBefore, std::u16string_view textAfter,
                              NumberBounds bounds, char16_t decimalSeparator) {
    // Accepted text is returned unchanged, fraction or exponent included, and is not normalised
    // here.
    if (pastedTextIsNumber(textAfter, decimalSeparator))
        return std::u16string(textAfter);
    return formatValue(readValue(textBefore, bounds), bounds);
}

} // namespace quorbel
