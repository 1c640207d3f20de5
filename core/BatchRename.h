#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/FileMover.h"
#include "core/PhotoList.h"

namespace quorbel {

// Texts of the rename, word for word.
inline constexpr std::u16string_view kNoNameText =
    u"Sie müssen zunächst einen neuen Namen eingeben. Dieser Name erscheint dann für alle Bilder "
    u"vor der fortlaufenden Nummerierung.";
inline constexpr std::u16string_view kNoNameCaption = u"Kein Name";
inline constexpr std::u16string_view kLogBefore = u"Fehler: Konnte die Datei ";
inline constexpr std::u16string_view kLogMiddle = u" nicht in ";
inline constexpr std::u16string_view kLogAfter = u" umbenennen.";
// The default error display's text when a run ends at a card that the file mover must not touch
// (a FAT12 or FAT16 file system through fusefat, which loses files renamed there).
inline constexpr std::u16string_view kFusefatRefusedText =
    u"Die Umbenennung wurde abgebrochen: Die Speicherkarte ist über fusefat eingebunden, und "
    u"fusefat verliert auf FAT12- und FAT16-Karten beim Umbenennen Dateien. Auf der Karte wurde "
    u"nichts verändert. Binden Sie die Karte mit dem vfat-Treiber des Systems ein (mount -t vfat) "
    u"oder kopieren Sie die Fotos zuerst von der Karte.";

// What a run needs of the window around it.
class RenameHost {
public:
    virtual ~RenameHost() = default;
    virtual std::u16string baseName() = 0;
    virtual double firstNumber() = 0;
    virtual double step() = 0;
    virtual double digitCount() = 0;
    virtual void clearLog() = 0;
    virtual void appendLogLine(std::u16string_view line) = 0;
    virtual void messageBox(std::u16string_view text, std::u16string_view caption,
                            unsigned flags) = 0;
};

// A field value truncated towards zero into 64 bits (NaN gives 0, values beyond the range
// saturate), and the low 32 bits of it read as a signed number.
std::int64_t truncateToInt64(double value) noexcept;
std::int32_t low32(std::int64_t value) noexcept;

// The running number in decimal, widened with "0" in front (in front of a minus sign, too) until
// it is at least digitCount long. Never shortened. The zeros are counted, not written, until the
// text is appended: a digit count of ten million must not cost megabytes to learn that a name is
// too long to move.
class NumberText {
public:
    NumberText(std::int32_t number, std::int64_t digitCount) noexcept;
    std::size_t zeros() const noexcept { return zeros_; }
    std::u16string_view digits() const noexcept { return {digits_.data(), length_}; }
    std::size_t size() const noexcept { return zeros_ + length_; }
    void appendTo(std::u16string& text) const;

private:
    std::array<char16_t, 11> digits_{}; // "-2147483648" at the longest
    std::size_t length_ = 0;
    std::size_t zeros_ = 0;
};

// The number text as a name carries it.
std::u16string numberText(std::int32_t number, std::int64_t digitCount);

// Renames every listed file in list order to folder + base name + number text + old extension.
// A failed file becomes one log line and uses up its number; the run goes on. What the mover
// throws ends the run there and reaches the caller, after the folders renamed in so far are
// flushed.
void runBatchRename(PhotoList& list, RenameHost& host, FileMover& mover);

} // namespace quorbel
