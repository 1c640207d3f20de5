// The bitmap loader around the decoder: which message each refused bitmap shows, and that the
// picture it gives is the whole bitmap. The decoder itself is tested in tests/metafile
// (DibTest), the drawing against references in CorpusTest.

#include <QtTest>

#include <QFile>
#include <QImage>

#include "core/Error.h"
#include "pictures/BitmapPicture.h"
#include "pictures/Picture.h"
#include "pictures/PictureMessages.h"
#include "tests/support/HostilePictures.h"

using namespace quorbel;
namespace msg = quorbel::picture_messages;

namespace {

QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(QUORBEL_TEST_DATA "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// The loader's message for data; empty when it loads.
QString loadMessage(const QByteArray& data) {
    try {
        (void)loadPictureFromData(PictureLoader::Bitmap, data);
    } catch (const Error& e) {
        return QString::fromStdU16String(e.message());
    }
    return {};
}

} // namespace

class BitmapPictureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signature_data();
    void signature();
    void refusedWithItsMessage_data();
    void refusedWithItsMessage();
    void givesTheWholeBitmapOpaque();
};

void BitmapPictureTest::signature_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("passes");
    QTest::newRow("bmp") << QByteArray("BM") << true;
    QTest::newRow("bmp, small letters") << QByteArray("bm") << false;
    QTest::newRow("bmp, one byte") << QByteArray("B") << false;
}

void BitmapPictureTest::signature() {
    QFETCH(QByteArray, data);
    QFETCH(bool, passes);
    QCOMPARE(picture_checks::hasBitmapSignature(data), passes);
}

void BitmapPictureTest::refusedWithItsMessage_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("message");
    const QString truncated = QString::fromUtf16(msg::kBitmapTruncated);
    const QString unreadable = QString::fromUtf16(msg::kImageDataUnreadable);
    const QByteArray os2 = fixture("bitmaps/os2v2_16_pal8.bmp");
    QTest::newRow("no signature") << QByteArray("BN").append(os2.mid(2))
                                  << QString::fromUtf16(msg::kBitmapNotValid);
    // Cut inside its last row: the 16-byte header's rows are counted as the 40-byte one's.
    QTest::newRow("OS/2 2.x, 16 bytes, cut") << os2.chopped(6) << truncated;
    QTest::newRow("52 bytes, cut") << fixture("bitmaps/v2_52_rgb32.bmp").chopped(30) << truncated;
    QTest::newRow("core header, cut") << fixture("bitmaps/core12_pal8.bmp").chopped(8) << truncated;
    QTest::newRow("OS/2 Huffman") << hostile::bitmapHeaderForm(64, 8, 8, 1, 3, QByteArray(64, '\0'))
                                  << unreadable;
    QTest::newRow("2 bits a pixel")
        << hostile::bitmapHeaderForm(40, 8, 8, 2, 0, QByteArray(64, '\0')) << unreadable;
    QTest::newRow("a header of 14 bytes")
        << hostile::bitmapHeaderForm(14, 8, 8, 24, 0, QByteArray(256, '\0')) << unreadable;
}

void BitmapPictureTest::refusedWithItsMessage() {
    QFETCH(QByteArray, data);
    QFETCH(QString, message);
    QCOMPARE(loadMessage(data), message);
}

void BitmapPictureTest::givesTheWholeBitmapOpaque() {
    // 6 by 4, every row: also those of the run-length file that its runs skip, which show its
    // table's first colour (magenta), and the top-down rows of the 56-byte header.
    struct Case {
        const char* name;
        QPoint at;
        QRgb colour;
    };
    const Case cases[] = {
        {"bitmaps/info40_rle8.bmp", {0, 2}, qRgb(255, 0, 255)},
        {"bitmaps/info40_rle8.bmp", {2, 1}, qRgb(255, 255, 0)},
        {"bitmaps/info40_rle8.bmp", {1, 0}, qRgb(255, 255, 255)},
        {"bitmaps/v3_56_argb4444_topdown.bmp", {1, 0}, qRgb(255, 0, 0)},
        {"bitmaps/os2v2_16_pal8.bmp", {0, 1}, qRgb(0, 0, 255)},
    };
    for (const Case& c : cases) {
        const QImage image = decodeBitmapFile(fixture(c.name));
        QCOMPARE(image.size(), QSize(6, 4));
        QCOMPARE(image.format(), QImage::Format_RGB32);
        QCOMPARE(image.pixel(c.at), c.colour);
    }
}

QTEST_MAIN(BitmapPictureTest)
#include "BitmapPictureTest.moc"
