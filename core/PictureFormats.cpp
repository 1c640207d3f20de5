/*
 * Builds the open dialog's filter text from a table of picture formats and picks a file's loader
 * by its extension. filterEntries walks the formats from the last row to the first and makes one
 * entry per row that has an extension. When there is more than one entry, it puts a combined entry
 * in front. buildFilter joins those entries with '|'. findLoader scans kPictureFormats from its
 * last row too and throws Error when no extension matches.
 */
#include "core/PictureFormats.h"

#include <algorithm>
#include <utility>

#include "core/Error.h"

namespace quorbel {
namespace {

// The table holds only ASCII extensions, so folding A-Z is enough: any other character can only
// match itself, and none does.
char16_t foldAscii(char16_t c) noexcept {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

// The four-iterator std::equal also compares lengths, so "jp" does not match "jpg" even though it
// is a prefix.
bool equalsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char16_t x, char16_t y) { return foldAscii(x) == foldAscii(y); });
}

} // namespace

std::vector<FilterEntry> filterEntries(std::span<const PictureFormat> formats) {
    std::vector<FilterEntry> entries;
    std::u16string allPatterns;
    // Reverse iterators rather than a reversed view: clang 14 (the fuzz build) cannot compile
    // std::views::reverse over a span against GCC 12's library.
    for (auto it = formats.rbegin(); it != formats.rend(); ++it) {
        const PictureFormat& format = *it;
        // A row without an extension adds neither its own entry nor a pattern to the combined one.
        if (format.extension.empty())
            continue;
        std::u16string pattern = u"*.";
        pattern += format.extension;
        std::u16string display(format.description);
        display += u" (";
        display += pattern;
        display += u')';
        if (!allPatterns.empty())
            allPatterns += u';';
        allPatterns += pattern;
        entries.push_back({std::move(display), std::move(pattern)});
    }
    // With the default table the combined pattern starts "*.gif;*.png;*.jpg", because rows are
    // visited in reverse. A single format gets no combined entry.
    if (entries.size() > 1) {
        std::u16string display(kFilterAllWord);
        display += u" (";
        display += allPatterns;
        display += u')';
        entries.insert(entries.begin(), {std::move(display), std::move(allPatterns)});
    }
    return entries;
}

std::u16string buildFilter(std::span<const PictureFormat> formats) {
    std::u16string filter;
    // For the rows wmf then emf this gives "All (*.emf;*.wmf)|*.emf;*.wmf|Enhanced Metafiles
    // (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf".
    for (const FilterEntry& entry : filterEntries(formats)) {
        if (!filter.empty())
            filter += u'|';
        filter += entry.displayText;
        filter += u'|';
        filter += entry.pattern;
    }
    return filter;
}

std::u16string unknownExtensionMessage(std::u16string_view extension) {
    std::u16string message(kUnknownExtensionBefore);
    message += extension;
    message += kUnknownExtensionAfter;
    return message;
}

PictureLoader findLoader(std::u16string_view fileName, PathStyle style) {
    std::u16string extension = ExtractFileExt(fileName, style);
    // ExtractFileExt keeps the leading dot, and the table stores extensions without one. So
    // "photo.JPG" becomes "JPG", which matches "jpg" once case is folded.
    if (!extension.empty())
        extension.erase(0, 1);
    if (!extension.empty()) {
        for (auto it = std::rbegin(kPictureFormats); it != std::rend(kPictureFormats); ++it) {
            if (equalsIgnoringAsciiCase(extension, it->extension))
                return it->loader;
        }
    }
    // The message shows the extension as written, without its dot, because the text before it
    // already ends in "(.". A name with no extension shows an empty one.
    throw Error(unknownExtensionMessage(extension));
}

} // namespace quorbel
