// TIFF pages decoded by libtiff: the program's TIFF module, loaded at the first TIFF read
// (TiffDecoder_posix.cpp).

#include "pictures/tiff/TiffDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include <tiffio.h>

#include "pictures/PictureLimits.h"

namespace quorbel {

namespace {

// libtiff reads the file's bytes where they are, through these procedures.
struct MemoryFile {
    const char* data;
    toff_t size;
    toff_t at;
};

extern "C" {

static tmsize_t readMemory(thandle_t handle, void* buffer, tmsize_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (count <= 0 || file->at >= file->size)
        return 0;
    const toff_t n = std::min<toff_t>(static_cast<toff_t>(count), file->size - file->at);
    std::memcpy(buffer, file->data + file->at, n);
    file->at += n;
    return static_cast<tmsize_t>(n);
}

static tmsize_t writeMemory(thandle_t, void*, tmsize_t) {
    return 0; // opened for reading only
}

static toff_t seekMemory(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    const toff_t base = whence == SEEK_CUR ? file->at : whence == SEEK_END ? file->size : 0;
    // A negative offset arrives wrapped; unsigned arithmetic unwraps it.
    file->at = base + offset;
    return file->at;
}

static int closeMemory(thandle_t) {
    return 0;
}

static toff_t memorySize(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->size;
}

static int mapMemory(thandle_t handle, void** base, toff_t* size) {
    auto* file = static_cast<MemoryFile*>(handle);
    *base = const_cast<char*>(file->data);
    *size = file->size;
    return 1;
}

static void unmapMemory(thandle_t, void*, toff_t) {}

} // extern "C"

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Caught at the module's entry, which the program turns into its out-of-memory message.
struct BeyondLimit {};

[[noreturn]] void outOfMemory() {
    throw BeyondLimit{};
}

void silenceLibtiff() {
    // libtiff writes its warnings and errors to stderr by default; the user sees our message, and
    // the program keeps no log. Process-wide, once.
    static const bool silenced = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)silenced;
}

TiffHandle open(MemoryFile& file) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        outOfMemory();
    // No single buffer of libtiff's may pass the limit, whatever a tag claims.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options,
                                        static_cast<tmsize_t>(kPictureAllocationLimitBytes));
    TIFF* tiff = TIFFClientOpenExt("picture", "r", &file, readMemory, writeMemory, seekMemory,
                                   closeMemory, memorySize, mapMemory, unmapMemory, options);
    TIFFOpenOptionsFree(options);
    return TiffHandle(tiff);
}

// IEEE half precision, as 16-bit floating-point samples hold it.
double fromHalf(std::uint32_t bits) {
    const int exponent = static_cast<int>((bits >> 10) & 0x1F);
    const double mantissa = static_cast<double>(bits & 0x3FF);
    const double sign = (bits & 0x8000) ? -1.0 : 1.0;
    if (exponent == 0)
        return sign * std::ldexp(mantissa, -24);
    if (exponent == 31)
        return mantissa == 0 ? sign * HUGE_VAL : NAN;
    return sign * std::ldexp(mantissa + 1024.0, exponent - 25);
}

// How a page stores its samples.
enum class Samples : std::uint8_t { Unsigned, Signed, Floating };

// What one sample of the page holds, brought to 8 bits: unsigned integers scaled from their full
// range, floating point taken as 0 to 1 and clamped. Signed integers by the same rule, with zero
// as black, as for unsigned samples, and their largest value as white; below zero is black (as
// floating point below 0 is).
class SampleReader {
public:
    SampleReader(int bits, Samples kind)
        : bits_(bits), floating_(kind == Samples::Floating), signed_(kind == Samples::Signed) {
        if (!floating_ && bits_ <= 16) {
            const std::uint32_t count = std::uint32_t{1} << bits_;
            levels_.resize(count);
            for (std::uint32_t v = 0; v < count; ++v)
                levels_[v] = integerLevel(v);
        }
    }

    // The index-th sample of a row: libtiff has put 16-, 24-, 32- and 64-bit samples in the
    // machine's byte order; other widths are a bit stream, most significant bit first.
    std::uint64_t raw(const std::uint8_t* row, std::uint64_t index) const {
        switch (bits_) {
        case 8:
            return row[index];
        case 16: {
            std::uint16_t v;
            std::memcpy(&v, row + index * 2, sizeof v);
            return v;
        }
        case 24: {
            const std::uint8_t* p = row + index * 3;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
            return p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
#else
            return (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
#endif
        }
        case 32: {
            std::uint32_t v;
            std::memcpy(&v, row + index * 4, sizeof v);
            return v;
        }
        case 64: {
            std::uint64_t v;
            std::memcpy(&v, row + index * 8, sizeof v);
            return v;
        }
        default: {
            const std::uint64_t bit = index * static_cast<std::uint64_t>(bits_);
            const std::uint64_t first = bit >> 3;
            const unsigned offset = static_cast<unsigned>(bit & 7);
            const unsigned span = (offset + static_cast<unsigned>(bits_) + 7) / 8;
            std::uint64_t value = 0;
            for (unsigned k = 0; k < span; ++k)
                value = (value << 8) | row[first + k];
            value >>= span * 8 - offset - static_cast<unsigned>(bits_);
            return value & ((std::uint64_t{1} << bits_) - 1);
        }
        }
    }

    std::uint8_t level(std::uint64_t raw) const {
        if (floating_) {
            double value;
            if (bits_ == 16) {
                value = fromHalf(static_cast<std::uint32_t>(raw));
            } else if (bits_ == 32) {
                float f;
                const auto v = static_cast<std::uint32_t>(raw);
                std::memcpy(&f, &v, sizeof f);
                value = f;
            } else {
                std::memcpy(&value, &raw, sizeof value);
            }
            if (!(value > 0)) // NaN too
                return 0;
            if (value >= 1)
                return 255;
            return static_cast<std::uint8_t>(std::lround(value * 255));
        }
        if (!levels_.empty())
            return levels_[raw];
        return integerLevel(raw);
    }

private:
    std::uint8_t integerLevel(std::uint64_t raw) const {
        std::uint64_t top = (std::uint64_t{1} << bits_) - 1;
        if (signed_) {
            top >>= 1;
            if (raw > top) // the sign bit: below zero
                return 0;
        }
        return static_cast<std::uint8_t>((raw * 255 + top / 2) / top);
    }

    int bits_;
    bool floating_;
    bool signed_;
    std::vector<std::uint8_t> levels_;
};

// Where a sample goes in the 32-bit pixel.
struct Target {
    enum Kind : std::uint8_t { Skip, Channel, Grey, InvertedGrey, PaletteIndex } kind = Skip;
    std::uint8_t shift = 0; // for Channel: 16 red or cyan, 8 green or magenta, 0 blue or yellow,
                            // 24 alpha or black
};

struct Page {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
};

// The page's 8-bit colour table. libtiff's RGBA interface and the other decoders take a table
// whose entries are all below 256 as written for 8 bits, as some old writers did.
std::vector<QRgb> palette(TIFF* tiff, int bits) {
    std::uint16_t* red = nullptr;
    std::uint16_t* green = nullptr;
    std::uint16_t* blue = nullptr;
    if (!TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue)
        return {};
    const std::size_t entries = std::size_t{1} << bits;
    bool eightBit = true;
    for (std::size_t i = 0; i < entries && eightBit; ++i)
        eightBit = red[i] < 256 && green[i] < 256 && blue[i] < 256;
    auto level = [&](std::uint16_t v) {
        return eightBit ? int{v} : static_cast<int>((std::uint32_t{v} * 255 + 32767) / 65535);
    };
    std::vector<QRgb> table(entries);
    for (std::size_t i = 0; i < entries; ++i)
        table[i] = qRgb(level(red[i]), level(green[i]), level(blue[i]));
    return table;
}

// What the samples of a page of the kinds read here mean: how they are stored, what each becomes
// in the 32-bit pixel, and the colour table of a palette page.
struct Layout {
    Samples kind = Samples::Unsigned;
    int colours = 0;               // 1 grey or palette, 3 RGB, 4 CMYK
    std::vector<QRgb> colourTable; // palette pages only
    int alpha = -1;                // the alpha sample, -1 without one
    bool associated = false;       // the alpha is premultiplied into the colours
    std::vector<Target> targets;   // one a sample
};

// The first phase: what the page's samples are, or nothing where the page is of a kind this does
// not read (the RGBA interface may).
std::optional<Layout> layoutOf(TIFF* tiff, const Page& page) {
    Layout layout;
    const bool floating = page.format == SAMPLEFORMAT_IEEEFP;
    const bool integer = page.format == SAMPLEFORMAT_UINT || page.format == SAMPLEFORMAT_VOID;
    const bool signedInteger = page.format == SAMPLEFORMAT_INT;
    if (!(integer && page.bits >= 1 && page.bits <= 32) &&
        !(signedInteger && (page.bits == 8 || page.bits == 16 || page.bits == 32)) &&
        !(floating && (page.bits == 16 || page.bits == 32 || page.bits == 64)))
        return std::nullopt;
    layout.kind = floating        ? Samples::Floating
                  : signedInteger ? Samples::Signed
                                  : Samples::Unsigned;

    switch (page.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        layout.colours = 1;
        break;
    case PHOTOMETRIC_PALETTE:
        if (!integer || page.bits > 16)
            return std::nullopt;
        layout.colours = 1;
        break;
    case PHOTOMETRIC_RGB:
        layout.colours = 3;
        break;
    case PHOTOMETRIC_SEPARATED: {
        std::uint16_t inks = INKSET_CMYK;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
        if (inks != INKSET_CMYK)
            return std::nullopt;
        layout.colours = 4;
        break;
    }
    default:
        return std::nullopt;
    }
    if (page.samples < layout.colours)
        return std::nullopt;

    if (page.photometric == PHOTOMETRIC_PALETTE) {
        layout.colourTable = palette(tiff, page.bits);
        if (layout.colourTable.empty())
            return std::nullopt;
    }

    // The alpha channel: the first extra sample that says it is one. Without the tag, a fourth
    // sample of an RGB page is taken as associated alpha, as libtiff's RGBA interface takes it.
    // CMYK keeps the pixel's four bytes for its inks: its alpha is not drawn.
    std::uint16_t extraCount = 0;
    std::uint16_t* extraTypes = nullptr;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    if (layout.colours < 4) {
        for (int i = 0; i < extraCount && extraTypes; ++i) {
            const int at = page.samples - extraCount + i;
            if (at >= layout.colours && (extraTypes[i] == EXTRASAMPLE_ASSOCALPHA ||
                                         extraTypes[i] == EXTRASAMPLE_UNASSALPHA)) {
                layout.alpha = at;
                layout.associated = extraTypes[i] == EXTRASAMPLE_ASSOCALPHA;
                break;
            }
        }
        if (extraCount == 0 && page.photometric == PHOTOMETRIC_RGB && page.samples == 4) {
            layout.alpha = 3;
            layout.associated = true;
        }
    }

    layout.targets.resize(page.samples);
    for (int s = 0; s < layout.colours; ++s) {
        Target& t = layout.targets[static_cast<std::size_t>(s)];
        switch (page.photometric) {
        case PHOTOMETRIC_MINISWHITE:
            t.kind = Target::InvertedGrey;
            break;
        case PHOTOMETRIC_MINISBLACK:
            t.kind = Target::Grey;
            break;
        case PHOTOMETRIC_PALETTE:
            t.kind = Target::PaletteIndex;
            break;
        default: {
            static constexpr std::uint8_t shifts[] = {16, 8, 0, 24};
            t.kind = Target::Channel;
            t.shift = shifts[s];
            break;
        }
        }
    }
    if (layout.alpha >= 0)
        layout.targets[static_cast<std::size_t>(layout.alpha)] = {Target::Channel, 24};
    return layout;
}

// How the page's data are cut: strips or tiles, in one plane or one a sample.
struct Blocks {
    bool tiled = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool separate = false; // one plane a sample
    int planes = 1;
    int samplesInBlock = 1;
    std::uint64_t rowBytes = 0;
    qint64 bufferBytes = 0; // libtiff's size of one decoded block

    // The bytes of a row of columns pixels in a block.
    std::uint64_t bytesOf(std::uint32_t columns, int bits) const {
        return (std::uint64_t{columns} * static_cast<std::uint64_t>(samplesInBlock) *
                    static_cast<std::uint64_t>(bits) +
                7) /
               8;
    }
};

// The second phase: the blocks, or nothing where libtiff's sizes are not those the tags say.
std::optional<Blocks> blocksOf(TIFF* tiff, const Page& page) {
    Blocks blocks;
    blocks.tiled = TIFFIsTiled(tiff) != 0;
    blocks.width = page.width;
    blocks.height = page.height;
    if (blocks.tiled) {
        if (!TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &blocks.width) ||
            !TIFFGetField(tiff, TIFFTAG_TILELENGTH, &blocks.height))
            return std::nullopt;
    } else {
        std::uint32_t rowsPerStrip = page.height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
        blocks.height = std::min(rowsPerStrip, page.height);
    }
    if (blocks.width == 0 || blocks.height == 0)
        return std::nullopt;
    blocks.separate = page.planar == PLANARCONFIG_SEPARATE && page.samples > 1;
    blocks.planes = blocks.separate ? page.samples : 1;
    blocks.samplesInBlock = blocks.separate ? 1 : page.samples;
    blocks.rowBytes = blocks.bytesOf(blocks.width, page.bits);
    blocks.bufferBytes = blocks.tiled ? static_cast<qint64>(TIFFTileSize64(tiff))
                                      : static_cast<qint64>(TIFFStripSize64(tiff));
    // libtiff's sizes of a block must be those of its rows here, or the page is not what its tags
    // say.
    if (blocks.bufferBytes <= 0 || static_cast<std::uint64_t>(blocks.bufferBytes) < blocks.rowBytes)
        return std::nullopt;
    return blocks;
}

// The third phase: every block decoded and its samples put into the image's pixels. False where
// libtiff cannot decode a block.
bool readBlocks(TIFF* tiff, const Page& page, const Layout& layout, const Blocks& blocks,
                std::vector<std::uint8_t>& buffer, QImage& image) {
    const SampleReader reader(page.bits, layout.kind);
    for (int plane = 0; plane < blocks.planes; ++plane) {
        for (std::uint32_t y0 = 0; y0 < page.height; y0 += blocks.height) {
            for (std::uint32_t x0 = 0; x0 < page.width; x0 += blocks.width) {
                const auto planeNumber = static_cast<std::uint16_t>(plane);
                const tmsize_t got =
                    blocks.tiled
                        ? TIFFReadEncodedTile(tiff, TIFFComputeTile(tiff, x0, y0, 0, planeNumber),
                                              buffer.data(), blocks.bufferBytes)
                        : TIFFReadEncodedStrip(tiff, TIFFComputeStrip(tiff, y0, planeNumber),
                                               buffer.data(), blocks.bufferBytes);
                const std::uint32_t rows = std::min(blocks.height, page.height - y0);
                const std::uint32_t columns = std::min(blocks.width, page.width - x0);
                const std::uint64_t lastRow = blocks.bytesOf(columns, page.bits);
                if (got < 0 ||
                    static_cast<std::uint64_t>(got) < (rows - 1) * blocks.rowBytes + lastRow)
                    return false;
                for (std::uint32_t r = 0; r < rows; ++r) {
                    const std::uint8_t* row = buffer.data() + r * blocks.rowBytes;
                    auto* pixel =
                        reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y0 + r))) + x0;
                    std::uint64_t index = 0;
                    for (std::uint32_t x = 0; x < columns; ++x, ++pixel) {
                        for (int s = 0; s < blocks.samplesInBlock; ++s, ++index) {
                            const Target t =
                                layout
                                    .targets[static_cast<std::size_t>(blocks.separate ? plane : s)];
                            if (t.kind == Target::Skip)
                                continue;
                            const std::uint64_t raw = reader.raw(row, index);
                            if (t.kind == Target::PaletteIndex) {
                                *pixel =
                                    (*pixel & 0xFF000000u) | (layout.colourTable[raw] & 0xFFFFFFu);
                                continue;
                            }
                            std::uint32_t level = reader.level(raw);
                            if (t.kind == Target::InvertedGrey)
                                level = 255 - level;
                            if (t.kind == Target::Channel)
                                *pixel = (*pixel & ~(0xFFu << t.shift)) | (level << t.shift);
                            else
                                *pixel = (*pixel & 0xFF000000u) | (level * 0x010101u);
                        }
                    }
                }
            }
        }
    }
    return true;
}

// The last phase: CMYK pixels turned into RGB, premultiplied ones made valid.
void finishPixels(const Layout& layout, QImage& image) {
    if (layout.colours == 4) {
        // The four bytes hold C, M, Y and K: ink takes away light.
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const std::uint32_t p = line[x];
                const std::uint32_t white = 255 - (p >> 24);
                auto ink = [&](int shift) {
                    return static_cast<int>(((255 - ((p >> shift) & 0xFF)) * white + 127) / 255);
                };
                line[x] = qRgb(ink(16), ink(8), ink(0));
            }
        }
    } else if (layout.associated) {
        // A writer's rounding can leave a colour above its alpha, which premultiplied pixels
        // cannot hold.
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const int a = qAlpha(line[x]);
                line[x] = qRgba(std::min(qRed(line[x]), a), std::min(qGreen(line[x]), a),
                                std::min(qBlue(line[x]), a), a);
            }
        }
    }
}

// Grey, palette, RGB and CMYK pages, from their strips or tiles. Returns false where the page is
// of a kind this does not read (the RGBA interface may), and sets *rejected where it is of such a
// kind but libtiff cannot decode its data.
bool readSamples(TIFF* tiff, const Page& page, qint64 fileBytes, QImage* out, bool* rejected) {
    const std::optional<Layout> layout = layoutOf(tiff, page);
    if (!layout)
        return false;
    const std::optional<Blocks> blocks = blocksOf(tiff, page);
    if (!blocks)
        return *rejected = true;
    // The file, the picture and one block's buffer, before any of them is allocated.
    if (!fitsAllocationLimit(saturatingSum(
            saturatingSum(fileBytes, saturatingProduct(qint64{page.width} * page.height, 4)),
            blocks->bufferBytes)))
        outOfMemory();

    const QImage::Format format = layout->alpha < 0    ? QImage::Format_RGB32
                                  : layout->associated ? QImage::Format_ARGB32_Premultiplied
                                                       : QImage::Format_ARGB32;
    QImage image(static_cast<int>(page.width), static_cast<int>(page.height), format);
    if (image.isNull())
        outOfMemory();
    image.fill(0xFF000000u);
    std::vector<std::uint8_t> buffer;
    try {
        buffer.resize(static_cast<std::size_t>(blocks->bufferBytes));
    } catch (const std::bad_alloc&) {
        outOfMemory();
    }
    if (!readBlocks(tiff, page, *layout, *blocks, buffer, image))
        return *rejected = true;
    finishPixels(*layout, image);
    *out = std::move(image);
    return true;
}

// Everything else libtiff's RGBA interface reads, into 8-bit premultiplied RGBA.
QImage readRgba(TIFF* tiff, const Page& page, qint64 fileBytes) {
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tiff, message))
        return {};
    // Its buffers: a strip or tile of each plane.
    const qint64 block = TIFFIsTiled(tiff) ? static_cast<qint64>(TIFFTileSize64(tiff))
                                           : static_cast<qint64>(TIFFStripSize64(tiff));
    const qint64 planes = page.planar == PLANARCONFIG_SEPARATE ? page.samples : 1;
    if (!fitsAllocationLimit(saturatingSum(
            saturatingSum(fileBytes, saturatingProduct(qint64{page.width} * page.height, 4)),
            saturatingProduct(block, planes))))
        outOfMemory();
    TIFFRGBAImage rgba{};
    if (!TIFFRGBAImageBegin(&rgba, tiff, 1, message))
        return {};
    struct End {
        TIFFRGBAImage& rgba;
        ~End() { TIFFRGBAImageEnd(&rgba); }
    } end{rgba};
    // As stored, whatever the orientation tag says.
    rgba.req_orientation = ORIENTATION_TOPLEFT;
    rgba.orientation = ORIENTATION_TOPLEFT;
    QImage image(static_cast<int>(page.width), static_cast<int>(page.height),
                 QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        outOfMemory();
    auto* raster = reinterpret_cast<std::uint32_t*>(image.bits());
    if (!TIFFRGBAImageGet(&rgba, raster, page.width, page.height))
        return {};
    for (qint64 i = 0, n = qint64{page.width} * page.height; i < n; ++i) {
        const std::uint32_t p = raster[i];
        raster[i] = qRgba(static_cast<int>(TIFFGetR(p)), static_cast<int>(TIFFGetG(p)),
                          static_cast<int>(TIFFGetB(p)), static_cast<int>(TIFFGetA(p)));
    }
    if (!rgba.alpha)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

QImage decodeTiff(const QByteArray& data) {
    silenceLibtiff();
    MemoryFile file{data.constData(), static_cast<toff_t>(data.size()), 0};
    const TiffHandle tiff = open(file);
    if (!tiff)
        return {};
    TIFF* t = tiff.get();
    Page page;
    if (!TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &page.width) ||
        !TIFFGetField(t, TIFFTAG_IMAGELENGTH, &page.height) || page.width == 0 || page.height == 0)
        return {};
    // The size first: nothing of the page's size is allocated before this.
    if (!fitsAllocationLimit(page.width, page.height, 4))
        outOfMemory();
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &page.bits);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &page.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLEFORMAT, &page.format);
    TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &page.planar);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &page.compression);
    if (!TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &page.photometric))
        page.photometric = page.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (page.photometric == PHOTOMETRIC_YCBCR && page.compression == COMPRESSION_JPEG &&
        page.bits == 8 && page.planar == PLANARCONFIG_CONTIG) {
        // libjpeg turns the colours into RGB itself.
        if (TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB))
            page.photometric = PHOTOMETRIC_RGB;
    }

    QImage image;
    bool rejected = false;
    if (readSamples(t, page, data.size(), &image, &rejected))
        return image;
    if (rejected)
        return {};
    return readRgba(t, page, data.size());
}

} // namespace

} // namespace quorbel

namespace {

int decodeFirstPageInto(const QByteArray& data, QImage* image) {
    using namespace quorbel;
    try {
        *image = decodeTiff(data);
    } catch (const BeyondLimit&) {
        return tiff_decoder::kBeyondLimit;
    }
    return image->isNull() ? tiff_decoder::kRejected : tiff_decoder::kDecoded;
}

} // namespace

extern "C" Q_DECL_EXPORT const quorbel::tiff_decoder::Functions* quorbelTiffDecoder() {
    static constexpr quorbel::tiff_decoder::Functions functions{decodeFirstPageInto};
    return &functions;
}

// The program calls it through this type.
static_assert(std::is_same_v<decltype(&quorbelTiffDecoder), quorbel::tiff_decoder::Entry>);
