// The JPEG decoder proper, with libjpeg: on Linux the JPEG module (built with the program, loaded
// at the first JPEG read), on Windows part of the program.
#include "pictures/jpeg/JpegDecoder.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <type_traits>

// jpeglib.h first: its configuration decides which messages jerror.h numbers, as in libjpeg.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <QColor>

#include "pictures/PictureLimits.h"

namespace quorbel::jpeg_decoder {

// The numbers users see are those of libjpeg's 6b interface; libjpeg-turbo built for the jpeg7 or
// jpeg8 interface numbers its messages differently.
static_assert(JERR_NO_SOI == kNoStartMarker, "libjpeg with the jpeg 6b message numbers is needed");
static_assert(JERR_OUT_OF_MEMORY == kOutOfMemory);

namespace {

// libjpeg reports a fault by calling back into us from its C frames; we leave them with longjmp,
// never with a C++ exception. Nothing between the setjmp and the longjmp may need a destructor,
// and everything that must survive the jump lives outside the function that calls setjmp.
struct ErrorManager {
    jpeg_error_mgr pub; // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
    bool warningsAreFaults;
    bool endExpected; // the bytes end where a scan begins: no premature end
    int faultScan;    // the input scan that the fault was found in
};

struct Decompressor {
    jpeg_decompress_struct info;
    ErrorManager error;
};

extern "C" {

static void onErrorExit(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// The warnings after which libjpeg goes on with data it made up: the file ends early (it
// supplies an end marker), a marker or a bad code stops a scan's data (the rest of the scan is
// left out), a restart marker is missing (the data up to the next one are skipped). The others
// lose nothing of the picture: bytes that are no marker, skipped; an unknown JFIF version, Adobe
// transform or ICC chunk; scan parameters that libjpeg corrects.
bool makesUpData(int code) {
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        return true;
    default:
        return false;
    }
}

static void onEmitMessage(j_common_ptr info, int level) {
    auto* error = reinterpret_cast<ErrorManager*>(info->err);
    // Level -1 is a warning about the data; higher levels are trace messages.
    const int code = error->pub.msg_code;
    if (level < 0 && error->warningsAreFaults && makesUpData(code) &&
        !(error->endExpected && code == JWRN_JPEG_EOF)) {
        error->faultScan = reinterpret_cast<j_decompress_ptr>(info)->input_scan_number;
        std::longjmp(error->jump, 1);
    }
}

static void onOutputMessage(j_common_ptr) {
    // The program keeps no log; faults reach the user as their message code.
}

} // extern "C"

void prepare(Decompressor& d) {
    d.info.err = jpeg_std_error(&d.error.pub);
    d.error.pub.error_exit = onErrorExit;
    d.error.pub.emit_message = onEmitMessage;
    d.error.pub.output_message = onOutputMessage;
    d.error.warningsAreFaults = false;
    d.error.endExpected = false;
    d.error.faultScan = 0;
}

// Destroying a struct that jpeg_create_decompress never set up is harmless: it is zeroed.
struct DecompressorGuard {
    Decompressor& d;
    ~DecompressorGuard() { jpeg_destroy_decompress(&d.info); }
};

// One pass of libjpeg over the bytes, with its error handling set up and torn down around it;
// the pass returns 0 or libjpeg's message code.
template <typename Pass> int withDecompressor(Pass pass) {
    Decompressor d{};
    prepare(d);
    const DecompressorGuard guard{d};
    return pass(&d);
}

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_BGRX; // QImage::Format_RGB32 in memory order
#else
constexpr J_COLOR_SPACE kRgb32Space = JCS_EXT_XRGB;
#endif

// What libjpeg will allocate for a full-size decode of this header, besides the picture we decode
// into. A file of several scans (progressive, or components in scans of their own) is decoded
// into a coefficient buffer of the whole picture first: per component, its blocks padded to its
// sampling factors, 64 coefficients of 2 bytes each. Every file also has buffers of a few rows of
// blocks per component for the inverse DCT and the upsampling; these are counted generously, as
// three times a band of the picture as high as the largest sampling factor's rows, in each
// component, at 1 byte a sample, plus a megabyte for tables.
qint64 decoderBytes(const jpeg_decompress_struct& info) {
    qint64 coefficients = 0;
    qint64 rows = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        const qint64 h = component.h_samp_factor;
        const qint64 v = component.v_samp_factor;
        const qint64 blocksWide = (qint64{component.width_in_blocks} + h - 1) / h * h;
        const qint64 blocksHigh = (qint64{component.height_in_blocks} + v - 1) / v * v;
        coefficients =
            saturatingSum(coefficients, saturatingProduct(saturatingProduct(blocksWide, blocksHigh),
                                                          sizeof(JBLOCK)));
        rows = saturatingSum(rows, saturatingProduct(blocksWide * DCTSIZE,
                                                     qint64{info.max_v_samp_factor} * DCTSIZE * 3));
    }
    const qint64 working = saturatingSum(rows, qint64{1} << 20);
    return jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info))
               ? saturatingSum(coefficients, working)
               : working;
}

// 0, or libjpeg's message code.
int headerPass(Decompressor* d, const JOCTET* bytes, unsigned long size, Header* out) {
    // Whatever does not begin with the start marker, an empty file included, is a file without
    // it; libjpeg's memory source would call an empty one "empty input" instead.
    if (size < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return JERR_NO_SOI;
    if (setjmp(d->error.jump) != 0)
        return d->error.pub.msg_code;
    jpeg_create_decompress(&d->info);
    jpeg_mem_src(&d->info, bytes, size);
    jpeg_read_header(&d->info, TRUE);
    out->width = static_cast<int>(d->info.image_width);
    out->height = static_cast<int>(d->info.image_height);
    switch (d->info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        out->cmyk = false;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        out->cmyk = true;
        break;
    default: // libjpeg has no conversion to RGB for it
        return JERR_CONVERSION_NOTIMPL;
    }
    out->adobe = d->info.saw_Adobe_marker != 0;
    out->decoderBytes = decoderBytes(d->info);
    return 0;
}

// CMYK comes out of libjpeg four bytes a pixel, as RGB32 does: convert each row in place.
void cmykToRgb32(unsigned char* row, int width, bool inverted) {
    for (int x = 0; x < width; ++x, row += 4) {
        int c = row[0], m = row[1], y = row[2], k = row[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        const QRgb rgb = qRgb((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
        std::memcpy(row, &rgb, sizeof rgb);
    }
}

int decodePass(Decompressor* d, const JOCTET* bytes, unsigned long size, Target* t) {
    if (setjmp(d->error.jump) != 0) {
        t->faultScan = d->error.faultScan;
        // Past its share of the limit libjpeg would spill the coefficient buffer to a backing
        // store, which this build does not have: for us that is memory it cannot have.
        return d->error.pub.msg_code == JERR_NO_BACKING_STORE ? JERR_OUT_OF_MEMORY
                                                              : d->error.pub.msg_code;
    }
    d->error.endExpected = t->endAt > 0;
    jpeg_create_decompress(&d->info);
    jpeg_mem_src(&d->info, bytes, size);
    // The header passed at the load, warnings and all; from here on a warning is a fault.
    jpeg_read_header(&d->info, TRUE);
    d->error.warningsAreFaults = true;

    d->info.out_color_space = t->header.cmyk ? JCS_CMYK : kRgb32Space;
    d->info.scale_num = 1;
    d->info.scale_denom = 1;
    d->info.dct_method = JDCT_ISLOW;
    d->info.do_fancy_upsampling = TRUE;
    d->info.do_block_smoothing = TRUE;
    d->info.quantize_colors = FALSE;
    // libjpeg's own count of what it allocates holds it to what the caller leaves it; 0 would mean
    // no limit at all.
    d->info.mem->max_memory_to_use = static_cast<long>(std::max<qint64>(1, t->decoderBudget));
    // A file of several scans (progressive ones) is read in libjpeg's buffered-image mode, scan
    // by scan, noting where each begins: all of them are read before any row is out, so a fault
    // shows first, and the file can then be read again up to the scan with the fault, which gives
    // the picture as the scans before it make it, as libjpeg makes it of those scans alone.
    t->multipleScans = jpeg_has_multiple_scans(&d->info) != 0;
    d->info.buffered_image = t->multipleScans ? TRUE : FALSE;
    jpeg_start_decompress(&d->info);
    if (t->multipleScans) {
        for (;;) {
            const int got = jpeg_consume_input(&d->info);
            // The memory source never suspends: at the end of the bytes it supplies an end marker.
            if (got == JPEG_REACHED_EOI || got == JPEG_SUSPENDED)
                break;
            if (got == JPEG_REACHED_SOS) {
                // Just past the scan's header: the marker, then 6 bytes and 2 per component.
                const auto header = static_cast<unsigned long>(2 + 6 + 2 * d->info.comps_in_scan);
                const auto read = static_cast<unsigned long>(d->info.src->next_input_byte - bytes);
                t->scanAt = read >= header && read <= size ? read - header : 0;
            }
        }
        jpeg_start_output(&d->info, d->info.input_scan_number);
    }
    if (d->info.output_width != static_cast<JDIMENSION>(t->header.width) ||
        d->info.output_height != static_cast<JDIMENSION>(t->header.height) ||
        d->info.output_components != 4)
        return JERR_BAD_J_COLORSPACE;

    constexpr JDIMENSION kRowsPerCall = 16;
    while (d->info.output_scanline < d->info.output_height) {
        const JDIMENSION first = d->info.output_scanline;
        const JDIMENSION count = std::min(kRowsPerCall, d->info.output_height - first);
        JSAMPROW rows[kRowsPerCall];
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = t->bits + static_cast<qsizetype>(first + i) * t->bytesPerLine;
        const JDIMENSION got = jpeg_read_scanlines(&d->info, rows, count);
        if (t->header.cmyk) {
            for (JDIMENSION i = 0; i < got; ++i)
                cmykToRgb32(rows[i], t->header.width, t->header.adobe);
        }
        t->rowsDone = static_cast<int>(first + got);
    }
    // Every row is out. jpeg_finish_decompress would only read on to the end marker, and a file
    // that lacks it or has bytes after it is still a whole picture.
    return 0;
}

} // namespace

int readHeader(const unsigned char* bytes, unsigned long size, Header* out) {
    return withDecompressor([&](Decompressor* d) { return headerPass(d, bytes, size, out); });
}

int decodeRows(const unsigned char* bytes, unsigned long size, Target* target) {
    return withDecompressor([&](Decompressor* d) { return decodePass(d, bytes, size, target); });
}

} // namespace quorbel::jpeg_decoder

#ifndef _WIN32
extern "C" Q_DECL_EXPORT const quorbel::jpeg_decoder::Functions* quorbelJpegDecoder() {
    static constexpr quorbel::jpeg_decoder::Functions functions{quorbel::jpeg_decoder::readHeader,
                                                                quorbel::jpeg_decoder::decodeRows};
    return &functions;
}

static_assert(std::is_same_v<decltype(&quorbelJpegDecoder), quorbel::jpeg_decoder::Entry>);
#endif
