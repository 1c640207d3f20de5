#pragma once

#include <QString>

namespace quorbel::picture_messages {

// The loaders' texts, word for word. English, like the messages of the platform's own decoders.

// path, then the system's description of the error.
QString cannotOpenFile(const QString& path, const QString& systemText);
// libjpeg's message code.
QString jpegError(int messageCode);
// The TIFF or JPEG module's path, then the system loader's reason.
QString tiffModuleNotLoaded(const QString& path, const QString& reason);
QString jpegModuleNotLoaded(const QString& path, const QString& reason);

inline constexpr char16_t kBitmapNotValid[] = u"Bitmap image is not valid";
inline constexpr char16_t kIconNotValid[] = u"Icon image is not valid";
inline constexpr char16_t kMetafileNotValid[] = u"Metafile is not valid";
inline constexpr char16_t kInvalidImage[] = u"Invalid image";
inline constexpr char16_t kPngInvalidHeader[] =
    u"The file being read is not a valid \"Portable Network Graphics\" image because it contains "
    u"an invalid header. This file may be corrupted, try obtaining it again";
inline constexpr char16_t kInvalidGifSignature[] = u"Invalid GIF signature";

// Our own words where Qt's decoders would show a cut file without a complaint.
inline constexpr char16_t kBitmapTruncated[] = u"Premature end of bitmap file";
inline constexpr char16_t kGifTruncated[] = u"Premature end of GIF file";
inline constexpr char16_t kIconTruncated[] = u"Premature end of icon file";
// Qt's words for picture data that end too soon; ours too where a header already shows that the
// data cannot be all there.
inline constexpr char16_t kImageDataUnreadable[] = u"Unable to read image data";
// A decoded picture that does not fit in memory.
inline constexpr char16_t kOutOfMemory[] = u"Out of memory";

} // namespace quorbel::picture_messages
