#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorbel {

// The value rules of a bounded whole-number spin field. The field keeps only its text; the value
// is read from it whenever it is needed, so everything here is a function of the text.

struct NumberBounds {
    std::int64_t minimum;
    std::int64_t maximum;
};

struct NumberFieldSettings {
    NumberBounds bounds;
    std::int64_t initialValue;
};

inline constexpr NumberFieldSettings kBeginNumEd{{0, 10'000'000}, 1};
inline constexpr NumberFieldSettings kNumSchritteEd{{1, 10'000'000}, 1};
inline constexpr NumberFieldSettings kDezEd{{1, 10'000'000}, 4};

// Leading spaces, at most one sign, decimal digits and nothing else, within the signed 32-bit
// range; anything else reads as the minimum. Not clamped: an out-of-bounds number that has not
// been normalised yet reads as itself.
double readValue(std::u16string_view text, NumberBounds bounds);

// Clamped into the bounds, rounded to whole, plain decimal. NaN gives the minimum.
std::u16string formatValue(double value, NumberBounds bounds);

std::u16string initialText(const NumberFieldSettings& settings);

// The text after leaving the field: the plain form of its value, clamped.
std::u16string normalise(std::u16string_view text, NumberBounds bounds);

// One step of 1 from the value read; a step past a bound stays at the bound.
std::u16string stepUp(std::u16string_view text, NumberBounds bounds);
std::u16string stepDown(std::u16string_view text, NumberBounds bounds);

// Digits, both signs anywhere, and control characters (Backspace, clipboard and undo shortcuts)
// reach the text; everything else is refused with a beep.
bool isAcceptedCharacter(char16_t c) noexcept;

// Whether the whole text is a floating-point number in the user's format: spaces at either end,
// optional sign, digits with at most one decimal separator (at least one digit), optional
// exponent. A grammar check only, so arbitrarily long texts cost linear time and never overflow.
bool pastedTextIsNumber(std::u16string_view text, char16_t decimalSeparator) noexcept;

// The text a field ends with after a paste: the inserted text if it is a number, else the value
// read before the paste, set again (and so normalised).
std::u16string textAfterPaste(std::u16string_view textBefore, std::u16string_view textAfter,
                              NumberBounds bounds, char16_t decimalSeparator);

} // namespace quorbel
