// The JPEG picture as the first drawing decodes it, pixel for pixel against libjpeg's own decode
// of the same file at full size with the best-quality settings, for pictures small enough for
// ordinary memory and large enough for memory of their own; and the preview drawn from it.
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "core/PreviewGeometry.h"
#include "pictures/Picture.h"
#include "pictures/RasterPicture.h"
#include "pictures/jpeg/JpegPicture.h"
#include "tests/support/JpegWriter.h"

using namespace quorbel;

namespace {

// Gradients with noise on them, so that every block has detail and chroma to upsample.
QImage photoLike(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    quint32 seed = 2024;
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 27) - 16;
            line[x] = qRgb(qBound(0, x * 255 / width + noise, 255),
                           qBound(0, y * 255 / height - noise, 255), qBound(0, (x ^ y) & 255, 255));
        }
    }
    return image;
}

QByteArray encode(const QImage& image, bool progressive) {
    return test::encodeJpeg(image, 90, progressive);
}

QImage drawn(Picture& picture, QSize canvasSize, QRect target) {
    QImage canvas(canvasSize, QImage::Format_RGB32);
    canvas.fill(qRgb(0x40, 0x80, 0xC0));
    QPainter painter(&canvas);
    picture.draw(painter, target);
    return canvas;
}

} // namespace

class JpegDecodeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decodedAsLibjpegDecodesIt_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("progressive");
        // Sizes that are no multiple of the 16-pixel blocks; the large ones lie past 2 MiB.
        QTest::newRow("small baseline") << QSize(37, 23) << false;
        QTest::newRow("small progressive") << QSize(50, 41) << true;
        QTest::newRow("large baseline") << QSize(1203, 811) << false;
        QTest::newRow("large progressive") << QSize(811, 1203) << true;
        QTest::newRow("one huge page exactly") << QSize(1024, 512) << false;
    }

    void decodedAsLibjpegDecodesIt() {
        QFETCH(QSize, size);
        QFETCH(bool, progressive);
        const QByteArray bytes = encode(photoLike(size.width(), size.height()), progressive);
        const QImage reference = test::referenceDecode(bytes);
        QCOMPARE(reference.size(), size);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        auto picture = loadPictureFromFile(path);
        QCOMPARE(picture->size(), size);
        // The first drawing decodes: drawn at its own size it is the decoded picture itself.
        const QRect whole(QPoint(0, 0), size);
        QCOMPARE(drawn(*picture, size, whole), reference);
        QCOMPARE(dynamic_cast<JpegPicture&>(*picture).rowsDecoded(), size.height());

        // The preview box scales it as it scales any raster picture with these pixels.
        RasterPicture same(reference);
        const TargetSize fit = previewTargetSize(size.width(), size.height(), 121, 113);
        const QRect box(0, 0, fit.width, fit.height);
        QCOMPARE(drawn(*picture, QSize(121, 113), box), drawn(same, QSize(121, 113), box));
        // Freed and loaded again: a fresh picture decodes the same.
        picture.reset();
        picture = loadPictureFromFile(path);
        QCOMPARE(drawn(*picture, size, whole), reference);
    }
};

QTEST_GUILESS_MAIN(JpegDecodeTest)
#include "JpegDecodeTest.moc"
