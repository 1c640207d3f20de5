#pragma once

#include <QByteArray>
#include <QString>

namespace quorbel {

// Reads the whole file and closes it before returning; never writes it. On Windows, writing by
// others is denied while it is open. A folder, a pipe or a device under a picture's name fails
// like a file that cannot be opened, without blocking. Throws Error("Cannot open file ...").
QByteArray readWholeFile(const QString& path);

// The system's description of an error number (errno on POSIX, GetLastError on Windows), with the
// full stops, spaces and control characters at its end removed.
QString systemErrorText(int code);

// The trimming alone.
QString trimSystemErrorText(QString text);

} // namespace quorbel
