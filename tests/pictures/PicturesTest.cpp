// The picture loaders: every format's failures end with their message, never a crash; good files
// load to the right size and draw the right pixels; files that are no files never block.

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSet>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <future>
#include <memory>
#include <optional>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include "Fixtures.h"
#include "HostilePictures.h"
#include "IconPicture.h"
#include "JpegPicture.h"
#include "Picture.h"
#include "PictureChecks.h"
#include "PictureDrawing.h"
#include "PictureFile.h"
#include "PictureLimits.h"
#include "PictureMessages.h"
#include "PreviewGeometry.h"
#include "Text.h"

using namespace quorbel;
namespace msg = quorbel::picture_messages;

namespace {

using test::kPanel;
// The box is 121 by 113, the numbers every expected pixel position and target size below are
// worked out from; change them and the checks in goodPictures_data no longer match.
constexpr int kBoxWidth = 121;
constexpr int kBoxHeight = 113;

using test::fixture;
using test::fixtureBytes;

// Writes the bytes under the given name in the temporary folder and returns the full path. A
// failed open or a short write ends the whole run through qFatal, not just the current row,
// because a row tested against a half-written file would give a misleading result.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Turns the loader's UTF-16 message into a QString so it can be compared with QCOMPARE against the
// expected texts.
QString text(const Error& error) {
    return QString::fromStdU16String(error.message());
}

// Same for the message constants of picture_messages, which are plain char16_t strings.
QString text(const char16_t* message) {
    return QString::fromUtf16(message);
}

// The picture drawn into a box over the panel colour, where the box would draw it.
QImage paintBox(Picture& picture, QImage::Format format = QImage::Format_RGB32,
                QRgb panel = kPanel) {
    // The canvas is filled first, so any pixel the picture does not cover keeps the panel colour;
    // the checks rely on that to find the edge of the drawn area.
    QImage canvas(kBoxWidth, kBoxHeight, format);
    canvas.fill(panel);
    QPainter painter(&canvas);
    // size() is asked before draw(), in the same order the box uses; a picture that fails late,
    // such as a cut icon, throws here on first use.
    const QSize size = picture.size();
    // The target always starts at the top-left corner (0, 0), so the panel shows to the right of
    // or below the picture, never on both sides.
    const TargetSize target = previewTargetSize(size.width(), size.height(), kBoxWidth, kBoxHeight);
    picture.draw(painter, QRect(0, 0, target.width, target.height));
    return canvas;
}

// Gives the same rectangle paintBox draws into, without drawing, so a test can walk over exactly
// the picture's pixels.
QRect targetOf(const Picture& picture) {
    const QSize size = picture.size();
    const TargetSize target = previewTargetSize(size.width(), size.height(), kBoxWidth, kBoxHeight);
    return {0, 0, target.width, target.height};
}

// Compares red, green and blue each within the tolerance and ignores alpha; a tolerance of 0 asks
// for an exact match.
bool closeTo(QRgb a, QRgb b, int tolerance) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance &&
           std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Used only in failure messages, so a failed pixel check shows the colour it got.
QString rgbText(QRgb c) {
    return QStringLiteral("(%1, %2, %3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

// Source over: colour at alpha over the panel.
QRgb over(QRgb colour, int alpha, QRgb panel) {
    // Adds 127 before dividing by 255 to round to nearest instead of truncating. Example: blue 255
    // at alpha 128 over a panel channel of 0 gives (32640 + 127) / 255 = 128.
    auto mix = [&](int c, int p) { return (c * alpha + p * (255 - alpha) + 127) / 255; };
    return qRgb(mix(qRed(colour), qRed(panel)), mix(qGreen(colour), qGreen(panel)),
                mix(qBlue(colour), qBlue(panel)));
}

// Tells apart where a load fails, so damagedFiles can require each format to fail at its stated
// point.
enum class Stage {
    Loaded,        // loads, and its size and first drawing raise nothing
    LoadFails,     // the load throws
    FirstUseFails, // loads; the first size() or draw() throws, later ones do not
    FailsAgain,    // a fault at first use came back at the next use: never wanted
};

// message stays empty when the stage is Loaded.
struct Outcome {
    Stage stage;
    QString message;
};

// Only Error is caught; any other exception escapes and fails the row.
Outcome loadAndUse(const QString& path) {
    std::unique_ptr<Picture> picture;
    try {
        // A throw here means the loader refused the file before returning a picture.
        picture = loadPictureFromFile(path);
    } catch (const Error& e) {
        return {Stage::LoadFails, text(e)};
    }
    // One drawing goes through size() and draw(), the first use of the picture.
    try {
        paintBox(*picture);
    } catch (const Error& e) {
        // The picture is used again after its first fault: a fault that repeats gives FailsAgain,
        // so a picture has to remember that it already reported.
        try {
            paintBox(*picture);
        } catch (const Error& again) {
            return {Stage::FailsAgain, text(again)};
        }
        return {Stage::FirstUseFails, text(e)};
    }
    // No second drawing when the first one succeeds.
    return {Stage::Loaded, {}};
}

// Overwrites with.size() bytes starting at at; for offsets inside the data the length stays the
// same, so only the signature changes and the rest of the file stays valid.
QByteArray patched(QByteArray bytes, qsizetype at, const QByteArray& with) {
    bytes.replace(at, with.size(), with);
    return bytes;
}

// An odd size rounds down: 7 bytes keep 3.
QByteArray firstHalf(const QByteArray& bytes) {
    return bytes.left(bytes.size() / 2);
}

// Offset of the first byte after the first start-of-scan header.
qsizetype jpegScanDataStart(const QByteArray& jpeg) {
    // Finds the first start-of-scan marker; a progressive file has several, and only the first is
    // used.
    const qsizetype sos = jpeg.indexOf(QByteArray("\xff\xda", 2));
    if (sos < 0)
        qFatal("no SOS marker");
    // The segment length is big-endian and counts its own two bytes but not the marker.
    const int length = (static_cast<uchar>(jpeg[sos + 2]) << 8) | static_cast<uchar>(jpeg[sos + 3]);
    // Example: a marker at 600 with length 12 gives 600 + 2 + 12 = 614, the first byte of
    // entropy-coded data.
    return sos + 2 + length;
}

// jpeg_rows.jpg with the frame header claiming width by height.
QByteArray jpegClaiming(int width, int height) {
    // The baseline fixture must contain a SOF0 frame header; qFatal ends the run if it does not.
    QByteArray jpeg = fixtureBytes("jpeg_rows.jpg");
    const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (sof < 0)
        qFatal("no SOF0 marker");
    // In SOF0, after the marker (2), the length (2) and the precision (1), height and then width
    // follow as big-endian 16-bit values, hence offsets 5 to 8. Values above 65535 do not fit and
    // would be cut.
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xFF);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

using hostile::appendBe32;
using hostile::pngChunk;

// A valid PNG header claiming width by height, with a few bytes of picture data.
QByteArray pngHeaderClaiming(quint32 width, quint32 height) {
    // Width and height are written big-endian, as IHDR requires.
    QByteArray header;
    appendBe32(header, width);
    appendBe32(header, height);
    header.append(QByteArray("\x08\x06\x00\x00\x00", 5));
    // The IDAT holds only 64 zero bytes, far less than the header claims, so it is the header
    // alone that must make the loader refuse the file.
    const QByteArray zlibStream = qCompress(QByteArray(64, '\0')).mid(4); // without Qt's length
    // pngChunk is expected to add each chunk's length, type and CRC, so the file stays well-formed
    // apart from its claimed size.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", zlibStream) + pngChunk("IEND", {});
}

// GIF sizes are little-endian 16-bit, so 60000 by 60000 is the most this can claim.
QByteArray gifClaiming(quint16 width, quint16 height) {
    QByteArray gif = fixtureBytes("gif_transparent.gif");
    // Both the logical screen and the first frame get the same size, so the size cannot be taken
    // from whichever of the two still holds the small one. The second offset holds only for the
    // layout of gif_transparent.gif.
    for (qsizetype at : {qsizetype{6}, qsizetype{13 + 12 + 8 + 5}}) { // screen, then the frame
        gif[at] = static_cast<char>(width & 0xFF);
        gif[at + 1] = static_cast<char>(width >> 8);
        gif[at + 2] = static_cast<char>(height & 0xFF);
        gif[at + 3] = static_cast<char>(height >> 8);
    }
    return gif;
}

// The BMP info header holds width at byte 18 and height at byte 22, as little-endian signed 32-bit
// values, and bits per pixel at 28.
QByteArray bitmapHeaderClaiming(qint32 width, qint32 height, quint16 bitsPerPixel = 0) {
    QByteArray bmp = fixtureBytes("bitmap_quads.bmp");
    // Shifting a negative qint32 and masking the result writes its two's-complement bytes, so
    // INT32_MIN comes out as a top-down height.
    for (int i = 0; i < 4; ++i) {
        bmp[18 + i] = static_cast<char>((width >> (8 * i)) & 0xFF);
        bmp[22 + i] = static_cast<char>((height >> (8 * i)) & 0xFF);
    }
    // 0 keeps the fixture's own bit count; only the overflow rows set 32 or 1.
    if (bitsPerPixel != 0) {
        bmp[28] = static_cast<char>(bitsPerPixel & 0xFF);
        bmp[29] = static_cast<char>(bitsPerPixel >> 8);
    }
    return bmp;
}

// Builds the message the loader is expected to give for an open that failed with this system error
// code, so the tests depend on the message format only through msg::cannotOpenFile.
QString expectedOpenFailure(const QString& path, int error) {
    return msg::cannotOpenFile(path, systemErrorText(error));
}

#ifndef _WIN32
// A path of exactly length bytes under base, every part of it short enough for the kernel.
QString pathOfLength(const QString& base, int length) {
    // Adds 200-character folders while more than 250 characters remain, then a last part of
    // exactly the rest. Example: a 10-character base and length 600 give 11, 212 and 413
    // characters, then a name of 183 'f's plus ".jpg", 600 in all.
    QString path = base + u'/';
    while (length - path.size() > 250)
        path += QString(200, u'd') + u'/';
    // The last part is at most 250 characters, the folders 200 each, so no single part is too long
    // for the kernel and only the total length matters.
    path += QString(length - path.size() - 4, u'f') + QStringLiteral(".jpg");
    return path;
}
#endif

} // namespace

// One expected pixel of the drawn box: its position, its colour and the allowed difference per
// channel.
struct PixelCheck {
    QPoint at;
    QRgb colour;
    int tolerance;
};
using PixelChecks = QList<PixelCheck>;
// QFETCH can only move registered types, so the checks list and Stage are declared as metatypes.
Q_DECLARE_METATYPE(PixelChecks)
Q_DECLARE_METATYPE(Stage)

class PicturesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each X_data slot fills rows for slot X, which QtTest then runs once per row under that row's
    // name.
    void goodPictures_data();
    void goodPictures();
    void scalingTakesWholePixels_data();
    void scalingTakesWholePixels();
    void damagedFiles_data();
    void damagedFiles();
    void jpegCutInItsData_data();
    void jpegCutInItsData();
    void jpegDecodeLetsTheFileGo();
    void jpegPixelsAreOpaque();
    void iconFaultIsReportedOnce();
    void iconImageChoice_data();
    void iconImageChoice();
    void allocationLimitIsInEffect();
    void cannotOpen_data();
    void cannotOpen();
    void accessRefused();
    void fifoDoesNotBlock();
    void unknownExtensionOpensNothing_data();
    void unknownExtensionOpensNothing();
    void extensionInCapitals();
    void readsWholeFile_data();
    void readsWholeFile();
    void readsPastTheReportedSize();
    void readsAgainAgainstEarlierBytes_data();
    void readsAgainAgainstEarlierBytes();
    void signatures_data();
    void signatures();
    void metafileHeaders_data();
    void metafileHeaders();
    void systemErrorTextTrimming_data();
    void systemErrorTextTrimming();
    void timeStampsSettle_data();
    void timeStampsSettle();
    void openMessageKeepsPathAsWritten();
};

// ---- good files ----------------------------------------------------------------------------

void PicturesTest::goodPictures_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<PixelChecks>("checks");

    // The colours are opaque qRgb values; closeTo looks at red, green and blue only.
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255),
               white = qRgb(255, 255, 255);
    // 2 by 2 fills 113 by 113; the rest of the box is panel.
    QTest::newRow("bitmap enlarged")
        << fixture("bitmap_quads.bmp") << QSize(2, 2)
        << PixelChecks{{{10, 10}, red, 0},     {{100, 10}, green, 0},  {{10, 100}, blue, 0},
                       {{100, 100}, white, 0}, {{116, 50}, kPanel, 0}, {{112, 112}, white, 0}};
    // Alpha 0 in a bitmap shows its colour, opaque.
    QTest::newRow("bitmap alpha dropped")
        << fixture("bitmap_alpha.bmp") << QSize(2, 1)
        << PixelChecks{{{10, 10}, red, 0}, {{100, 10}, blue, 0}, {{10, 80}, kPanel, 0}};
    // Half alpha blended over the panel; the tolerance of 2 leaves room for the painter's rounding
    // when blending.
    QTest::newRow("png alpha over the panel")
        << fixture("png_alpha.png") << QSize(2, 1)
        << PixelChecks{{{10, 10}, red, 0}, {{100, 10}, over(blue, 128, kPanel), 2}};
    // The file's transparent colour key gives a fully transparent pixel, so the right half shows
    // the panel.
    QTest::newRow("png transparent colour")
        << fixture("png_trns.png") << QSize(2, 1)
        << PixelChecks{{{10, 10}, red, 0}, {{100, 10}, kPanel, 0}};
    // Pixel (1, 0) is the transparent colour, blue: drawn blue. 4 by 3 fills 121 by 90.
    QTest::newRow("gif transparent colour opaque") << fixture("gif_transparent.gif") << QSize(4, 3)
                                                   << PixelChecks{{{10, 10}, red, 0},
                                                                  {{45, 10}, blue, 0},
                                                                  {{75, 10}, green, 0},
                                                                  {{45, 40}, blue, 0},
                                                                  {{60, 100}, kPanel, 0}};
    // Only the first frame of the animation is drawn, and the test expects its centre to be red.
    QTest::newRow("gif first frame")
        << fixture("gif_animated.gif") << QSize(2, 2) << PixelChecks{{{50, 50}, red, 0}};
    // 3 by 2 is bound by the box's width, as 4 by 3 is, so the drawn area is about 121 by 80 and
    // (110, 70) lies inside it.
    QTest::newRow("tiff first page") << fixture("tiff_two_pages.tif") << QSize(3, 2)
                                     << PixelChecks{{{10, 10}, red, 0}, {{110, 70}, red, 0}};
    // Stored 16 by 8, left red, right blue; its tag says turned by 90 degrees: not applied.
    QTest::newRow("jpeg orientation not applied")
        << fixture("jpeg_exif_rotated.jpg") << QSize(16, 8)
        << PixelChecks{{{20, 30}, red, 12}, {{100, 30}, blue, 12}, {{60, 70}, kPanel, 0}};
    // 16 by 64 gives 28 by 113: red above, blue below.
    QTest::newRow("jpeg baseline")
        << fixture("jpeg_rows.jpg") << QSize(16, 64)
        << PixelChecks{{{10, 10}, red, 12}, {{10, 100}, blue, 12}, {{60, 60}, kPanel, 0}};
    // A progressive file is expected to give the same size and colours as the baseline one.
    QTest::newRow("jpeg progressive") << fixture("jpeg_progressive.jpg") << QSize(16, 64)
                                      << PixelChecks{{{10, 10}, red, 12}, {{10, 100}, blue, 12}};
    // A grey JPEG is expected to come out as equal red, green and blue; 3 is allowed for lossy
    // coding.
    QTest::newRow("jpeg grey") << fixture("jpeg_grey.jpg") << QSize(8, 8)
                               << PixelChecks{{{50, 50}, qRgb(200, 200, 200), 3}};
    // CMYK data must be converted to RGB; without the conversion this point would not come out
    // red.
    QTest::newRow("jpeg cmyk") << fixture("jpeg_cmyk.jpg") << QSize(16, 16)
                               << PixelChecks{{{50, 50}, red, 12}};
    // The 32-bit 32 by 32 image, not the 1-bit one of the same size (yellow), nor 16 or 48;
    // unscaled at the corner, its transparent left half showing the panel.
    QTest::newRow("icon at the standard size")
        << fixture("icon_sizes.ico") << QSize(32, 32)
        << PixelChecks{{{5, 5}, kPanel, 0},   {{20, 5}, green, 0},   {{31, 31}, green, 0},
                       {{32, 31}, kPanel, 0}, {{20, 32}, kPanel, 0}, {{60, 60}, kPanel, 0}};
    // The metafiles report their header size but draw nothing, so even the top-left corner stays
    // panel.
    QTest::newRow("enhanced metafile placeholder")
        << fixture("meta_enhanced.emf") << QSize(96, 48) << PixelChecks{{{10, 10}, kPanel, 0}};
    QTest::newRow("placeable metafile placeholder")
        << fixture("meta_placeable.wmf") << QSize(96, 48) << PixelChecks{{{10, 10}, kPanel, 0}};
}

// Size first, then the pixels, then a second drawing that must be identical, so a picture that
// decodes on first use is checked both times.
void PicturesTest::goodPictures() {
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(PixelChecks, checks);

    const auto picture = loadPictureFromFile(file);
    QCOMPARE(picture->size(), size);
    const QImage canvas = paintBox(*picture);
    for (const PixelCheck& check : checks) {
        // pixel() takes the QPoint of the check directly; every point lies inside the 121 by 113
        // canvas.
        const QRgb got = canvas.pixel(check.at);
        QVERIFY2(closeTo(got, check.colour, check.tolerance),
                 qPrintable(QStringLiteral("at (%1, %2): %3, wanted %4")
                                .arg(check.at.x())
                                .arg(check.at.y())
                                .arg(rgbText(got), rgbText(check.colour))));
    }
    // Drawn again from what the first drawing kept.
    QCOMPARE(paintBox(*picture), canvas);
}

// Each row lists every colour the drawn area may hold, and no other.
void PicturesTest::scalingTakesWholePixels_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QRgb>>("colours");
    QTest::newRow("enlarged 2 by 2")
        << fixture("bitmap_quads.bmp")
        << QList<QRgb>{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    // One-pixel checks shrunk by half: any averaging would give grey.
    QTest::newRow("shrunk checks")
        << fixture("png_checks.png") << QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)};
}

// Fails when scaling blends neighbouring pixels: any colour between two source colours is not in
// the list.
void PicturesTest::scalingTakesWholePixels() {
    QFETCH(QString, file);
    QFETCH(QList<QRgb>, colours);
    const auto picture = loadPictureFromFile(file);
    const QImage canvas = paintBox(*picture);
    const QRect target = targetOf(*picture);
    QSet<QRgb> seen;
    for (int y = target.top(); y <= target.bottom(); ++y) {
        for (int x = target.left(); x <= target.right(); ++x) {
            // Forces the alpha byte to 255 so the value compares equal to the opaque qRgb values
            // in the list.
            const QRgb c = canvas.pixel(x, y) | 0xFF000000u;
            QVERIFY2(colours.contains(c),
                     qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(rgbText(c))));
            seen.insert(c);
        }
    }
    // Every pixel seen is in the list, so equal counts mean every listed colour showed up at least
    // once and none was lost in scaling.
    QCOMPARE(seen.size(), colours.size());
}

// ---- damaged files, files of another kind ------------------------------------------------------

void PicturesTest::damagedFiles_data() {
    // Each row writes content under name, loads and uses it, and expects a stage and, unless
    // empty, an exact message.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<QString>("message"); // empty: the decoder's own, whatever it says

    // One line per extension; the loop below makes four rows from each: empty, cut in half, wrong
    // signature, and another format's file.
    struct Format {
        const char* extension;
        const char* good;
        const char* otherKind;
        // signatureAt and wrongSignature say where the good file is overwritten and with what.
        qsizetype signatureAt;
        QByteArray wrongSignature;
        QString invalid; // for an empty file, a wrong signature and another kind
        Stage halfStage;
        QString halfMessage;
    };
    // Both JPEG extensions expect the same decoder error for all three of their invalid cases.
    const QString jpeg53 = msg::jpegError(53);
    const Format formats[] = {
        // Half a metafile keeps its header, and nothing else is looked at yet.
        {"wmf", "meta_placeable.wmf", "png_alpha.png", 0, "\xd8", text(msg::kMetafileNotValid),
         Stage::Loaded, QString()},
        {"emf", "meta_enhanced.emf", "gif_animated.gif", 40, " EMG", text(msg::kMetafileNotValid),
         Stage::Loaded, QString()},
        // Half an icon keeps its directory: the images go missing when it is first used.
        {"ico", "icon_sizes.ico", "png_alpha.png", 2, QByteArray("\x02\x00", 2),
         text(msg::kIconNotValid), Stage::FirstUseFails, text(msg::kIconTruncated)},
        // Half of this TIFF still holds its first page whole, the only one shown.
        {"tiff", "tiff_two_pages.tif", "jpeg_rows.jpg", 0, "XX", text(msg::kInvalidImage),
         Stage::Loaded, QString()},
        {"tif", "tiff_two_pages.tif", "gif_animated.gif", 0, "MM", text(msg::kInvalidImage),
         Stage::Loaded, QString()},
        // Half of this bitmap is less than its header.
        {"bmp", "bitmap_quads.bmp", "gif_animated.gif", 0, "BN", text(msg::kBitmapNotValid),
         Stage::LoadFails, QString()},
        // Half of these JPEG files ends inside their tables.
        {"jpeg", "jpeg_rows.jpg", "png_alpha.png", 0, "\xff\xd9", jpeg53, Stage::LoadFails,
         QString()},
        {"jpg", "jpeg_exif_rotated.jpg", "bitmap_quads.bmp", 1, "\xd9", jpeg53, Stage::LoadFails,
         QString()},
        {"png", "png_alpha.png", "jpeg_rows.jpg", 1, "Q", text(msg::kPngInvalidHeader),
         Stage::LoadFails, QString()},
        {"gif", "gif_transparent.gif", "png_alpha.png", 0, "XYZ", text(msg::kInvalidGifSignature),
         Stage::LoadFails, text(msg::kGifTruncated)},
    };
    // Ten formats, four rows each, named for example "gif cut in half".
    for (const Format& f : formats) {
        // The extension alone selects the loader, so a file of another kind under this name must
        // reach this format's checks and fail there.
        const QString name = QStringLiteral("picture.") + QLatin1String(f.extension);
        const QByteArray good = fixtureBytes(f.good);
        // An empty file does not begin with the signature either.
        QTest::addRow("%s empty", f.extension)
            << name << QByteArray() << Stage::LoadFails << f.invalid;
        QTest::addRow("%s cut in half", f.extension)
            << name << firstHalf(good) << f.halfStage << f.halfMessage;
        QTest::addRow("%s wrong signature", f.extension)
            << name << patched(good, f.signatureAt, f.wrongSignature) << Stage::LoadFails
            << f.invalid;
        QTest::addRow("%s holding %s", f.extension, f.otherKind)
            << name << fixtureBytes(f.otherKind) << Stage::LoadFails << f.invalid;
    }

    // These GIF rows go through Qt's reader after our own signature test.
    const QByteArray gif = fixtureBytes("gif_transparent.gif");
    // Our test lets these pass; Qt's reader judges them.
    QTest::newRow("gif signature in small letters")
        << "a.gif" << patched(gif, 0, "gif") << Stage::Loaded << QString();
    // Four zero bytes before the signature pass our test, which allows the signature four bytes
    // in; Qt's reader then refuses the file, with its own message.
    QTest::newRow("gif signature 4 bytes in")
        << "a.gif" << QByteArray("\0\0\0\0", 4) + gif << Stage::LoadFails << QString();
    // Only 3 bytes are cut, yet the load must notice the missing data and report kGifTruncated.
    QTest::newRow("gif without its last data block")
        << "a.gif" << gif.chopped(3) << Stage::LoadFails << text(msg::kGifTruncated);

    // Both kinds are metafiles, whatever the name says.
    QTest::newRow("emf holding a placeable metafile")
        << "a.emf" << fixtureBytes("meta_placeable.wmf") << Stage::Loaded << QString();
    // The metafile loader is expected to look at the content, not at which of the two extensions
    // the name has.
    QTest::newRow("wmf holding an enhanced metafile")
        << "a.wmf" << fixtureBytes("meta_enhanced.emf") << Stage::Loaded << QString();

    // The fixture has 2 by 2 pixels; 8 bytes is one whole row, 2 bytes only part of its padding.
    const QByteArray bmp = fixtureBytes("bitmap_quads.bmp");
    // Qt would fill the missing rows with black and say nothing.
    QTest::newRow("bitmap without its last row")
        << "a.bmp" << bmp.chopped(8) << Stage::LoadFails << text(msg::kBitmapTruncated);
    // Losing only the padding still leaves every pixel, so the load is expected to succeed.
    QTest::newRow("bitmap without the last row's padding")
        << "a.bmp" << bmp.chopped(2) << Stage::Loaded << QString();

    // 20 bytes hold the TIFF header but not the first page's pixels, so the load is expected to
    // fail.
    QTest::newRow("tiff cut in the first page's pixels")
        << "a.tif" << fixtureBytes("tiff_two_pages.tif").left(20) << Stage::LoadFails
        << text(msg::kInvalidImage);

    // Headers that claim gigabytes: refused before anything of that size is allocated.
    QTest::newRow("png claiming 100000 by 100000")
        << "huge.png" << pngHeaderClaiming(100000, 100000) << Stage::LoadFails << QString();
    // The GIF row expects only some decoder message, not a fixed one.
    QTest::newRow("gif claiming 60000 by 60000")
        << "huge.gif" << gifClaiming(60000, 60000) << Stage::LoadFails << QString();
    // A bitmap claiming far more pixels than its bytes can hold fails as truncated, before any
    // pixel buffer of that size is made.
    QTest::newRow("bitmap claiming 100000 by 100000")
        << "huge.bmp" << bitmapHeaderClaiming(100000, 100000) << Stage::LoadFails
        << text(msg::kBitmapTruncated);
    // Rows times height beyond 64 bits; top-down, so the height's sign is dropped first.
    QTest::newRow("bitmap claiming 2^31-1 by -2^31 at 32 bits")
        << "huge.bmp" << bitmapHeaderClaiming(INT32_MAX, INT32_MIN, 32) << Stage::LoadFails
        << text(msg::kBitmapTruncated);
    // At 1 bit per pixel a row is small, yet rows times height still cannot fit in the file, so
    // the same message is expected.
    QTest::newRow("bitmap claiming 2^31-1 by 2^31-1 at 1 bit")
        << "huge.bmp" << bitmapHeaderClaiming(INT32_MAX, INT32_MAX, 1) << Stage::LoadFails
        << text(msg::kBitmapTruncated);
    // Both JPEG sizes are refused with the same decoder error once width times height times four
    // bytes passes the allocation limit.
    QTest::newRow("jpeg claiming 65500 by 65500")
        << "huge.jpg" << jpegClaiming(65500, 65500) << Stage::LoadFails << msg::jpegError(54);
    // 11,600 by 11,600 at four bytes is 513 MiB, just over the limit; 11,500 fits.
    QTest::newRow("jpeg just over the limit")
        << "over.jpg" << jpegClaiming(11600, 11600) << Stage::LoadFails << msg::jpegError(54);
}

// The file is written to a fresh temporary folder so each row sees only its own bytes under its
// own name.
void PicturesTest::damagedFiles() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(Stage, stage);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Outcome outcome = loadAndUse(writeFile(dir, name, content));
    // The stage is compared before the message, so a wrong stage reports as such.
    QCOMPARE(outcome.stage, stage);
    // An empty expected message still requires a nonempty one from the decoder for every failing
    // stage; a Loaded outcome never carries a message.
    if (!message.isEmpty())
        QCOMPARE(outcome.message, message);
    else if (stage != Stage::Loaded)
        QVERIFY2(!outcome.message.trimmed().isEmpty(), "the decoder's message is empty");
}

// ---- JPEG ------------------------------------------------------------------------------------

void PicturesTest::jpegCutInItsData_data() {
    // allRows says whether the rows before the cut are expected to cover the whole picture.
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("allRows");
    QTest::newRow("baseline") << fixture("jpeg_rows.jpg") << false;
    // A progressive file shows the whole picture as its scans before the cut give it.
    QTest::newRow("progressive") << fixture("jpeg_progressive.jpg") << true;
}

// Cuts a JPEG halfway through its compressed data, keeping the headers whole, so the load succeeds
// and the fault only shows when the picture is decoded.
void PicturesTest::jpegCutInItsData() {
    QFETCH(QString, file);
    QFETCH(bool, allRows);

    // The fixture is read here with QFile directly, not through the loader, so the cut is made on
    // its exact bytes.
    QFile source(file);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    // The cut point lies halfway between the first scan's start and the end of the file.
    const qsizetype data = jpegScanDataStart(whole);
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, QStringLiteral("cut.jpg"), whole.left(data + (whole.size() - data) / 2));

    const auto picture = loadPictureFromFile(path); // the header is whole
    QCOMPARE(picture->size(), QSize(16, 64));
    QImage first;
    QString fault;
    // The first drawing must throw the premature-end message from the decoder.
    try {
        paintBox(*picture);
    } catch (const Error& e) {
        fault = text(e);
    }
    QCOMPARE(fault, msg::jpegError(120)); // JWRN_JPEG_EOF, "Premature end of JPEG file"

    const QImage later = paintBox(*picture); // no error any more
    QCOMPARE(paintBox(*picture), later);
    // The remaining checks need JpegPicture's own counters, so the picture must be of that type.
    auto* jpeg = dynamic_cast<JpegPicture*>(picture.get());
    QVERIFY(jpeg);
    // After decoding, even a failed one, the compressed bytes are released.
    QCOMPARE(jpeg->encodedBytesHeld(), qsizetype{0});
    // Some rows came out; only the progressive file reaches all 64.
    QVERIFY(jpeg->rowsDecoded() > 0);
    QCOMPARE(jpeg->rowsDecoded() == 64, allRows);
    // Top rows red; below the rows decoded the panel, or the picture's blue bottom.
    QVERIFY(closeTo(later.pixel(10, 5), qRgb(255, 0, 0), 12));
    // The target is 28 by 113, so y = 110 is near the bottom: the blue half when all rows were
    // decoded, otherwise the panel under the last decoded row.
    if (allRows)
        QVERIFY2(closeTo(later.pixel(10, 110), qRgb(0, 0, 255), 12),
                 qPrintable(rgbText(later.pixel(10, 110))));
    else
        QCOMPARE(later.pixel(10, 110), kPanel);
}

// Checks that the load keeps the whole compressed file and decodes nothing, and that the first
// drawing decodes all 64 rows and frees the compressed bytes.
void PicturesTest::jpegDecodeLetsTheFileGo() {
    const auto picture = loadPictureFromFile(fixture("jpeg_rows.jpg"));
    auto* jpeg = dynamic_cast<JpegPicture*>(picture.get());
    QVERIFY(jpeg);
    // Before drawing, the picture holds exactly as many bytes as the fixture file.
    QCOMPARE(jpeg->encodedBytesHeld(), fixtureBytes("jpeg_rows.jpg").size());
    QCOMPARE(jpeg->rowsDecoded(), 0); // the load reads only the header
    paintBox(*picture);
    QCOMPARE(jpeg->encodedBytesHeld(), qsizetype{0});
    QCOMPARE(jpeg->rowsDecoded(), 64);
}

// libjpeg writes the fourth byte of each RGB32 pixel; if it left it 0, drawing onto an image with
// alpha would punch holes in it.
void PicturesTest::jpegPixelsAreOpaque() {
    // Covers colour, grey and CMYK, since each comes out of a different conversion into the 32-bit
    // pixel.
    for (const char* file : {"jpeg_rows.jpg", "jpeg_grey.jpg", "jpeg_cmyk.jpg"}) {
        const auto picture = loadPictureFromFile(fixture(file));
        // The canvas is filled with 0, fully transparent, and has an alpha channel, so any picture
        // pixel with alpha below 255 shows in the canvas.
        const QImage canvas = paintBox(*picture, QImage::Format_ARGB32_Premultiplied, 0);
        const QRect target = targetOf(*picture);
        // Top-left, centre and bottom-right of the drawn area are checked.
        for (const QPoint at : {target.topLeft(), target.center(), target.bottomRight()})
            QVERIFY2(qAlpha(canvas.pixel(at)) == 255, file);
    }
}

// ---- icons -----------------------------------------------------------------------------------

void PicturesTest::iconFaultIsReportedOnce() {
    // Half of the icon keeps the directory but loses image data, so the load succeeds and the
    // first use fails.
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, QStringLiteral("cut.ico"), firstHalf(fixtureBytes("icon_sizes.ico")));
    const auto picture = loadPictureFromFile(path);
    // Icons are expected to draw at their own size rather than be scaled to the box.
    QVERIFY(picture->drawsUnscaled());
    QString fault;
    // The first size() is where the missing image data shows, with kIconTruncated.
    try {
        (void)picture->size();
    } catch (const Error& e) {
        fault = text(e);
    }
    QCOMPARE(fault, text(msg::kIconTruncated));
    // From now on an empty icon: no second message, nothing drawn.
    QCOMPARE(picture->size(), QSize(0, 0));
    // A canvas of only panel colour, which drawing the emptied icon must leave unchanged.
    QImage all(kBoxWidth, kBoxHeight, QImage::Format_RGB32);
    all.fill(kPanel);
    QCOMPARE(paintBox(*picture), all);
}

void PicturesTest::iconImageChoice_data() {
    // Each row gives the directory entries, the wanted size, and the index chooseImage must
    // return, with -1 for none.
    QTest::addColumn<QList<QPoint>>("entries"); // (side, bits per pixel)
    QTest::addColumn<int>("iconSize");
    QTest::addColumn<int>("chosen");
    // An exact match wins over both the smaller and the larger entry.
    QTest::newRow("exact size") << QList<QPoint>{{16, 32}, {32, 32}, {48, 32}} << 32 << 1;
    // Among exact matches, the most bits per pixel wins, whatever its position.
    QTest::newRow("exact size, most colours")
        << QList<QPoint>{{32, 4}, {32, 32}, {32, 8}} << 32 << 1;
    // With no exact match, the smallest larger entry wins: 48 over 64 for a wanted 32.
    QTest::newRow("closest larger before smaller")
        << QList<QPoint>{{16, 32}, {64, 32}, {48, 32}} << 32 << 2;
    QTest::newRow("only smaller: the largest") << QList<QPoint>{{16, 32}, {24, 8}} << 32 << 1;
    // A side of 256 is stored as 0, so the 256 entry counts as the larger one for 48 and wins over
    // 16.
    QTest::newRow("256 written as 0") << QList<QPoint>{{256, 32}, {16, 32}} << 48 << 0;
    QTest::newRow("other standard size") << QList<QPoint>{{16, 32}, {32, 32}} << 16 << 0;
    // An empty directory chooses nothing.
    QTest::newRow("empty directory") << QList<QPoint>{} << 32 << -1;
}

void PicturesTest::iconImageChoice() {
    QFETCH(QList<QPoint>, entries);
    QFETCH(int, iconSize);
    QFETCH(int, chosen);
    // Icon directory header: reserved 0, type 1, then the entry count in byte 4, so a test
    // directory holds at most 255 entries.
    QByteArray directory("\0\0\1\0", 4);
    directory.append(static_cast<char>(entries.size()));
    directory.append('\0');
    for (const QPoint& e : entries) {
        // Each entry is 16 bytes: width in byte 0, height in byte 1, bit count in byte 6; all
        // other fields stay 0.
        QByteArray entry(16, '\0');
        // % 256 writes 256 as 0, the way icon files store it.
        entry[0] = entry[1] = static_cast<char>(e.x() % 256);
        entry[6] = static_cast<char>(e.y());
        directory += entry;
    }
    // chooseImage works on the directory bytes alone, without image data.
    QCOMPARE(IconPicture::chooseImage(directory, iconSize), chosen);
    // A directory that runs past the end of the file offers nothing.
    if (!entries.isEmpty())
        QCOMPARE(IconPicture::chooseImage(directory.chopped(1), iconSize), -1);
}

// ---- memory ------------------------------------------------------------------------------------

void PicturesTest::allocationLimitIsInEffect() {
    (void)loadPictureFromFile(fixture("png_alpha.png"));
    // The test expects a load to have set Qt's reader limit to the loader's own value, so Qt's
    // decoders are bounded too.
    QCOMPARE(QImageReader::allocationLimit(), kPictureAllocationLimitMiB);
    // 11500 × 11500 × 4 bytes is about 504.5 MiB and 11600 × 11600 × 4 about 513.3 MiB, so the
    // test expects the limit to lie between them.
    QVERIFY(fitsAllocationLimit(11500, 11500, 4));
    QVERIFY(!fitsAllocationLimit(11600, 11600, 4));
    QVERIFY(!fitsAllocationLimit(65500, 65500, 4));
}

// ---- files that cannot be read ------------------------------------------------------------------

#ifdef _WIN32
// A file that another program holds open with no sharing at all: nothing else can open it.
struct ExclusiveFile {
    // INVALID_HANDLE_VALUE marks that CreateFileW failed; the destructor then closes nothing.
    HANDLE handle = INVALID_HANDLE_VALUE;
    explicit ExclusiveFile(const QString& path) {
        // Share mode 0 denies every other open for as long as the handle lives, so the loader's
        // open fails with a sharing violation.
        handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()),
                               GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~ExclusiveFile() {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
    // Copying is deleted so that only one object ever closes the handle.
    ExclusiveFile(const ExclusiveFile&) = delete;
    ExclusiveFile& operator=(const ExclusiveFile&) = delete;
};
#endif

// Each row names a way the open can fail and the system error code the message must be built from.
void PicturesTest::cannotOpen_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("error");
#ifdef _WIN32
    // Windows gives different codes for a missing file and a missing folder.
    QTest::newRow("missing file") << "missing file" << int{ERROR_FILE_NOT_FOUND};
    QTest::newRow("missing folder") << "missing folder" << int{ERROR_PATH_NOT_FOUND};
    QTest::newRow("folder named like a picture") << "folder" << int{ERROR_ACCESS_DENIED};
    QTest::newRow("held open by another program") << "held" << int{ERROR_SHARING_VIOLATION};
    QTest::newRow("NUL in the path") << "nul" << int{ERROR_INVALID_NAME};
#else
    // POSIX gives ENOENT for both the missing file and the missing folder.
    QTest::newRow("missing file") << "missing file" << ENOENT;
    QTest::newRow("missing folder") << "missing folder" << ENOENT;
    QTest::newRow("folder named like a picture") << "folder" << EISDIR;
    // A device and a socket are no regular files; ENXIO is expected for both.
    QTest::newRow("device under a picture's name") << "device" << ENXIO;
    QTest::newRow("socket under a picture's name") << "socket" << ENXIO;
    // PATH_MAX counts the terminating NUL, so a path of PATH_MAX bytes is too long, while one of
    // PATH_MAX - 1 is accepted and fails only because it does not exist.
    QTest::newRow("path of PATH_MAX bytes") << "too long" << ENAMETOOLONG;
    QTest::newRow("path of PATH_MAX - 1 bytes") << "longest" << ENOENT;
    // NUL and a lone surrogate cannot be passed to the system as a file name; the test expects
    // EINVAL and EILSEQ for them.
    QTest::newRow("NUL in the path") << "nul" << EINVAL;
    QTest::newRow("lone surrogate in the path") << "surrogate" << EILSEQ;
#endif
}

// Sets up one kind of unreadable path, loads it, and checks that the message names the path and
// the system's reason.
void PicturesTest::cannotOpen() {
    QFETCH(QString, kind);
    QFETCH(int, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path;
#ifdef _WIN32
    // The held file has to stay open until the load has been tried, so it lives in the enclosing
    // scope.
    std::optional<ExclusiveFile> held;
#else
    // The socket stays bound until after the load, then is closed below.
    int socketFd = -1;
#endif
    if (kind == u"missing file") {
        path = dir.filePath(QStringLiteral("gone.jpg"));
    } else if (kind == u"missing folder") {
        path = dir.filePath(QStringLiteral("nowhere/gone.png"));
    } else if (kind == u"folder") {
        path = dir.filePath(QStringLiteral("album.png"));
        QVERIFY(QDir().mkdir(path));
#ifdef _WIN32
    } else if (kind == u"held") {
        path = dir.filePath(QStringLiteral("busy.jpg"));
        held.emplace(path);
        QVERIFY(held->handle != INVALID_HANDLE_VALUE);
#else
    } else if (kind == u"device") {
        // /dev/zero never ends: reading it would fill the memory.
        path = dir.filePath(QStringLiteral("zero.bmp"));
        // A symbolic link to /dev/zero under a picture's name; the loader must refuse it before it
        // starts reading.
        QVERIFY(::symlink("/dev/zero", QFile::encodeName(path).constData()) == 0);
    } else if (kind == u"socket") {
        path = dir.filePath(QStringLiteral("s.png"));
        // Binding a Unix socket creates a socket file at path.
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // address is zero-filled, so a name shorter than sun_path keeps a NUL terminator after the
        // copy.
        QVERIFY(static_cast<size_t>(name.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), static_cast<size_t>(name.size()));
        QVERIFY(::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0);
    } else if (kind == u"too long") {
        // Folders in this long path do not exist; only the path's length decides the outcome.
        path = pathOfLength(dir.path(), PATH_MAX);
    } else if (kind == u"longest") {
        path = pathOfLength(dir.path(), PATH_MAX - 1);
#endif
    } else if (kind == u"nul") {
        // Without the check, "a.png" would be opened.
        writeFile(dir, QStringLiteral("a.png"), fixtureBytes("png_alpha.png"));
        // The path carries a NUL followed by ".png", so its extension still selects a loader.
        path = dir.filePath(QStringLiteral("a.png")) + QChar(u'\0') + QStringLiteral(".png");
#ifndef _WIN32
    } else if (kind == u"surrogate") {
        // 0xD800 is a high surrogate with nothing after it, so the path has no valid encoding.
        path = dir.filePath(QStringLiteral("a")) + QChar(0xD800) + QStringLiteral(".png");
#endif
    }

    // Stays empty if no Error is thrown, and the comparison below then fails.
    QString message;
    try {
        (void)loadPictureFromFile(path);
    } catch (const Error& e) {
        message = text(e);
    }
#ifndef _WIN32
    // Closed after the load so the socket existed during it; this runs even when the load threw.
    if (socketFd >= 0)
        ::close(socketFd);
#endif
    // The whole message must equal the one built from the expected error code.
    QCOMPARE(message, expectedOpenFailure(path, error));
    // The path is shown as given, in quotes, right after the fixed opening.
    QVERIFY(message.startsWith(QStringLiteral("Cannot open file \"") + path + u'"'));
    // The system's text must be trimmed of trailing full stops and white space.
    const QChar last = message.back();
    QVERIFY2(last != u'.' && !last.isSpace(), qPrintable(message));
    // The fixed parts, "Cannot open file" plus a space and quote, the closing quote and ". ", are
    // 21 characters, so more than path + 22 means at least two characters of system text.
    QVERIFY(message.size() > path.size() + 22); // the system's words are there
}

// Files without read permission must fail at the open, with EACCES.
void PicturesTest::accessRefused() {
#ifdef _WIN32
    QSKIP("file permissions are POSIX ones; a file held by another program is in cannotOpen");
#else
    // root ignores the permission bits, so the open would succeed and the check would mean
    // nothing.
    if (::geteuid() == 0)
        QSKIP("root reads any file");
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, QStringLiteral("locked.gif"), fixtureBytes("gif_animated.gif"));
    // Only the owner's write bit is left; reading is denied.
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    QCOMPARE(loadAndUse(path).message, expectedOpenFailure(path, EACCES));
#endif
}

// Opening a FIFO for reading waits for a writer; the loader must not wait, and is expected to fail
// at once with ENXIO.
void PicturesTest::fifoDoesNotBlock() {
#ifdef _WIN32
    QSKIP("Windows has no FIFO under a file name");
#else
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("x.jpg"));
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(::mkfifo(name.constData(), 0600) == 0);
    // Runs the load on another thread so that a blocked open cannot hang the test itself.
    auto load = std::async(std::launch::async, [&] { return loadAndUse(path); });
    if (load.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // Release the blocked reader, so that the test can end, and fail.
        const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
        // The future is waited for before failing, so the thread has ended when the test returns.
        load.wait();
        QFAIL("opening a FIFO blocked");
    }
    const Outcome outcome = load.get();
    QCOMPARE(outcome.stage, Stage::LoadFails);
    QCOMPARE(outcome.message, expectedOpenFailure(path, ENXIO));
#endif
}

// The message gives the extension in its own case, and "(.)" when the file name has none.
void PicturesTest::unknownExtensionOpensNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("Txt") << "album.Txt"
                         << "Unknown picture file extension (.Txt)";
    QTest::newRow("jpe") << "bild.jpe"
                         << "Unknown picture file extension (.jpe)";
    QTest::newRow("no extension") << "foto"
                                  << "Unknown picture file extension (.)";
    // The dot in the folder name must not count as the file's extension.
    QTest::newRow("dot in the folder only") << "a.b/foto"
                                            << "Unknown picture file extension (.)";
}

// Each name is a FIFO (on Windows a file held with no sharing): an attempt to open it would be
// noticed.
void PicturesTest::unknownExtensionOpensNothing() {
    // Each path is an object any open would notice; the expected message shows the loader refused
    // the name without opening it.
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = test::native(dir.filePath(name));
    // Creates the folder part, which the row with "a.b/foto" needs.
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
#ifdef _WIN32
    const ExclusiveFile held(path);
    QVERIFY(held.handle != INVALID_HANDLE_VALUE);
#else
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#endif
    // Only the message is compared; the loader must not have opened, blocked on or changed the
    // file.
    QCOMPARE(loadAndUse(path).message, message);
}

// The extension is matched without regard to case, and ".JPG" must give the JPEG loader.
void PicturesTest::extensionInCapitals() {
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("FOTO.JPG"), fixtureBytes("jpeg_rows.jpg"));
    const auto picture = loadPictureFromFile(path);
    QVERIFY(dynamic_cast<JpegPicture*>(picture.get()));
    QCOMPARE(picture->size(), QSize(16, 64));
}

// Sizes from empty to several read chunks.
void PicturesTest::readsWholeFile_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("empty") << 0;
    QTest::newRow("one byte") << 1;
    // More than the first read's guess would hold if the file grew.
    QTest::newRow("several chunks") << 300 * 1024 + 7;
}

// Each byte depends on its position, so a lost, repeated or swapped chunk shows as a difference.
void PicturesTest::readsWholeFile() {
    QFETCH(int, size);
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((static_cast<unsigned>(i) * 7919u) >> 3);
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("a.bmp"), bytes);
    // readWholeFile is expected to return exactly the bytes on disk, the empty file included.
    QCOMPARE(readWholeFile(path), bytes);
    // Read, never written.
    QCOMPARE(QFileInfo(path).size(), qint64{size});
}

// /proc files report size 0 and have content: the reader must go on to the real end.
void PicturesTest::readsPastTheReportedSize() {
#ifdef _WIN32
    QSKIP("Windows has no /proc (wine would show its own)");
#endif
    // A /proc file reports size 0 yet has content, so a reader relying on the size would return
    // nothing.
    const QString path = QStringLiteral("/proc/self/maps");
    // Skips where /proc is missing or reports a real size, since the test would then prove
    // nothing.
    if (!QFileInfo::exists(path) || QFileInfo(path).size() != 0)
        QSKIP("no /proc here");
    const QByteArray maps = readWholeFile(path);
    QVERIFY(maps.size() > 100);
    QVERIFY(maps.endsWith('\n'));
    // The running test program appears in its own memory map, so the content read is real.
    QVERIFY(maps.contains("PicturesTest")); // the test program itself is mapped
}

void PicturesTest::readsAgainAgainstEarlierBytes_data() {
    // The file's bytes now against the bytes read from it before.
    QTest::addColumn<QByteArray>("now");
    // readAllUnlessSame is expected to return nothing when the file still holds the earlier bytes,
    // and the new bytes otherwise.
    QTest::addColumn<QByteArray>("earlier");
    // 300 KiB + 7 bytes, several read pieces long, with the same pattern as readsWholeFile.
    QByteArray big(300 * 1024 + 7, '\0');
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((static_cast<unsigned>(i) * 7919u) >> 3);
    // XOR with 0x5a changes every byte, whatever its value, so each "changed" row really differs.
    const auto changedAt = [&](qsizetype at) {
        QByteArray b = big;
        b[at] = static_cast<char>(b[at] ^ 0x5a);
        return b;
    };
    // Identical contents, both for several pieces and for an empty file.
    QTest::newRow("the same, several pieces") << big << big;
    QTest::newRow("the same, empty") << QByteArray() << QByteArray();
    QTest::newRow("a byte changed in the first piece") << changedAt(5) << big;
    // A change deep in the file shows whether the comparison goes on past the first pieces.
    QTest::newRow("a byte changed past the first pieces") << changedAt(200 * 1024 + 3) << big;
    QTest::newRow("the last byte changed") << changedAt(big.size() - 1) << big;
    // Length changes of a single byte either way must be noticed as well.
    QTest::newRow("shorter") << big.left(100 * 1024) << big;
    QTest::newRow("shorter by one byte") << big.left(big.size() - 1) << big;
    QTest::newRow("longer") << big + big << big;
    QTest::newRow("longer by one byte") << big + 'x' << big;
    QTest::newRow("emptied") << QByteArray() << big;
    // From empty to full and from full to empty.
    QTest::newRow("was empty") << big << QByteArray();
}

void PicturesTest::readsAgainAgainstEarlierBytes() {
    QFETCH(QByteArray, now);
    QFETCH(QByteArray, earlier);
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("a.bmp"), now);
    // OpenPictureFile opens the file when it is constructed; the read below works on that open
    // file.
    OpenPictureFile file(path);
    const std::optional<QByteArray> read = file.readAllUnlessSame(earlier);
    // The same content gives no bytes back, so the caller can keep what it already holds.
    if (now == earlier) {
        QVERIFY(!read);
    } else {
        QVERIFY(read);
        // The size is compared before the bytes, so a wrong length shows as such.
        QCOMPARE(read->size(), now.size());
        QVERIFY(*read == now);
    }
    // Closed afterwards, like a whole read.
    QVERIFY_THROWS_EXCEPTION(Error, file.readAll());
}

// ---- the loaders' own tests
// ------------------------------------------------------------------------

void PicturesTest::signatures_data() {
    // Each row names the signature test, the bytes it gets, and whether they must pass.
    QTest::addColumn<QString>("test");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("passes");
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QTest::newRow("png") << "png" << png + "rest" << true;
    // Seven of the eight PNG signature bytes are not enough.
    QTest::newRow("png, only 7 bytes") << "png" << png.left(7) << false;
    // The PNG signature holds CR LF to catch line-end conversion, so LF alone must fail.
    QTest::newRow("png, CR LF turned to LF")
        << "png" << QByteArray("\x89PNG\n\x1a\n\0", 8) << false;
    // "BM" must be exactly these capitals, and both bytes must be there.
    QTest::newRow("bmp") << "bmp" << QByteArray("BM") << true;
    QTest::newRow("bmp, small letters") << "bmp" << QByteArray("bm") << false;
    QTest::newRow("bmp, one byte") << "bmp" << QByteArray("B") << false;
    QTest::newRow("gif") << "gif" << QByteArray("GIF89a") << true;
    // GIF's three letters pass in any case, at the start or 4 bytes in, and at no other offset.
    QTest::newRow("gif, mixed case") << "gif" << QByteArray("gIf") << true;
    QTest::newRow("gif, 4 bytes in") << "gif" << QByteArray("\0\0\0\0GiF", 7) << true;
    QTest::newRow("gif, 1 byte in") << "gif" << QByteArray("xGIF") << false;
    QTest::newRow("gif, 5 bytes in") << "gif" << QByteArray("xxxxxGIF") << false;
    // Three letters must be whole at the 4-byte offset; "GI" there is not enough.
    QTest::newRow("gif, cut short 4 bytes in") << "gif" << QByteArray("xxxxGI") << false;
    // The icon test accepts types 0 and 1, rejects a cursor's type 2, and requires all four bytes.
    QTest::newRow("icon type 1") << "ico" << QByteArray("\0\0\1\0", 4) << true;
    QTest::newRow("icon type 0") << "ico" << QByteArray("\0\0\0\0", 4) << true;
    QTest::newRow("cursor, type 2") << "ico" << QByteArray("\0\0\2\0", 4) << false;
    // Byte 3 is the high byte of the type, so this is type 256 and must fail.
    QTest::newRow("icon type 256") << "ico" << QByteArray("\0\0\0\1", 4) << false;
    QTest::newRow("icon header cut short") << "ico" << QByteArray("\0\0\1", 3) << false;
}

void PicturesTest::signatures() {
    QFETCH(QString, test);
    QFETCH(QByteArray, data);
    QFETCH(bool, passes);
    using namespace picture_checks;
    // Picks one of the four signature tests by the row's name; any other name goes to the icon
    // check.
    const bool result = test == u"png"   ? hasPngSignature(data)
                        : test == u"bmp" ? hasBitmapSignature(data)
                        : test == u"gif" ? hasGifSignature(data)
                                         : hasIconType(data);
    QCOMPARE(result, passes);
}

// Each row gives the bytes and the size metafileSize must return, or nothing when the header is
// refused.
void PicturesTest::metafileHeaders_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<std::optional<QSize>>("size");
    const QByteArray emf = fixtureBytes("meta_enhanced.emf");
    const QByteArray wmf = fixtureBytes("meta_placeable.wmf");
    QTest::newRow("enhanced") << emf << std::optional<QSize>(QSize(96, 48));
    // An enhanced metafile needs 44 bytes of header; one byte fewer is refused.
    QTest::newRow("enhanced, 44 bytes") << emf.left(44) << std::optional<QSize>(QSize(96, 48));
    QTest::newRow("enhanced, 43 bytes") << emf.left(43) << std::optional<QSize>();
    // Changing the first byte makes the record type 2, which is refused.
    QTest::newRow("enhanced, record type 2")
        << patched(emf, 0, QByteArray("\2", 1)) << std::optional<QSize>();
    QTest::newRow("placeable") << wmf << std::optional<QSize>(QSize(96, 48));
    // The box is changed but the checksum is not, so the header no longer matches its checksum and
    // is refused.
    QTest::newRow("placeable, box changed, checksum kept")
        << patched(wmf, 10, QByteArray("\x00\x06", 2)) << std::optional<QSize>();
    // 21 bytes cut off the checksum's second byte.
    QTest::newRow("placeable, checksum cut off") << wmf.left(21) << std::optional<QSize>();
    // A zero "inch" would divide by zero: the header passes, the picture has no size.
    QByteArray noInch = patched(wmf, 14, QByteArray("\0\0", 2));
    // The checksum is the XOR of the header's words, so XORing out the old inch bytes and XORing
    // in zero keeps it valid with the new inch of 0.
    noInch[20] = static_cast<char>(noInch[20] ^ wmf[14]);
    noInch[21] = static_cast<char>(noInch[21] ^ wmf[15]);
    QTest::newRow("placeable, inch 0") << noInch << std::optional<QSize>(QSize(0, 0));
    // Without the 22-byte placeable header there is no size to give.
    QTest::newRow("plain windows metafile, no placeable header")
        << wmf.mid(22) << std::optional<QSize>();
}

void PicturesTest::metafileHeaders() {
    QFETCH(QByteArray, data);
    QFETCH(std::optional<QSize>, size);
    QCOMPARE(picture_checks::metafileSize(data), size);
}

// Trailing full stops and white space are removed, in any mix, but nothing inside the text.
void PicturesTest::systemErrorTextTrimming_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("trimmed");
    QTest::newRow("Windows ending") << "The system cannot find the file specified.\r\n"
                                    << "The system cannot find the file specified";
    QTest::newRow("dots, spaces and tabs") << "Access is denied. . \t."
                                           << "Access is denied";
    QTest::newRow("inner full stops stay") << "e.g. this"
                                           << "e.g. this";
    QTest::newRow("nothing to trim") << "No such file or directory"
                                     << "No such file or directory";
    // A text of only trimmable characters becomes empty.
    QTest::newRow("only trimmable") << " .\n"
                                    << "";
    // A no-break space counts as white space too.
    QTest::newRow("no-break space") << QStringLiteral("Fehler\u00a0.") << "Fehler";
}

void PicturesTest::systemErrorTextTrimming() {
    QFETCH(QString, raw);
    QFETCH(QString, trimmed);
    QCOMPARE(trimSystemErrorText(raw), trimmed);
}

// Each row gives the stamp's units per second, a stamp, its age at the check, the clock's step,
// and whether the stamp should count as settled.
void PicturesTest::timeStampsSettle_data() {
    QTest::addColumn<qint64>("perSecond");
    QTest::addColumn<qint64>("stamp");
    QTest::addColumn<qint64>("age"); // now - stamp
    QTest::addColumn<qint64>("clockStep");
    QTest::addColumn<bool>("settled");
    constexpr qint64 ns = 1'000'000'000;
    constexpr qint64 ms = 1'000'000;
    // Whole seconds are taken as FAT, whose times have two-second steps.
    constexpr qint64 fat = 1'766'000'000 * ns;    // whole seconds
    // 370 ms is a whole number of hundredths, so exFAT's 10 ms step applies.
    constexpr qint64 exfat = fat + 370 * ms;      // hundredths of a second
    // 123,456,789 ns is not a whole number of hundredths, so only the clock's own step applies.
    constexpr qint64 precise = fat + 123'456'789; // nanoseconds
    // 1,234,567 units of 100 ns is not a whole number of hundredths either.
    constexpr qint64 windows = 1'766'000'000 * qint64{10'000'000} + 1'234'567; // 100 ns units
    // A change within the step of the file system's own times can leave them as they were: the
    // clock's tick must not stand in for FAT's two seconds or exFAT's hundredths.
    QTest::newRow("FAT, 1.9 s old") << ns << fat << 1900 * ms << 4 * ms << false;
    QTest::newRow("FAT, 2 s old") << ns << fat << 2 * ns << 4 * ms << true;
    QTest::newRow("exFAT, 9 ms old") << ns << exfat << 9 * ms << 4 * ms << false;
    QTest::newRow("exFAT, 10 ms old") << ns << exfat << 10 * ms << 4 * ms << true;
    QTest::newRow("a 4 ms tick, within it") << ns << precise << 4 * ms - 1 << 4 * ms << false;
    QTest::newRow("a 4 ms tick, a tick old") << ns << precise << 4 * ms << 4 * ms << true;
    QTest::newRow("a 1 ms tick, a tick old") << ns << precise << ms << ms << true;
    // A clock step above 10 ms is capped at 10: 10 ms of age already counts as settled.
    QTest::newRow("a tick of 16 ms counts as 10") << ns << precise << 10 * ms << 16 * ms << true;
    // A stamp later than the current time never counts as settled.
    QTest::newRow("stamped after now") << ns << precise << -ms << 4 * ms << false;
    QTest::newRow("Windows, 9.9 ms old")
        << qint64{10'000'000} << windows << qint64{99'999} << qint64{100'000} << false;
    // 100,000 units of 100 ns are 10 ms: one step old, so settled.
    QTest::newRow("Windows, 10 ms old")
        << qint64{10'000'000} << windows << qint64{100'000} << qint64{100'000} << true;
}

void PicturesTest::timeStampsSettle() {
    QFETCH(qint64, perSecond);
    QFETCH(qint64, stamp);
    QFETCH(qint64, age);
    QFETCH(qint64, clockStep);
    QFETCH(bool, settled);
    // The current time is given as stamp + age, so the rows set the age directly.
    QCOMPARE(stampSettled(stamp, stamp + age, perSecond, clockStep), settled);
}

void PicturesTest::openMessageKeepsPathAsWritten() {
    // Both "%1" and "%2" in the path must come through as written; substituting into them with
    // QString::arg would change the path.
    QCOMPARE(msg::cannotOpenFile(QStringLiteral("/a/%2 %1.jpg"), QStringLiteral("Gone")),
             QStringLiteral("Cannot open file \"/a/%2 %1.jpg\". Gone"));
}

// QTEST_MAIN builds main for the test class, and the moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(PicturesTest)
#include "PicturesTest.moc"
