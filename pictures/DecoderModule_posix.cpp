#include "pictures/DecoderModule.h"

#include <dlfcn.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Error.h"
#include "core/Text.h"

namespace quorbel::decoder_module {

namespace {

[[noreturn]] void fail(const QString& path, const char* loaderText,
                       QString (*notLoaded)(const QString&, const QString&)) {
    // The loader's text starts with the module's own path, which the message already names.
    QString reason = QString::fromLocal8Bit(loaderText ? loaderText : "");
    const QString prefix = path + QStringLiteral(": ");
    if (reason.startsWith(prefix)) {
        reason.remove(0, prefix.size());
        if (!reason.isEmpty())
            reason[0] = reason[0].toUpper();
    }
    throw Error(notLoaded(path, reason).toStdU16String());
}

} // namespace

QString besideProgram(const char* fromBin) {
    // The same place relative to the program file in the build tree as installed: bin/ and
    // <libdir>/quorbel/.
    return QDir::cleanPath(
        QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).path() +
        QLatin1Char('/') + QString::fromUtf8(fromBin));
}

void* entry(const QString& path, const char* entryName,
            QString (*notLoaded)(const QString& path, const QString& reason)) {
    // A module stays loaded for the run: dlopen of a loaded one only counts it again.
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        fail(path, ::dlerror(), notLoaded);
    void* symbol = ::dlsym(module, entryName);
    if (!symbol) {
        const QByteArray text = ::dlerror();
        ::dlclose(module);
        fail(path, text.constData(), notLoaded);
    }
    return symbol;
}

} // namespace quorbel::decoder_module
