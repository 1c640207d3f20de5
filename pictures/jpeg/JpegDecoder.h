#pragma once

#include <QString>
#include <QtGlobal>

// What of libjpeg the JPEG loader uses, behind plain types: on Linux it lives in a module of the
// program's own that the first JPEG read loads (JpegDecoder_posix.cpp), so that a start maps no
// libjpeg; on Windows it is linked in. Every function returns 0 or libjpeg's message code, in its
// 6b interface's numbering, and throws nothing.
namespace quorbel::jpeg_decoder {

// libjpeg's codes that the loader gives itself: a picture that does not fit in memory, a file
// without the start marker.
inline constexpr int kOutOfMemory = 54;
inline constexpr int kNoStartMarker = 53;

struct Header {
    int width;
    int height;
    bool cmyk;           // four components: CMYK, or YCCK that libjpeg turns into CMYK
    bool adobe;          // Adobe writes CMYK inverted
    qint64 decoderBytes; // libjpeg's own buffers for the full decode
};

// The header only. A colour space that libjpeg cannot turn into RGB is refused here.
int readHeader(const unsigned char* bytes, unsigned long size, Header* out);

struct Target {
    unsigned char* bits; // RGB32, header.width by header.height
    qsizetype bytesPerLine;
    Header header;
    qint64 decoderBudget; // what libjpeg may allocate; past it the decode fails out of memory
    // Where the bytes given end, at the start of a scan (the memory source then supplies an end
    // marker there), or 0 where they are the whole file.
    unsigned long endAt;
    int rowsDone;         // out
    bool multipleScans;   // out
    int faultScan;        // out: the input scan of the fault, if one was found
    unsigned long scanAt; // out: where the last scan begun began
};

// The picture at full size, at libjpeg's best quality, into target->bits, row by row; a fault in
// the data stops it there (target->rowsDone rows are out).
int decodeRows(const unsigned char* bytes, unsigned long size, Target* target);

#ifndef _WIN32
// Where the JPEG module is looked for: beside the TIFF module, in <libdir>/quorbel/.
QString modulePath();

// The boundary with the module: one function, found by name, that gives the two above.
struct Functions {
    int (*readHeader)(const unsigned char* bytes, unsigned long size, Header* out);
    int (*decodeRows)(const unsigned char* bytes, unsigned long size, Target* target);
};
inline constexpr char kEntryName[] = "quorbelJpegDecoder";
using Entry = const Functions* (*)();
#endif

} // namespace quorbel::jpeg_decoder
