// Every format through the one loader table: good files load to the right size and draw the
// right pixels; every format's failures end with their message, never a crash; the loader is
// picked by the extension before anything is opened.

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <climits>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/Text.h"
#include "pictures/Picture.h"
#include "pictures/PictureMessages.h"
#include "pictures/jpeg/JpegPicture.h"
#include "tests/pictures/PictureTesting.h"
#include "tests/support/Fixtures.h"
#include "tests/support/HostilePictures.h"

using namespace quorbel;
using namespace quorbel::test;
namespace msg = quorbel::picture_messages;

namespace {

// Source over: colour at alpha over the panel.
QRgb over(QRgb colour, int alpha, QRgb panel) {
    auto mix = [&](int c, int p) { return (c * alpha + p * (255 - alpha) + 127) / 255; };
    return qRgb(mix(qRed(colour), qRed(panel)), mix(qGreen(colour), qGreen(panel)),
                mix(qBlue(colour), qBlue(panel)));
}

// jpeg_rows.jpg with the frame header claiming width by height.
QByteArray jpegClaiming(int width, int height) {
    QByteArray jpeg = fixtureBytes("jpeg_rows.jpg");
    const qsizetype sof = jpeg.indexOf(QByteArray("\xff\xc0", 2));
    if (sof < 0)
        qFatal("no SOF0 marker");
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
    QByteArray header;
    appendBe32(header, width);
    appendBe32(header, height);
    header.append(QByteArray("\x08\x06\x00\x00\x00", 5));
    const QByteArray zlibStream = qCompress(QByteArray(64, '\0')).mid(4); // without Qt's length
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", zlibStream) + pngChunk("IEND", {});
}

QByteArray gifClaiming(quint16 width, quint16 height) {
    QByteArray gif = fixtureBytes("gif_transparent.gif");
    for (qsizetype at : {qsizetype{6}, qsizetype{13 + 12 + 8 + 5}}) { // screen, then the frame
        gif[at] = static_cast<char>(width & 0xFF);
        gif[at + 1] = static_cast<char>(width >> 8);
        gif[at + 2] = static_cast<char>(height & 0xFF);
        gif[at + 3] = static_cast<char>(height >> 8);
    }
    return gif;
}

QByteArray bitmapHeaderClaiming(qint32 width, qint32 height, quint16 bitsPerPixel = 0) {
    QByteArray bmp = fixtureBytes("bitmap_quads.bmp");
    for (int i = 0; i < 4; ++i) {
        bmp[18 + i] = static_cast<char>((width >> (8 * i)) & 0xFF);
        bmp[22 + i] = static_cast<char>((height >> (8 * i)) & 0xFF);
    }
    if (bitsPerPixel != 0) {
        bmp[28] = static_cast<char>(bitsPerPixel & 0xFF);
        bmp[29] = static_cast<char>(bitsPerPixel >> 8);
    }
    return bmp;
}

} // namespace

struct PixelCheck {
    QPoint at;
    QRgb colour;
    int tolerance;
};
using PixelChecks = QList<PixelCheck>;
Q_DECLARE_METATYPE(PixelChecks)

class PictureLoadersTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void goodPictures_data();
    void goodPictures();
    void scalingTakesWholePixels_data();
    void scalingTakesWholePixels();
    void damagedFiles_data();
    void damagedFiles();
    void unknownExtensionOpensNothing_data();
    void unknownExtensionOpensNothing();
    void extensionInCapitals();
};

// ---- good files ----------------------------------------------------------------------------

void PictureLoadersTest::goodPictures_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<PixelChecks>("checks");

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
    QTest::newRow("png alpha over the panel")
        << fixture("png_alpha.png") << QSize(2, 1)
        << PixelChecks{{{10, 10}, red, 0}, {{100, 10}, over(blue, 128, kPanel), 2}};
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
    QTest::newRow("gif first frame")
        << fixture("gif_animated.gif") << QSize(2, 2) << PixelChecks{{{50, 50}, red, 0}};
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
    QTest::newRow("jpeg progressive") << fixture("jpeg_progressive.jpg") << QSize(16, 64)
                                      << PixelChecks{{{10, 10}, red, 12}, {{10, 100}, blue, 12}};
    QTest::newRow("jpeg grey") << fixture("jpeg_grey.jpg") << QSize(8, 8)
                               << PixelChecks{{{50, 50}, qRgb(200, 200, 200), 3}};
    QTest::newRow("jpeg cmyk") << fixture("jpeg_cmyk.jpg") << QSize(16, 16)
                               << PixelChecks{{{50, 50}, red, 12}};
    // The 32-bit 32 by 32 image, not the 1-bit one of the same size (yellow), nor 16 or 48;
    // unscaled at the corner, its transparent left half showing the panel.
    QTest::newRow("icon at the standard size")
        << fixture("icon_sizes.ico") << QSize(32, 32)
        << PixelChecks{{{5, 5}, kPanel, 0},   {{20, 5}, green, 0},   {{31, 31}, green, 0},
                       {{32, 31}, kPanel, 0}, {{20, 32}, kPanel, 0}, {{60, 60}, kPanel, 0}};
    QTest::newRow("enhanced metafile placeholder")
        << fixture("meta_enhanced.emf") << QSize(96, 48) << PixelChecks{{{10, 10}, kPanel, 0}};
    QTest::newRow("placeable metafile placeholder")
        << fixture("meta_placeable.wmf") << QSize(96, 48) << PixelChecks{{{10, 10}, kPanel, 0}};
}

void PictureLoadersTest::goodPictures() {
    QFETCH(QString, file);
    QFETCH(QSize, size);
    QFETCH(PixelChecks, checks);

    const auto picture = loadPictureFromFile(file);
    QCOMPARE(picture->size(), size);
    const QImage canvas = paintBox(*picture);
    for (const PixelCheck& check : checks) {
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

void PictureLoadersTest::scalingTakesWholePixels_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QRgb>>("colours");
    QTest::newRow("enlarged 2 by 2")
        << fixture("bitmap_quads.bmp")
        << QList<QRgb>{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 255)};
    // One-pixel checks shrunk by half: any averaging would give grey.
    QTest::newRow("shrunk checks")
        << fixture("png_checks.png") << QList<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)};
}

void PictureLoadersTest::scalingTakesWholePixels() {
    QFETCH(QString, file);
    QFETCH(QList<QRgb>, colours);
    const auto picture = loadPictureFromFile(file);
    const QImage canvas = paintBox(*picture);
    const QRect target = targetOf(*picture);
    QSet<QRgb> seen;
    for (int y = target.top(); y <= target.bottom(); ++y) {
        for (int x = target.left(); x <= target.right(); ++x) {
            const QRgb c = canvas.pixel(x, y) | 0xFF000000u;
            QVERIFY2(colours.contains(c),
                     qPrintable(QStringLiteral("(%1, %2) is %3").arg(x).arg(y).arg(rgbText(c))));
            seen.insert(c);
        }
    }
    QCOMPARE(seen.size(), colours.size());
}

// ---- damaged files, files of another kind ------------------------------------------------------

void PictureLoadersTest::damagedFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<QString>("message"); // empty: the decoder's own, whatever it says

    struct Format {
        const char* extension;
        const char* good;
        const char* otherKind;
        qsizetype signatureAt;
        QByteArray wrongSignature;
        QString invalid; // for an empty file, a wrong signature and another kind
        Stage halfStage;
        QString halfMessage;
    };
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
    for (const Format& f : formats) {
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

    const QByteArray gif = fixtureBytes("gif_transparent.gif");
    // Our test lets these pass; Qt's reader judges them.
    QTest::newRow("gif signature in small letters")
        << "a.gif" << patched(gif, 0, "gif") << Stage::Loaded << QString();
    QTest::newRow("gif signature 4 bytes in")
        << "a.gif" << QByteArray("\0\0\0\0", 4) + gif << Stage::LoadFails << QString();
    QTest::newRow("gif without its last data block")
        << "a.gif" << gif.chopped(3) << Stage::LoadFails << text(msg::kGifTruncated);

    // Both kinds are metafiles, whatever the name says.
    QTest::newRow("emf holding a placeable metafile")
        << "a.emf" << fixtureBytes("meta_placeable.wmf") << Stage::Loaded << QString();
    QTest::newRow("wmf holding an enhanced metafile")
        << "a.wmf" << fixtureBytes("meta_enhanced.emf") << Stage::Loaded << QString();

    const QByteArray bmp = fixtureBytes("bitmap_quads.bmp");
    // Qt would fill the missing rows with black and say nothing.
    QTest::newRow("bitmap without its last row")
        << "a.bmp" << bmp.chopped(8) << Stage::LoadFails << text(msg::kBitmapTruncated);
    QTest::newRow("bitmap without the last row's padding")
        << "a.bmp" << bmp.chopped(2) << Stage::Loaded << QString();

    QTest::newRow("tiff cut in the first page's pixels")
        << "a.tif" << fixtureBytes("tiff_two_pages.tif").left(20) << Stage::LoadFails
        << text(msg::kInvalidImage);

    // Headers that claim gigabytes: refused before anything of that size is allocated.
    QTest::newRow("png claiming 100000 by 100000")
        << "huge.png" << pngHeaderClaiming(100000, 100000) << Stage::LoadFails << QString();
    QTest::newRow("gif claiming 60000 by 60000")
        << "huge.gif" << gifClaiming(60000, 60000) << Stage::LoadFails << QString();
    QTest::newRow("bitmap claiming 100000 by 100000")
        << "huge.bmp" << bitmapHeaderClaiming(100000, 100000) << Stage::LoadFails
        << text(msg::kBitmapTruncated);
    // Rows times height beyond 64 bits; top-down, so the height's sign is dropped first.
    QTest::newRow("bitmap claiming 2^31-1 by -2^31 at 32 bits")
        << "huge.bmp" << bitmapHeaderClaiming(INT32_MAX, INT32_MIN, 32) << Stage::LoadFails
        << text(msg::kBitmapTruncated);
    QTest::newRow("bitmap claiming 2^31-1 by 2^31-1 at 1 bit")
        << "huge.bmp" << bitmapHeaderClaiming(INT32_MAX, INT32_MAX, 1) << Stage::LoadFails
        << text(msg::kBitmapTruncated);
    QTest::newRow("jpeg claiming 65500 by 65500")
        << "huge.jpg" << jpegClaiming(65500, 65500) << Stage::LoadFails << msg::jpegError(54);
    // 11,600 by 11,600 at four bytes is 513 MiB, just over the limit; 11,500 fits.
    QTest::newRow("jpeg just over the limit")
        << "over.jpg" << jpegClaiming(11600, 11600) << Stage::LoadFails << msg::jpegError(54);
}

void PictureLoadersTest::damagedFiles() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(Stage, stage);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const Outcome outcome = loadAndUse(writeFile(dir, name, content));
    QCOMPARE(outcome.stage, stage);
    if (!message.isEmpty())
        QCOMPARE(outcome.message, message);
    else if (stage != Stage::Loaded)
        QVERIFY2(!outcome.message.trimmed().isEmpty(), "the decoder's message is empty");
}

// ---- the loader, by the extension ------------------------------------------------------------

void PictureLoadersTest::unknownExtensionOpensNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("Txt") << "album.Txt"
                         << "Unknown picture file extension (.Txt)";
    QTest::newRow("jpe") << "bild.jpe"
                         << "Unknown picture file extension (.jpe)";
    QTest::newRow("no extension") << "foto"
                                  << "Unknown picture file extension (.)";
    QTest::newRow("dot in the folder only") << "a.b/foto"
                                            << "Unknown picture file extension (.)";
}

// Each name is a FIFO (on Windows a file held with no sharing): an attempt to open it would be
// noticed.
void PictureLoadersTest::unknownExtensionOpensNothing() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = test::native(dir.filePath(name));
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
#ifdef _WIN32
    const ExclusiveFile held(path);
    QVERIFY(held.handle != INVALID_HANDLE_VALUE);
#else
    QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
#endif
    QCOMPARE(loadAndUse(path).message, message);
}

void PictureLoadersTest::extensionInCapitals() {
    QTemporaryDir dir;
    const QString path = writeFile(dir, QStringLiteral("FOTO.JPG"), fixtureBytes("jpeg_rows.jpg"));
    const auto picture = loadPictureFromFile(path);
    QVERIFY(dynamic_cast<JpegPicture*>(picture.get()));
    QCOMPARE(picture->size(), QSize(16, 64));
}

QTEST_MAIN(PictureLoadersTest)
#include "PictureLoadersTest.moc"
