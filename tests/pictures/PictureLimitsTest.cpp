// Files whose headers claim huge pictures: each is refused before its decoder allocates for it,
// or, where it is a real picture, decoded within the one memory limit. Memory is measured, not
// time: each case runs in a child process of its own, whose peak resident set is reset before
// the load and read after the first drawing.

#include <QtTest>

#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "core/Error.h"
#include "core/PreviewGeometry.h"
#include "core/Text.h"
#include "pictures/Picture.h"
#include "pictures/PictureLimits.h"
#include "tests/support/Fixtures.h"
#include "tests/support/HostilePictures.h"

using namespace quorbel;

namespace {

constexpr int kBoxWidth = 121;
constexpr int kBoxHeight = 113;

using test::fixture;
using test::fixtureBytes;

// What the child reports.
struct Result {
    hostile::Outcome outcome;
    QString message;
    QSize size;
    QRgb topLeft;      // the box's first pixel after drawing
    qint64 peakGrowth; // peak resident set over the resident set before the load; -1: unknown
};

QImage boxCanvas() {
    QImage canvas(kBoxWidth, kBoxHeight, QImage::Format_RGB32);
    canvas.fill(qRgb(0x40, 0x80, 0xC0));
    return canvas;
}

void drawIntoBox(Picture& picture, QImage& canvas) {
    QPainter painter(&canvas);
    const QSize size = picture.size();
    const TargetSize t = previewTargetSize(size.width(), size.height(), kBoxWidth, kBoxHeight);
    picture.draw(painter, QRect(0, 0, t.width, t.height));
}

// Loads path and draws it into the box, as the preview does.
Result loadAndDraw(const QString& path) {
    Result r{hostile::Outcome::Decoded, {}, {}, 0, 0};
    QImage canvas = boxCanvas();
    std::unique_ptr<Picture> picture;
    try {
        picture = loadPictureFromFile(path);
    } catch (const Error& e) {
        r.outcome = hostile::Outcome::RefusedAtLoad;
        r.message = QString::fromStdU16String(e.message());
        return r;
    }
    try {
        r.size = picture->size();
        drawIntoBox(*picture, canvas);
    } catch (const Error& e) {
        r.outcome = hostile::Outcome::RefusedAtFirstUse;
        r.message = QString::fromStdU16String(e.message());
        return r;
    }
    r.topLeft = canvas.pixel(0, 0);
    return r;
}

#ifdef _WIN32
// Windows has no fork and no resettable peak: the outcome and message are still checked, in this
// process.
std::optional<Result> inChild(const QString& path) {
    Result r = loadAndDraw(path);
    r.peakGrowth = -1;
    return r;
}
#else
// Runs loadAndDraw in a child of its own (hostile::runInChild).
std::optional<Result> inChild(const QString& path) {
    const auto run = hostile::runInChild([&] {
        const Result r = loadAndDraw(path);
        return QStringLiteral("%1|%2|%3|%4|%5")
            .arg(static_cast<int>(r.outcome))
            .arg(r.size.width())
            .arg(r.size.height())
            .arg(r.topLeft)
            .arg(r.message)
            .toUtf8();
    });
    if (!run)
        return std::nullopt;
    const QList<QByteArray> parts = run->output.split('|');
    if (parts.size() < 5)
        return std::nullopt;
    return Result{static_cast<hostile::Outcome>(parts[0].toInt()),
                  QString::fromUtf8(parts.mid(4).join('|')),
                  {parts[1].toInt(), parts[2].toInt()},
                  parts[3].toUInt(),
                  run->peakGrowth};
}
#endif

} // namespace

Q_DECLARE_METATYPE(hostile::Outcome)

class PictureLimitsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void hostileHeaders_data();
    void hostileHeaders();
    void sizeArithmeticSaturates();
    void allocationLimitIsInEffect();

private:
    QTemporaryDir dir_;
};

void PictureLimitsTest::initTestCase() {
    QVERIFY(dir_.isValid());
#ifndef _WIN32
    QVERIFY2(QFile::exists(QStringLiteral("/proc/self/clear_refs")), "needs Linux's /proc");
#else
    qInfo("Windows: outcomes and messages only; the memory peaks are measured on Linux");
#endif
    // Every format's reader once, so that loading Qt's plug-ins is not counted in a child.
    for (const char* file : {"png_alpha.png", "gif_transparent.gif", "bitmap_quads.bmp",
                             "tiff_two_pages.tif", "icon_sizes.ico", "jpeg_rows.jpg"}) {
        QImage canvas = boxCanvas();
        auto picture = loadPictureFromFile(fixture(file));
        drawIntoBox(*picture, canvas);
    }
}

void PictureLimitsTest::hostileHeaders_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<hostile::Outcome>("outcome");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QSize>("size");
    for (const hostile::Case& c : hostile::cases(fixtureBytes("jpeg_progressive.jpg"))) {
        const QString path = dir_.filePath(c.fileName);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(c.bytes) != c.bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        QTest::newRow(c.name) << path << c.outcome << c.message << c.size;
    }
}

void PictureLimitsTest::hostileHeaders() {
    QFETCH(QString, path);
    QFETCH(hostile::Outcome, outcome);
    QFETCH(QString, message);
    QFETCH(QSize, size);

    const std::optional<Result> result = inChild(path);
    QVERIFY2(result, "the child did not report");
    const bool measured = result->peakGrowth >= 0;
    if (measured)
        qInfo("peak resident set grew by %.1f MiB",
              static_cast<double>(result->peakGrowth) / (1 << 20));
    QCOMPARE(result->outcome, outcome);
    if (outcome == hostile::Outcome::Decoded) {
        QCOMPARE(result->size, size);
        QVERIFY2(result->message.isEmpty(), qPrintable(result->message));
        // Every decodable case is a flat picture: black or mid grey where it is drawn, never the
        // panel. (A picture two million rows high is drawn no wide at all.)
        const TargetSize target =
            previewTargetSize(size.width(), size.height(), kBoxWidth, kBoxHeight);
        if (target.width > 0 && target.height > 0)
            QVERIFY2(qRed(result->topLeft) == qGreen(result->topLeft) &&
                         qGreen(result->topLeft) == qBlue(result->topLeft),
                     qPrintable(QString::number(result->topLeft, 16)));
        QVERIFY2(!measured || result->peakGrowth <= kPictureAllocationLimitBytes,
                 qPrintable(QStringLiteral("peak grew by %1 MiB").arg(result->peakGrowth >> 20)));
    } else {
        QCOMPARE(result->message, message);
        // Refused before anything of the claimed size was allocated: the file's bytes and little
        // more.
        const qint64 fileBytes = QFileInfo(path).size();
        QVERIFY2(!measured || result->peakGrowth <= fileBytes + (qint64{16} << 20),
                 qPrintable(QStringLiteral("peak grew by %1 MiB").arg(result->peakGrowth >> 20)));
    }
}

// Sizes from header fields are summed and multiplied at their saturation value too (a PNG the
// fuzzer found summed two saturated sizes).
void PictureLimitsTest::sizeArithmeticSaturates() {
    constexpr qint64 top = kPictureBytesOverflow;
    QCOMPARE(saturatingSum(top, top), top);
    QCOMPARE(saturatingSum(top - 1, 1), top);
    QCOMPARE(saturatingSum(top - 2, 1), top - 1);
    QCOMPARE(saturatingSum(std::numeric_limits<qint64>::max(), 5), top);
    QCOMPARE(saturatingSum(-7, 5), qint64{5});
    QCOMPARE(saturatingProduct(top, top), top);
    QCOMPARE(saturatingProduct(qint64{1} << 31, qint64{1} << 31), top);
    QCOMPARE(saturatingProduct(3, 4), qint64{12});
    QVERIFY(!fitsAllocationLimit(INT32_MAX, INT32_MAX, 4));
}

void PictureLimitsTest::allocationLimitIsInEffect() {
    (void)loadPictureFromFile(fixture("png_alpha.png"));
    QCOMPARE(QImageReader::allocationLimit(), kPictureAllocationLimitMiB);
    QVERIFY(fitsAllocationLimit(11500, 11500, 4));
    QVERIFY(!fitsAllocationLimit(11600, 11600, 4));
    QVERIFY(!fitsAllocationLimit(65500, 65500, 4));
}

QTEST_MAIN(PictureLimitsTest)
#include "PictureLimitsTest.moc"
