// 100,000 files in one folder on tmpfs renamed by the batch rename through SystemFileMover, against
// a plain loop of renameat2 system calls on ready-made UTF-8 paths doing the same renames. The
// batch rename may cost at most 1.3 times the bare system calls.
// POSIX only (tmpfs, renameat2).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "BatchRename.h"
#include "BenchHost.h"
#include "FileMover.h"
#include "PhotoList.h"
#include "Text.h"
#include "TmpfsFolder.h"

namespace {

constexpr std::size_t kFiles = 100000;
constexpr int kRounds = 5;
constexpr double kGoal = 1.3;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Moves nothing and succeeds: what the batch rename costs without any system call.
class NullMover final : public quorbel::FileMover {
public:
    bool move(const std::u16string& from, const std::u16string& to) override {
        bytes += from.size() + to.size();
        return true;
    }
    std::size_t bytes = 0;
};

// The conversion SystemFileMover does, without the system call.
class ConvertOnlyMover final : public quorbel::FileMover {
public:
    bool move(const std::u16string& from, const std::u16string& to) override {
        const auto a = quorbel::toUtf8(from);
        const auto b = quorbel::toUtf8(to);
        bytes += a->size() + b->size();
        return a && b;
    }
    std::size_t bytes = 0;
};

std::string oldName(std::size_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "IMG_%06zu.JPG", i);
    return name;
}

std::string newName(std::size_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "Urlaub%06zu.JPG", i + 1);
    return name;
}

// A fresh folder with kFiles empty files; their paths as UTF-8.
std::vector<std::string> makeFiles(const std::string& folder) {
    std::filesystem::create_directory(folder);
    std::vector<std::string> paths;
    paths.reserve(kFiles);
    for (std::size_t i = 0; i < kFiles; ++i) {
        paths.push_back(folder + oldName(i));
        const int fd = ::open(paths.back().c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(paths.back().c_str());
            std::exit(1);
        }
        ::close(fd);
    }
    return paths;
}

bool allRenamed(const std::string& folder) {
    for (std::size_t i = 0; i < kFiles; ++i) {
        if (::access((folder + newName(i)).c_str(), F_OK) != 0 ||
            ::access((folder + oldName(i)).c_str(), F_OK) == 0)
            return false;
    }
    return true;
}

std::vector<std::u16string> toU16(const std::vector<std::string>& paths) {
    std::vector<std::u16string> u16;
    u16.reserve(paths.size());
    for (const auto& p : paths)
        u16.push_back(quorbel::fromUtf8(p).value());
    return u16;
}

// runBatchRename over the same kind of list with a mover that never calls the system.
template <class Mover> double batchWithoutSystem(const std::string& folder) {
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < kFiles; ++i)
        paths.push_back(folder + oldName(i));
    quorbel::PhotoList list(quorbel::PathStyle::Posix);
    list.append(toU16(paths));
    quorbel::bench::BenchHost host(6);
    Mover mover;
    const auto start = std::chrono::steady_clock::now();
    quorbel::runBatchRename(list, host, mover);
    const double seconds = secondsSince(start);
    if (host.logLines != 0 || mover.bytes == 0)
        std::exit(1);
    return seconds;
}

double batchRename(const std::string& folder) {
    const auto paths = makeFiles(folder);
    quorbel::PhotoList list(quorbel::PathStyle::Posix);
    list.append(toU16(paths));
    quorbel::bench::BenchHost host(6);
    quorbel::SystemFileMover mover;

    const auto start = std::chrono::steady_clock::now();
    quorbel::runBatchRename(list, host, mover);
    const double seconds = secondsSince(start);

    if (host.logLines != 0 || host.boxes != 0 || !allRenamed(folder)) {
        std::fprintf(stderr, "batch rename: %zu log lines, %zu boxes, or files not renamed\n",
                     host.logLines, host.boxes);
        std::exit(1);
    }
    return seconds;
}

double rawRename(const std::string& folder) {
    const auto from = makeFiles(folder);
    std::vector<std::string> to;
    to.reserve(kFiles);
    for (std::size_t i = 0; i < kFiles; ++i)
        to.push_back(folder + newName(i));

    std::size_t failures = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < kFiles; ++i) {
        if (::syscall(SYS_renameat2, AT_FDCWD, from[i].c_str(), AT_FDCWD, to[i].c_str(),
                      RENAME_NOREPLACE) != 0)
            ++failures;
    }
    const double seconds = secondsSince(start);

    if (failures != 0 || !allRenamed(folder)) {
        std::fprintf(stderr, "raw renameat2: %zu failures, or files not renamed\n", failures);
        std::exit(1);
    }
    return seconds;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main() {
    const std::string rootFolder = quorbel::bench::makeTmpfsFolder();
    if (rootFolder.empty())
        return 1;
    const std::string root = rootFolder;

    std::vector<double> batch;
    std::vector<double> raw;
    for (int round = 0; round < kRounds; ++round) {
        // Each measurement on fresh files in a fresh folder; the order alternates between rounds.
        const std::string prefix = root + "/" + std::to_string(round);
        const bool batchFirst = round % 2 == 0;
        if (batchFirst)
            batch.push_back(batchRename(prefix + "-batch/"));
        raw.push_back(rawRename(prefix + "-raw/"));
        if (!batchFirst)
            batch.push_back(batchRename(prefix + "-batch/"));
        std::printf("round %d: runBatchRename %7.1f ms (%4.0f ns/file), raw renameat2 %7.1f ms "
                    "(%4.0f ns/file), ratio %.3f\n",
                    round + 1, batch.back() * 1e3, batch.back() * 1e9 / double(kFiles),
                    raw.back() * 1e3, raw.back() * 1e9 / double(kFiles), batch.back() / raw.back());
        std::error_code error;
        std::filesystem::remove_all(prefix + "-batch", error);
        std::filesystem::remove_all(prefix + "-raw", error);
    }
    std::error_code error;
    std::filesystem::remove_all(root, error);

    const double logic = batchWithoutSystem<NullMover>(root + "/n-batch/");
    const double convert = batchWithoutSystem<ConvertOnlyMover>(root + "/n-batch/");
    std::printf("without system calls: runBatchRename %.1f ms (%.0f ns/file) with a mover that "
                "does nothing, %.1f ms (%.0f ns/file) with one that only converts to UTF-8\n",
                logic * 1e3, logic * 1e9 / double(kFiles), convert * 1e3,
                convert * 1e9 / double(kFiles));

    const double ratio = median(batch) / median(raw);
    std::printf("%zu files on tmpfs, median of %d rounds: runBatchRename %.1f ms, raw renameat2 "
                "%.1f ms, ratio %.3f (goal <= %.1f: %s)\n",
                kFiles, kRounds, median(batch) * 1e3, median(raw) * 1e3, ratio, kGoal,
                ratio <= kGoal ? "met" : "NOT met");
    return 0;
}
