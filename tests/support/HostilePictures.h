#pragma once

// Small picture files whose headers claim huge pictures, built in memory, for the limits test and
// the limits benchmark. Each comes with what loading and drawing it must end in.

#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "pictures/PictureMessages.h"
#include "tests/support/LittleEndian.h"
#include "tests/support/ProcStatus.h"

namespace quorbel::hostile {

using quorbel::test::statusBytes;

#ifndef _WIN32
// What a child run's work returned, and how far the child's resident set rose above what it was
// before the work began.
struct ChildRun {
    QByteArray output;
    qint64 peakGrowth;
};

// Runs work in a forked child, so that the peak it reaches is its own and a decoder that goes
// wrong takes only the child with it. nullopt when the child does not report.
inline std::optional<ChildRun> runInChild(const std::function<QByteArray()>& work) {
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        ::close(fds[0]);
        // 5 resets the peak to the present resident set (Linux 4.0 and later).
        std::ofstream("/proc/self/clear_refs") << "5";
        const qint64 before = statusBytes("VmRSS:");
        const QByteArray output = work();
        const qint64 growth = statusBytes("VmHWM:") - before;
        const QByteArray report =
            QByteArray(reinterpret_cast<const char*>(&growth), sizeof growth) + output;
        const ssize_t written =
            ::write(fds[1], report.constData(), static_cast<size_t>(report.size()));
        ::_exit(written == report.size() ? 0 : 1);
    }
    ::close(fds[1]);
    QByteArray report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, got);
    ::close(fds[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        report.size() < qsizetype(sizeof(qint64)))
        return std::nullopt;
    qint64 growth = 0;
    std::memcpy(&growth, report.constData(), sizeof growth);
    return ChildRun{report.mid(sizeof growth), growth};
}
#endif

enum class Outcome {
    RefusedAtLoad,     // the load throws
    RefusedAtFirstUse, // an icon: its first size() or draw() throws
    Decoded,           // loads and draws, within the limit
};

struct Case {
    const char* name;
    QString fileName;
    QByteArray bytes;
    Outcome outcome;
    QString message; // for the refusals
    QSize size;      // for the decoded ones
};

inline void appendLe16(QByteArray& to, quint32 value) {
    test::putLe16(to, value);
}
inline void appendLe32(QByteArray& to, quint32 value) {
    test::putLe32(to, value);
}
inline void appendBe16(QByteArray& to, quint32 value) {
    test::putBe16(to, value);
}
inline void appendBe32(QByteArray& to, quint32 value) {
    test::putBe32(to, value);
}

// ---- JPEG ------------------------------------------------------------------------------------

// A grey JPEG of one flat colour (128) in the least bytes a Huffman-coded file can have: every
// code one bit long. Baseline: a DC and an end-of-block code per block, 2 bits. Progressive:
// only the first DC scan, 1 bit per block; the missing AC scans leave the AC coefficients 0.
inline QByteArray flatGreyJpeg(int width, int height, bool progressive) {
    QByteArray j("\xff\xd8", 2);
    j += QByteArray("\xff\xdb\x00\x43\x00", 5) + QByteArray(64, '\x01');
    j += progressive ? QByteArray("\xff\xc2", 2) : QByteArray("\xff\xc0", 2);
    appendBe16(j, 11);
    j.append('\x08');
    appendBe16(j, static_cast<quint32>(height));
    appendBe16(j, static_cast<quint32>(width));
    j += QByteArray("\x01\x01\x11\x00", 4);
    // One code of length 1 for symbol 0: a DC difference of 0, or end of block.
    const QByteArray oneCode = QByteArray("\x01", 1) + QByteArray(15, '\0') + QByteArray(1, '\0');
    j += QByteArray("\xff\xc4\x00\x14\x00", 5) + oneCode;
    if (!progressive)
        j += QByteArray("\xff\xc4\x00\x14\x10", 5) + oneCode;
    j += QByteArray("\xff\xda\x00\x08\x01\x01\x00", 7);
    j += progressive ? QByteArray("\x00\x00\x00", 3) : QByteArray("\x00\x3f\x00", 3);
    const qint64 blocks = qint64{(width + 7) / 8} * ((height + 7) / 8);
    const qint64 bits = blocks * (progressive ? 1 : 2);
    j += QByteArray(static_cast<qsizetype>((bits + 7) / 8), '\0');
    j += QByteArray("\xff\xd9", 2);
    return j;
}

// A real file with its frame header (SOF0 or SOF2) made to claim width by height.
inline QByteArray jpegClaiming(QByteArray jpeg, int width, int height) {
    qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (sof < 0)
        sof = jpeg.indexOf(QByteArray("\xff\xc2", 2));
    if (sof < 0)
        return {};
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xFF);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

// ---- GIF -------------------------------------------------------------------------------------

// A screen of screenWidth by screenHeight with one frame at (0, 0), a two-colour table and
// LZW data of zero codes padded so that the file is exactly fileSize bytes.
inline QByteArray gifClaiming(int screenWidth, int screenHeight, int frameWidth, int frameHeight,
                              int fileSize) {
    QByteArray g("GIF89a");
    appendLe16(g, static_cast<quint32>(screenWidth));
    appendLe16(g, static_cast<quint32>(screenHeight));
    g += QByteArray("\x80\x00\x00", 3);             // global table of 2 colours
    g += QByteArray("\x00\x00\x00\xff\xff\xff", 6); // black, white
    g += QByteArray("\x2c\x00\x00\x00\x00", 5);     // the frame at (0, 0)
    appendLe16(g, static_cast<quint32>(frameWidth));
    appendLe16(g, static_cast<quint32>(frameHeight));
    g += QByteArray("\x00\x02", 2); // no local table; LZW code size 2
    // Sub-blocks of zero bytes: code 0 again and again, a valid stream of black pixels.
    qsizetype data = fileSize - g.size() - 2; // the terminator and the trailer
    while (data > 0) {
        const qsizetype block = std::min<qsizetype>(255, data - 1);
        if (block <= 0) {
            g.append('\x01');
            g.append('\0');
            data -= 2;
            continue;
        }
        g.append(static_cast<char>(block));
        g += QByteArray(block, '\0');
        data -= block + 1;
    }
    g += QByteArray("\x00\x3b", 2);
    return g;
}

// ---- BMP -------------------------------------------------------------------------------------

// A run-length coded 8-bit bitmap of width by height with a full colour table: a few runs on
// the bottom rows, then the end-of-bitmap code, padded to about fileSize bytes.
inline QByteArray rleBitmapClaiming(int width, int height, int fileSize) {
    QByteArray runs;
    while (runs.size() < fileSize - 54 - 1024 - 2) {
        runs.append(static_cast<char>(std::min(width, 255))); // run length
        runs.append('\x01');                                  // colour 1
        runs += QByteArray("\x00\x00", 2);                    // end of line
    }
    runs += QByteArray("\x00\x01", 2); // end of bitmap
    QByteArray b("BM");
    appendLe32(b, static_cast<quint32>(54 + 1024 + runs.size()));
    appendLe32(b, 0);
    appendLe32(b, 54 + 1024);
    appendLe32(b, 40);
    appendLe32(b, static_cast<quint32>(width));
    appendLe32(b, static_cast<quint32>(height));
    appendLe16(b, 1);
    appendLe16(b, 8);
    appendLe32(b, 1); // BI_RLE8
    appendLe32(b, static_cast<quint32>(runs.size()));
    appendLe32(b, 2835);
    appendLe32(b, 2835);
    appendLe32(b, 256);
    appendLe32(b, 0);
    for (int i = 0; i < 256; ++i)
        appendLe32(b, static_cast<quint32>(i * 0x010101));
    return b + runs;
}

// ---- PNG -------------------------------------------------------------------------------------

inline quint32 crc32(QByteArrayView bytes) {
    quint32 c = 0xFFFFFFFFu;
    for (char byte : bytes) {
        c ^= static_cast<uchar>(byte);
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

inline QByteArray pngChunk(const char* type, const QByteArray& data) {
    QByteArray chunk;
    appendBe32(chunk, static_cast<quint32>(data.size()));
    const QByteArray body = QByteArray(type) + data;
    chunk += body;
    appendBe32(chunk, crc32(body));
    return chunk;
}

// A PNG of width by height, 8 bits a sample, of colourType (0 grey, 6 RGBA) whose image data
// are the given bytes.
inline QByteArray pngWith(quint32 width, quint32 height, int colourType, const QByteArray& idat) {
    QByteArray header;
    appendBe32(header, width);
    appendBe32(header, height);
    header.append('\x08');
    header.append(static_cast<char>(colourType));
    header += QByteArray(3, '\0');
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", idat) +
           pngChunk("IEND", {});
}

// A zlib stream of n zero bytes (qCompress without Qt's length in front).
inline QByteArray zlibZeros(qsizetype n) {
    return qCompress(QByteArray(n, '\0'), 9).mid(4);
}

// A flat black grey PNG that decodes for real: each row its filter byte and zero pixels.
inline QByteArray flatGreyPng(int width, int height) {
    return pngWith(static_cast<quint32>(width), static_cast<quint32>(height), 0,
                   zlibZeros(qsizetype{width + 1} * height));
}

// ---- TIFF ------------------------------------------------------------------------------------

// A little-endian TIFF with one grey page of width by height in one strip of the given data and
// compression (1 none, 8 Deflate).
inline QByteArray greyTiff(quint32 width, quint32 height, int compression,
                           const QByteArray& strip) {
    QByteArray t("II*\0", 4);
    appendLe32(t, 8);
    struct Entry {
        quint16 tag;
        quint16 type;
        quint32 value;
    };
    const quint32 stripAt = 8 + 2 + 10 * 12 + 4;
    const Entry entries[] = {
        {256, 4, width},   {257, 4, height},
        {258, 3, 8},       {259, 3, static_cast<quint32>(compression)},
        {262, 3, 1}, // black is zero
        {273, 4, stripAt}, {277, 3, 1},
        {278, 4, height},  {279, 4, static_cast<quint32>(strip.size())},
        {284, 3, 1},
    };
    appendLe16(t, 10);
    for (const Entry& e : entries) {
        appendLe16(t, e.tag);
        appendLe16(t, e.type);
        appendLe32(t, 1);
        if (e.type == 3) {
            appendLe16(t, e.value);
            appendLe16(t, 0);
        } else {
            appendLe32(t, e.value);
        }
    }
    appendLe32(t, 0); // no next page
    return t + strip;
}

// The layout of a little-endian TIFF page for tiffWith: strips (one a plane, the whole height)
// or tiles of tileWidth by tileHeight.
struct TiffLayout {
    quint32 width;
    quint32 height;
    quint16 bits = 8;
    quint16 samples = 1;
    quint16 photometric = 1; // black is zero
    quint16 compression = 1;
    quint16 planar = 1; // 2: a plane a sample
    quint32 tileWidth = 0;
    quint32 tileHeight = 0;
};

// A page of that layout whose strips or tiles all hold the same bytes, block.
inline QByteArray tiffWith(const TiffLayout& l, const QByteArray& block) {
    const bool tiled = l.tileWidth > 0 && l.tileHeight > 0;
    const quint32 planes = l.planar == 2 ? l.samples : 1;
    const quint32 perPlane = tiled ? ((l.width + l.tileWidth - 1) / l.tileWidth) *
                                         ((l.height + l.tileHeight - 1) / l.tileHeight)
                                   : 1;
    const quint32 blocks = planes * perPlane;
    struct Entry {
        quint16 tag;
        quint16 type; // 3 SHORT, 4 LONG
        quint32 count;
        quint32 value;          // where it fits in the entry
        QByteArray outOfLine{}; // else its values, placed after the directory
    };
    QByteArray bits;
    for (quint32 i = 0; i < l.samples; ++i)
        appendLe16(bits, l.bits);
    std::vector<Entry> entries = {{256, 4, 1, l.width},
                                  {257, 4, 1, l.height},
                                  {258, 3, l.samples, l.bits, l.samples > 2 ? bits : QByteArray()},
                                  {259, 3, 1, l.compression},
                                  {262, 3, 1, l.photometric}};
    if (!tiled)
        entries.push_back({273, 4, blocks, 0});
    entries.push_back({277, 3, 1, l.samples});
    if (!tiled)
        entries.push_back({278, 4, 1, l.height});
    if (!tiled)
        entries.push_back({279, 4, blocks, static_cast<quint32>(block.size())});
    entries.push_back({284, 3, 1, l.planar});
    if (tiled) {
        entries.push_back({322, 4, 1, l.tileWidth});
        entries.push_back({323, 4, 1, l.tileHeight});
        entries.push_back({324, 4, blocks, 0});
        entries.push_back({325, 4, blocks, static_cast<quint32>(block.size())});
    }
    const quint32 directoryEnd = 8 + 2 + static_cast<quint32>(entries.size()) * 12 + 4;
    quint32 at = directoryEnd;
    for (Entry& e : entries) {
        if (e.count > (e.type == 3 ? 2u : 1u) && e.outOfLine.isEmpty())
            e.outOfLine = QByteArray(static_cast<qsizetype>(e.count) * 4, '\0'); // filled below
        at += static_cast<quint32>(e.outOfLine.size());
    }
    const quint32 blockAt = at;
    QByteArray t("II*\0", 4);
    appendLe32(t, 8);
    appendLe16(t, static_cast<quint32>(entries.size()));
    quint32 lineAt = directoryEnd;
    for (Entry& e : entries) {
        if ((e.tag == 273 || e.tag == 324) || (e.tag == 279 || e.tag == 325)) {
            const bool offsets = e.tag == 273 || e.tag == 324;
            QByteArray values;
            for (quint32 i = 0; i < e.count; ++i)
                appendLe32(values, offsets ? blockAt : static_cast<quint32>(block.size()));
            if (e.count == 1)
                e.value = offsets ? blockAt : static_cast<quint32>(block.size());
            else
                e.outOfLine = values;
        }
        appendLe16(t, e.tag);
        appendLe16(t, e.type);
        appendLe32(t, e.count);
        if (!e.outOfLine.isEmpty()) {
            appendLe32(t, lineAt);
            lineAt += static_cast<quint32>(e.outOfLine.size());
        } else if (e.type == 3) {
            appendLe16(t, e.value);
            appendLe16(t, e.count == 2 ? e.value : 0);
        } else {
            appendLe32(t, e.value);
        }
    }
    appendLe32(t, 0); // no next page
    for (const Entry& e : entries)
        t += e.outOfLine;
    return t + block;
}

// ---- ICO -------------------------------------------------------------------------------------

// An icon file of one image whose directory entry says 0 (256) by 0 and whose data are image.
inline QByteArray iconHolding(const QByteArray& image) {
    QByteArray i("\0\0\1\0\1\0", 6);
    i += QByteArray("\x00\x00\x00\x00\x01\x00\x20\x00", 8);
    appendLe32(i, static_cast<quint32>(image.size()));
    appendLe32(i, 22);
    return i + image;
}

// A 32-bit icon bitmap header claiming width by height (the mask's rows counted in the height, as
// icons do), followed by a few bytes of pixels.
inline QByteArray iconBitmapClaiming(qint32 width, qint32 height) {
    QByteArray b;
    appendLe32(b, 40);
    appendLe32(b, static_cast<quint32>(width));
    appendLe32(b, static_cast<quint32>(height * 2));
    appendLe16(b, 1);
    appendLe16(b, 32);
    b += QByteArray(24, '\0');
    return b + QByteArray(1000, '\x7f');
}

// A bitmap with a header of headerSize bytes (12: the core header with 16-bit sizes; 16 to 64: an
// OS/2 2.x header cut to that length; 52 and 56: Windows headers with their masks), a table of
// 256 grey colours for 8 bits or less, and payload as its pixels.
inline QByteArray bitmapHeaderForm(quint32 headerSize, qint32 width, qint32 height,
                                   quint16 bitsPerPixel, quint32 compression,
                                   const QByteArray& payload) {
    QByteArray h;
    appendLe32(h, headerSize);
    if (headerSize == 12) {
        appendLe16(h, static_cast<quint16>(width));
        appendLe16(h, static_cast<quint16>(height));
        appendLe16(h, 1);
        appendLe16(h, bitsPerPixel);
    } else {
        appendLe32(h, static_cast<quint32>(width));
        appendLe32(h, static_cast<quint32>(height));
        appendLe16(h, 1);
        appendLe16(h, bitsPerPixel);
        appendLe32(h, compression);
        appendLe32(h, static_cast<quint32>(payload.size()));
        h += QByteArray(16, '\0');
        for (const quint32 mask : {0xFF0000u, 0xFF00u, 0xFFu, 0u})
            appendLe32(h, mask);
        h.resize(headerSize, '\0');
    }
    QByteArray table;
    if (bitsPerPixel <= 8)
        for (int i = 0; i < 256; ++i)
            appendLe32(table, static_cast<quint32>(i * 0x010101));
    const auto pixelsAt = static_cast<quint32>(14 + h.size() + table.size());
    QByteArray b("BM");
    appendLe32(b, pixelsAt + static_cast<quint32>(payload.size()));
    appendLe32(b, 0);
    appendLe32(b, pixelsAt);
    return b + h + table + payload;
}

// Runs of colour 1 ending each row, then the end of the bitmap, in about bytes bytes.
inline QByteArray rle8Runs(int width, int bytes) {
    QByteArray runs;
    while (runs.size() < bytes - 2) {
        runs.append(static_cast<char>(std::min(width, 255)));
        runs.append('\x01');
        runs += QByteArray("\x00\x00", 2);
    }
    return runs + QByteArray("\x00\x01", 2);
}

// ---- the cases -------------------------------------------------------------------------------

// progressiveFixture: the bytes of tests/data/jpeg_progressive.jpg (4:4:4 colour, progressive).
inline std::vector<Case> cases(const QByteArray& progressiveFixture) {
    namespace msg = quorbel::picture_messages;
    const QString outOfMemory = QString::fromUtf16(msg::kOutOfMemory);
    const QString jpegOutOfMemory = msg::jpegError(54); // libjpeg's JERR_OUT_OF_MEMORY
    std::vector<Case> all;
    // The picture (529 MB) fits, and libjpeg's coefficient buffer of 6 bytes a pixel does not.
    all.push_back({"progressive JPEG 11500 x 11500",
                   "progressive.jpg",
                   jpegClaiming(progressiveFixture, 11500, 11500),
                   Outcome::RefusedAtLoad,
                   jpegOutOfMemory,
                   {}});
    all.push_back({"baseline JPEG 11500 x 11500",
                   "baseline.jpg",
                   flatGreyJpeg(11500, 11500, false),
                   Outcome::Decoded,
                   {},
                   {11500, 11500}});
    // Grey: 2 bytes a pixel of coefficients and 4 of picture.
    all.push_back({"progressive JPEG 8000 x 8000",
                   "progressive-fits.jpg",
                   flatGreyJpeg(8000, 8000, true),
                   Outcome::Decoded,
                   {},
                   {8000, 8000}});
    all.push_back({"379-byte GIF, screen and frame 60000 x 60000",
                   "screen.gif",
                   gifClaiming(60000, 60000, 60000, 60000, 379),
                   Outcome::RefusedAtLoad,
                   QString::fromUtf16(msg::kGifTruncated),
                   {}});
    // Qt's decoder believes a screen up to ten times the frame's size.
    all.push_back({"379-byte GIF, screen 20000 x 20000",
                   "screen-over.gif",
                   gifClaiming(20000, 20000, 2000, 2000, 379),
                   Outcome::RefusedAtLoad,
                   outOfMemory,
                   {}});
    // A small frame on a large screen is a real GIF: the rest is background.
    all.push_back({"379-byte GIF, screen 10000 x 10000",
                   "screen-fits.gif",
                   gifClaiming(10000, 10000, 1000, 1000, 379),
                   Outcome::Decoded,
                   {},
                   {10000, 10000}});
    // Run-length coding describes any number of rows in a few bytes: only the size counts.
    all.push_back({"1.5 KB RLE bitmap, 100 x 2000000",
                   "rle-over.bmp",
                   rleBitmapClaiming(100, 2000000, 1536),
                   Outcome::RefusedAtLoad,
                   outOfMemory,
                   {}});
    all.push_back({"1.5 KB RLE bitmap, 16 x 2000000",
                   "rle-fits.bmp",
                   rleBitmapClaiming(16, 2000000, 1536),
                   Outcome::Decoded,
                   {},
                   {16, 2000000}});
    // The header forms the bitmap decoder reads besides the 40-byte one: rows the file cannot
    // hold are refused before anything is allocated, runs are counted by their size.
    const QString bitmapTruncated = QString::fromUtf16(msg::kBitmapTruncated);
    all.push_back({"OS/2 2.x 16-byte header, 100000 x 100000 at 24 bits in 1 KB",
                   "os2v2.bmp",
                   bitmapHeaderForm(16, 100000, 100000, 24, 0, QByteArray(1000, '\x7f')),
                   Outcome::RefusedAtLoad,
                   bitmapTruncated,
                   {}});
    all.push_back({"core header, 65535 x 65535 at 24 bits in 1 KB",
                   "core.bmp",
                   bitmapHeaderForm(12, 65535, 65535, 24, 0, QByteArray(1000, '\x7f')),
                   Outcome::RefusedAtLoad,
                   bitmapTruncated,
                   {}});
    all.push_back({"52-byte header, 32-bit fields, 2^31-1 x -2^31 in 1 KB",
                   "fields.bmp",
                   bitmapHeaderForm(52, INT32_MAX, INT32_MIN, 32, 3, QByteArray(1000, '\x7f')),
                   Outcome::RefusedAtLoad,
                   bitmapTruncated,
                   {}});
    all.push_back({"56-byte header, 1.5 KB of runs, 100 x 2000000",
                   "rle56-over.bmp",
                   bitmapHeaderForm(56, 100, 2000000, 8, 1, rle8Runs(100, 1536)),
                   Outcome::RefusedAtLoad,
                   outOfMemory,
                   {}});
    all.push_back({"OS/2 2.x 64-byte header, 1.5 KB of runs, 16 x 2000000",
                   "rle64-fits.bmp",
                   bitmapHeaderForm(64, 16, 2000000, 8, 1, rle8Runs(16, 1536)),
                   Outcome::Decoded,
                   {},
                   {16, 2000000}});
    all.push_back({"PNG 100000 x 100000 in 69 bytes",
                   "claims.png",
                   pngWith(100000, 100000, 6, zlibZeros(64)),
                   Outcome::RefusedAtLoad,
                   QString::fromUtf16(msg::kImageDataUnreadable),
                   {}});
    // Enough bytes to inflate to its 576 MB, were they real.
    all.push_back({"PNG 12000 x 12000 RGBA",
                   "over.png",
                   pngWith(12000, 12000, 6, QByteArray(600 * 1024, '\x55')),
                   Outcome::RefusedAtLoad,
                   outOfMemory,
                   {}});
    all.push_back({"PNG 8000 x 8000 grey",
                   "fits.png",
                   flatGreyPng(8000, 8000),
                   Outcome::Decoded,
                   {},
                   {8000, 8000}});
    all.push_back({"TIFF 100000 x 100000 uncompressed in 1 KB",
                   "claims.tif",
                   greyTiff(100000, 100000, 1, QByteArray(1000, '\0')),
                   Outcome::RefusedAtLoad,
                   QString::fromUtf16(msg::kInvalidImage),
                   {}});
    all.push_back({"TIFF 100000 x 100000 Deflate",
                   "over.tif",
                   greyTiff(100000, 100000, 8, QByteArray(10 * 1024 * 1024, '\x55')),
                   Outcome::RefusedAtLoad,
                   outOfMemory,
                   {}});
    all.push_back({"TIFF 8000 x 8000 grey Deflate",
                   "fits.tif",
                   greyTiff(8000, 8000, 8, zlibZeros(qsizetype{8000} * 8000)),
                   Outcome::Decoded,
                   {},
                   {8000, 8000}});
    // Layouts libtiff reads on Linux (the imaging component reads TIFF on Windows).
#ifndef _WIN32
    // Sixteen pixels in one tile of 4 GiB: refused before libtiff allocates the tile.
    all.push_back({"TIFF 16 x 16 in a tile of 65536 x 65536",
                   "tile.tif",
                   tiffWith({16, 16, 8, 1, 1, 8, 1, 65536, 65536}, zlibZeros(256)),
                   Outcome::RefusedAtLoad,
                   outOfMemory,
                   {}});
    // 16-bit RGB in planes, 12 MP: the picture at 4 bytes a pixel and one plane's strip.
    all.push_back({"TIFF 4000 x 3000 16-bit RGB in planes",
                   "planes.tif",
                   // Each plane's strip holds what would fill all three, so that the file could.
                   tiffWith({4000, 3000, 16, 3, 2, 8, 2}, zlibZeros(qsizetype{4000} * 3000 * 6)),
                   Outcome::Decoded,
                   {},
                   {4000, 3000}});
#endif
    all.push_back({"TIFF 30000 x 30000 16-bit RGB tiles, JPEG",
                   "tiles.tif",
                   tiffWith({30000, 30000, 16, 3, 2, 7, 2, 256, 256}, QByteArray(4096, '\x11')),
                   Outcome::RefusedAtLoad,
                   outOfMemory,
                   {}});
    all.push_back({"TIFF 100000 x 100000 1-bit Deflate in 1 KB",
                   "bits.tif",
                   tiffWith({100000, 100000, 1, 1, 1, 8}, QByteArray(1024, '\x11')),
                   Outcome::RefusedAtLoad,
                   QString::fromUtf16(msg::kInvalidImage),
                   {}});
    all.push_back({"icon, bitmap 100000 x 100000 in 1 KB",
                   "bitmap.ico",
                   iconHolding(iconBitmapClaiming(100000, 100000)),
                   Outcome::RefusedAtFirstUse,
                   QString::fromUtf16(msg::kIconTruncated),
                   {}});
    all.push_back({"icon, PNG 100000 x 100000 in 91 bytes",
                   "png.ico",
                   iconHolding(pngWith(100000, 100000, 6, zlibZeros(64))),
                   Outcome::RefusedAtFirstUse,
                   QString::fromUtf16(msg::kIconTruncated),
                   {}});
    // Icons are drawn at the standard size, whatever their image's.
    all.push_back({"icon, PNG 8000 x 8000 grey",
                   "fits.ico",
                   iconHolding(flatGreyPng(8000, 8000)),
                   Outcome::Decoded,
                   {},
                   {32, 32}});
    return all;
}

} // namespace quorbel::hostile
