#pragma once

#include <QByteArray>
#include <QImage>

namespace quorbel {

#ifdef _WIN32
// The first page of a TIFF file decoded by the Windows Imaging Component, as 32-bit pixels
// (ARGB32 where the file's pixel format can be transparent, RGB32 otherwise). A null image when
// the component rejects the file or the page is beyond the memory limit.
QImage decodeTiffWithWic(const QByteArray& data);
#endif

} // namespace quorbel
