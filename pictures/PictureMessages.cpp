#include "pictures/PictureMessages.h"

namespace quorbel::picture_messages {

QString cannotOpenFile(const QString& path, const QString& systemText) {
    // One pass over both arguments, so that a "%2" in the path stays as it is.
    return QStringLiteral("Cannot open file \"%1\". %2").arg(path, systemText);
}

QString jpegError(int messageCode) {
    return QStringLiteral("JPEG error #%1").arg(messageCode);
}

namespace {

QString moduleNotLoaded(const char* format, const QString& path, const QString& reason) {
    // In the form of the message for a file that cannot be opened: this too is a file the picture
    // needs.
    return QStringLiteral("Cannot load the %1 decoder \"%2\". %3")
        .arg(QLatin1String(format), path, reason);
}

} // namespace

QString tiffModuleNotLoaded(const QString& path, const QString& reason) {
    return moduleNotLoaded("TIFF", path, reason);
}

QString jpegModuleNotLoaded(const QString& path, const QString& reason) {
    return moduleNotLoaded("JPEG", path, reason);
}

} // namespace quorbel::picture_messages
