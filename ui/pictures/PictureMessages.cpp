#include "PictureMessages.h"

namespace quorbel::picture_messages {

QString cannotOpenFile(const QString& path, const QString& systemText) {
    // One pass over both arguments, so that a "%2" in the path stays as it is.
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, systemText);
}

QString jpegError(int messageCode) {
    return QStringLiteral("JPEG error #%1").arg(messageCode);
}

} // namespace quorbel::picture_messages
