// GIF files: the signature, in any letter case and 4 bytes in; a first frame that reaches beyond
// the logical screen: the picture grows to hold the frame, which shows whole, as the reference
// decoders show it; a frame inside its screen leaves the picture at the screen's size.

#include <QtTest>

#include <QImage>
#include <QPainter>

#include <vector>

#include "core/Text.h"
#include "pictures/GifPicture.h"
#include "pictures/Picture.h"
#include "tests/support/HostilePictures.h"

using namespace quorbel;

namespace {

// The four entries gif() writes as the global table, in order; firstFrameShowsWhole looks up each
// frame pixel's expected colour here by the same index.
constexpr QRgb kPalette[4] = {qRgb(0, 0, 0), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};

// x * 3 is a multiple of 3, so only the row sets the index: rows 0, 1 and 2 give 1, 3 and 2, then
// repeat (y = 1: 5 % 3 = 2, plus 1 is 3, blue).
int indexAt(int x, int y) {
    return (x * 3 + y * 5) % 3 + 1; // never 0, the black of the screen's background
}

// LZW data of 2-bit codes that never grow: a clear code before every run of two literals.
QByteArray lzw(const std::vector<int>& indices) {
    // With a minimum code size of 2, codes 0 to 3 are colours, 4 clears and 5 ends. After a clear
    // the next free entry is 6. The second literal takes it, and a third would take 7 and push the
    // next to 8, widening codes to 4 bits. So a clear every two literals keeps each code 3 bits
    // wide.
    constexpr int clear = 4, end = 5, width = 3;
    std::vector<int> codes;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        if (i % 2 == 0)
            codes.push_back(clear);
        codes.push_back(indices[i]);
    }
    codes.push_back(end);
    QByteArray packed;
    quint32 bits = 0;
    int count = 0;
    // Codes pack least significant bit first: clear, 1, 3 gives 4 | 1 << 3 | 3 << 6 = 204, one
    // byte 0xCC with one bit left over. count stays below 11, so the 32-bit accumulator cannot
    // overflow.
    for (int code : codes) {
        bits |= static_cast<quint32>(code) << count;
        count += width;
        while (count >= 8) {
            packed.append(static_cast<char>(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    // The remaining bits of a last partial byte go out with zeros above them.
    if (count > 0)
        packed.append(static_cast<char>(bits & 0xFF));
    // The data starts with the minimum code size, 2, then sub-blocks of at most 255 bytes, each
    // led by its length, and ends with an empty block.
    QByteArray out(1, '\x02');
    for (qsizetype at = 0; at < packed.size(); at += 255) {
        const QByteArray block = packed.mid(at, 255);
        out.append(static_cast<char>(block.size()));
        out += block;
    }
    return out + QByteArray(1, '\0');
}

// Builds a one-frame GIF89a with no extension blocks, its frame placed at frame.x(), frame.y() on
// the given screen, each pixel from indexAt counted from the frame's own corner.
QByteArray gif(QSize screen, QRect frame) {
    QByteArray g("GIF89a");
    hostile::appendLe16(g, static_cast<quint32>(screen.width()));
    hostile::appendLe16(g, static_cast<quint32>(screen.height()));
    // 0x81 sets the global table flag and a size field of 1, giving 2^(1+1) entries; the
    // background index and aspect bytes are 0.
    g += QByteArray("\x81\x00\x00", 3); // a global table of 4 colours
    for (QRgb c : kPalette) {
        g.append(static_cast<char>(qRed(c)));
        g.append(static_cast<char>(qGreen(c)));
        g.append(static_cast<char>(qBlue(c)));
    }
    // Image descriptor: left, top, width, height, then a flags byte of 0, meaning no local table
    // and not interlaced.
    g += ',';
    hostile::appendLe16(g, static_cast<quint32>(frame.x()));
    hostile::appendLe16(g, static_cast<quint32>(frame.y()));
    hostile::appendLe16(g, static_cast<quint32>(frame.width()));
    hostile::appendLe16(g, static_cast<quint32>(frame.height()));
    g += '\0';
    std::vector<int> indices;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            indices.push_back(indexAt(x, y));
    return g + lzw(indices) + ';';
}

} // namespace

class GifScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void signature_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("passes");
        // "GIF" in any case passes at offset 0 or 4 only; the version bytes are not needed, but
        // all three letters must be present.
        QTest::newRow("gif") << QByteArray("GIF89a") << true;
        QTest::newRow("gif, mixed case") << QByteArray("gIf") << true;
        QTest::newRow("gif, 4 bytes in") << QByteArray("\0\0\0\0GiF", 7) << true;
        QTest::newRow("gif, 1 byte in") << QByteArray("xGIF") << false;
        QTest::newRow("gif, 5 bytes in") << QByteArray("xxxxxGIF") << false;
        QTest::newRow("gif, cut short 4 bytes in") << QByteArray("xxxxGI") << false;
    }

    void signature() {
        QFETCH(QByteArray, data);
        QFETCH(bool, passes);
        QCOMPARE(picture_checks::hasGifSignature(data), passes);
    }

    void firstFrameShowsWhole_data() {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QSize>("size");
        // The expected size spans screen and frame together: here the frame reaches 5 + 6 = 11
        // across, so 11 by 8.
        QTest::newRow("frame larger than the screen")
            << QSize(10, 10) << QRect(0, 0, 16, 16) << QSize(16, 16);
        QTest::newRow("frame beyond the right edge")
            << QSize(8, 8) << QRect(5, 2, 6, 4) << QSize(11, 8);
        QTest::newRow("frame beyond the bottom edge")
            << QSize(8, 8) << QRect(1, 6, 4, 5) << QSize(8, 11);
        QTest::newRow("frame inside the screen")
            << QSize(12, 9) << QRect(2, 3, 5, 4) << QSize(12, 9);
        // 57 bytes the fuzzer found would have made a picture of 14850 by 8962.
        QTest::newRow("frame without rows beyond the screen")
            << QSize(2, 8962) << QRect(0, 0, 14850, 0) << QSize(2, 8962);
    }

    void firstFrameShowsWhole() {
        QFETCH(QSize, screen);
        QFETCH(QRect, frame);
        QFETCH(QSize, size);
        const auto picture = loadPictureFromData(PictureLoader::Gif, gif(screen, frame));
        QCOMPARE(picture->size(), size);
        // On a white canvas of the picture's size, each frame pixel must show its palette colour
        // at the frame's offset; pixels outside the frame go unchecked, and a frame of no rows
        // checks none.
        QImage canvas(size, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        picture->draw(painter, QRect(QPoint(0, 0), size));
        painter.end();
        for (int y = 0; y < frame.height(); ++y) {
            for (int x = 0; x < frame.width(); ++x) {
                const QRgb got = canvas.pixel(frame.x() + x, frame.y() + y);
                QVERIFY2(got == kPalette[indexAt(x, y)],
                         qPrintable(QStringLiteral("frame pixel (%1, %2) is %3")
                                        .arg(x)
                                        .arg(y)
                                        .arg(got, 8, 16)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(GifScreenTest)
#include "GifScreenTest.moc"
