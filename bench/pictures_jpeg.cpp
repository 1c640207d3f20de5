// A 6000 by 4000 baseline JPEG: the load (file and header only), the first drawing (the full
// decode) against libjpeg-turbo's own djpeg on the same file, later drawings into the preview box,
// and the memory held after the load and after the decode.
//
// Needs cjpeg and djpeg (libjpeg-turbo-progs). Run with QT_QPA_PLATFORM=offscreen.
#include <QDir>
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

#include <spawn.h>
#include <sys/wait.h>

#include "core/PreviewGeometry.h"
#include "pictures/Picture.h"
#include "pictures/jpeg/JpegPicture.h"
#include "tests/support/ProcStatus.h"

extern char** environ;

using namespace quorbel;

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Resident and peak resident set, in MiB.
struct Memory {
    double rss;
    double peak;
};

Memory memory() {
    constexpr double kMiB = 1024.0 * 1024.0;
    return Memory{static_cast<double>(test::statusBytes("VmRSS:")) / kMiB,
                  static_cast<double>(test::statusBytes("VmHWM:")) / kMiB};
}

// Wall time of a program run to its end, in ms; negative if it could not run or failed.
double runMs(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return msSince(start);
}

// Something like a photograph for the encoder: smooth gradients with fine noise on them, so that
// the picture data are of a camera's size rather than a flat colour's.
bool writePhotoLikePpm(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6 " << kWidth << ' ' << kHeight << " 255\n";
    std::vector<unsigned char> row(kWidth * 3);
    unsigned seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = static_cast<int>((seed >> 16) & 31) - 16;
            row[x * 3 + 0] =
                static_cast<unsigned char>(std::clamp(x * 255 / kWidth + noise, 0, 255));
            row[x * 3 + 1] =
                static_cast<unsigned char>(std::clamp(y * 255 / kHeight + noise, 0, 255));
            row[x * 3 + 2] =
                static_cast<unsigned char>(std::clamp(((x + y) / 16) % 256 + noise / 2, 0, 255));
        }
        out.write(reinterpret_cast<const char*>(row.data()),
                  static_cast<std::streamsize>(row.size()));
    }
    return static_cast<bool>(out);
}

QImage boxCanvas() {
    QImage canvas(121, 113, QImage::Format_RGB32);
    canvas.fill(Qt::gray);
    return canvas;
}

void drawIntoBox(Picture& picture, QImage& canvas) {
    QPainter painter(&canvas);
    const QSize size = picture.size();
    const TargetSize t = previewTargetSize(size.width(), size.height(), 121, 113);
    picture.draw(painter, QRect(0, 0, t.width, t.height));
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // tmpfs where there is one, so that the disk is not what is measured.
    const QString base =
        QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/quorbel-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const std::string ppm = dir.filePath(QStringLiteral("photo.ppm")).toStdString();
    const std::string jpeg = dir.filePath(QStringLiteral("photo.jpg")).toStdString();
    if (!writePhotoLikePpm(ppm) || runMs({"cjpeg", "-quality", "90", "-outfile", jpeg, ppm}) < 0) {
        std::fprintf(stderr, "cannot make the test picture (is cjpeg installed?)\n");
        return 1;
    }
    std::remove(ppm.c_str());
    std::ifstream sized(jpeg, std::ios::binary | std::ios::ate);
    const double fileMiB = static_cast<double>(sized.tellg()) / (1024.0 * 1024.0);
    std::printf("picture: %d x %d baseline JPEG, %.2f MiB, quality 90, 4:2:0\n", kWidth, kHeight,
                fileMiB);

    const QString path = QString::fromStdString(jpeg);
    QImage canvas = boxCanvas();

    // Memory first, in a process that has decoded nothing yet.
    {
        const Memory before = memory();
        auto picture = loadPictureFromFile(path);
        const Memory loaded = memory();
        drawIntoBox(*picture, canvas);
        const Memory decoded = memory();
        const bool fileLetGo = dynamic_cast<JpegPicture&>(*picture).encodedBytesHeld() == 0;
        picture.reset();
        const Memory freed = memory();
        std::printf("memory (MiB)          resident  peak\n");
        std::printf("  before the load     %8.1f %6.1f\n", before.rss, before.peak);
        std::printf("  after the load      %8.1f %6.1f   (+%.1f: the file)\n", loaded.rss,
                    loaded.peak, loaded.rss - before.rss);
        std::printf("  after the decode    %8.1f %6.1f   (+%.1f over the load; one picture is "
                    "%.1f; file let go: %s)\n",
                    decoded.rss, decoded.peak, decoded.rss - loaded.rss,
                    kWidth * 4.0 * kHeight / (1024 * 1024), fileLetGo ? "yes" : "NO");
        std::printf("  after it is freed   %8.1f %6.1f\n", freed.rss, freed.peak);
        const double onePicture = kWidth * 4.0 * kHeight / (1024 * 1024);
        std::printf("row|JPEG memory after the decode (MiB)|%.1f|one decoded picture|%.1f|<= 1.1|"
                    "%.1f|resident growth over the process before the load\n",
                    decoded.rss - before.rss, onePicture, decoded.peak);
    }

    constexpr int kRounds = 7;
    std::vector<double> loads, decodes, djpegs, draws;
    for (int round = 0; round < kRounds; ++round) {
        auto start = std::chrono::steady_clock::now();
        auto picture = loadPictureFromFile(path);
        loads.push_back(msSince(start));

        start = std::chrono::steady_clock::now();
        drawIntoBox(*picture, canvas);
        decodes.push_back(msSince(start));

        start = std::chrono::steady_clock::now();
        constexpr int kDraws = 200;
        for (int i = 0; i < kDraws; ++i)
            drawIntoBox(*picture, canvas);
        draws.push_back(msSince(start) * 1000.0 / kDraws);

        const double djpeg = runMs({"djpeg", "-outfile", "/dev/null", jpeg});
        if (djpeg < 0) {
            std::fprintf(stderr, "cannot run djpeg (libjpeg-turbo-progs)\n");
            return 1;
        }
        djpegs.push_back(djpeg);
    }
    const double load = median(loads), decode = median(decodes), djpeg = median(djpegs);
    std::printf("medians of %d rounds\n", kRounds);
    std::printf("  load (read file, header)     %8.2f ms   goal < 5 ms: %s\n", load,
                load < 5 ? "met" : "MISSED");
    std::printf("  first drawing (full decode)  %8.2f ms\n", decode);
    std::printf("  djpeg -outfile /dev/null     %8.2f ms   (a whole process: start, read, "
                "decode)\n",
                djpeg);
    std::printf("  decode / djpeg               %8.2f      goal <= 1.5: %s\n", decode / djpeg,
                decode / djpeg <= 1.5 ? "met" : "MISSED");
    std::printf("  later drawing into 121 x 90  %8.2f us\n", median(draws));
    const Memory end = memory();
    auto spread = [](const std::vector<double>& v) {
        const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        return std::to_string(int(*lo + 0.5)) + "-" + std::to_string(int(*hi + 0.5));
    };
    std::printf("row|JPEG load (file and header), 6000 x 4000|%.2f|-|-|< 5 ms|%.1f|%d rounds\n",
                load, end.peak, kRounds);
    std::printf("row|JPEG first drawing (full decode), 6000 x 4000|%.1f|djpeg, whole process|%.1f|"
                "<= 1.5|%.1f|%d alternating rounds, ours %s ms, djpeg %s ms\n",
                decode, djpeg, end.peak, kRounds, spread(decodes).c_str(), spread(djpegs).c_str());
    return 0;
}
