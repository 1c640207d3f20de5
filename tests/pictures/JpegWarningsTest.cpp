// libjpeg's warnings in a JPEG file's data: those where it loses nothing (bytes that are no
// marker, skipped) leave the picture as libjpeg decodes the file without them; those past which
// it makes up data are a fault, shown once, and a progressive file with one shows the picture as
// its scans before the fault give it, pixel for pixel as libjpeg decodes those scans alone.

#include <QtTest>

#include <QImage>
#include <QPainter>

#include <csetjmp>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "core/Error.h"
#include "pictures/Picture.h"
#include "pictures/PictureMessages.h"
#include "pictures/jpeg/JpegPicture.h"
#include "tests/support/JpegWriter.h"
#include "tests/support/PictureDrawing.h"

using namespace quorbel;

namespace {

using test::kPanel;
constexpr int kWidth = 64;
constexpr int kHeight = 48;

QImage photoLike() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 28) - 8;
            image.setPixel(
                x, y,
                qRgb(qBound(0, x * 4 + noise, 255), qBound(0, y * 5 - noise, 255), (x * y) & 255));
        }
    }
    return image;
}

// Where each scan's SOS marker stands.
std::vector<qsizetype> scanStarts(const QByteArray& jpeg) {
    auto at = [&](qsizetype i) { return static_cast<uchar>(jpeg[i]); };
    std::vector<qsizetype> scans;
    qsizetype pos = 2;
    while (pos + 4 <= jpeg.size() && at(pos) == 0xFF && at(pos + 1) != 0xD9) {
        const qsizetype length = (at(pos + 2) << 8) | at(pos + 3);
        if (at(pos + 1) == 0xDA) {
            scans.push_back(pos);
            pos += 2 + length;
            // The entropy-coded data, up to the next marker that is no stuffed byte or restart.
            while (pos + 1 < jpeg.size() &&
                   !(at(pos) == 0xFF && at(pos + 1) != 0 && (at(pos + 1) & 0xF8) != 0xD0))
                ++pos;
        } else {
            pos += 2 + length;
        }
    }
    return scans;
}

const QByteArray kEnd("\xff\xd9", 2);

QImage drawnAtItsSize(Picture& picture, QString* fault) {
    QImage canvas(kWidth, kHeight, QImage::Format_RGB32);
    canvas.fill(kPanel);
    QPainter painter(&canvas);
    try {
        picture.draw(painter, canvas.rect());
    } catch (const Error& e) {
        *fault = QString::fromStdU16String(e.message());
    }
    return canvas;
}

} // namespace

class JpegWarningsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bytesBeforeAMarkerLoseNothing_data() {
        QTest::addColumn<bool>("progressive");
        QTest::addColumn<int>("beforeScan"); // 0: before the end marker
        QTest::newRow("progressive, before the end marker") << true << 0;
        QTest::newRow("progressive, before its fourth scan") << true << 4;
        QTest::newRow("baseline, before the end marker") << false << 0;
    }

    void bytesBeforeAMarkerLoseNothing() {
        QFETCH(bool, progressive);
        QFETCH(int, beforeScan);
        const QByteArray clean = test::encodeJpeg(photoLike(), 90, progressive);
        const std::vector<qsizetype> scans = scanStarts(clean);
        QVERIFY(scans.size() > (progressive ? 4u : 0u));
        const qsizetype at = beforeScan == 0 ? clean.lastIndexOf(kEnd)
                                             : scans[static_cast<std::size_t>(beforeScan - 1)];
        // 60 bytes that are no marker: "Corrupt JPEG data: 60 extraneous bytes before marker".
        const QByteArray extra = QByteArray(clean).insert(at, QByteArray(60, '\x55'));
        const QImage reference = test::referenceDecode(clean);
        QCOMPARE(test::referenceDecode(extra), reference); // as djpeg has it: nothing lost

        const auto picture = loadPictureFromData(PictureLoader::Jpeg, extra);
        QString fault;
        QCOMPARE(drawnAtItsSize(*picture, &fault), reference);
        QCOMPARE(fault, QString());
        QCOMPARE(dynamic_cast<JpegPicture&>(*picture).rowsDecoded(), kHeight);
        // Nothing was wrong with it: a picture made from it shares the decoded picture.
        QVERIFY(picture->again());
    }

    void progressiveFaultShowsTheScansBefore_data() {
        QTest::addColumn<int>("scan"); // the one the fault is in
        QTest::addColumn<bool>("cut"); // else an end marker in the scan's data
        QTest::addColumn<int>("code");
        QTest::newRow("cut in the third scan") << 3 << true << int(JWRN_JPEG_EOF);
        QTest::newRow("cut in the last scan") << -1 << true << int(JWRN_JPEG_EOF);
        QTest::newRow("marker in the fifth scan") << 5 << false << int(JWRN_HIT_MARKER);
        QTest::newRow("cut in the first scan") << 1 << true << int(JWRN_JPEG_EOF);
    }

    void progressiveFaultShowsTheScansBefore() {
        QFETCH(int, scan);
        QFETCH(bool, cut);
        QFETCH(int, code);
        const QByteArray clean = test::encodeJpeg(photoLike(), 90, true);
        const std::vector<qsizetype> scans = scanStarts(clean);
        QVERIFY(scans.size() >= 5);
        if (scan < 0)
            scan = static_cast<int>(scans.size());
        const qsizetype start = scans[static_cast<std::size_t>(scan - 1)];
        const qsizetype next = static_cast<std::size_t>(scan) < scans.size()
                                   ? scans[static_cast<std::size_t>(scan)]
                                   : clean.lastIndexOf(kEnd);
        const qsizetype middle = start + (next - start) * 2 / 3;
        const QByteArray faulty =
            cut ? clean.left(middle) : QByteArray(clean).replace(middle, 2, kEnd);

        const auto picture = loadPictureFromData(PictureLoader::Jpeg, faulty);
        QString fault;
        const QImage first = drawnAtItsSize(*picture, &fault);
        QCOMPARE(fault, picture_messages::jpegError(code));
        // Once: later drawings show the same without an error.
        QString again;
        QCOMPARE(drawnAtItsSize(*picture, &again), first);
        QCOMPARE(again, QString());
        QVERIFY(!picture->again()); // a picture with a fault has nothing to share

        const int rows = dynamic_cast<JpegPicture&>(*picture).rowsDecoded();
        if (scan == 1) {
            QCOMPARE(rows, 0);
            QImage panel(kWidth, kHeight, QImage::Format_RGB32);
            panel.fill(kPanel);
            QCOMPARE(first, panel);
        } else {
            QCOMPARE(rows, kHeight);
            // The scans before the fault, and an end marker: what libjpeg makes of them alone.
            QCOMPARE(first, test::referenceDecode(clean.left(start) + kEnd));
        }
    }
};

QTEST_GUILESS_MAIN(JpegWarningsTest)
#include "JpegWarningsTest.moc"
