#include "BatchRename.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include "Text.h"

namespace quorbel {

std::int64_t truncateToInt64(double value) noexcept {
    if (std::isnan(value))
        return 0;
    // 2^63 is exactly representable; anything at or past it would be undefined to convert.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit)
        return std::numeric_limits<std::int64_t>::max();
    if (value < -kLimit)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

std::int32_t low32(std::int64_t value) noexcept {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

namespace {

std::u16string decimal(std::int32_t number) {
    return toU16Decimal(number);
}

std::size_t zerosFor(std::size_t digits, std::int64_t digitCount) {
    const auto length = static_cast<std::int64_t>(digits);
    return digitCount > length ? static_cast<std::size_t>(digitCount - length) : 0;
}

// Zero runs longer than this are abbreviated in a log line whose path was too long to move;
// a line with ten million zeros per entry would exhaust memory and help nobody.
constexpr std::size_t kLongestLoggedZeroRun = 64;

} // namespace

std::u16string numberText(std::int32_t number, std::int64_t digitCount) {
    const std::u16string digits = decimal(number);
    std::u16string text(zerosFor(digits.size(), digitCount), u'0');
    text += digits;
    return text;
}

void runBatchRename(PhotoList& list, RenameHost& host, FileMover& mover) {
    const std::u16string base = host.baseName();
    if (base.empty()) {
        host.messageBox(kNoNameText, kNoNameCaption, kErrorBoxFlags);
        return;
    }
    // Nothing can change the fields while a run is going on, so each is read once.
    auto num = static_cast<std::uint32_t>(low32(truncateToInt64(host.firstNumber())));
    const auto step = static_cast<std::uint32_t>(low32(truncateToInt64(host.step())));
    const std::int64_t digitCount = truncateToInt64(host.digitCount());
    const PathStyle style = list.pathStyle();
    const std::size_t longest = longestMovablePath();

    host.clearLog();
    // The folders renamed in, each flushed once when the run ends: a card pulled out right
    // after "done" keeps the new names. Lists are mostly one folder after another, so the last
    // one spares most look-ups.
    std::vector<std::u16string> renamedIn;
    std::unordered_set<std::u16string> seen;
    const auto renamedInFolder = [&](const std::u16string& folder) {
        if ((renamedIn.empty() || renamedIn.back() != folder) && seen.insert(folder).second)
            renamedIn.push_back(folder);
    };
    // A base name with a folder in it moves each file into that folder: both are renamed in.
    const bool intoSubFolder = !ExtractFilePath(base, style).empty();
    const std::size_t n = list.count();
    for (std::size_t x = 0; x < n; ++x, num += step) {
        const std::u16string digits = decimal(static_cast<std::int32_t>(num));
        const std::size_t zeros = zerosFor(digits.size(), digitCount);
        const std::u16string oldPath = list.path(x);
        const std::u16string folder = ExtractFilePath(oldPath, style);
        const std::u16string ext = ExtractFileExt(oldPath, style);

        // A path longer than the platform can move fails without being built: a digit count of
        // ten million must not cost megabytes and milliseconds per entry.
        const std::size_t length = folder.size() + base.size() + zeros + digits.size() + ext.size();
        const bool movable = length <= longest;
        const std::size_t writtenZeros = movable || zeros <= kLongestLoggedZeroRun ? zeros : 0;

        std::u16string newPath;
        newPath.reserve(folder.size() + base.size() + writtenZeros + digits.size() + ext.size() +
                        16);
        newPath += folder;
        newPath += base;
        newPath.append(writtenZeros, u'0');
        if (writtenZeros != zeros) {
            // The log names the zero run as "[N × 0]" in place of N zeros. Appended piece by
            // piece: GCC 12 at -O3 takes u"[" + string for an overlapping copy (-Wrestrict).
            newPath += u'[';
            newPath += toU16Decimal(static_cast<long long>(zeros));
            newPath += u" × 0]";
        }
        newPath += digits;
        newPath += ext;

        if (movable && mover.move(oldPath, newPath)) {
            // Path before caption: the caption's report reloads the preview from the new path.
            list.setPath(x, newPath);
            list.setCaption(x, ExtractFileName(newPath, style));
            renamedInFolder(folder);
            if (intoSubFolder)
                renamedInFolder(ExtractFilePath(newPath, style));
        } else {
            std::u16string line;
            line.reserve(kLogBefore.size() + oldPath.size() + kLogMiddle.size() + newPath.size() +
                         kLogAfter.size());
            line += kLogBefore;
            line += oldPath;
            line += kLogMiddle;
            line += newPath;
            line += kLogAfter;
            host.appendLogLine(line);
        }
    }
    // A folder that cannot be flushed is no failure of a file: the log has nothing to say.
    for (const auto& folder : renamedIn)
        mover.flushFolder(folder);
}

} // namespace quorbel
