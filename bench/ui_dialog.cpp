// The open dialog with a big folder, driven as a user drives it: "Fotos auswählen..." clicked,
// the folder typed into the file name field and Enter, a click on the first file, Ctrl+A, Enter.
// Each step is timed until its events are done (the listing until every file is a row of the
// list and the folder is loaded); the Enter step includes the append to the window's list.
//
//   bench_ui_dialog FILES [ROUNDS] [FOLDER]      run with QT_QPA_PLATFORM=offscreen
//
// The files (328 bytes each, so only the dialog's own work counts) go into a fresh folder on
// tmpfs, or into FOLDER (made once and kept for all rounds, for a slow mount). Each round opens
// a fresh window and dialog. Prints each round, then "row|" lines for scripts/bench: the listing
// and Ctrl+A plus Enter, the latter against the 5,000-file figure scaled up to the same count
// (a ratio near 1 is linear growth).
#include <QApplication>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "bench/BenchHost.h"
#include "bench/TmpfsFolder.h"
#include "ui/ErrorDisplay.h"
#include "ui/MainUnit.h"
#include "ui/TApplication.h"
#include "ui/TOpenPictureDialog.h"

using namespace quorbel;
namespace fs = std::filesystem;

namespace {

using bench::Clock;
using bench::msSince;

// User and system time of the whole process (the dialog's file-info thread included), in ms.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000) +
           (double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000);
}

double peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void makeFiles(const fs::path& dir, int n) {
    fs::create_directories(dir);
    const std::string bytes(328, 'x');
    char name[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "IMG_%06d.jpg", i);
        std::ofstream(dir / name, std::ios::binary) << bytes;
    }
}

// Events until nothing is due any more: the model's delayed sort and the view's layout run on
// zero timers.
void settle() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct Round {
    double listing = 0, listingCpu = 0, selectAll = 0, enter = 0;
};

// One user's run through a fresh window and dialog; exits on anything unexpected.
Round runOnce(const QString& folder, int n) {
    Round r;
    TMainForm form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        std::exit(1);
    Clock::time_point enterStart;
    bool driven = false;
    QTimer::singleShot(0, [&] {
        auto* d = qobject_cast<PictureFileDialog*>(QApplication::activeModalWidget());
        if (!d || !QTest::qWaitForWindowExposed(d))
            std::exit(1);
        d->activateWindow();
        if (!QTest::qWaitForWindowActive(d))
            std::exit(1);
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // The view the dialog shows: its details view by default, or its list.
        QAbstractItemView* list = d->findChild<QAbstractItemView*>(QStringLiteral("treeView"));
        if (!list || !list->isVisible())
            list = d->findChild<QListView*>(QStringLiteral("listView"));
        auto* model = d->findChild<QFileSystemModel*>();
        if (!edit || !list || !model)
            std::exit(1);
        bool loaded = false;
        QObject::connect(model, &QFileSystemModel::directoryLoaded, [&](const QString& path) {
            if (QDir(path) == QDir(folder))
                loaded = true;
        });
        edit->setFocus();
        edit->setText(folder);
        const double cpuStart = cpuMs();
        auto start = Clock::now();
        QTest::keyClick(edit, Qt::Key_Return);
        while (!loaded || list->model()->rowCount(list->rootIndex()) < n)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        settle();
        r.listing = msSince(start);
        r.listingCpu = cpuMs() - cpuStart;

        const QModelIndex first = list->model()->index(0, 0, list->rootIndex());
        list->scrollTo(first);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(first).center());
        settle();
        start = Clock::now();
        QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        settle();
        r.selectAll = msSince(start);
        if (list->selectionModel()->selectedRows().size() != n ||
            !edit->text().startsWith(QLatin1Char('"'))) {
            std::fprintf(stderr, "Ctrl+A selected %lld rows, the field shows %s\n",
                         static_cast<long long>(list->selectionModel()->selectedRows().size()),
                         qPrintable(edit->text().left(80)));
            std::exit(1);
        }
        driven = true;
        enterStart = Clock::now();
        QTest::keyClick(list, Qt::Key_Return);
    });
    form.OpenBtnClick(form.OpenBtn);
    QCoreApplication::processEvents();
    r.enter = msSince(enterStart);
    // Every file appended, in the list's order.
    const PhotoList& entries = form.ListView1->Items();
    if (!driven || entries.count() != std::size_t(n) ||
        entries.path(0) != (folder + QStringLiteral("/IMG_000000.jpg")).toStdU16String() ||
        entries.path(std::size_t(n) - 1) !=
            (folder + QStringLiteral("/IMG_%1.jpg").arg(n - 1, 6, 10, QLatin1Char('0')))
                .toStdU16String()) {
        std::fprintf(stderr, "the list holds %zu entries\n", entries.count());
        std::exit(1);
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    Q_INIT_RESOURCE(resources);
    TApplication app(argc, argv);
    app.Initialize();
    ErrorDisplay::setMessageBoxFunction(
        [](QWidget*, const QString& text, const QString&, unsigned) {
            std::fprintf(stderr, "box: %s\n", qPrintable(text));
            std::exit(1);
            return kIdOk;
        });
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    const bool ownFolder = argc <= 3;
    const std::string tmp = ownFolder ? bench::makeTmpfsFolder() : std::string(argv[3]);
    if (tmp.empty())
        return 1;
    const fs::path root(tmp);
    const fs::path dir = root / ("photos" + std::to_string(n));
    if (!fs::exists(dir))
        makeFiles(dir, n);
    const QString folder = QString::fromStdString(dir.string());

    std::vector<double> listing, cpu, selectAll, enter, both;
    for (int round = 0; round < rounds; ++round) {
        const Round r = runOnce(folder, n);
        listing.push_back(r.listing);
        cpu.push_back(r.listingCpu);
        selectAll.push_back(r.selectAll);
        enter.push_back(r.enter);
        both.push_back(r.selectAll + r.enter);
        std::printf("round %d: listing %.1f ms (CPU %.1f ms), Ctrl+A %.1f ms, Enter %.1f ms\n",
                    round + 1, r.listing, r.listingCpu, r.selectAll, r.enter);
    }
    if (ownFolder) {
        std::error_code error;
        fs::remove_all(root, error);
    }
    const QString count = QLocale(QLocale::English).toString(n);
    std::printf("row|open dialog: listing a folder of %s files|%.1f|-|-|%s|%.1f|%d rounds, CPU "
                "%.1f ms, %.1f-%.1f ms|\n",
                qPrintable(count), median(listing), n == 50000 ? "<= 1500" : "-", peakMiB(), rounds,
                median(cpu), *std::min_element(listing.begin(), listing.end()),
                *std::max_element(listing.begin(), listing.end()));
    std::printf("row|open dialog: Ctrl+A and Enter on %s files|%.1f|-|-|%s|%.1f|%d rounds, "
                "Ctrl+A %.1f ms, Enter %.1f ms|\n",
                qPrintable(count), median(both), n == 50000 ? "<= 1000" : "-", peakMiB(), rounds,
                median(selectAll), median(enter));
    return 0;
}
