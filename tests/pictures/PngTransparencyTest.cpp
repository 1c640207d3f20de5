// PNG pictures with a transparent colour (tRNS) in every colour type and depth that can have one,
// written here from known samples: each pixel of that colour shows the panel, every other one its
// samples brought to 8 bits. Qt 6.4's reader gets 16-bit RGB with such a colour wrong.

#include <QtTest>

#include <QImage>
#include <QPainter>

#include <vector>

#include "core/PreviewGeometry.h"
#include "core/Text.h"
#include "pictures/Picture.h"
#include "pictures/PngPicture.h"
#include "pictures/RasterPicture.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/PictureDrawing.h"

using namespace quorbel;

namespace {

using test::kPanel;
constexpr int kWidth = 13;
constexpr int kHeight = 7;

struct Kind {
    int colourType; // 0 grey, 2 RGB
    int depth;
};

int channels(const Kind& k) {
    return k.colourType == 2 ? 3 : 1;
}

quint32 top(int depth) {
    return (quint32{1} << depth) - 1;
}

// Sample c of pixel (x, y); pixel (x, y) with (x + y) % 4 == 1 has the transparent colour, and
// at the small depths other pixels have it too.
quint32 sample(int x, int y, int c, const Kind& k) {
    if ((x + y) % 4 == 1)
        return top(k.depth) / 3 * static_cast<quint32>(c + 1) % (top(k.depth) + 1);
    return static_cast<quint32>((x * 7919 + y * 104729 + c * 1299709) % (top(k.depth) + 1));
}

QByteArray pngOf(const Kind& k) {
    QByteArray raw;
    for (int y = 0; y < kHeight; ++y) {
        raw.append('\0'); // no filter
        quint32 bits = 0;
        int count = 0;
        for (int x = 0; x < kWidth; ++x) {
            for (int c = 0; c < channels(k); ++c) {
                bits = (bits << k.depth) | sample(x, y, c, k);
                count += k.depth;
                while (count >= 8) {
                    raw.append(static_cast<char>(bits >> (count - 8)));
                    count -= 8;
                }
            }
        }
        if (count > 0)
            raw.append(static_cast<char>(bits << (8 - count)));
    }
    QByteArray header;
    hostile::appendBe32(header, kWidth);
    hostile::appendBe32(header, kHeight);
    header.append(static_cast<char>(k.depth));
    header.append(static_cast<char>(k.colourType));
    header += QByteArray(3, '\0');
    QByteArray key;
    for (int c = 0; c < channels(k); ++c)
        hostile::appendBe16(key, sample(1, 0, c, k));
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + hostile::pngChunk("IHDR", header) +
           hostile::pngChunk("tRNS", key) + hostile::pngChunk("IDAT", qCompress(raw, 9).mid(4)) +
           hostile::pngChunk("IEND", {});
}

// The picture as its samples say, at 16 bits a channel.
QImage expected(const Kind& k) {
    QImage image(kWidth, kHeight, QImage::Format_RGBA64);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            auto wide = [&](int c) {
                return static_cast<quint16>(sample(x, y, channels(k) == 3 ? c : 0, k) * 65535 /
                                            top(k.depth));
            };
            // Every pixel of the key's colour, wherever it is.
            bool key = true;
            for (int c = 0; c < channels(k); ++c)
                key = key && sample(x, y, c, k) == sample(1, 0, c, k);
            image.setPixelColor(
                x, y, QColor(QRgba64::fromRgba64(wide(0), wide(1), wide(2), key ? 0 : 0xFFFF)));
        }
    }
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

} // namespace

class PngTransparencyTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signature_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("passes");
        const QByteArray png("\x89PNG\r\n\x1a\n", 8);
        QTest::newRow("png") << png + "rest" << true;
        QTest::newRow("png, only 7 bytes") << png.left(7) << false;
        QTest::newRow("png, CR LF turned to LF") << QByteArray("\x89PNG\n\x1a\n\0", 8) << false;
    }

    void signature() {
        QFETCH(QByteArray, data);
        QFETCH(bool, passes);
        QCOMPARE(picture_checks::hasPngSignature(data), passes);
    }

    void transparentColour_data() {
        QTest::addColumn<int>("colourType");
        QTest::addColumn<int>("depth");
        for (int depth : {1, 2, 4, 8, 16})
            QTest::addRow("grey %d bits", depth) << 0 << depth;
        for (int depth : {8, 16})
            QTest::addRow("rgb %d bits", depth) << 2 << depth;
    }

    void transparentColour() {
        QFETCH(int, colourType);
        QFETCH(int, depth);
        const Kind kind{colourType, depth};
        const auto picture = loadPictureFromData(PictureLoader::Png, pngOf(kind));
        QCOMPARE(picture->size(), QSize(kWidth, kHeight));
        RasterPicture same(expected(kind));
        const TargetSize fit = previewTargetSize(kWidth, kHeight, 121, 113);
        const QRect box(0, 0, fit.width, fit.height);
        const QImage atItsSize =
            test::drawnOnPanel(*picture, QSize(kWidth, kHeight), QRect(0, 0, kWidth, kHeight));
        QCOMPARE(atItsSize.pixel(1, 0), kPanel);
        QCOMPARE(atItsSize,
                 test::drawnOnPanel(same, QSize(kWidth, kHeight), QRect(0, 0, kWidth, kHeight)));
        QCOMPARE(test::drawnOnPanel(*picture, QSize(121, 113), box),
                 test::drawnOnPanel(same, QSize(121, 113), box));
    }
};

QTEST_GUILESS_MAIN(PngTransparencyTest)
#include "PngTransparencyTest.moc"
