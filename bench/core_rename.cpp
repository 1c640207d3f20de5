// 100,000 files in one folder on tmpfs renamed by the batch rename through SystemFileMover, against
// a plain loop of renameat2 system calls on ready-made UTF-8 paths doing the same renames. The
// batch rename may cost at most 1.3 times the bare system calls. Then 1,000 files in 20 folders,
// where the run flushes each folder once at its end, against the same loop with one fsync per
// folder after it.
// POSIX only (tmpfs, renameat2).
//
//   bench_core_rename [FOLDER]   FOLDER: where the test folder goes instead of tmpfs (a disk)
//
// The same job is also done by perl rename and mmv where they are installed (the tools a user
// would pick instead), each on fresh files in the same rounds; a missing tool is said plainly.
// Lines beginning with "row|" are for scripts/bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "bench/BenchHost.h"
#include "bench/TmpfsFolder.h"
#include "core/BatchRename.h"
#include "core/FileMover.h"
#include "core/PhotoList.h"
#include "core/Text.h"

extern char** environ;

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

void makeEmptyFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

// A fresh folder with kFiles empty files; their paths as UTF-8.
std::vector<std::string> makeFiles(const std::string& folder) {
    std::filesystem::create_directory(folder);
    std::vector<std::string> paths;
    paths.reserve(kFiles);
    for (std::size_t i = 0; i < kFiles; ++i) {
        paths.push_back(folder + oldName(i));
        makeEmptyFile(paths.back());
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

// runBatchRename through SystemFileMover over the paths, timed; the host tells what it logged.
double timedSystemRun(const std::vector<std::string>& paths, quorbel::bench::BenchHost& host) {
    quorbel::PhotoList list(quorbel::PathStyle::Posix);
    list.append(toU16(paths));
    quorbel::SystemFileMover mover;
    const auto start = std::chrono::steady_clock::now();
    quorbel::runBatchRename(list, host, mover);
    return secondsSince(start);
}

double batchRename(const std::string& folder) {
    quorbel::bench::BenchHost host(6);
    const double seconds = timedSystemRun(makeFiles(folder), host);

    if (host.logLines != 0 || host.boxes != 0 || !allRenamed(folder)) {
        std::fprintf(stderr, "batch rename: %zu log lines, %zu boxes, or files not renamed\n",
                     host.logLines, host.boxes);
        std::exit(1);
    }
    return seconds;
}

// The bare system calls: renameat2 from each path to its new one; how many failed.
std::size_t renameAll(const std::vector<std::string>& from, const std::vector<std::string>& to) {
    std::size_t failures = 0;
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (::syscall(SYS_renameat2, AT_FDCWD, from[i].c_str(), AT_FDCWD, to[i].c_str(),
                      RENAME_NOREPLACE) != 0)
            ++failures;
    }
    return failures;
}

double rawRename(const std::string& folder) {
    const auto from = makeFiles(folder);
    std::vector<std::string> to;
    to.reserve(kFiles);
    for (std::size_t i = 0; i < kFiles; ++i)
        to.push_back(folder + newName(i));

    const auto start = std::chrono::steady_clock::now();
    const std::size_t failures = renameAll(from, to);
    const double seconds = secondsSince(start);

    if (failures != 0 || !allRenamed(folder)) {
        std::fprintf(stderr, "raw renameat2: %zu failures, or files not renamed\n", failures);
        std::exit(1);
    }
    return seconds;
}

// A tool that renames the files of a folder: it is started on fresh files and timed as a whole
// process. Empty files: the names are what the tools work on.
struct Peer {
    const char* name;
    const char* program;
    std::vector<double> seconds;
    bool missing = false;
};

// Runs argv with stdin from the file input (or empty); the wall time, or -1 when it failed.
double runTool(std::vector<std::string> argv, const std::string& input) {
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, input.empty() ? "/dev/null" : input.c_str(),
                                     O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &files, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return secondsSince(start);
}

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t from = 0;
    while (from <= dirs.size()) {
        const std::size_t to = std::min(dirs.find(':', from), dirs.size());
        if (::access((dirs.substr(from, to - from) + "/" + program).c_str(), X_OK) == 0)
            return true;
        from = to + 1;
    }
    return false;
}

// perl rename reads the paths from its input and numbers each file one higher, as the batch
// rename does; mmv cannot count, so it renames IMG_n.JPG to Urlaubn.JPG: as many renames, each
// checked against the others first.
double peerRename(Peer& peer, const std::string& folder) {
    const auto paths = makeFiles(folder);
    if (std::string(peer.program) == "rename") {
        const std::string list = folder + "../" + "names.txt";
        {
            FILE* out = std::fopen(list.c_str(), "w");
            for (const auto& p : paths)
                std::fprintf(out, "%s\n", p.c_str());
            std::fclose(out);
        }
        const double s = runTool(
            {"rename", "-e", "s/IMG_(\\d+)\\.JPG$/sprintf(\"Urlaub%06d.JPG\",$1+1)/e"}, list);
        std::remove(list.c_str());
        if (s < 0 || !allRenamed(folder))
            return -1;
        return s;
    }
    const double s = runTool({"mmv", folder + "IMG_*.JPG", folder + "Urlaub#1.JPG"}, {});
    if (s < 0 || ::access((folder + "Urlaub000000.JPG").c_str(), F_OK) != 0)
        return -1;
    return s;
}

constexpr std::size_t kFolders = 20;
constexpr std::size_t kFilesPerFolder = 50;

// kFolders folders of kFilesPerFolder empty files each, listed folder after folder.
std::vector<std::string> makeFolders(const std::string& root) {
    std::filesystem::create_directory(root);
    std::vector<std::string> paths;
    for (std::size_t f = 0; f < kFolders; ++f) {
        const std::string folder = root + "d" + std::to_string(f) + "/";
        std::filesystem::create_directory(folder);
        for (std::size_t i = 0; i < kFilesPerFolder; ++i) {
            paths.push_back(folder + oldName(i));
            makeEmptyFile(paths.back());
        }
    }
    return paths;
}

double batchRenameInFolders(const std::string& root) {
    quorbel::bench::BenchHost host(6);
    const double seconds = timedSystemRun(makeFolders(root), host);
    if (host.logLines != 0 || ::access((root + "d19/Urlaub001000.JPG").c_str(), F_OK) != 0) {
        std::fprintf(stderr, "batch rename in folders: %zu log lines, or files not renamed\n",
                     host.logLines);
        std::exit(1);
    }
    return seconds;
}

// The same renames by renameat2, then each folder flushed once.
double rawRenameInFolders(const std::string& root) {
    const auto from = makeFolders(root);
    std::vector<std::string> to;
    std::vector<std::string> folders;
    for (std::size_t f = 0; f < kFolders; ++f) {
        folders.push_back(root + "d" + std::to_string(f) + "/");
        for (std::size_t i = 0; i < kFilesPerFolder; ++i)
            to.push_back(folders.back() + newName(f * kFilesPerFolder + i));
    }
    const auto start = std::chrono::steady_clock::now();
    std::size_t failures = renameAll(from, to);
    for (const auto& folder : folders) {
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0)
            ++failures;
        if (fd >= 0)
            ::close(fd);
    }
    const double seconds = secondsSince(start);
    if (failures != 0) {
        std::fprintf(stderr, "raw renameat2 in folders: %zu failures\n", failures);
        std::exit(1);
    }
    return seconds;
}

long ownPeakKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    std::string rootFolder;
    if (argc > 1) {
        std::string pattern = std::string(argv[1]) + "/quorbel-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror(argv[1]);
            return 1;
        }
        rootFolder = pattern;
    } else {
        rootFolder = quorbel::bench::makeTmpfsFolder();
    }
    if (rootFolder.empty())
        return 1;
    const std::string root = rootFolder;
    const char* where = argc > 1 ? "disk" : "tmpfs";

    Peer peers[] = {{"perl rename", "rename", {}}, {"mmv", "mmv", {}}};
    for (Peer& peer : peers) {
        peer.missing = !onPath(peer.program);
        if (peer.missing)
            std::printf("%s not installed (%s): its row is skipped\n", peer.name, peer.program);
    }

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
        for (Peer& peer : peers) {
            if (peer.missing)
                continue;
            const double s = peerRename(peer, prefix + "-" + peer.program + "/");
            if (s < 0) {
                std::printf("%s failed: its row is skipped\n", peer.name);
                peer.missing = true;
                continue;
            }
            peer.seconds.push_back(s);
            std::printf("         %s %7.1f ms\n", peer.name, s * 1e3);
        }
        std::error_code error;
        for (const char* side : {"-batch", "-raw", "-rename", "-mmv"})
            std::filesystem::remove_all(prefix + side, error);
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
    std::printf("%zu files on %s, median of %d rounds: runBatchRename %.1f ms, raw renameat2 "
                "%.1f ms, ratio %.3f (goal <= %.1f: %s)\n",
                kFiles, where, kRounds, median(batch) * 1e3, median(raw) * 1e3, ratio, kGoal,
                ratio <= kGoal ? "met" : "NOT met");
    const double peak = double(ownPeakKiB()) / 1024;
    std::printf("row|core rename of 100,000 files (%s)|%.1f|plain renameat2 loop|%.1f|<= %.1f|%.1f|"
                "%d rounds, ours %.1f-%.1f ms\n",
                where, median(batch) * 1e3, median(raw) * 1e3, kGoal, peak, kRounds,
                *std::min_element(batch.begin(), batch.end()) * 1e3,
                *std::max_element(batch.begin(), batch.end()) * 1e3);

    std::vector<double> spread;
    std::vector<double> spreadRaw;
    const std::string foldersRoot = root + "-folders";
    std::filesystem::create_directory(foldersRoot);
    for (int round = 0; round < 2 * kRounds + 1; ++round) {
        const std::string prefix = foldersRoot + "/" + std::to_string(round);
        const bool batchFirst = round % 2 == 0;
        if (batchFirst)
            spread.push_back(batchRenameInFolders(prefix + "-batch/"));
        spreadRaw.push_back(rawRenameInFolders(prefix + "-raw/"));
        if (!batchFirst)
            spread.push_back(batchRenameInFolders(prefix + "-batch/"));
        std::filesystem::remove_all(prefix + "-batch", error);
        std::filesystem::remove_all(prefix + "-raw", error);
    }
    std::filesystem::remove_all(foldersRoot, error);
    const double spreadRatio = median(spread) / median(spreadRaw);
    std::printf("row|core rename of 1,000 files in 20 folders (%s)|%.1f|renameat2 loop, then an "
                "fsync per folder|%.1f|<= %.1f|%.1f|%d rounds, ours %.1f-%.1f ms\n",
                where, median(spread) * 1e3, median(spreadRaw) * 1e3, kGoal, peak, 2 * kRounds + 1,
                *std::min_element(spread.begin(), spread.end()) * 1e3,
                *std::max_element(spread.begin(), spread.end()) * 1e3);
    std::printf("1,000 files in 20 folders on %s: ratio %.3f (goal <= %.1f: %s)\n", where,
                spreadRatio, kGoal, spreadRatio <= kGoal ? "met" : "NOT met");
    for (const Peer& peer : peers) {
        if (peer.missing || peer.seconds.empty())
            continue;
        std::printf("row|core rename of 100,000 files (%s)|%.1f|%s (whole process)|%.1f|-|%.1f|"
                    "%zu rounds, %s %.1f-%.1f ms\n",
                    where, median(batch) * 1e3, peer.name, median(peer.seconds) * 1e3, peak,
                    peer.seconds.size(), peer.name,
                    *std::min_element(peer.seconds.begin(), peer.seconds.end()) * 1e3,
                    *std::max_element(peer.seconds.begin(), peer.seconds.end()) * 1e3);
    }
    return 0;
}
