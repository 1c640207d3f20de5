// JPEG files on Linux: decoded by the program's JPEG module (JpegDecoder_libjpeg.cpp, with
// libjpeg), loaded at the first JPEG read. A start that shows no JPEG file maps no libjpeg.

#include "pictures/jpeg/JpegDecoder.h"

#include "pictures/DecoderModule.h"
#include "pictures/PictureMessages.h"

namespace quorbel::jpeg_decoder {

namespace {

const Functions& functions() {
    static const Functions* loaded = nullptr;
    if (!loaded)
        loaded = &decoder_module::functions<Functions>(modulePath(), kEntryName,
                                                       picture_messages::jpegModuleNotLoaded);
    return *loaded;
}

} // namespace

QString modulePath() {
    static const QString path = decoder_module::besideProgram(QUORBEL_JPEG_MODULE);
    return path;
}

int readHeader(const unsigned char* bytes, unsigned long size, Header* out) {
    return functions().readHeader(bytes, size, out);
}

int decodeRows(const unsigned char* bytes, unsigned long size, Target* target) {
    return functions().decodeRows(bytes, size, target);
}

} // namespace quorbel::jpeg_decoder
