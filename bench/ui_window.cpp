// The window with many entries: appending through the dialog's code path, scrolling and
// selecting at that size, and a batch rename through the window against the core alone.
#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>

#include "BenchHost.h"
#include "MainUnit.h"
#include "TApplication.h"

using namespace quorbel;
namespace fs = std::filesystem;

namespace {

// Uses the steady clock, so a change to the system time during a run cannot bend the result; the
// duration is converted to milliseconds as a double.
double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The peak resident size of the process, which getrusage reports in kilobytes on Linux; it can
// only grow, so a difference between two readings is growth of the peak.
long peakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Plain files in a fresh folder on tmpfs.
std::vector<std::u16string> makeFiles(const fs::path& dir, int n) {
    // Clears the folder first, so files left by an earlier call on the same path, renamed or not,
    // do not join the new set.
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<std::u16string> paths;
    for (int i = 0; i < n; ++i) {
        const fs::path p = dir / ("IMG_" + std::to_string(i) + ".JPG");
        // The temporary stream writes one byte and closes at once, so each entry is a real,
        // non-empty file.
        std::ofstream(p).put('x');
        paths.push_back(p.u16string());
    }
    return paths;
}

} // namespace

int main(int argc, char** argv) {
    Q_INIT_RESOURCE(resources);
    TApplication app(argc, argv);
    app.Initialize();
    // Paths here are made up: count the error boxes instead of waiting for someone to close them.
    int boxes = 0;
    // Every box is counted and answered with kIdOk at once, so the run never waits on a box.
    TApplication::setMessageBoxFunction([&](QWidget*, const QString&, const QString&, unsigned) {
        ++boxes;
        return kIdOk;
    });

    {
        const long before = peakKb();
        TMainForm form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 1;
        QStringList files;
        for (int i = 0; i < 100000; ++i)
            files << QStringLiteral("/home/user/Bilder/Urlaub 2026/IMG_%1.JPG").arg(i);
        // Read after the path strings exist, so the growth printed later belongs to the list and
        // the window rather than to the QStringList; for example, 20,000 KB of growth gives 20,000
        // × 1024 / 100,000 ≈ 205 bytes per entry.
        const long afterPaths = peakKb();
        // The dialog is not shown: the runner fills its Files with the prepared list and returns
        // true, as if the user had confirmed. It is reset to empty once the click is done.
        TOpenPictureDialog::setRunner([&](TOpenPictureDialog& d) {
            d.Files = files;
            return true;
        });
        auto start = std::chrono::steady_clock::now();
        form.OpenBtnClick(form.OpenBtn);
        // The events queued by the click, such as the list's repaint, are part of the timed
        // append.
        QApplication::processEvents();
        const double append = msSince(start);
        TOpenPictureDialog::setRunner({});

        start = std::chrono::steady_clock::now();
        auto* bar = form.ListView1->verticalScrollBar();
        // k from 0 to 20 gives 21 evenly spaced positions from the top to the bottom. repaint
        // draws at once, so each step's drawing falls inside the timed loop.
        for (int k = 0; k <= 20; ++k) {
            bar->setValue(bar->maximum() * k / 20);
            form.ListView1->viewport()->repaint();
        }
        const double scroll = msSince(start);
        start = std::chrono::steady_clock::now();
        // Index 99999 is the last of the 100,000 entries; moving it up and scrolling to the bottom
        // works at the far end of the list.
        form.ListView1->Items().select(99999);
        form.ListView1->Items().moveUp();
        form.ListView1->scrollToBottom();
        form.ListView1->viewport()->repaint();
        const double select = msSince(start);
        std::printf("append 100000 entries with the window shown: %.0f ms (goal < 1000)\n", append);
        std::printf(
            "21 scroll steps with repaint %.1f ms, select + move + repaint at the end %.1f ms\n",
            scroll, select);
        std::printf("memory: %.0f bytes per entry (peak RSS growth over the path list)\n",
                    double(peakKb() - afterPaths) * 1024.0 / 100000.0);
        (void)before;
    }

    {
        // /dev/shm is memory-backed on Linux, so disk speed plays no part in the rename times.
        const fs::path root = fs::path("/dev/shm") / "quorbel-bench-window";
        const int n = 10000;
        // The core alone.
        auto paths = makeFiles(root, n);
        PhotoList list;
        list.append(paths);
        bench::BenchHost host(6);
        SystemFileMover mover;
        auto start = std::chrono::steady_clock::now();
        runBatchRename(list, host, mover);
        const double core = msSince(start);

        // The same through the window, no entry selected.
        paths = makeFiles(root, n);
        TMainForm form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 1;
        form.ListView1->Items().append(paths);
        form.NameEd->setText(QStringLiteral("Urlaub"));
        form.DezEd->setText(QStringLiteral("6"));
        start = std::chrono::steady_clock::now();
        form.RenameBtnClick(form.RenameBtn);
        QApplication::processEvents();
        const double window = msSince(start);
        std::printf("rename %d files: core %.1f ms, through the window %.1f ms, ratio %.2f "
                    "(goal <= 1.5), log lines %d\n",
                    n, core, window, window / core, form.Memo1->blockCount() - 1);

        // Every entry failing: a folder in the base name that does not exist.
        form.NameEd->setText(QStringLiteral("missing/Urlaub"));
        // The same form and entries are used again, now under their new names; the folder in the
        // base name does not exist, so every move fails and each failure produces a log line.
        start = std::chrono::steady_clock::now();
        form.RenameBtnClick(form.RenameBtn);
        QApplication::processEvents();
        std::printf("rename %d files that all fail, through the window: %.1f ms, log lines %d\n", n,
                    msSince(start), form.Memo1->blockCount() - 1);
        fs::remove_all(root);
    }

    {
        // Every report reads the selected file again: appending 1,000 files while a large JPEG
        // is selected reads it 1,000 times.
        const fs::path root = fs::path("/dev/shm") / "quorbel-bench-preview";
        fs::remove_all(root);
        fs::create_directories(root);
        // Each pixel takes the top 24 bits of the next generator value, with alpha forced opaque;
        // noise like this compresses poorly, so the JPEG stays large.
        QImage noise(2600, 1800, QImage::Format_RGB32);
        quint32 seed = 12345;
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                line[x] = 0xFF000000u | (seed >> 8);
            }
        }
        const QString big = QString::fromStdString((root / "big.jpg").string());
        noise.save(big, "JPG", 95);
        TMainForm form;
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return 1;
        // The JPEG is the only entry and is selected before timing, so the window is already
        // showing it when the append starts.
        form.ListView1->Items().append({big.toStdU16String()});
        form.ListView1->Items().select(0);
        QApplication::processEvents();
        QStringList files;
        for (int i = 0; i < 1000; ++i)
            files << QStringLiteral("/home/user/Bilder/IMG_%1.JPG").arg(i);
        TOpenPictureDialog::setRunner([&](TOpenPictureDialog& d) {
            d.Files = files;
            return true;
        });
        int loads = 0;
        // Counts each time the picture box reports a load during the append.
        QObject::connect(form.Image1, &TImage::pictureLoaded, [&] { ++loads; });
        const auto start = std::chrono::steady_clock::now();
        form.OpenBtnClick(form.OpenBtn);
        QApplication::processEvents();
        const double ms = msSince(start);
        TOpenPictureDialog::setRunner({});
        // The file size divided by 1e6 gives decimal megabytes.
        std::printf("append 1000 files while a %.1f MB JPEG is selected: %.0f ms, %d loads "
                    "(goal < 2000 ms); error boxes in the whole run: %d\n",
                    double(fs::file_size(root / "big.jpg")) / 1e6, ms, loads, boxes);
        fs::remove_all(root);
    }
    return 0;
}
