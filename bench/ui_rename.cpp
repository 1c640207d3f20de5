// The batch rename through the window against a reference measured in the same process, in
// alternating rounds on fresh files (tmpfs), each side's time including the event processing
// that follows it (the log box catching up, the repaint):
//
//   ok      10,000 files renamed through the window vs the core alone
//   fail    10,000 files that all fail (their folder is missing) through the window, every log
//           line in the log box, vs the core alone keeping its lines as the log box does
//   jpeg    10,000 files through the window while a 6,000 x 4,000 JPEG entry is selected (each
//           renamed entry reloads it) vs the same with no entry selected
//   png, metafile, unshowable
//           the same with a 1920 x 1080 PNG, a 20 KB EMF (LibreOffice's fixture) or a JPEG that
//           cannot be shown (one error box per renamed entry, each counted) selected
//   append  100,000 entries appended through the dialog's code path vs the core list alone
//           (and, not timed as the row, scrolling through them and moving the last one)
//   slow    a run on a slow medium: FILES renames (default 40) of MOVE_MS each (default 150, a
//           FAT card through fusefat; 5 is about sshfs), the time made by a fake around the
//           system's move; the longest time the window went without looking at its events (a
//           timer of 1 ms that the run does not know of) and without drawing its list
//
//   bench_ui_rename CASE [ROUNDS]      run with QT_QPA_PLATFORM=offscreen
//   bench_ui_rename slow [ROUNDS [MOVE_MS [FILES]]]
//
// Prints each round, then one "row|" line for scripts/bench.
#include <QApplication>
#include <QImage>
#include <QImageWriter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <thread>

#include <sys/resource.h>
#include <time.h>

#include "bench/BenchHost.h"
#include "bench/TmpfsFolder.h"
#include "pictures/PictureFile.h"
#include "ui/ErrorDisplay.h"
#include "ui/MainUnit.h"
#include "ui/TApplication.h"

using namespace quorbel;
namespace fs = std::filesystem;

namespace {

using bench::Clock;
using bench::msSince;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

std::vector<std::u16string> makeFiles(const fs::path& dir, int n) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::vector<std::u16string> paths;
    paths.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const fs::path p = dir / ("IMG_" + std::to_string(i) + ".JPG");
        std::ofstream(p).put('x');
        paths.push_back(p.u16string());
    }
    return paths;
}

// A photograph's worth of JPEG: gradients with noise, quality 90.
bool writeBigJpeg(const fs::path& path) {
    QImage image(6000, 4000, QImage::Format_RGB32);
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 27) - 16;
            line[x] = qRgb(qBound(0, x * 255 / 6000 + noise, 255),
                           qBound(0, y * 255 / 4000 + noise, 255), ((x + y) / 16 + noise) & 255);
        }
    }
    QImageWriter writer(QString::fromStdString(path.string()), "jpeg");
    writer.setQuality(90);
    return writer.write(image);
}

// A screenshot's worth of PNG: the same gradients with noise.
bool writePng(const fs::path& path) {
    QImage image(1920, 1080, QImage::Format_RGB32);
    quint32 seed = 54321;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int noise = int(seed >> 29) - 4;
            line[x] = qRgb(qBound(0, x * 255 / 1920 + noise, 255),
                           qBound(0, y * 255 / 1080 + noise, 255), ((x + y) / 8) & 255);
        }
    }
    return image.save(QString::fromStdString(path.string()), "png");
}

// A user selects a picture well before renaming: the box takes an unchanged file as unchanged
// only once its times lie a clock step in the past, which a file copied just now does not.
void waitTillSettled(const fs::path& path) {
    for (int i = 0; i < 600; ++i) {
        try {
            if (OpenPictureFile(QString::fromStdString(path.string())).settled())
                return;
        } catch (const std::exception&) {
            return;
        }
        const timespec pause{0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
}

// The folder of one side's files in one round, named by the side's first letter.
fs::path roundDir(const fs::path& root, char side, int round) {
    std::string name(1, side);
    name.append(std::to_string(round));
    return root / name;
}

struct Side {
    const char* name;
    std::function<double(int round)> run;
    std::vector<double> ms;
};

// A fresh window with these entries, the base name and digit count set.
std::unique_ptr<TMainForm> windowWith(const std::vector<std::u16string>& paths,
                                      const QString& baseName) {
    auto form = std::make_unique<TMainForm>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        std::exit(1);
    form->ListView1->Items().append(paths);
    form->NameEd->setText(baseName);
    form->DezEd->setText(QStringLiteral("6"));
    QApplication::processEvents();
    return form;
}

double renameThroughWindow(TMainForm& form) {
    const auto start = Clock::now();
    form.RenameBtnClick(form.RenameBtn);
    const double handler = msSince(start);
    QApplication::processEvents();
    const double all = msSince(start);
    std::printf("  (the click %.1f ms, the events after it %.1f ms)\n", handler, all - handler);
    return all;
}

// The core's side of a run: the window's fields as the benchmark sets them, the log lines kept as
// the log box keeps them.
class CoreHost final : public RenameHost {
public:
    explicit CoreHost(std::u16string base) : base_(std::move(base)) {}
    std::u16string baseName() override { return base_; }
    double firstNumber() override { return 1; }
    double step() override { return 1; }
    double digitCount() override { return 6; }
    void clearLog() override { log.clear(); }
    void appendLogLine(std::u16string_view line) override { log.emplace_back(line); }
    void messageBox(std::u16string_view, std::u16string_view, unsigned) override {}
    std::vector<std::u16string> log;

private:
    std::u16string base_;
};

double renameInCore(const std::vector<std::u16string>& paths, RenameHost& host) {
    PhotoList list;
    list.append(paths);
    SystemFileMover mover;
    const auto start = Clock::now();
    runBatchRename(list, host, mover);
    return msSince(start);
}

// The system's move after a wait: a card or a share, as slow as the driver makes it.
// Each move's end is kept: the entry shows its new name from then on.
struct SlowMover final : FileMover {
    std::chrono::milliseconds wait;
    SystemFileMover system;
    Clock::time_point start;
    std::vector<double> ends;
    explicit SlowMover(int ms) : wait(ms) {}
    double longest = 0; // the longest move as it came out: a busy machine oversleeps
    bool move(const std::u16string& from, const std::u16string& to) override {
        const auto begin = Clock::now();
        std::this_thread::sleep_for(wait);
        const bool moved = system.move(from, to);
        longest = std::max(longest, msSince(begin));
        ends.push_back(msSince(start));
        return moved;
    }
};

class PaintClock : public QObject {
public:
    std::vector<double> at;
    Clock::time_point start;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            at.push_back(msSince(start));
        return QObject::eventFilter(watched, event);
    }
};

// The longest stretch between two of the times, the start (0) and the end included.
double longestGap(const std::vector<double>& times, double end) {
    double last = 0, longest = 0;
    for (double t : times) {
        if (t > end)
            break;
        longest = std::max(longest, t - last);
        last = t;
    }
    return std::max(longest, end - last);
}

int slowRun(const fs::path& root, int rounds, int moveMs, int files) {
    std::vector<double> waits, paints, totals, moves;
    for (int round = 0; round < rounds; ++round) {
        const fs::path dir = roundDir(root, 's', round);
        auto form = windowWith(makeFiles(dir, files), QStringLiteral("Urlaub"));
        SlowMover mover(moveMs);
        form->setFileMover(&mover);
        PaintClock ticks, drawn;
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout,
                         [&] { ticks.at.push_back(msSince(ticks.start)); });
        form->ListView1->viewport()->installEventFilter(&drawn);
        timer.start();
        QApplication::processEvents();
        // The rows on the screen: each of them is drawn anew once renamed.
        QTreeView* view = form->ListView1;
        int onScreen = 0;
        while (onScreen < files && view->visualRect(view->model()->index(onScreen, 0))
                                       .intersects(view->viewport()->rect()))
            ++onScreen;
        ticks.start = drawn.start = mover.start = Clock::now();
        ticks.at.clear();
        drawn.at.clear();
        form->RenameBtnClick(form->RenameBtn);
        const double end = msSince(ticks.start);
        timer.stop();
        // The drawing after the run, if one is still due.
        QApplication::processEvents();
        form->ListView1->viewport()->removeEventFilter(&drawn);
        // How long a row on the screen went on showing its old name.
        double oldNameShown = 0;
        for (int k = 0; k < onScreen && k < int(mover.ends.size()); ++k) {
            const double renamed = mover.ends[std::size_t(k)];
            const auto paint = std::lower_bound(drawn.at.begin(), drawn.at.end(), renamed);
            oldNameShown = std::max(
                oldNameShown, (paint == drawn.at.end() ? msSince(ticks.start) : *paint) - renamed);
        }
        if (form->ListView1->Items().caption(std::size_t(files - 1)) !=
            u"Urlaub" + numberText(files, 6) + u".JPG")
            std::exit(1);
        waits.push_back(longestGap(ticks.at, end));
        paints.push_back(oldNameShown);
        totals.push_back(end);
        moves.push_back(mover.longest);
        std::printf("round %d: run %.0f ms, longest without events %.1f ms, a renamed row on the "
                    "screen with its old name %.1f ms\n",
                    round + 1, end, waits.back(), paints.back());
        form.reset();
        std::error_code error;
        fs::remove_all(dir, error);
    }
    const auto [lo, hi] = std::minmax_element(waits.begin(), waits.end());
    std::printf(
        "row|longest time the window went without looking at its events, %d renames of "
        "%d ms (slow fake)|%.1f|the longest move|%.1f|<= one move + 50 ms|%.1f|%d rounds, "
        "%.1f-%.1f ms; a renamed row on the screen showed its old name at most %.1f ms (median); "
        "run %.0f ms\n",
        files, moveMs, median(waits), median(moves), peakMiB(), rounds, *lo, *hi, median(paints),
        median(totals));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Q_INIT_RESOURCE(resources);
    TApplication app(argc, argv);
    app.Initialize();
    int boxes = 0;
    ErrorDisplay::setMessageBoxFunction([&](QWidget*, const QString&, const QString&, unsigned) {
        ++boxes;
        return kIdOk;
    });
    const std::string which = argc > 1 ? argv[1] : "";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const std::string tmp = bench::makeTmpfsFolder();
    if (tmp.empty())
        return 1;
    const fs::path root(tmp);
    constexpr int n = 10000;
    if (which == "slow") {
        const int moveMs = argc > 3 ? std::max(0, std::atoi(argv[3])) : 150;
        const int files = argc > 4 ? std::max(1, std::atoi(argv[4])) : 40;
        const int result = slowRun(root, argc > 2 ? rounds : 3, moveMs, files);
        std::error_code error;
        fs::remove_all(root, error);
        return result;
    }

    std::string row, reference, goal;
    Side sides[2];
    std::size_t logLines = 0;
    if (which == "ok" || which == "fail") {
        const bool failing = which == "fail";
        // A folder that does not exist makes every rename fail.
        const QString base = failing ? QStringLiteral("missing/Urlaub") : QStringLiteral("Urlaub");
        row = failing ? "rename of 10,000 entries through the window, all failing"
                      : "rename of 10,000 entries through the window";
        reference = "the core alone";
        goal = failing ? "<= 2" : "<= 1.5";
        sides[0] = {"window",
                    [&, base](int round) {
                        auto form = windowWith(makeFiles(roundDir(root, 'w', round), n), base);
                        const double ms = renameThroughWindow(*form);
                        logLines = std::size_t(form->Memo1->blockCount() - 1);
                        return ms;
                    },
                    {}};
        sides[1] = {"core",
                    [&, failing, base](int round) {
                        const auto paths = makeFiles(roundDir(root, 'c', round), n);
                        CoreHost host(base.toStdU16String());
                        const double ms = renameInCore(paths, host);
                        if (host.log.size() != (failing ? std::size_t(n) : 0))
                            std::exit(1);
                        return ms;
                    },
                    {}};
    } else if (which == "jpeg" || which == "png" || which == "metafile" || which == "unshowable") {
        // The selected entry's file, made once and copied into each round's folder.
        fs::path source;
        std::string name;
        if (which == "jpeg") {
            source = root / "big.jpg";
            name = "photo.jpg";
            row = "rename of 10,000 entries through the window, a 6000 x 4000 JPEG selected";
            if (!writeBigJpeg(source)) {
                std::fprintf(stderr, "cannot write the JPEG\n");
                return 1;
            }
        } else if (which == "png") {
            source = root / "shot.png";
            name = "shot.png";
            row = "the same, a 1920 x 1080 PNG selected";
            if (!writePng(source)) {
                std::fprintf(stderr, "cannot write the PNG\n");
                return 1;
            }
        } else if (which == "metafile") {
            source = fs::path(QUORBEL_TEST_DATA) / "metafiles" / "libreoffice.emf";
            name = "drawing.emf";
            row = "the same, a 20 KB metafile (EMF) selected";
        } else {
            source = root / "broken.jpg";
            name = "broken.jpg";
            row = "the same, a file that cannot be shown selected (an error box per entry)";
            std::ofstream(source) << "not a picture";
        }
        reference = "the same, nothing selected";
        goal = which == "unshowable" ? "-" : "<= 2";
        for (int k = 0; k < 2; ++k) {
            const bool selected = k == 0;
            sides[k] = {selected ? "selected" : "none",
                        [&, selected, source, name](int round) {
                            const fs::path dir = roundDir(root, selected ? 's' : 'n', round);
                            auto paths = makeFiles(dir, n - 1);
                            fs::copy_file(source, dir / name);
                            paths.insert(paths.begin() + n / 2, (dir / name).u16string());
                            auto form = windowWith(paths, QStringLiteral("Urlaub"));
                            // Counted without a QSignalSpy, which would copy each path.
                            int loads = 0;
                            QString last;
                            QObject::connect(form->Image1, &TImage::pictureLoaded,
                                             [&](const QString& path) {
                                                 ++loads;
                                                 last = path;
                                             });
                            if (selected) {
                                // Shown (and a JPEG decoded) before the run, as a user sees it.
                                form->ListView1->Items().select(n / 2);
                                QApplication::processEvents();
                                waitTillSettled(dir / name);
                            }
                            loads = 0;
                            const int boxesBefore = boxes;
                            const double ms = renameThroughWindow(*form);
                            if (selected) {
                                // Every renamed entry loaded the selected picture, the last from
                                // its new path; a file that cannot be shown showed a box each time.
                                const int shown = boxes - boxesBefore;
                                const bool boxesRight =
                                    which == "unshowable" ? shown == n : shown == 0;
                                if ((which != "unshowable" &&
                                     (loads != n ||
                                      !last.endsWith(QStringLiteral("Urlaub005001") +
                                                     QString::fromStdString(
                                                         fs::path(name).extension().string())))) ||
                                    !boxesRight) {
                                    std::fprintf(stderr, "loads %d (last %s), boxes %d\n", loads,
                                                 qPrintable(last), shown);
                                    std::exit(1);
                                }
                            }
                            return ms;
                        },
                        {}};
        }
    } else if (which == "append") {
        row = "append of 100,000 entries through the window";
        reference = "the core list alone";
        goal = "< 1000 ms";
        static std::vector<std::u16string> paths;
        QStringList files;
        for (int i = 0; i < 100000; ++i) {
            files << QStringLiteral("/home/user/Bilder/Urlaub 2026/IMG_%1.JPG").arg(i);
            paths.push_back(files.back().toStdU16String());
        }
        sides[0] = {"window",
                    [files](int) {
                        TMainForm form;
                        form.show();
                        if (!QTest::qWaitForWindowExposed(&form))
                            std::exit(1);
                        TOpenPictureDialog::setRunner([&](TOpenPictureDialog& d) {
                            d.Files = files;
                            return true;
                        });
                        auto start = Clock::now();
                        form.OpenBtnClick(form.OpenBtn);
                        QApplication::processEvents();
                        const double ms = msSince(start);
                        TOpenPictureDialog::setRunner({});
                        // The list at that size: scrolled through, and the last entry moved.
                        start = Clock::now();
                        auto* bar = form.ListView1->verticalScrollBar();
                        for (int k = 0; k <= 20; ++k) {
                            bar->setValue(bar->maximum() * k / 20);
                            form.ListView1->viewport()->repaint();
                        }
                        const double scroll = msSince(start);
                        start = Clock::now();
                        form.ListView1->Items().select(99999);
                        form.ListView1->Items().moveUp();
                        form.ListView1->scrollToBottom();
                        form.ListView1->viewport()->repaint();
                        std::printf("  (then 21 scroll steps with repaint %.1f ms, select + move + "
                                    "repaint at the end %.1f ms)\n",
                                    scroll, msSince(start));
                        return ms;
                    },
                    {}};
        sides[1] = {"core",
                    [](int) {
                        PhotoList list;
                        const auto start = Clock::now();
                        list.append(paths);
                        return msSince(start);
                    },
                    {}};
    } else {
        std::fprintf(stderr,
                     "usage: %s ok|fail|jpeg|png|metafile|unshowable|append [ROUNDS]\n"
                     "       %s slow [ROUNDS [MOVE_MS [FILES]]]\n",
                     argv[0], argv[0]);
        return 2;
    }

    for (int round = 0; round < rounds; ++round) {
        for (int k = 0; k < 2; ++k) {
            Side& side = sides[round % 2 == 0 ? k : 1 - k];
            side.ms.push_back(side.run(round));
            std::error_code error;
            fs::remove_all(roundDir(root, side.name[0], round), error);
        }
        std::printf("round %d: %s %.1f ms, %s %.1f ms\n", round + 1, sides[0].name,
                    sides[0].ms.back(), sides[1].name, sides[1].ms.back());
    }
    std::error_code error;
    fs::remove_all(root, error);
    if (which == "fail")
        std::printf("log lines in the box: %zu\n", logLines);
    const auto [lo, hi] = std::minmax_element(sides[0].ms.begin(), sides[0].ms.end());
    // The machine's speed drifts between rounds; each round's two sides ran back to back, so the
    // ratio within a round shows the cost apart from the drift.
    std::vector<double> ratios;
    for (std::size_t r = 0; r < sides[0].ms.size(); ++r)
        ratios.push_back(sides[0].ms[r] / sides[1].ms[r]);
    const auto [rlo, rhi] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("row|%s|%.1f|%s|%.1f|%s|%.1f|%d rounds, ours %.1f-%.1f ms, ratio within a round "
                "%.2f (%.2f-%.2f); error boxes %d\n",
                row.c_str(), median(sides[0].ms), reference.c_str(), median(sides[1].ms),
                goal.c_str(), peakMiB(), rounds, *lo, *hi, median(ratios), *rlo, *rhi, boxes);
    return 0;
}
