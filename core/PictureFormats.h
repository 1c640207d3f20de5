#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/PathHelpers.h"

namespace quorbel {

// The kind of picture object that reads a file. Kept for the description: Wic names the TIFF
// loader, which reads with libtiff on Linux and the Windows Imaging Component on Windows.
enum class PictureLoader { Metafile, Icon, Wic, Bitmap, Jpeg, Png, Gif };

struct PictureFormat {
    std::u16string_view extension; // lower case, no dot
    std::u16string_view description;
    PictureLoader loader;
};

// In the order the formats are registered; the filter lists them from the last to the first.
inline constexpr std::array<PictureFormat, 10> kPictureFormats{{
    {u"wmf", u"Metafiles", PictureLoader::Metafile},
    {u"emf", u"Enhanced Metafiles", PictureLoader::Metafile},
    {u"ico", u"Icons", PictureLoader::Icon},
    {u"tiff", u"TIFF Images", PictureLoader::Wic},
    {u"tif", u"TIFF Images", PictureLoader::Wic},
    {u"bmp", u"Bitmaps", PictureLoader::Bitmap},
    {u"jpeg", u"JPEG Image File", PictureLoader::Jpeg},
    {u"jpg", u"JPEG Image File", PictureLoader::Jpeg},
    {u"png", u"Portable Network Graphics", PictureLoader::Png},
    {u"gif", u"GIF Image", PictureLoader::Gif},
}};

// Texts of the filter and the loader lookup, word for word (English, like the platform's own).
inline constexpr std::u16string_view kFilterAllWord = u"All";
inline constexpr std::u16string_view kUnknownExtensionBefore = u"Unknown picture file extension (.";
inline constexpr std::u16string_view kUnknownExtensionAfter = u")";

struct FilterEntry {
    std::u16string displayText;
    std::u16string pattern; // patterns joined by ';'
    bool operator==(const FilterEntry&) const = default;
};

// The entries of the open dialog's filter: the combined "All" entry first when there is more than
// one format, then one entry per format from the last row to the first.
std::vector<FilterEntry> filterEntries(std::span<const PictureFormat> formats = kPictureFormats);

// The same entries as one string, display texts and patterns all joined by '|'.
std::u16string buildFilter(std::span<const PictureFormat> formats = kPictureFormats);

// "Unknown picture file extension (.Txt)" for the extension Txt as written.
std::u16string unknownExtensionMessage(std::u16string_view extension);

// The loader for a file, picked by its extension with letter case ignored. Throws Error with
// unknownExtensionMessage when no format matches, before the file is ever opened.
PictureLoader findLoader(std::u16string_view fileName, PathStyle style = kNativePathStyle);

} // namespace quorbel
