// Icon files: the header's type, the image chosen for the standard size, and a fault in the
// images reported once, at the first use.

#include <QtTest>

#include <QImage>
#include <QTemporaryDir>

#include "core/Error.h"
#include "pictures/IconPicture.h"
#include "pictures/Picture.h"
#include "pictures/PictureMessages.h"
#include "tests/pictures/PictureTesting.h"
#include "tests/support/Fixtures.h"

using namespace quorbel;
using namespace quorbel::test;
namespace msg = quorbel::picture_messages;

class IconPictureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void iconType_data();
    void iconType();
    void iconFaultIsReportedOnce();
    void iconImageChoice_data();
    void iconImageChoice();
};

// Each row pairs the first four bytes of a file with whether they pass as an icon header. The type
// field is little-endian, so these bytes give type 1, type 0, type 2 and type 256.
void IconPictureTest::iconType_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("passes");
    QTest::newRow("icon type 1") << QByteArray("\0\0\1\0", 4) << true;
    QTest::newRow("icon type 0") << QByteArray("\0\0\0\0", 4) << true;
    QTest::newRow("cursor, type 2") << QByteArray("\0\0\2\0", 4) << false;
    QTest::newRow("icon type 256") << QByteArray("\0\0\0\1", 4) << false;
    // Three bytes cannot hold the whole type field, so the check fails instead of reading past the
    // end.
    QTest::newRow("icon header cut short") << QByteArray("\0\0\1", 3) << false;
}

void IconPictureTest::iconType() {
    QFETCH(QByteArray, data);
    QFETCH(bool, passes);
    QCOMPARE(picture_checks::hasIconType(data), passes);
}

// The fixture is cut in half, so its directory can stay whole while its image data is lost.
void IconPictureTest::iconFaultIsReportedOnce() {
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, QStringLiteral("cut.ico"), firstHalf(fixtureBytes("icon_sizes.ico")));
    const auto picture = loadPictureFromFile(path);
    // Checked before size() is ever called, so it does not depend on the images being read.
    QVERIFY(picture->drawsUnscaled());
    QString fault;
    try {
        (void)picture->size();
    } catch (const Error& e) {
        fault = text(e);
    }
    QCOMPARE(fault, text(msg::kIconTruncated));
    // From now on an empty icon: no second message, nothing drawn.
    QCOMPARE(picture->size(), QSize(0, 0));
    // The expected result is the box filled with the panel colour alone.
    QImage all(kBoxWidth, kBoxHeight, QImage::Format_RGB32);
    all.fill(kPanel);
    QCOMPARE(paintBox(*picture), all);
}

// Each row builds a directory from (side, bits per pixel) pairs and gives the index of the entry
// chosen for iconSize, or -1 when none is chosen.
void IconPictureTest::iconImageChoice_data() {
    QTest::addColumn<QList<QPoint>>("entries"); // (side, bits per pixel)
    QTest::addColumn<int>("iconSize");
    QTest::addColumn<int>("chosen");
    QTest::newRow("exact size") << QList<QPoint>{{16, 32}, {32, 32}, {48, 32}} << 32 << 1;
    QTest::newRow("exact size, most colours")
        << QList<QPoint>{{32, 4}, {32, 32}, {32, 8}} << 32 << 1;
    // There is no 32. The larger entries are 64 and 48, and the closest is 48, at index 2.
    QTest::newRow("closest larger before smaller")
        << QList<QPoint>{{16, 32}, {64, 32}, {48, 32}} << 32 << 2;
    QTest::newRow("only smaller: the largest") << QList<QPoint>{{16, 32}, {24, 8}} << 32 << 1;
    // Asked for 48, the only larger entry is 256, which is stored as 0, at index 0.
    QTest::newRow("256 written as 0") << QList<QPoint>{{256, 32}, {16, 32}} << 48 << 0;
    QTest::newRow("other standard size") << QList<QPoint>{{16, 32}, {32, 32}} << 16 << 0;
    QTest::newRow("empty directory") << QList<QPoint>{} << 32 << -1;
}

void IconPictureTest::iconImageChoice() {
    QFETCH(QList<QPoint>, entries);
    QFETCH(int, iconSize);
    QFETCH(int, chosen);
    // The header is reserved 0, type 1, then the count as a little-endian 16-bit value. Its high
    // byte is 0, so fewer than 256 entries fit.
    QByteArray directory("\0\0\1\0", 4);
    directory.append(static_cast<char>(entries.size()));
    directory.append('\0');
    for (const QPoint& e : entries) {
        QByteArray entry(16, '\0');
        // Width and height bytes: 256 % 256 gives 0.
        entry[0] = entry[1] = static_cast<char>(e.x() % 256);
        // The bits-per-pixel field starts at offset 6 of each 16-byte entry. Only its low byte is
        // set.
        entry[6] = static_cast<char>(e.y());
        directory += entry;
    }
    QCOMPARE(IconPicture::chooseImage(directory, iconSize), chosen);
    // A directory that runs past the end of the file offers nothing.
    if (!entries.isEmpty())
        QCOMPARE(IconPicture::chooseImage(directory.chopped(1), iconSize), -1);
}

QTEST_MAIN(IconPictureTest)
#include "IconPictureTest.moc"
