#include "core/BatchRename.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

#include "core/AppRules.h"
#include "core/Text.h"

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

// Zero runs longer than this are abbreviated in a log line whose path was too long to move;
// a line with ten million zeros per entry would exhaust memory and help nobody.
constexpr std::size_t kLongestLoggedZeroRun = 64;

} // namespace

NumberText::NumberText(std::int32_t number, std::int64_t digitCount) noexcept {
    // Written in place: one text per renamed file, and no allocation for it.
    std::array<char, 11> ascii{};
    const auto end = std::to_chars(ascii.data(), ascii.data() + ascii.size(), number).ptr;
    length_ = static_cast<std::size_t>(end - ascii.data());
    std::copy(ascii.data(), end, digits_.begin());
    const auto length = static_cast<std::int64_t>(length_);
    zeros_ = digitCount > length ? static_cast<std::size_t>(digitCount - length) : 0;
}

void NumberText::appendTo(std::u16string& text) const {
    text.append(zeros_, u'0');
    text.append(digits());
}

std::u16string numberText(std::int32_t number, std::int64_t digitCount) {
    const NumberText parts(number, digitCount);
    std::u16string text;
    text.reserve(parts.size());
    parts.appendTo(text);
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
    mover.startRun();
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
    // A folder that cannot be flushed is no failure of a file: the log has nothing to say.
    const auto flushRenamedIn = [&] {
        for (const auto& folder : renamedIn)
            mover.flushFolder(folder);
    };
    const std::size_t n = list.count();
    try {
        for (std::size_t x = 0; x < n; ++x, num += step) {
            const NumberText number(static_cast<std::int32_t>(num), digitCount);
            const std::u16string oldPath = list.path(x);
            const std::u16string folder = ExtractFilePath(oldPath, style);
            const std::u16string ext = ExtractFileExt(oldPath, style);

            // A path longer than the platform can move fails without being built: a digit count of
            // ten million must not cost megabytes and milliseconds per entry.
            const std::size_t length = folder.size() + base.size() + number.size() + ext.size();
            const bool movable = length <= longest;
            const bool zerosInFull = movable || number.zeros() <= kLongestLoggedZeroRun;

            std::u16string newPath;
            newPath.reserve(folder.size() + base.size() + (zerosInFull ? number.zeros() : 0) +
                            number.digits().size() + ext.size() + 16);
            newPath += folder;
            newPath += base;
            if (zerosInFull) {
                number.appendTo(newPath);
            } else {
                // The log names the zero run as "[N × 0]" in place of N zeros. Appended piece by
                // piece: GCC 12 at -O3 takes u"[" + string for an overlapping copy (-Wrestrict).
                newPath += u'[';
                newPath += toU16Decimal(static_cast<long long>(number.zeros()));
                newPath += u" × 0]";
                newPath += number.digits();
            }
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
                line.reserve(kLogBefore.size() + oldPath.size() + kLogMiddle.size() +
                             newPath.size() + kLogAfter.size());
                line += kLogBefore;
                line += oldPath;
                line += kLogMiddle;
                line += newPath;
                line += kLogAfter;
                host.appendLogLine(line);
            }
        }
    } catch (...) {
        // The renames before the failure stay done, and are as safe as those of a whole run.
        flushRenamedIn();
        throw;
    }
    flushRenamedIn();
}

} // namespace quorbel
