// TIFF pages on Linux: decoded by the program's TIFF module (TiffDecoder_libtiff.cpp, with
// libtiff), loaded at the first TIFF read. A start that shows no TIFF file maps neither libtiff
// nor the libraries it pulls in.

#include "pictures/tiff/TiffDecoder.h"

#include "core/Error.h"
#include "pictures/DecoderModule.h"
#include "pictures/PictureMessages.h"

namespace quorbel::tiff_decoder {

namespace {

const Functions& functions() {
    static const Functions* loaded = nullptr;
    if (!loaded)
        loaded = &decoder_module::functions<Functions>(modulePath(), kEntryName,
                                                       picture_messages::tiffModuleNotLoaded);
    return *loaded;
}

} // namespace

QString modulePath() {
    static const QString path = decoder_module::besideProgram(QUORBEL_TIFF_MODULE);
    return path;
}

QImage decodeFirstPage(const QByteArray& data) {
    QImage image;
    switch (functions().decodeFirstPage(data, &image)) {
    case kDecoded:
        return image;
    case kBeyondLimit:
        throw Error(std::u16string(picture_messages::kOutOfMemory));
    default:
        return {};
    }
}

} // namespace quorbel::tiff_decoder
