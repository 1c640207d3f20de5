// Files whose headers claim huge pictures (those of the limits test): for each, the time of
// loading it and drawing it into the preview box, and the peak resident set that took, against
// the one memory limit. Each round of each file runs in a child process of its own, so that every
// peak is that file's alone.
//
//   bench_pictures_limits [ROUNDS]      default 3; run with QT_QPA_PLATFORM=offscreen
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/PreviewGeometry.h"
#include "pictures/Picture.h"
#include "pictures/PictureLimits.h"
#include "tests/support/HostilePictures.h"

using namespace quorbel;

namespace {

// The load and the first drawing, as the preview does them; false when either throws.
bool loadAndDraw(const QString& path) {
    QImage canvas(121, 113, QImage::Format_RGB32);
    canvas.fill(Qt::gray);
    try {
        auto picture = loadPictureFromFile(path);
        QPainter painter(&canvas);
        const QSize size = picture->size();
        const TargetSize t = previewTargetSize(size.width(), size.height(), 121, 113);
        picture->draw(painter, QRect(0, 0, t.width, t.height));
    } catch (const Error&) {
        return false;
    }
    return true;
}

struct Measure {
    double ms;
    double peakMiB; // peak resident set over the resident set before the load
    bool loaded;
};

// One round in a child; nullopt when the child fails.
std::optional<Measure> measureInChild(const QString& path) {
    const auto run = hostile::runInChild([&] {
        const auto start = std::chrono::steady_clock::now();
        const char loaded = loadAndDraw(path) ? 1 : 0;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        return QByteArray(reinterpret_cast<const char*>(&ms), sizeof ms) + loaded;
    });
    if (!run || run->output.size() != qsizetype(sizeof(double) + 1))
        return std::nullopt;
    double ms = 0;
    std::memcpy(&ms, run->output.constData(), sizeof ms);
    return Measure{ms, static_cast<double>(run->peakGrowth) / (1 << 20), run->output.back() != 0};
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir dir;
    QFile progressive(QStringLiteral(QUORBEL_TEST_DATA "/jpeg_progressive.jpg"));
    if (!dir.isValid() || !progressive.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no temporary folder or no tests/data/jpeg_progressive.jpg\n");
        return 1;
    }
    // Qt's plug-ins once, here, so that no child counts loading them.
    for (const char* file : {"png_alpha.png", "gif_transparent.gif", "bitmap_quads.bmp",
                             "tiff_two_pages.tif", "icon_sizes.ico", "jpeg_rows.jpg"})
        loadAndDraw(QStringLiteral(QUORBEL_TEST_DATA "/") + QString::fromLatin1(file));

    const double limitMiB = kPictureAllocationLimitMiB;
    std::printf("limit: %d MiB for the whole load and first drawing; medians of %d rounds, "
                "each in a child of its own\n",
                kPictureAllocationLimitMiB, rounds);
    bool allWithin = true;
    for (const hostile::Case& c : hostile::cases(progressive.readAll())) {
        const QString path = dir.filePath(c.fileName);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(c.bytes) != c.bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        file.close();
        std::vector<double> times, peaks;
        bool loaded = false;
        for (int round = 0; round < rounds; ++round) {
            const auto m = measureInChild(path);
            if (!m) {
                std::fprintf(stderr, "%s: the child failed\n", c.name);
                return 1;
            }
            times.push_back(m->ms);
            peaks.push_back(m->peakMiB);
            loaded = m->loaded;
        }
        std::sort(times.begin(), times.end());
        const double ms = times[times.size() / 2];
        const double peak = *std::max_element(peaks.begin(), peaks.end());
        const bool within = peak <= limitMiB;
        allWithin = allWithin && within;
        std::printf("  %-48s %8.1f ms (%.1f to %.1f)  peak +%7.1f MiB  %s, %s\n", c.name, ms,
                    times.front(), times.back(), peak, loaded ? "drawn" : "refused",
                    within ? "within the limit" : "OVER THE LIMIT");
        std::printf("row|%s (%lld bytes): load and draw|%.1f|-|-|peak <= %d MiB: %s|%.1f|%s; "
                    "median of %d, peak the largest\n",
                    c.name, static_cast<long long>(c.bytes.size()), ms, kPictureAllocationLimitMiB,
                    within ? "met" : "MISSED", peak, loaded ? "drawn" : "refused", rounds);
    }
    return allWithin ? 0 : 2;
}
