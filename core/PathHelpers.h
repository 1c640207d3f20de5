#pragma once

#include <string>
#include <string_view>

namespace quorbel {

// Windows: backslash and colon end a folder part. POSIX: only the slash does; a backslash or a
// colon is an ordinary character of a Linux file name, and treating it as a delimiter there would
// move /home/u/a.jpg into the working directory. So on Linux, unlike the Windows rule, a base name
// "Ferien\Tag" is one file name in the photo's own folder, not a subfolder "Ferien".
enum class PathStyle { Windows, Posix };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// Up to and including the last delimiter; empty when there is none.
std::u16string ExtractFilePath(std::u16string_view path, PathStyle style = kNativePathStyle);
// Everything after the last delimiter; the whole path when there is none.
std::u16string ExtractFileName(std::u16string_view path, PathStyle style = kNativePathStyle);
// From the last dot to the end, dot included, if that dot follows the last delimiter; else empty.
std::u16string ExtractFileExt(std::u16string_view path, PathStyle style = kNativePathStyle);

} // namespace quorbel
