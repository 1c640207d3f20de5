// TIFF pages in the layouts the format allows, each written here with libtiff itself from known
// samples and drawn as the reference decoders draw it: every sample brought to 8 bits from its
// full range (floating point from 0 to 1), alpha over the panel, CMYK as ink on white, and the
// pixels as stored whatever the orientation tag says. Linux only: on Windows the imaging
// component decodes TIFF files (PictureLoadersTest).

#include <QtTest>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#ifndef _WIN32
#include <tiffio.h>
#endif

#include "core/Error.h"
#include "core/PreviewGeometry.h"
#include "pictures/Picture.h"
#include "pictures/PictureMessages.h"
#include "pictures/RasterPicture.h"
#include "tests/support/PictureDrawing.h"

using namespace quorbel;

#ifndef _WIN32

namespace {

using test::kPanel;
// With 16-pixel tiles, 37 columns are two full tiles and one holding 5 real pixels, and 21 rows
// are one full tile row and one holding 5; with 4-row strips, the page is five full strips and a
// last one of a single row.
constexpr int kWidth = 37; // partial tiles and strips at the right and bottom
constexpr int kHeight = 21;

// None adds no extra sample. Associated stores colour already multiplied by alpha, so writeTiff
// caps each colour sample at the pixel's alpha. Unassociated stores colour and alpha
// independently.
enum class Alpha { None, Associated, Unassociated };

// The defaults describe an 8-bit unsigned RGB page in contiguous, uncompressed strips with no
// alpha; the data rows brace-initialise the fields in declaration order, so reordering them
// changes every row.
struct Layout {
    int bits = 8;
    bool floating = false;
    int photometric = PHOTOMETRIC_RGB;
    Alpha alpha = Alpha::None;
    bool planes = false; // PLANARCONFIG_SEPARATE
    bool tiled = false;
    int compression = COMPRESSION_NONE;
};

// RGB and YCbCr have three colour samples, CMYK (separated) has four, and every other photometric
// here, grey or palette, has one.
int colourSamples(const Layout& l) {
    switch (l.photometric) {
    case PHOTOMETRIC_RGB:
    case PHOTOMETRIC_YCBCR:
        return 3;
    case PHOTOMETRIC_SEPARATED:
        return 4;
    default:
        return 1;
    }
}

// The alpha sample, when there is one, comes after the colour samples, so its index equals
// colourSamples.
int samplesOf(const Layout& l) {
    return colourSamples(l) + (l.alpha == Alpha::None ? 0 : 1);
}

// Sample s of pixel (x, y), as a fraction of the full range. Floating-point pages also get values
// outside 0 to 1 in their first row, which are clamped.
double fraction(int x, int y, int s, const Layout& l) {
    // Only pixels (0, 0) and (1, 0) of a floating-point page get 1.5 and -0.25; their levels must
    // come out 255 and 0.
    if (l.floating && y == 0 && x < 2)
        return x == 0 ? 1.5 : -0.25;
    // The numerator runs from 0 to 96, so both ends of the range occur exactly; for example, x 1,
    // y 0, sample 0 gives 31/96, about 0.323.
    return ((x * 31 + y * 17 + s * 11) % 97) / 96.0;
}

// The shift needs bits below 64; only integer layouts, at most 32 bits, reach this function.
std::uint64_t top(int bits) {
    return (std::uint64_t{1} << bits) - 1;
}

// Integer samples are the fraction times the largest value, rounded down: 31/96 at 8 bits gives
// floor(82.34) = 82. Floating-point samples are returned as the bit pattern of the float or
// double, which RowWriter then stores as whole bytes.
std::uint64_t rawValue(int x, int y, int s, const Layout& l) {
    const double f = fraction(x, y, s, l);
    if (!l.floating)
        return static_cast<std::uint64_t>(std::floor(f * static_cast<double>(top(l.bits))));
    if (l.bits == 32) {
        const float v = static_cast<float>(f);
        std::uint32_t bits;
        // memcpy copies the float's representation into an integer without breaking aliasing
        // rules.
        std::memcpy(&bits, &v, sizeof bits);
        return bits;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// What the references make of a sample: its value scaled to 0..255, rounded.
int level(int x, int y, int s, const Layout& l) {
    // A 32-bit page stores the value as a float, so the fraction is narrowed to float first and
    // the reference sees the same value the file holds.
    if (l.floating) {
        double f = fraction(x, y, s, l);
        if (l.bits == 32)
            f = static_cast<float>(f);
        // Clamping maps the out-of-range first-row samples: 1.5 gives 255 and -0.25 gives 0.
        return static_cast<int>(std::lround(std::clamp(f, 0.0, 1.0) * 255));
    }
    const double v = static_cast<double>(rawValue(x, y, s, l));
    // Rounding to 8 bits: at 12 bits, 31/96 is stored as 1322, and 1322 × 255 / 4095 = 82.32 gives
    // 82.
    return static_cast<int>(std::lround(v * 255 / static_cast<double>(top(l.bits))));
}

// Appends one sample to a row: whole bytes in the machine's order for 8 to 64 bits (libtiff
// swaps them for the file), a bit stream with the most significant bit first otherwise.
struct RowWriter {
    // Bytes go straight onto the caller's vector. Because each row uses a new writer, the bit
    // counter starts at zero and every row begins on a byte boundary.
    std::vector<std::uint8_t>& row;
    int bits;
    // Counts bits written in the bit-stream path and says when a new zero byte must be pushed.
    std::uint64_t bit = 0;
    void put(std::uint64_t value) {
        if (bits % 8 == 0) {
            const int bytes = bits / 8;
            std::uint8_t buffer[8];
            if (bytes == 3) { // libtiff's 24-bit samples: the file's order, here little-endian
                buffer[0] = static_cast<std::uint8_t>(value);
                buffer[1] = static_cast<std::uint8_t>(value >> 8);
                buffer[2] = static_cast<std::uint8_t>(value >> 16);
            } else if (bytes == 1) {
                buffer[0] = static_cast<std::uint8_t>(value);
            } else if (bytes == 2) {
                const auto v = static_cast<std::uint16_t>(value);
                std::memcpy(buffer, &v, 2);
            } else if (bytes == 4) {
                const auto v = static_cast<std::uint32_t>(value);
                std::memcpy(buffer, &v, 4);
            } else {
                // The eight-byte branch takes 64-bit values, here the bit patterns of double
                // samples.
                std::memcpy(buffer, &value, 8);
            }
            row.insert(row.end(), buffer, buffer + bytes);
            return;
        }
        // Depths of 1, 2, 4 and 12 bits are packed most significant bit first. For example, the
        // 12-bit value 1322 (0x52A) gives byte 0x52 and then 0xA in the high half of the next
        // byte. A row ending mid-byte leaves its low bits zero.
        for (int b = bits - 1; b >= 0; --b, ++bit) {
            if (bit % 8 == 0)
                row.push_back(0);
            if ((value >> b) & 1)
                row.back() |= static_cast<std::uint8_t>(0x80 >> (bit % 8));
        }
    }
};

// The colour table for palette pages: 16-bit entries, index i a colour of its own.
std::vector<std::uint16_t> paletteChannel(int bits, int channel) {
    // The table has 2 to the power of bits entries, one per possible index, as a TIFF colour map
    // needs.
    std::vector<std::uint16_t> c(std::size_t{1} << bits);
    // For example, entry 1 of the red table is 40503, which paletteLevel turns into round(157.6) =
    // 158.
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = static_cast<std::uint16_t>((i * 40503u + static_cast<unsigned>(channel) * 21011u) &
                                          0xFFFF);
    return c;
}

// A 16-bit colour-map entry scaled to 0..255 and rounded.
int paletteLevel(std::uint16_t v) {
    return static_cast<int>(std::lround(v * 255.0 / 65535));
}

// Writes the page; the samples of an associated-alpha page are at most its alpha.
QByteArray writeTiff(const QString& path, const Layout& l, int orientation = ORIENTATION_TOPLEFT) {
    // Every caller reuses a fixed file name in the test's folder, so each call replaces the
    // previous page.
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    if (!tiff)
        qFatal("cannot write %s", qPrintable(path));
    const int samples = samplesOf(l);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, l.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, l.floating ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, l.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 l.planes ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    // The compression is set before the JPEG pseudo-tags below, because libtiff only accepts those
    // once JPEG compression is chosen.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, l.compression);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    // TIFFTAG_EXTRASAMPLES takes a count and an array; here it is one entry naming the alpha kind.
    if (l.alpha != Alpha::None) {
        const std::uint16_t kind =
            l.alpha == Alpha::Associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    std::vector<std::uint16_t> red, green, blue;
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        red = paletteChannel(l.bits, 0);
        green = paletteChannel(l.bits, 1);
        blue = paletteChannel(l.bits, 2);
        TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    }
    // Subsampling 1 × 1 keeps every chroma sample. JPEGCOLORMODE_RGB lets this function hand
    // libtiff RGB samples, and libtiff converts them to YCbCr itself.
    if (l.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 100);
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    const int blockWidth = l.tiled ? 16 : kWidth;
    // JPEG-compressed YCbCr strips are 16 rows, a multiple of the JPEG block height; other strips
    // are 4 rows and always as wide as the page.
    const int blockHeight = l.tiled ? 16 : (l.photometric == PHOTOMETRIC_YCBCR ? 16 : 4);
    if (l.tiled) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, blockWidth);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, blockHeight);
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, blockHeight);
    }
    const int alphaSample = l.alpha == Alpha::None ? -1 : colourSamples(l);
    // For associated alpha, each colour sample is capped at the alpha sample: colour 200 with
    // alpha 100 at 8 bits is written as 100.
    auto value = [&](int x, int y, int s) {
        if (l.alpha == Alpha::Associated && s != alphaSample)
            return std::min(rawValue(x, y, s, l), rawValue(x, y, alphaSample, l));
        return rawValue(x, y, s, l);
    };
    // With separate planes, one pass is made per sample and each block holds that sample alone;
    // otherwise a single pass interleaves all samples pixel by pixel.
    const int planes = l.planes ? samples : 1;
    for (int plane = 0; plane < planes; ++plane) {
        for (int y0 = 0; y0 < kHeight; y0 += blockHeight) {
            for (int x0 = 0; x0 < kWidth; x0 += blockWidth) {
                std::vector<std::uint8_t> block;
                // Tiles always hold their full 16 rows, padded below the page, while the last
                // strip holds only what is left: 21 − 20 = 1 row.
                const int rows = l.tiled ? blockHeight : std::min(blockHeight, kHeight - y0);
                for (int r = 0; r < rows; ++r) {
                    std::vector<std::uint8_t> row;
                    RowWriter writer{row, l.bits};
                    // For tiles, x runs past the page's right edge, and those pixels are written
                    // as zeros; strips are exactly the page's width.
                    for (int x = x0; x < x0 + blockWidth; ++x) {
                        for (int s = 0; s < (l.planes ? 1 : samples); ++s) {
                            const int sample = l.planes ? plane : s;
                            const bool inside = x < kWidth && y0 + r < kHeight;
                            writer.put(inside ? value(x, y0 + r, sample) : 0);
                        }
                    }
                    block.insert(block.end(), row.begin(), row.end());
                }
                // The size is that of the uncompressed block; the codec compresses it while
                // writing. The tile index comes from the block's corner and plane, the strip index
                // from its first row and plane.
                const auto bytes = static_cast<tmsize_t>(block.size());
                const auto p = static_cast<std::uint16_t>(plane);
                const tmsize_t written =
                    l.tiled ? TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, x0, y0, 0, p),
                                                   block.data(), bytes)
                            : TIFFWriteEncodedStrip(tiff, TIFFComputeStrip(tiff, y0, p),
                                                    block.data(), bytes);
                // A negative count means libtiff failed, and qFatal ends the whole test run.
                if (written < 0)
                    qFatal("libtiff did not write the block");
            }
        }
    }
    // Closing writes the directory, so the file is complete before it is read back;
    // refusedPages_data corrupts these bytes.
    TIFFClose(tiff);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s back", qPrintable(path));
    return file.readAll();
}

// The page as the references show it, at its own size: unpremultiplied where it has alpha.
QImage expected(const Layout& l) {
    QImage image(kWidth, kHeight,
                 l.alpha == Alpha::None ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    // Only read when the layout has alpha.
    const int alphaSample = colourSamples(l);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            int r = 0, g = 0, b = 0;
            switch (l.photometric) {
            case PHOTOMETRIC_MINISBLACK:
                r = g = b = level(x, y, 0, l);
                break;
            case PHOTOMETRIC_MINISWHITE:
                r = g = b = 255 - level(x, y, 0, l);
                break;
            case PHOTOMETRIC_PALETTE: {
                // The palette index is the raw sample itself: 31/96 at 4 bits gives floor(4.84) =
                // 4, which always falls inside the table of 16.
                const auto i = static_cast<std::size_t>(rawValue(x, y, 0, l));
                r = paletteLevel(paletteChannel(l.bits, 0)[i]);
                g = paletteLevel(paletteChannel(l.bits, 1)[i]);
                b = paletteLevel(paletteChannel(l.bits, 2)[i]);
                break;
            }
            case PHOTOMETRIC_SEPARATED: {
                // CMYK as ink on white: each channel is (255 − ink) scaled by (255 − black). For
                // example, cyan 82 with no black gives red 173, and full black gives 0 whatever
                // the other inks are.
                const double white = 255 - level(x, y, 3, l);
                auto ink = [&](int s) {
                    return static_cast<int>(std::lround((255 - level(x, y, s, l)) * white / 255));
                };
                r = ink(0);
                g = ink(1);
                b = ink(2);
                break;
            }
            // RGB and YCbCr pages: the three sample levels as they are.
            default:
                r = level(x, y, 0, l);
                g = level(x, y, 1, l);
                b = level(x, y, 2, l);
                break;
            }
            int a = 255;
            if (l.alpha != Alpha::None) {
                a = level(x, y, alphaSample, l);
                if (l.alpha == Alpha::Associated) {
                    // The stored colour is premultiplied: the references divide it out.
                    auto un = [&](int c) {
                        // Colour is capped at alpha, mirroring writeTiff, and then divided by it:
                        // colour 50 under alpha 100 gives round(127.5) = 128. A zero alpha gives
                        // black, and results above 255 are held at 255.
                        return a == 0 ? 0
                                      : std::min(255, static_cast<int>(std::lround(c * 255.0 / a)));
                    };
                    r = un(std::min(r, a));
                    g = un(std::min(g, a));
                    b = un(std::min(b, a));
                }
            }
            // qRgba is not premultiplied, which matches Format_ARGB32; Format_RGB32 pages have
            // alpha 255 here.
            image.setPixel(x, y, qRgba(r, g, b, a));
        }
    }
    return image;
}

// The largest difference of any channel between two canvases of the same size.
int largestDifference(const QImage& a, const QImage& b, QPoint* where) {
    // Only red, green and blue are compared, never alpha. b must be at least as large as a. where
    // is written only when some difference is above zero, so identical canvases leave it as the
    // caller set it.
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            if (d > worst) {
                worst = d;
                *where = QPoint(x, y);
            }
        }
    }
    return worst;
}

} // namespace

// Registering these types lets QTest data columns and QFETCH carry them. The macro must stand
// outside any namespace, which is why it follows the anonymous one.
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(std::vector<std::int64_t>)
Q_DECLARE_METATYPE(std::vector<int>)

#endif

class TiffPictureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A QSKIP in initTestCase skips every test in the class. Elsewhere, every test writes its
    // pages into dir_, so the folder must exist.
    void initTestCase() {
#ifdef _WIN32
        QSKIP("Windows: TIFF files are decoded by the imaging component");
#else
        QVERIFY(dir_.isValid());
#endif
    }

#ifndef _WIN32
    void drawnAsTheReferencesDrawIt_data();
    void drawnAsTheReferencesDrawIt();
    void pixelsAsStored();
    void signedSamples_data();
    void signedSamples();
    void refusedPages_data();
    void refusedPages();
#endif

private:
    // One temporary folder for the whole run, removed with the test object; files in it are reused
    // by name.
    QTemporaryDir dir_;
};

#ifndef _WIN32

void TiffPictureTest::drawnAsTheReferencesDrawIt_data() {
    QTest::addColumn<Layout>("layout");
    // The largest difference in any one channel allowed between the loaded page and the reference,
    // in 8-bit levels.
    QTest::addColumn<int>("tolerance");
    constexpr int lzw = COMPRESSION_LZW;
    constexpr int deflate = COMPRESSION_ADOBE_DEFLATE;
    constexpr int grey = PHOTOMETRIC_MINISBLACK;
    constexpr int rgb = PHOTOMETRIC_RGB;
    using A = Alpha;
    // bits, floating, photometric, alpha, planes, tiled, compression
    QTest::newRow("grey 1 bit, white is zero") << Layout{1, false, PHOTOMETRIC_MINISWHITE} << 0;
    QTest::newRow("grey 2 bits") << Layout{2, false, grey} << 0;
    QTest::newRow("grey 4 bits, tiled") << Layout{4, false, grey, A::None, false, true} << 0;
    QTest::newRow("grey 8 bits") << Layout{8, false, grey} << 0;
    // 12-bit samples take RowWriter's bit-stream path, and 24-bit samples its three-byte branch.
    QTest::newRow("grey 12 bits") << Layout{12, false, grey} << 0;
    QTest::newRow("grey 16 bits, LZW") << Layout{16, false, grey, A::None, false, false, lzw} << 0;
    QTest::newRow("grey 24 bits") << Layout{24, false, grey} << 0;
    QTest::newRow("grey 32 bits") << Layout{32, false, grey} << 0;
    // Floating-point rows also test the clamping of 1.5 and −0.25 in the first row.
    QTest::newRow("grey 32-bit float") << Layout{32, true, grey} << 0;
    QTest::newRow("grey 64-bit float, tiled")
        << Layout{64, true, grey, A::None, false, true, deflate} << 0;
    QTest::newRow("grey 16 bits with alpha, planes")
        << Layout{16, false, grey, A::Unassociated, true} << 0;
    QTest::newRow("palette 4 bits") << Layout{4, false, PHOTOMETRIC_PALETTE} << 0;
    QTest::newRow("palette 8 bits, tiled")
        << Layout{8, false, PHOTOMETRIC_PALETTE, A::None, false, true} << 0;
    QTest::newRow("rgb 8 bits") << Layout{8, false, rgb} << 0;
    QTest::newRow("rgb 8 bits, associated alpha") << Layout{8, false, rgb, A::Associated} << 0;
    QTest::newRow("rgb 8 bits, alpha, tiled planes, Deflate")
        << Layout{8, false, rgb, A::Unassociated, true, true, deflate} << 0;
    QTest::newRow("rgb 12 bits, tiled") << Layout{12, false, rgb, A::None, false, true} << 0;
    QTest::newRow("rgb 16 bits") << Layout{16, false, rgb} << 0;
    QTest::newRow("rgb 16 bits, planes") << Layout{16, false, rgb, A::None, true} << 0;
    QTest::newRow("rgb 16 bits, alpha, tiled planes")
        << Layout{16, false, rgb, A::Unassociated, true, true} << 0;
    // Associated alpha at 16 bits is the one exact-format row allowed a difference of one level.
    QTest::newRow("rgb 16 bits, associated alpha, tiled planes")
        << Layout{16, false, rgb, A::Associated, true, true, lzw} << 1;
    QTest::newRow("rgb 32 bits, planes") << Layout{32, false, rgb, A::None, true} << 0;
    QTest::newRow("rgb 32-bit float, planes, Deflate")
        << Layout{32, true, rgb, A::None, true, false, deflate} << 0;
    QTest::newRow("rgb 32-bit float, alpha, tiled")
        << Layout{32, true, rgb, A::Unassociated, false, true} << 0;
    QTest::newRow("cmyk 8 bits") << Layout{8, false, PHOTOMETRIC_SEPARATED} << 0;
    QTest::newRow("cmyk 16 bits, planes, LZW")
        << Layout{16, false, PHOTOMETRIC_SEPARATED, A::None, true, false, lzw} << 0;
    // Lossy even at the best quality: close, not equal.
    QTest::newRow("ycbcr JPEG") << Layout{8,     false, PHOTOMETRIC_YCBCR, A::None,
                                          false, false, COMPRESSION_JPEG}
                                << 8;
}

// The loaded page and a RasterPicture of the expected image are drawn the same way, and their
// canvases must agree within the row's tolerance.
void TiffPictureTest::drawnAsTheReferencesDrawIt() {
    QFETCH(Layout, layout);
    QFETCH(int, tolerance);
    const QString path = dir_.filePath(QStringLiteral("page.tif"));
    writeTiff(path, layout);

    std::unique_ptr<Picture> picture;
    try {
        picture = loadPictureFromFile(path);
    } catch (const Error& e) {
        QFAIL(qPrintable(QString::fromStdU16String(e.message())));
    }
    QCOMPARE(picture->size(), QSize(kWidth, kHeight));
    QImage reference = expected(layout);
    // For an image with alpha, converting to the premultiplied format multiplies the stored colour
    // back by alpha; images without alpha stay opaque RGB32.
    reference.convertTo(reference.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                    : QImage::Format_RGB32);
    RasterPicture same(reference);
    // At its own size, pixel for pixel, and scaled into the box as any raster picture is.
    const QRect whole(0, 0, kWidth, kHeight);
    const TargetSize fit = previewTargetSize(kWidth, kHeight, 121, 113);
    const QRect box(0, 0, fit.width, fit.height);
    // Each pass draws both pictures on one canvas size and target: first pixel for pixel at the
    // page's own size, then fitted into 121 × 113.
    for (const auto& [canvas, target] :
         {std::pair{QSize(kWidth, kHeight), whole}, std::pair{QSize(121, 113), box}}) {
        QPoint where;
        const QImage got = test::drawnOnPanel(*picture, canvas, target);
        const QImage want = test::drawnOnPanel(same, canvas, target);
        const int difference = largestDifference(got, want, &where);
        // On failure, the message gives the worst pixel, its difference, and both colours as eight
        // hex digits.
        QVERIFY2(difference <= tolerance,
                 qPrintable(QStringLiteral("at (%1, %2) %3 apart: %4 for %5")
                                .arg(where.x())
                                .arg(where.y())
                                .arg(difference)
                                .arg(got.pixel(where), 8, 16)
                                .arg(want.pixel(where), 8, 16)));
    }
}

// libtiff's RGBA interface reads CIE L*a*b* pages; neither it nor our own reading turns a page
// by its orientation tag.
void TiffPictureTest::pixelsAsStored() {
    // The first pass writes an RGB page and the second a CIE L*a*b* page, both to the same file.
    for (const bool lab : {false, true}) {
        const QString path = dir_.filePath(QStringLiteral("turned.tif"));
        TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
        QVERIFY(tiff);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 4);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 4);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, lab ? PHOTOMETRIC_CIELAB : PHOTOMETRIC_RGB);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 4);
        // Bottom-right orientation would move the white row to the bottom if honoured, so a white
        // top row shows the pixels are drawn as stored.
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_BOTRIGHT);
        // The top row white, the rest black; L* 100 is 255, a* and b* 0.
        std::uint8_t pixels[4 * 4 * 3] = {};
        for (int x = 0; x < 4; ++x) {
            pixels[x * 3] = 255;
            if (!lab)
                pixels[x * 3 + 1] = pixels[x * 3 + 2] = 255;
        }
        // One strip of 48 uncompressed bytes holds the whole 4 × 4 page.
        QVERIFY(TIFFWriteEncodedStrip(tiff, 0, pixels, sizeof pixels) > 0);
        TIFFClose(tiff);

        const auto picture = loadPictureFromFile(path);
        QCOMPARE(picture->size(), QSize(4, 4));
        const QImage canvas = test::drawnOnPanel(*picture, QSize(4, 4), QRect(0, 0, 4, 4));
        // Thresholds are used instead of exact values, so the Lab to RGB conversion need not land
        // exactly on 255 and 0.
        QVERIFY2(qGray(canvas.pixel(1, 0)) > 240,
                 qPrintable(QString::number(canvas.pixel(1, 0), 16)));
        QVERIFY2(qGray(canvas.pixel(1, 3)) < 15,
                 qPrintable(QString::number(canvas.pixel(1, 3), 16)));
    }
}

// Signed samples by the rule of the unsigned ones: zero is black and the largest value white,
// scaled between; below zero is black. Each value a pixel of a one-row page; an RGB page holds
// each value in its red sample, with zero and the largest value in green and blue.
void TiffPictureTest::signedSamples_data() {
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("photometric");
    QTest::addColumn<std::vector<std::int64_t>>("values");
    QTest::addColumn<std::vector<int>>("levels");
    constexpr int grey = PHOTOMETRIC_MINISBLACK;
    const std::vector<std::int64_t> eight{-128, -127, -1, 0, 1, 63, 64, 126, 127};
    // At 8 bits the largest value is 127: 63 × 255 / 127 = 126.5 rounds to 126, 64 gives 128.5 and
    // then 129, and every negative value gives 0.
    const std::vector<int> eightLevels{0, 0, 0, 0, 2, 126, 129, 253, 255};
    QTest::newRow("8 bits") << 8 << grey << eight << eightLevels;
    std::vector<int> inverted;
    for (const int level : eightLevels)
        inverted.push_back(255 - level);
    // White-is-zero pages draw each expected level inverted.
    QTest::newRow("8 bits, white is zero") << 8 << int{PHOTOMETRIC_MINISWHITE} << eight << inverted;
    QTest::newRow("8 bits, rgb") << 8 << int{PHOTOMETRIC_RGB} << eight << eightLevels;
    // At 16 bits, 64 × 255 / 32767 = 0.498 gives 0 and 65 gives 0.506 and then 1, so the row
    // checks the rounding boundary.
    QTest::newRow("16 bits") << 16 << grey << std::vector<std::int64_t>{-32768, -1,    0,     64,
                                                                        65,     16384, 32638, 32767}
                             << std::vector<int>{0, 0, 0, 0, 1, 128, 254, 255};
    // Green 0 and blue at the largest value are expected as 0 and 255.
    QTest::newRow("16 bits, rgb") << 16 << int{PHOTOMETRIC_RGB}
                                  << std::vector<std::int64_t>{-32768, -1, 0, 16384, 32767}
                                  << std::vector<int>{0, 0, 0, 128, 255};
    // The corpus file's values: a ramp from 0 to 65535, dark in a 32-bit range.
    QTest::newRow("32 bits") << 32 << grey
                             << std::vector<std::int64_t>{-2147483648LL, -1,         0,
                                                          65535,         4210752,    4210753,
                                                          1073741824,    2139062143, 2147483647}
                             << std::vector<int>{0, 0, 0, 0, 0, 1, 128, 254, 255};
}

void TiffPictureTest::signedSamples() {
    QFETCH(int, bits);
    QFETCH(int, photometric);
    QFETCH(std::vector<std::int64_t>, values);
    QFETCH(std::vector<int>, levels);
    const bool rgb = photometric == PHOTOMETRIC_RGB;
    const int samples = rgb ? 3 : 1;
    const auto width = static_cast<int>(values.size());
    // The largest positive sample, for example 127 at 8 bits, is drawn as white.
    const std::int64_t largest = (std::int64_t{1} << (bits - 1)) - 1;
    const QString path = dir_.filePath(QStringLiteral("signed.tif"));
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    QVERIFY(tiff);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    std::vector<std::uint8_t> row;
    RowWriter writer{row, bits};
    for (const std::int64_t v : values) {
        // For example, −128 at 8 bits keeps its low byte 0x80.
        writer.put(static_cast<std::uint64_t>(v)); // two's complement: the low bits are the sample
        if (rgb) {
            writer.put(0);
            writer.put(static_cast<std::uint64_t>(largest));
        }
    }
    // A result of zero or below, meaning nothing written or an error, fails the test.
    QVERIFY(TIFFWriteEncodedStrip(tiff, 0, row.data(), static_cast<tmsize_t>(row.size())) > 0);
    TIFFClose(tiff);

    std::unique_ptr<Picture> picture;
    try {
        picture = loadPictureFromFile(path);
    } catch (const Error& e) {
        QFAIL(qPrintable(QString::fromStdU16String(e.message())));
    }
    QCOMPARE(picture->size(), QSize(width, 1));
    const QImage canvas = test::drawnOnPanel(*picture, QSize(width, 1), QRect(0, 0, width, 1));
    for (int x = 0; x < width; ++x) {
        // qRgb sets alpha to 255, so the canvas pixel must be opaque as well as having the
        // expected colour.
        const QRgb want =
            rgb ? qRgb(levels[static_cast<std::size_t>(x)], 0, 255)
                : qRgb(levels[static_cast<std::size_t>(x)], levels[static_cast<std::size_t>(x)],
                       levels[static_cast<std::size_t>(x)]);
        QVERIFY2(canvas.pixel(x, 0) == want,
                 qPrintable(QStringLiteral("%1 drawn as %2, not %3")
                                .arg(values[static_cast<std::size_t>(x)])
                                .arg(canvas.pixel(x, 0), 8, 16)
                                .arg(want, 8, 16)));
    }
}

// Both rows expect the invalid-image message: one file has a corrupted first strip, and the other
// is the 8-byte header with nothing after it.
void TiffPictureTest::refusedPages_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    const QString invalid = QString::fromUtf16(picture_messages::kInvalidImage);
    const QString path = dir_.filePath(QStringLiteral("good.tif"));
    const QByteArray deflated = writeTiff(path, Layout{8, false, PHOTOMETRIC_RGB, Alpha::None,
                                                       false, false, COMPRESSION_ADOBE_DEFLATE});
    // The first strip's deflate stream starts right after the 8-byte header.
    QByteArray broken = deflated;
    // A first byte of 0xFF names compression method 15 instead of deflate's 8, so the zlib stream
    // fails from its header on.
    for (int i = 8; i < 40; ++i)
        broken[i] = static_cast<char>(0xFF);
    QTest::newRow("strip that does not inflate") << broken << invalid;
    QTest::newRow("header only") << deflated.left(8) << invalid;
}

// Loading must throw Error with the row's exact message; if loading returns, QFAIL ends the test.
void TiffPictureTest::refusedPages() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    try {
        loadPictureFromData(PictureLoader::Wic, bytes);
        QFAIL("loaded");
    } catch (const Error& e) {
        QCOMPARE(QString::fromStdU16String(e.message()), message);
    }
}

#endif

// The generated main runs a QCoreApplication without a GUI; on Windows only initTestCase runs, and
// it skips.
QTEST_GUILESS_MAIN(TiffPictureTest)
#include "TiffPictureTest.moc"
