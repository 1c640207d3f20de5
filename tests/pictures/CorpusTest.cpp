// Pictures from other projects' decoder test suites (tests/data/corpus) and our own fixture of each
// bitmap form (tests/data/bitmaps), each loaded into the preview box as the program loads it and
// compared with ImageMagick's rendering committed beside it (made by the folder's script), drawn
// into the same box by the same scaling. Only the decoded pixels can differ, so the comparison is
// per pixel: every channel of every pixel within a small tolerance, which the different rounding
// of 4- and 5-bit channels to 8 bits stays within.

#include <QtTest>

#include <QDir>
#include <QImage>
#include <QPainter>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/Error.h"
#include "core/PreviewGeometry.h"
#include "pictures/Picture.h"
#include "pictures/RasterPicture.h"
#include "tests/support/TestMain.h"
#include "ui/TImage.h"

using namespace quorbel;

namespace {

constexpr int kBoxWidth = 121;
constexpr int kBoxHeight = 113;
const QColor kPanel(0x40, 0x80, 0xC0);
// Largest difference of a channel: a 4-bit channel at its largest is 240 where it is shifted
// and 255 where its bits are repeated.
constexpr int kTolerance = 24;

QString dataPath(const QString& name) {
    return QStringLiteral(QUORBEL_TEST_DATA "/") + name;
}

bool isIcon(const QString& name) {
    return name.endsWith(QLatin1String(".ico"));
}

QImage panelImage() {
    QImage image(kBoxWidth, kBoxHeight, QImage::Format_RGB32);
    image.fill(kPanel);
    return image;
}

// The picture box showing the file, as the main window's box shows it; the load's message when
// it fails.
QImage boxShowing(const QString& path, QString* failure) {
    QWidget host;
    QPalette palette = host.palette();
    palette.setColor(QPalette::Window, kPanel);
    host.setPalette(palette);
    host.setAutoFillBackground(true);
    host.resize(kBoxWidth, kBoxHeight);
    auto* box = new TImage(&host);
    box->setGeometry(0, 0, kBoxWidth, kBoxHeight);
    try {
        box->LoadFromFile(path);
        (void)box->Picture()->size(); // an icon decodes here
    } catch (const Error& e) {
        *failure = QString::fromStdU16String(e.message());
        return {};
    }
    return host.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The reference drawn into the box: scaled to fit by whole pixels (an icon at the standard icon
// size, unscaled), alpha over the panel.
QImage boxShowingReference(const QString& name, bool icon) {
    QImage reference(dataPath(name));
    if (reference.isNull())
        qFatal("missing reference %s", qPrintable(name));
    reference.convertTo(QImage::Format_ARGB32_Premultiplied);
    QImage box = panelImage();
    QPainter painter(&box);
    if (icon) {
        reference = reference.scaled(kStandardIconSize, kStandardIconSize, Qt::IgnoreAspectRatio,
                                     Qt::FastTransformation);
        painter.drawImage(0, 0, reference);
    } else {
        const TargetSize fit =
            previewTargetSize(reference.width(), reference.height(), kBoxWidth, kBoxHeight);
        drawNearest(painter, reference, reference.rect(), QRectF(0, 0, fit.width, fit.height));
    }
    return box;
}

// Empty when the boxes match; else how they differ.
QString compare(const QImage& ours, const QImage& reference) {
    if (ours.size() != reference.size())
        return QStringLiteral("sizes differ");
    int differing = 0;
    int worst = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) {
            const QRgb a = ours.pixel(x, y), b = reference.pixel(x, y);
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b))});
            if (d > kTolerance) {
                if (differing++ == 0)
                    first = QPoint(x, y);
                worst = std::max(worst, d);
            }
        }
    if (differing == 0)
        return {};
    return QStringLiteral("%1 pixels differ, by up to %2, the first at (%3, %4)")
        .arg(differing)
        .arg(worst)
        .arg(first.x())
        .arg(first.y());
}

void keep(const QImage& ours, const QImage& expected, const QString& name) {
    const QString folder = QDir::temp().filePath(QStringLiteral("quorbel-corpus-diff"));
    QDir().mkpath(folder);
    QString base = name;
    base.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (!ours.isNull())
        ours.save(QDir(folder).filePath(base + QStringLiteral(".ours.png")));
    expected.save(QDir(folder).filePath(base + QStringLiteral(".expected.png")));
    qWarning("the boxes kept in %s", qPrintable(folder));
}

// Files that are not drawn as the references draw them, or not compared, with the reason; nullptr
// where they must match. Linux first, then Windows (under wine), where TIFF files go to the imaging
// component and the other formats to the same readers as on Linux.
struct Known {
    const char* file;
    const char* linux;
    const char* windows;
};

// Under wine the imaging component is wine's own, which refuses these layouts; Windows's reads
// them, so there they must match.
#define WINE_TIFF "wine's imaging component refuses 12-bit and planar 16-bit pages"
// Windows reads TIFF files through the imaging component as it always has; it has no pixel format
// for 32-bit integer grey, and wine's refuses the page.
#define WIC_SIGNED "the imaging component refuses signed 32-bit grey samples"
const Known kCorpus[] = {
    {"corpus/tiff_16bit_RGB.tiff", nullptr, nullptr},
    {"corpus/12bit.cropped.tif", nullptr, WINE_TIFF},
    {"corpus/tiff_strip_planar_16bit_RGB.tiff", nullptr, WINE_TIFF},
    {"corpus/tiff_tiled_planar_16bit_RGBa.tiff", nullptr, WINE_TIFF},
    // Signed 32-bit grey samples, a ramp from 0 to 65535: black in their range.
    {"corpus/16_bit_binary_pgm.tiff", nullptr, WIC_SIGNED},
    {"corpus/rgb32h52.bmp", nullptr, nullptr},
    {"corpus/pal8os2v2-16.bmp", nullptr, nullptr},
    {"corpus/rgb32-111110.bmp", nullptr, nullptr},
    {"corpus/pal8os2sp.bmp", nullptr, nullptr},
    {"corpus/V3_R5_G6_B5.bmp", nullptr, nullptr},
    {"corpus/V3_A4_R4_G4_B4_Top_Down.bmp", nullptr, nullptr},
    {"corpus/tbbn2c16.png", nullptr, nullptr},
    {"corpus/issue_1455_oversized.gif", nullptr, nullptr},
    {"corpus/truncated_mask_32bpp.ico", nullptr, nullptr},
};

const char* const kOwnBitmaps[] = {
    "core12_pal4",   "core12_pal8",          "os2v2_16_pal8",
    "os2v2_64_pal8", "info40_pal1",          "info40_pal4",
    "info40_pal8",   "info40_rgb24",         "info40_rgb555",
    "info40_rgb565", "info40_rgb32_topdown", "info40_rle8",
    "info40_rle4",   "v2_52_rgb32",          "v3_56_argb4444_topdown",
    "v4_108_rgb565", "v5_124_rgb111110",
};

#ifdef _WIN32
// Whether this is wine's Windows rather than Windows itself: wine's ntdll exports its version.
bool underWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
#endif

// A 32-bit icon without its mask; one whose directory gives 16 by 32 for a 16 by 16 image.
const char* const kOwnIcons[] = {"icon32_no_mask", "icon32_directory_16x32"};

} // namespace

class CorpusTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawnAsTheReferencesDraw_data();
    void drawnAsTheReferencesDraw();
    void theComparisonFailsWhatMatters();
};

void CorpusTest::drawnAsTheReferencesDraw_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("knownToDiffer");
    for (const Known& k : kCorpus) {
        const QString file = QString::fromLatin1(k.file);
        const QString name = file.section(QLatin1Char('/'), -1);
#ifdef _WIN32
        const char* reason = k.windows;
#else
        const char* reason = k.linux;
#endif
        QTest::newRow(k.file) << file << QStringLiteral("corpus/ref_%1.png").arg(name)
                              << QString::fromLatin1(reason ? reason : "");
    }
    for (const char* own : kOwnBitmaps)
        QTest::newRow(own) << QStringLiteral("bitmaps/%1.bmp").arg(QLatin1String(own))
                           << QStringLiteral("bitmaps/ref_%1.png").arg(QLatin1String(own))
                           << QString();
    for (const char* own : kOwnIcons)
        QTest::newRow(own) << QStringLiteral("bitmaps/%1.ico").arg(QLatin1String(own))
                           << QStringLiteral("bitmaps/ref_%1.png").arg(QLatin1String(own))
                           << QString();
}

void CorpusTest::drawnAsTheReferencesDraw() {
    QFETCH(QString, file);
    QFETCH(QString, reference);
    QFETCH(QString, knownToDiffer);
#ifdef _WIN32
    if (knownToDiffer == QLatin1String(WINE_TIFF) && !underWine())
        knownToDiffer.clear();
#endif
    QString failure;
    const QImage ours = boxShowing(dataPath(file), &failure);
    const QImage expected = boxShowingReference(reference, isIcon(file));
    const QString difference =
        failure.isEmpty() ? compare(ours, expected) : QStringLiteral("not loaded: ") + failure;
    if (!knownToDiffer.isEmpty())
        QEXPECT_FAIL("", qPrintable(knownToDiffer), Abort);
    else if (!difference.isEmpty())
        keep(ours, expected, file);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

void CorpusTest::theComparisonFailsWhatMatters() {
    const QString file = QStringLiteral("corpus/rgb32-111110.bmp");
    QString failure;
    const QImage ours = boxShowing(dataPath(file), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const QImage expected =
        boxShowingReference(QStringLiteral("corpus/ref_rgb32-111110.bmp.png"), false);
    QVERIFY2(compare(ours, expected).isEmpty(), "the unchanged box must match");
    auto changed = [&](auto change) {
        QImage copy = ours.copy();
        QPainter painter(&copy);
        change(painter);
        return copy;
    };
    struct Case {
        const char* name;
        QImage image;
    };
    // The picture fills the box's width, 121 by 60.
    const Case cases[] = {
        {"mirrored", changed([&](QPainter& p) {
             p.drawImage(0, 0, ours.copy(0, 0, 121, 60).mirrored(true, false));
         })},
        {"red and blue swapped", ours.rgbSwapped()},
        {"a red stripe of two columns at the right edge",
         changed([](QPainter& p) { p.fillRect(119, 0, 2, 60, Qt::red); })},
        {"one pixel a little off", changed([&](QPainter& p) {
             const QRgb c = ours.pixel(30, 30);
             p.setPen(QColor(qRed(c) > 128 ? qRed(c) - 40 : qRed(c) + 40, qGreen(c), qBlue(c)));
             p.drawPoint(30, 30);
         })},
    };
    for (const Case& c : cases)
        QVERIFY2(!compare(c.image, expected).isEmpty(), c.name);
}

QUORBEL_TEST_MAIN(CorpusTest)
#include "CorpusTest.moc"
