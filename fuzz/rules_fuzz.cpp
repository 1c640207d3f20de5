// Fuzz target for the rules that take text a user types or pastes, or a dialog hands back: the
// numbering field's value rules and paste check, the path helpers, the number text of a rename and
// the joining of names chosen in the open dialog. Beyond "no crash", each input is checked against
// what must always hold; a breach aborts, so the fuzzer keeps it.
//
// Input: one byte picks the rule, the rest is UTF-16 text (two bytes a code unit, little end
// first). Where a rule takes two texts, a U+0000 code unit separates them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/BatchRename.h"
#include "core/DialogResult.h"
#include "core/NumberField.h"
#include "core/PathHelpers.h"

using namespace quorbel;

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

std::u16string textOf(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    text.reserve(size / 2);
    for (std::size_t i = 0; i + 1 < size; i += 2)
        text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    return text;
}

std::pair<std::u16string, std::u16string> split(const std::u16string& text) {
    const auto at = text.find(u'\0');
    if (at == std::u16string::npos)
        return {text, {}};
    return {text.substr(0, at), text.substr(at + 1)};
}

bool endsWith(std::u16string_view text, std::u16string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// A normalised field text: plain decimal digits of a value within the bounds.
void requireNormal(const std::u16string& text, NumberBounds bounds) {
    require(!text.empty() && text.size() <= 9);
    for (char16_t c : text)
        require(c >= u'0' && c <= u'9');
    const double value = readValue(text, bounds);
    require(value >= double(bounds.minimum) && value <= double(bounds.maximum));
    require(formatValue(value, bounds) == text);
}

void numberField(const std::u16string& input) {
    const auto [before, after] = split(input);
    for (const NumberFieldSettings& field : {kBeginNumEd, kNumSchritteEd, kDezEd}) {
        const NumberBounds b = field.bounds;
        const double value = readValue(before, b);
        // A whole number in the signed 32-bit range, or the minimum.
        require(value == double(static_cast<std::int64_t>(value)));
        require(value >= -2147483648.0 && value <= 2147483647.0);
        const std::u16string normal = normalise(before, b);
        requireNormal(normal, b);
        require(normalise(normal, b) == normal);
        requireNormal(stepUp(before, b), b);
        requireNormal(stepDown(before, b), b);
        for (const char16_t separator : {u'.', u','}) {
            const std::u16string pasted = textAfterPaste(before, after, b, separator);
            if (pastedTextIsNumber(after, separator))
                require(pasted == after);
            else
                requireNormal(pasted, b);
        }
    }
    for (char16_t c : before)
        (void)isAcceptedCharacter(c);
}

void pathHelpers(const std::u16string& path) {
    for (const PathStyle style : {PathStyle::Windows, PathStyle::Posix}) {
        const std::u16string folder = ExtractFilePath(path, style);
        const std::u16string name = ExtractFileName(path, style);
        const std::u16string ext = ExtractFileExt(path, style);
        require(folder + name == path);
        require(endsWith(name, ext));
        require(ext.empty() || ext[0] == u'.');
        // The extension holds no second dot and the name part no delimiter.
        require(ext.empty() || ext.find(u'.', 1) == std::u16string::npos);
        if (style == PathStyle::Windows)
            require(name.find_first_of(u"\\:") == std::u16string::npos);
        else
            require(name.find(u'/') == std::u16string::npos);
    }
}

void numberTextRule(const std::uint8_t* data, std::size_t size) {
    if (size < 6)
        return;
    const auto number = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
        (static_cast<std::uint32_t>(data[2]) << 16) | (static_cast<std::uint32_t>(data[3]) << 24));
    // Digit counts up to 4,096 here: larger ones only cost the fuzzer time, not coverage.
    const std::int64_t digits = static_cast<std::int16_t>(data[4] | (data[5] << 8)) % 4097;
    const std::u16string text = numberText(number, digits);
    const std::string decimal = std::to_string(number);
    require(std::int64_t(text.size()) >= digits);
    require(text.size() >= decimal.size());
    const std::size_t zeros = text.size() - decimal.size();
    for (std::size_t i = 0; i < zeros; ++i)
        require(text[i] == u'0');
    for (std::size_t i = 0; i < decimal.size(); ++i)
        require(text[zeros + i] == char16_t(decimal[i]));
    // Never widened beyond what the digit count asks.
    require(zeros == 0 || std::int64_t(text.size()) == digits);
}

void joinNames(const std::u16string& input) {
    const auto [folder, rest] = split(input);
    std::vector<std::u16string> names;
    std::u16string remaining = rest;
    while (!remaining.empty() && names.size() < 64) {
        auto [name, tail] = split(remaining);
        names.push_back(name);
        remaining = tail;
    }
    for (const PathStyle style : {PathStyle::Windows, PathStyle::Posix}) {
        const auto joined = joinChosenNames(folder, names, style);
        require(joined.size() == names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (isFullPath(names[i], style)) {
                require(joined[i] == names[i]);
            } else {
                require(endsWith(joined[i], names[i]));
                require(joined[i].size() >= folder.size() + names[i].size());
                require(joined[i].compare(0, folder.size(), folder) == 0);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t which = data[0] % 4;
    ++data;
    --size;
    switch (which) {
    case 0:
        numberField(textOf(data, size));
        break;
    case 1:
        pathHelpers(textOf(data, size));
        break;
    case 2:
        numberTextRule(data, size);
        break;
    case 3:
        joinNames(textOf(data, size));
        break;
    }
    return 0;
}
