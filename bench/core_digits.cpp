// 1,000 entries renamed with a digit count of ten million: every new path is far longer than any
// system can move, so every entry must end as a logged failure, well within a second and without
// ever building the ten-million-character names (peak memory under 100 MB).
// POSIX only (tmpfs, renameat2).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchHost.h"
#include "bench/TmpfsFolder.h"
#include "core/BatchRename.h"
#include "core/FileMover.h"
#include "core/PhotoList.h"
#include "core/Text.h"

namespace {

constexpr std::size_t kEntries = 1000;
constexpr double kDigitCount = 10000000;
constexpr double kGoalSeconds = 1.0;
constexpr long kGoalPeakKiB = 100 * 1024;

class CountingMover final : public quorbel::FileMover {
public:
    bool move(const std::u16string& from, const std::u16string& to) override {
        ++calls;
        return system.move(from, to);
    }
    quorbel::SystemFileMover system;
    std::size_t calls = 0;
};

} // namespace

int main() {
    const std::string rootFolder = quorbel::bench::makeTmpfsFolder();
    if (rootFolder.empty())
        return 1;
    const std::string root = rootFolder + "/";
    std::vector<std::u16string> paths;
    for (std::size_t i = 0; i < kEntries; ++i) {
        const std::string path = root + "IMG_" + std::to_string(i) + ".JPG";
        const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            return 1;
        }
        ::close(fd);
        paths.push_back(quorbel::fromUtf8(path).value());
    }
    quorbel::PhotoList list(quorbel::PathStyle::Posix);
    list.append(paths);
    quorbel::bench::BenchHost host(kDigitCount, true);
    CountingMover mover;

    const auto start = std::chrono::steady_clock::now();
    quorbel::runBatchRename(list, host, mover);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::size_t logChars = 0;
    for (const auto& line : host.log)
        logChars += line.size();
    std::size_t untouched = 0;
    for (const auto& p : paths)
        untouched += ::access(quorbel::toUtf8(p).value().c_str(), F_OK) == 0 ? 1 : 0;
    std::error_code error;
    std::filesystem::remove_all(rootFolder, error);

    const bool ok = host.log.size() == kEntries && host.boxes == 0 && untouched == kEntries;
    std::printf("%zu entries, digit count %.0f: %.2f ms (%.1f us/entry), peak RSS %ld KiB; "
                "%zu log lines (%zu characters), %zu mover calls, %zu files untouched\n",
                kEntries, kDigitCount, seconds * 1e3, seconds * 1e6 / double(kEntries),
                usage.ru_maxrss, host.log.size(), logChars, mover.calls, untouched);
    if (!host.log.empty()) {
        const auto first = quorbel::toUtf8(host.log.front()).value_or("?");
        std::printf("first log line: %s\n", first.c_str());
    }
    std::printf("goal < %.0f s and < %ld KiB, every entry a logged failure: %s\n", kGoalSeconds,
                kGoalPeakKiB,
                ok && seconds < kGoalSeconds && usage.ru_maxrss < kGoalPeakKiB ? "met" : "NOT met");
    std::printf("row|digit count of ten million, 1,000 entries|%.1f|-|-|< 1000 ms, < 100 MiB|%.1f|"
                "every entry a logged failure: %s\n",
                seconds * 1e3, double(usage.ru_maxrss) / 1024, ok ? "yes" : "NO");
    return ok ? 0 : 1;
}
