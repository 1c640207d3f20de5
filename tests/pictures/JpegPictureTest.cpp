// JPEG pictures in the preview box: a file cut in its data shows the rows before the cut and
// reports the fault once, the first drawing lets the file's bytes go, and every pixel is opaque.

#include <QtTest>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "core/Error.h"
#include "pictures/Picture.h"
#include "pictures/PictureMessages.h"
#include "pictures/jpeg/JpegPicture.h"
#include "tests/pictures/PictureTesting.h"
#include "tests/support/Fixtures.h"

using namespace quorbel;
using namespace quorbel::test;
namespace msg = quorbel::picture_messages;

namespace {

// Offset of the first byte after the first start-of-scan header.
qsizetype jpegScanDataStart(const QByteArray& jpeg) {
    const qsizetype sos = jpeg.indexOf(QByteArray("\xff\xda", 2));
    if (sos < 0)
        qFatal("no SOS marker");
    const int length = (static_cast<uchar>(jpeg[sos + 2]) << 8) | static_cast<uchar>(jpeg[sos + 3]);
    return sos + 2 + length;
}

} // namespace

class JpegPictureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void jpegCutInItsData_data();
    void jpegCutInItsData();
    void jpegDecodeLetsTheFileGo();
    void jpegPixelsAreOpaque();
};

void JpegPictureTest::jpegCutInItsData_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("allRows");
    QTest::newRow("baseline") << fixture("jpeg_rows.jpg") << false;
    // A progressive file shows the whole picture as its scans before the cut give it.
    QTest::newRow("progressive") << fixture("jpeg_progressive.jpg") << true;
}

void JpegPictureTest::jpegCutInItsData() {
    QFETCH(QString, file);
    QFETCH(bool, allRows);

    QFile source(file);
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();
    const qsizetype data = jpegScanDataStart(whole);
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, QStringLiteral("cut.jpg"), whole.left(data + (whole.size() - data) / 2));

    const auto picture = loadPictureFromFile(path); // the header is whole
    QCOMPARE(picture->size(), QSize(16, 64));
    QImage first;
    QString fault;
    try {
        paintBox(*picture);
    } catch (const Error& e) {
        fault = text(e);
    }
    QCOMPARE(fault, msg::jpegError(120)); // JWRN_JPEG_EOF, "Premature end of JPEG file"

    const QImage later = paintBox(*picture); // no error any more
    QCOMPARE(paintBox(*picture), later);
    auto* jpeg = dynamic_cast<JpegPicture*>(picture.get());
    QVERIFY(jpeg);
    QCOMPARE(jpeg->encodedBytesHeld(), qsizetype{0});
    QVERIFY(jpeg->rowsDecoded() > 0);
    QCOMPARE(jpeg->rowsDecoded() == 64, allRows);
    // Top rows red; below the rows decoded the panel, or the picture's blue bottom.
    QVERIFY(closeTo(later.pixel(10, 5), qRgb(255, 0, 0), 12));
    if (allRows)
        QVERIFY2(closeTo(later.pixel(10, 110), qRgb(0, 0, 255), 12),
                 qPrintable(rgbText(later.pixel(10, 110))));
    else
        QCOMPARE(later.pixel(10, 110), kPanel);
}

void JpegPictureTest::jpegDecodeLetsTheFileGo() {
    const auto picture = loadPictureFromFile(fixture("jpeg_rows.jpg"));
    auto* jpeg = dynamic_cast<JpegPicture*>(picture.get());
    QVERIFY(jpeg);
    QCOMPARE(jpeg->encodedBytesHeld(), fixtureBytes("jpeg_rows.jpg").size());
    QCOMPARE(jpeg->rowsDecoded(), 0); // the load reads only the header
    paintBox(*picture);
    QCOMPARE(jpeg->encodedBytesHeld(), qsizetype{0});
    QCOMPARE(jpeg->rowsDecoded(), 64);
}

// libjpeg writes the fourth byte of each RGB32 pixel; if it left it 0, drawing onto an image with
// alpha would punch holes in it.
void JpegPictureTest::jpegPixelsAreOpaque() {
    for (const char* file : {"jpeg_rows.jpg", "jpeg_grey.jpg", "jpeg_cmyk.jpg"}) {
        const auto picture = loadPictureFromFile(fixture(file));
        const QImage canvas = paintBox(*picture, QImage::Format_ARGB32_Premultiplied, 0);
        const QRect target = targetOf(*picture);
        for (const QPoint at : {target.topLeft(), target.center(), target.bottomRight()})
            QVERIFY2(qAlpha(canvas.pixel(at)) == 255, file);
    }
}

QTEST_MAIN(JpegPictureTest)
#include "JpegPictureTest.moc"
