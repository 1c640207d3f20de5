// The QPainter canvas, through the player: hand-built records drawn into an image and checked by
// their pixels (clips, raster operations, bitmaps the right way up, hatches, text placement).
//
// The EMF writer's frame is 100 by 100 reference pixels; drawn here into 100 by 100, so logical
// MM_TEXT units are pixels.

#include <QtTest>

#include <QImage>
#include <QPainter>

#include <span>

#include "metafile/MetafilePlayer.h"
#include "pictures/PainterCanvas.h"
#include "tests/support/MetafileWriter.h"

using namespace quorbel;
using namespace metafile_test;
using namespace quorbel::metafile;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF;

QImage draw(const Bytes& data, QSize size = QSize(100, 100)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    PainterCanvas canvas(painter);
    metafile::play(std::span<const std::uint8_t>(data), canvas, 0, 0, size.width(), size.height());
    return image;
}

bool isRed(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}

QRect inkBounds(const QImage& image) {
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != kWhite)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

Emf& redBrush(Emf& e) {
    return e.rec(emf::kCreateBrushIndirect, {1, 0, 0x0000FF, 0})
        .rec(emf::kSelectObject, {1})
        .rec(emf::kSelectObject, {int(gdi::kStockObject | gdi::kNullPen)});
}

} // namespace

class MetafileCanvasTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void clipsCombineAndRestore();
    void rasterOperationsMeetTheDestination();
    void bitmapsKeepTheirOrientation();
    void hatchesAndOpaqueBackgrounds();
    void textAlignsAndTurns();
    void leavesThePainterAsItFoundIt();
    void clipRegionsOfManyRectangles();
};

void MetafileCanvasTest::clipsCombineAndRestore() {
    Emf e;
    redBrush(e)
        .rec(emf::kSaveDc, {})
        .rec(emf::kIntersectClipRect, {10, 10, 90, 90})
        .rec(emf::kExcludeClipRect, {40, 40, 60, 60}) // a hole
        .rec(emf::kRectangle, {0, 0, 100, 50})        // the top half, clipped
        .rec(emf::kRestoreDc, {-1})                   // no clip again
        .rec(emf::kRectangle, {0, 80, 100, 100});     // the bottom band, whole
    const QImage image = draw(e.finish());
    QVERIFY(isRed(image.pixel(20, 20)));
    QCOMPARE(image.pixel(5, 20), kWhite);  // outside the intersected rectangle
    QCOMPARE(image.pixel(50, 45), kWhite); // in the hole
    QVERIFY(isRed(image.pixel(50, 30)));
    QCOMPARE(image.pixel(50, 70), kWhite); // not drawn at all
    QVERIFY(isRed(image.pixel(2, 95)));    // the restore removed the clip
    QVERIFY(isRed(image.pixel(97, 85)));
}

void MetafileCanvasTest::rasterOperationsMeetTheDestination() {
    // A mask (black square on white) ANDed, then the picture (blue square on black) ORed: the
    // old trick for transparency. Where the mask is white, the red background stays.
    Bytes maskBits, pictureBits;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            const bool inside = x == 0;
            for (std::uint8_t v : inside ? Bytes{0, 0, 0} : Bytes{255, 255, 255})
                maskBits.push_back(v);
            for (std::uint8_t v : inside ? Bytes{255, 0, 0} : Bytes{0, 0, 0})
                pictureBits.push_back(v);
            if (x == 1) {
                maskBits.resize(maskBits.size() + 2, 0);
                pictureBits.resize(pictureBits.size() + 2, 0);
            }
        }
    Emf e;
    redBrush(e)
        .rec(emf::kRectangle, {0, 0, 100, 100})
        .stretchDiBits(makeDib(2, 2, 24, {}, maskBits), 0, 0, 100, 100, 0x008800C6)
        .stretchDiBits(makeDib(2, 2, 24, {}, pictureBits), 0, 0, 100, 100, 0x00EE0086);
    const QImage image = draw(e.finish());
    const QRgb left = image.pixel(25, 50), right = image.pixel(75, 50);
    QVERIFY2(qBlue(left) > 200 && qRed(left) < 60, "the picture where the mask is black");
    QVERIFY2(isRed(right), "the background where the mask is white");
}

void MetafileCanvasTest::bitmapsKeepTheirOrientation() {
    // Enlarged, a bitmap keeps whole pixels, as the system stretches it. Bottom-up rows: stored
    // blue, white (bottom) then red, green (top).
    const Bytes bits = {255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0};
    Emf e;
    e.stretchDiBits(makeDib(2, 2, 24, {}, bits), 0, 0, 100, 100);
    // And mirrored: a negative destination width.
    e.stretchDiBits(makeDib(2, 2, 24, {}, bits), 100, 0, -100, 50);
    const QImage image = draw(e.finish());
    // The bottom half as stored: blue at the left, white at the right.
    QCOMPARE(image.pixel(75, 75), kWhite);
    QVERIFY(qBlue(image.pixel(25, 75)) > 200 && qRed(image.pixel(25, 75)) < 60);
    // The mirrored copy over the top half, both rows: green, red above white, blue.
    QVERIFY(qGreen(image.pixel(25, 12)) > 200 && qRed(image.pixel(25, 12)) < 60);
    QVERIFY(isRed(image.pixel(75, 12)));
    QCOMPARE(image.pixel(25, 37), kWhite);
    QVERIFY(qBlue(image.pixel(75, 37)) > 200 && qRed(image.pixel(75, 37)) < 60);
}

void MetafileCanvasTest::hatchesAndOpaqueBackgrounds() {
    Emf e;
    e.rec(emf::kCreateBrushIndirect, {1, 2, 0x000000, 0}) // black horizontal hatch
        .rec(emf::kSelectObject, {1})
        .rec(emf::kSelectObject, {int(gdi::kStockObject | gdi::kNullPen)})
        .rec(emf::kSetBkColor, {0x00FF00}) // green
        .rec(emf::kRectangle, {0, 0, 50, 100})
        .rec(emf::kSetBkMode, {1}) // transparent
        .rec(emf::kRectangle, {50, 0, 100, 100});
    const QImage image = draw(e.finish());
    int black = 0, green = 0, white = 0;
    for (int y = 10; y < 90; ++y) {
        const QRgb left = image.pixel(25, y), right = image.pixel(75, y);
        black += qGreen(left) < 60 ? 1 : 0;
        green += qGreen(left) > 200 && qRed(left) < 60 ? 1 : 0;
        white += right == kWhite ? 1 : 0;
        QVERIFY(right == kWhite || qGreen(right) < 60); // no background on the right
    }
    QVERIFY2(black >= 8 && green >= 50, "hatch lines over the opaque background");
    QVERIFY2(white >= 50, "hatch lines only, where the background is transparent");
}

void MetafileCanvasTest::textAlignsAndTurns() {
    auto textAt = [](std::uint32_t align, std::int32_t escapement) {
        Emf e;
        e.font(1, -16, escapement)
            .rec(emf::kSelectObject, {1})
            .rec(emf::kSetTextAlign, {static_cast<std::int32_t>(align)});
        e.rec(emf::kSetBkMode, {1}).text(50, 50, u"Tag");
        return inkBounds(draw(e.finish()));
    };
    const QRect left = textAt(0, 0);       // TA_LEFT | TA_TOP
    const QRect right = textAt(2 | 24, 0); // TA_RIGHT | TA_BASELINE
    const QRect turned = textAt(0, 900);   // upwards
    QVERIFY(!left.isEmpty() && !right.isEmpty() && !turned.isEmpty());
    QVERIFY2(left.left() >= 49 && left.top() >= 49, "left and top at the reference point");
    QVERIFY2(right.right() <= 51 && right.bottom() <= 55 && right.top() < 50,
             "right of the text and its baseline at the reference point");
    QVERIFY2(left.width() > left.height(), "a line of text runs across");
    QVERIFY2(turned.height() > turned.width() && turned.bottom() <= 51,
             "turned a quarter, it runs upwards from the reference point");
}

void MetafileCanvasTest::leavesThePainterAsItFoundIt() {
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    painter.setClipRect(0, 0, 50, 100);
    const QPen pen(Qt::blue, 3);
    painter.setPen(pen);
    {
        Emf e;
        redBrush(e)
            .rec(emf::kIntersectClipRect, {0, 0, 20, 20})
            .rec(emf::kRectangle, {0, 0, 100, 100});
        PainterCanvas canvas(painter);
        const Bytes data = e.finish();
        metafile::play(std::span<const std::uint8_t>(data), canvas, 0, 0, 100, 100);
    }
    QCOMPARE(painter.pen(), pen);
    QCOMPARE(painter.clipBoundingRect(), QRectF(0, 0, 50, 100));
    // The picture's own clip never reached past the box's.
    QVERIFY(isRed(image.pixel(10, 10)));
    QCOMPARE(image.pixel(30, 10), kWhite);
}

void MetafileCanvasTest::clipRegionsOfManyRectangles() {
    // A region of 2,000 one-pixel-high bands over the left half, then another of 20,000 tiny
    // rectangles xored with it: combined as regions, in no time, and exact for the first.
    auto region = [](std::uint32_t mode, int count, auto rect) {
        Bytes b;
        put32(b, 32 + 16 * static_cast<std::uint32_t>(count));
        put32(b, mode);
        for (std::uint32_t v :
             {32u, 1u, static_cast<std::uint32_t>(count), 16u * count, 0u, 0u, 0u, 0u})
            put32(b, v);
        for (int i = 0; i < count; ++i)
            for (const std::int32_t v : rect(i))
                putI32(b, v);
        return b;
    };
    Emf e;
    redBrush(e)
        .raw(emf::kExtSelectClipRgn,
             region(5, 2000,
                    [](int i) {
                        return std::array<std::int32_t, 4>{0, i % 100, 50, i % 100 + 1};
                    }))
        .raw(emf::kExtSelectClipRgn,
             region(3, 20000,
                    [](int i) {
                        return std::array<std::int32_t, 4>{200, i, 201, i + 1};
                    }))
        .rec(emf::kRectangle, {0, 0, 100, 100});
    const QImage image = draw(e.finish());
    QVERIFY(isRed(image.pixel(10, 50)));
    QCOMPARE(image.pixel(60, 50), kWhite);
}

QTEST_MAIN(MetafileCanvasTest)
#include "MetafileCanvasTest.moc"
