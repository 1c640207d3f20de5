// Metafiles from real producers (Inkscape, LibreOffice Draw; tests/data/metafiles, made by its
// make_metafiles.sh from drawing.svg) played through the QPainter canvas and compared with
// renderings of the same files by independent renderers (LibreOffice, Inkscape, libwmf).
//
// The comparison tolerates anti-aliasing and other fonts: it compares the mean colour of each
// cell of a grid and the share of painted (not white) pixels in it. The test of the comparison
// itself shows that it fails a missing shape, a wrong colour, a mirrored or shifted picture and
// missing text. The header test that comes first: which files pass it, and the size it gives.

#include <QtTest>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPainter>

#include <optional>

#include "core/PreviewGeometry.h"
#include "pictures/MetafilePicture.h"
#include "pictures/Picture.h"
#include "tests/pictures/PictureTesting.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TestMain.h"
#include "ui/PicturePanel.h"
#include "ui/TImage.h"

using namespace quorbel;
using test::fixtureBytes;
using test::patched;

namespace {

QString dataPath(const QString& name) {
    return QStringLiteral(QUORBEL_TEST_DATA "/metafiles/") + name;
}

// The whole picture played into an image of the given size, over white.
QImage playInto(Picture& picture, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    picture.draw(painter, QRect(QPoint(0, 0), size));
    return image;
}

bool painted(QRgb c) {
    return qRed(c) < 215 || qGreen(c) < 215 || qBlue(c) < 215;
}

constexpr int kColumns = 12;
constexpr int kRows = 8;
// Largest difference of a cell's mean colour, in any channel, and of its share of painted
// pixels; what anti-aliasing, other fonts and a renderer's own dash lengths stay within.
constexpr double kColourTolerance = 48;
constexpr double kPaintedTolerance = 0.3;

// Empty when the images match; else the first cell that differs, in words.
QString compare(const QImage& ours, const QImage& reference) {
    if (ours.size() != reference.size())
        return QStringLiteral("sizes differ");
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const QRect cell(column * ours.width() / kColumns, row * ours.height() / kRows,
                             ours.width() / kColumns, ours.height() / kRows);
            double sum[2][3] = {};
            int paintedCount[2] = {};
            for (int y = cell.top(); y <= cell.bottom(); ++y) {
                for (int x = cell.left(); x <= cell.right(); ++x) {
                    const QRgb pixels[2] = {ours.pixel(x, y), reference.pixel(x, y)};
                    for (int i = 0; i < 2; ++i) {
                        sum[i][0] += qRed(pixels[i]);
                        sum[i][1] += qGreen(pixels[i]);
                        sum[i][2] += qBlue(pixels[i]);
                        paintedCount[i] += painted(pixels[i]) ? 1 : 0;
                    }
                }
            }
            const double n = cell.width() * cell.height();
            double worst = 0;
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(sum[0][c] - sum[1][c]) / n);
            const double share = std::abs(paintedCount[0] - paintedCount[1]) / n;
            if (worst > kColourTolerance || share > kPaintedTolerance)
                return QStringLiteral("cell (%1, %2): mean colour differs by %3, painted share "
                                      "by %4")
                    .arg(column)
                    .arg(row)
                    .arg(worst, 0, 'f', 1)
                    .arg(share, 0, 'f', 2);
        }
    }
    return {};
}

QImage reference(const QString& name) {
    QImage image(dataPath(name));
    if (image.isNull())
        qFatal("missing reference %s", qPrintable(name));
    return image.convertToFormat(QImage::Format_RGB32);
}

// Keeps our rendering beside the reference when a comparison fails, for a look.
void keep(const QImage& ours, const QString& name) {
    const QString folder = QDir::temp().filePath(QStringLiteral("quorbel-metafile-diff"));
    QDir().mkpath(folder);
    ours.save(QDir(folder).filePath(name));
    qWarning("our rendering kept in %s", qPrintable(QDir(folder).filePath(name)));
}

} // namespace

class MetafileReferenceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchesTheIndependentRenderers_data();
    void matchesTheIndependentRenderers();
    void theComparisonFailsWhatMatters();
    void sizeComesFromTheProducersHeader_data();
    void sizeComesFromTheProducersHeader();
    void playsInTheBoxAndThePanel_data();
    void playsInTheBoxAndThePanel();
    void metafileHeaders_data();
    void metafileHeaders();
};

void MetafileReferenceTest::matchesTheIndependentRenderers_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("referenceName");
    const QStringList fixtures = {QStringLiteral("inkscape.emf"), QStringLiteral("inkscape.wmf"),
                                  QStringLiteral("libreoffice.emf"),
                                  QStringLiteral("libreoffice.wmf")};
    for (const QString& fixture : fixtures) {
        QString base = fixture;
        base.replace(QLatin1Char('.'), QLatin1Char('_'));
        QStringList renderers = {QStringLiteral("libreoffice"), QStringLiteral("inkscape")};
        // libwmf places text drawn with TA_BASELINE (LibreOffice's TEXTOUT records) one ascent
        // lower than the other renderers and we do, as if the reference were the top of the
        // line; its rendering of Inkscape's file, which aligns text at the top, is compared.
        if (fixture == QLatin1String("inkscape.wmf"))
            renderers << QStringLiteral("libwmf");
        for (const QString& renderer : renderers) {
            const QString name = QStringLiteral("ref_%1_%2.png").arg(base, renderer);
            QTest::newRow(qPrintable(fixture + QStringLiteral(" by ") + renderer))
                << fixture << name;
        }
    }
}

void MetafileReferenceTest::matchesTheIndependentRenderers() {
    QFETCH(QString, fixture);
    QFETCH(QString, referenceName);
    const QImage expected = reference(referenceName);
    const auto picture = loadPictureFromFile(dataPath(fixture));
    const QImage ours = playInto(*picture, expected.size());
    const QString difference = compare(ours, expected);
    if (!difference.isEmpty())
        keep(ours, referenceName);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void MetafileReferenceTest::theComparisonFailsWhatMatters() {
    const QImage expected = reference(QStringLiteral("ref_libreoffice_emf_libreoffice.png"));
    const auto picture = loadPictureFromFile(dataPath(QStringLiteral("libreoffice.emf")));
    const QImage ours = playInto(*picture, expected.size());
    QVERIFY2(compare(ours, expected).isEmpty(), "the unchanged rendering must match");

    const int w = ours.width(), h = ours.height();
    auto changed = [&](auto change) {
        QImage copy = ours.copy();
        QPainter painter(&copy);
        change(painter, copy);
        return copy;
    };
    struct Case {
        const char* name;
        QImage image;
    };
    const Case cases[] = {
        {"mirrored", ours.mirrored(true, false)},
        {"upside down", ours.mirrored(false, true)},
        {"shifted by a twelfth", changed([&](QPainter& p, QImage&) {
             p.fillRect(0, 0, w, h, Qt::white);
             p.drawImage(w / 12, 0, ours);
         })},
        {"red rectangle gone", changed([&](QPainter& p, QImage&) {
             p.fillRect(QRect(0, 0, w * 3 / 8, h / 2), Qt::white);
         })},
        {"colours swapped",
         [&] {
             QImage swapped = ours.rgbSwapped();
             return swapped;
         }()},
        {"text gone", changed([&](QPainter& p, QImage& image) {
             // The text's dark green pixels, wherever they are, painted white.
             for (int y = 0; y < h; ++y)
                 for (int x = 0; x < w; ++x) {
                     const QRgb c = image.pixel(x, y);
                     if (qGreen(c) > qRed(c) + 40 && qGreen(c) > qBlue(c) + 40 && qGreen(c) < 140)
                         image.setPixel(x, y, qRgb(255, 255, 255));
                 }
             p.end();
         })},
    };
    for (const Case& c : cases)
        QVERIFY2(!compare(c.image, expected).isEmpty(), c.name);
}

void MetafileReferenceTest::sizeComesFromTheProducersHeader_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QSize>("size");
    // drawing.svg is 240 by 160 pixels at 96 dots per inch. Inkscape's WMF box is that page at
    // 1200 units an inch; its EMF frame adds half a millimetre (63.99 by 42.99 mm). LibreOffice
    // frames both kinds at 59.43 by 38.27 mm, a little inside the drawing's outer frame line,
    // which its own clip then hides.
    QTest::newRow("Inkscape EMF") << QStringLiteral("inkscape.emf") << QSize(242, 162);
    QTest::newRow("Inkscape WMF") << QStringLiteral("inkscape.wmf") << QSize(240, 160);
    QTest::newRow("LibreOffice EMF") << QStringLiteral("libreoffice.emf") << QSize(225, 145);
    QTest::newRow("LibreOffice WMF") << QStringLiteral("libreoffice.wmf") << QSize(225, 145);
}

void MetafileReferenceTest::sizeComesFromTheProducersHeader() {
    QFETCH(QString, fixture);
    QFETCH(QSize, size);
    const auto picture = loadPictureFromFile(dataPath(fixture));
    QCOMPARE(picture->size(), size);
}

void MetafileReferenceTest::playsInTheBoxAndThePanel_data() {
    QTest::addColumn<QString>("fixture");
    for (const char* name : {"inkscape.emf", "inkscape.wmf", "libreoffice.emf", "libreoffice.wmf"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void MetafileReferenceTest::playsInTheBoxAndThePanel() {
    QFETCH(QString, fixture);
    const QString path = dataPath(fixture);
    const QColor panel(0x40, 0x80, 0xC0);

    // The picture box: 121 by 113, the picture at the top-left corner, the panel below it.
    QWidget host;
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, panel);
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    host.resize(121, 113);
    auto* box = new TImage(&host);
    box->setGeometry(0, 0, 121, 113);
    box->LoadFromFile(path);
    const QImage shot = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QSize size = box->Picture()->size();
    const TargetSize fit = previewTargetSize(size.width(), size.height(), 121, 113);
    QCOMPARE(fit.width, 121);
    QVERIFY(fit.height < 113);
    // The red rectangle near the top-left, the blue ellipse top right, the panel below.
    const QRgb red = shot.pixel(fit.width * 20 / 100, fit.height * 25 / 100);
    QVERIFY2(qRed(red) > 180 && qGreen(red) < 80 && qBlue(red) < 80, "no red rectangle");
    const QRgb blue = shot.pixel(fit.width * 68 / 100, fit.height * 25 / 100);
    QVERIFY2(qBlue(blue) > 180 && qRed(blue) < 80, "no blue ellipse");
    QCOMPARE(shot.pixel(60, 112), panel.rgb());

    // The dialog's panel: the same picture, centred in its area, with its size in the caption.
    PicturePanel pictures(nullptr);
    pictures.resize(260, 220);
    pictures.showFile(path);
    auto* caption = pictures.findChild<QLabel*>(QStringLiteral("PictureCaption"));
    QVERIFY(caption);
    QCOMPARE(caption->text(), panel_texts::sizeCaption(size.width(), size.height()));
    auto* area = pictures.findChild<PictureArea*>(QStringLiteral("PictureArea"));
    QVERIFY(area);
    const QImage panelShot = area->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QVERIFY(!area->drawingFailed());
    int reds = 0;
    for (int y = 0; y < panelShot.height(); ++y)
        for (int x = 0; x < panelShot.width(); ++x) {
            const QRgb c = panelShot.pixel(x, y);
            reds += qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80 ? 1 : 0;
        }
    // The red rectangle is about a sixth of the picture's width and a third of its height.
    QVERIFY2(reds > panelShot.width() * panelShot.height() / 60, qPrintable(QString::number(reds)));
}

void MetafileReferenceTest::metafileHeaders_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<std::optional<QSize>>("size");
    const QByteArray emf = fixtureBytes("meta_enhanced.emf");
    const QByteArray wmf = fixtureBytes("meta_placeable.wmf");
    QTest::newRow("enhanced") << emf << std::optional<QSize>(QSize(96, 48));
    QTest::newRow("enhanced, 44 bytes") << emf.left(44) << std::optional<QSize>(QSize(96, 48));
    QTest::newRow("enhanced, 43 bytes") << emf.left(43) << std::optional<QSize>();
    QTest::newRow("enhanced, record type 2")
        << patched(emf, 0, QByteArray("\2", 1)) << std::optional<QSize>();
    QTest::newRow("placeable") << wmf << std::optional<QSize>(QSize(96, 48));
    QTest::newRow("placeable, box changed, checksum kept")
        << patched(wmf, 10, QByteArray("\x00\x06", 2)) << std::optional<QSize>();
    QTest::newRow("placeable, checksum cut off") << wmf.left(21) << std::optional<QSize>();
    // A zero "inch" would divide by zero: the header passes, the picture has no size.
    QByteArray noInch = patched(wmf, 14, QByteArray("\0\0", 2));
    noInch[20] = static_cast<char>(noInch[20] ^ wmf[14]);
    noInch[21] = static_cast<char>(noInch[21] ^ wmf[15]);
    QTest::newRow("placeable, inch 0") << noInch << std::optional<QSize>(QSize(0, 0));
    QTest::newRow("plain windows metafile, no placeable header")
        << wmf.mid(22) << std::optional<QSize>();
}

void MetafileReferenceTest::metafileHeaders() {
    QFETCH(QByteArray, data);
    QFETCH(std::optional<QSize>, size);
    QCOMPARE(picture_checks::metafileSize(data), size);
}

QUORBEL_TEST_MAIN(MetafileReferenceTest)
#include "MetafileReferenceTest.moc"
