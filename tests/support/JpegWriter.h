#pragma once

#include <QByteArray>
#include <QImage>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace quorbel::test {

// A JPEG file of image, written by libjpeg itself: the program's own libjpeg is the only one a
// Windows build may hold (Qt's JPEG plug-in brings another under the same names).
inline QByteArray encodeJpeg(const QImage& source, int quality = 90, bool progressive = false) {
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    errors.error_exit = [](j_common_ptr) {
        std::fputs("libjpeg could not encode a test picture\n", stderr);
        std::abort();
    };
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = static_cast<JDIMENSION>(image.width());
    info.image_height = static_cast<JDIMENSION>(image.height());
    info.input_components = 4;
    // RGB32 in memory order.
    info.in_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(image.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

struct JpegReferenceFailure {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

extern "C" inline void jpegReferenceFails(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegReferenceFailure*>(info->err)->jump, 1);
}

extern "C" inline void jpegReferenceSaysNothing(j_common_ptr) {}

// libjpeg on its own, as djpeg decodes: warnings go by unshown; full size, accurate integer DCT,
// fancy upsampling, block smoothing, into 32-bit pixels as Qt lays out RGB32. A null image where
// libjpeg gives up.
inline QImage referenceDecode(const QByteArray& bytes) {
    jpeg_decompress_struct info{};
    JpegReferenceFailure failure{};
    info.err = jpeg_std_error(&failure.pub);
    failure.pub.error_exit = jpegReferenceFails;
    failure.pub.output_message = jpegReferenceSaysNothing;
    if (setjmp(failure.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    info.dct_method = JDCT_ISLOW;
    info.do_fancy_upsampling = TRUE;
    info.do_block_smoothing = TRUE;
    jpeg_start_decompress(&info);
    QImage image(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

} // namespace quorbel::test
