// TIFF pages on Linux: decoded by the program's TIFF module (TiffDecoder_libtiff.cpp, with
// libtiff), loaded at the first TIFF read. A start that shows no TIFF file maps neither libtiff
// nor the libraries it pulls in.

#include "TiffDecoder.h"

#include <cstring>

#include "DecoderModule.h"
#include "PictureMessages.h"
#include "Text.h"
#include "TiffModule.h"

namespace quorbel {

namespace {

tiff_module::Entry entry() {
    static tiff_module::Entry loaded = nullptr;
    if (!loaded) {
        void* symbol = decoder_module::entry(tiffModulePath(), tiff_module::kEntryName,
                                             picture_messages::tiffModuleNotLoaded);
        static_assert(sizeof symbol == sizeof loaded);
        std::memcpy(&loaded, &symbol, sizeof loaded);
    }
    return loaded;
}

} // namespace

QString tiffModulePath() {
    static const QString path = decoder_module::besideProgram(QUORBEL_TIFF_MODULE);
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
