// TIFF pages on Linux: decoded by the program's TIFF module (TiffDecoder_libtiff.cpp, with
// libtiff), loaded at the first TIFF read. A start that shows no TIFF file maps neither libtiff
// nor the libraries it pulls in.

#include "TiffDecoder.h"

#include <cstring>

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "PictureMessages.h"
#include "Text.h"
#include "TiffModule.h"

namespace quorbel {

namespace {

[[noreturn]] void notLoaded(const QString& path, const char* loaderText) {
    // The loader's text starts with the module's own path, which the message already names.
    QString reason = QString::fromLocal8Bit(loaderText ? loaderText : "");
    const QString prefix = path + QStringLiteral(": ");
    if (reason.startsWith(prefix)) {
        reason.remove(0, prefix.size());
        if (!reason.isEmpty())
            reason[0] = reason[0].toUpper();
    }
    throw Error(picture_messages::tiffModuleNotLoaded(path, reason).toStdU16String());
}

tiff_module::Entry entry() {
    // Loaded once for the run; a module that cannot be loaded is tried again at the next TIFF
    // file, each time with its box.
    static tiff_module::Entry loaded = nullptr;
    if (loaded)
        return loaded;
    const QString path = tiffModulePath();
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        notLoaded(path, ::dlerror());
    void* symbol = ::dlsym(module, tiff_module::kEntryName);
    if (!symbol) {
        const QByteArray text = ::dlerror();
        ::dlclose(module);
        notLoaded(path, text.constData());
    }
    static_assert(sizeof symbol == sizeof loaded);
    std::memcpy(&loaded, &symbol, sizeof loaded);
    return loaded;
}

} // namespace

QString tiffModulePath() {
    // The same place relative to the program file in the build tree as installed: bin/ and
    // <libdir>/quorbel/ (CMake gives the path between them).
    static const QString path =
        QDir::cleanPath(QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).path() +
                        QStringLiteral("/" QUORBEL_TIFF_MODULE));
    return path;
}

QImage decodeTiff(const QByteArray& data) {
    QImage image;
    switch (entry()(data, image)) {
    case tiff_module::kDecoded:
        return image;
    case tiff_module::kBeyondLimit:
        throw Error(std::u16string(picture_messages::kOutOfMemory));
    default:
        return {};
    }
}

} // namespace quorbel
