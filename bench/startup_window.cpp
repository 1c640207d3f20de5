// Time from the start of a process to its first top-level window being mapped on the X server
// ($DISPLAY, Xvfb without a window manager), for two programs in alternating rounds: the order
// flips every round so that neither always comes first. Each process is ended once its window is
// mapped. Prints each program's median, minimum and maximum, the median of the paired ratios and
// the peak resident memory of each.
//
//   bench_startup_window ROUNDS PROGRAM REFERENCE
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

struct Run {
    double ms;
    long peakKiB;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Starts program and waits for a window of it to be mapped; -1 when it failed or took too long.
Run timeToMappedWindow(xcb_connection_t* x, const std::string& program) {
    std::vector<char*> args{const_cast<char*>(program.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    // What the program says goes nowhere: only its window counts.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &quiet, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return {-1, 0};
    double ms = -1;
    const auto deadline = start + std::chrono::seconds(20);
    while (ms < 0 && std::chrono::steady_clock::now() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(x);
        if (!event) {
            if (xcb_connection_has_error(x))
                break;
            // Nothing queued: block on the connection for a moment.
            struct timespec pause {
                0, 200000
            };
            nanosleep(&pause, nullptr);
            continue;
        }
        if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            if (!map->override_redirect)
                ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               start)
                         .count();
        }
        std::free(event);
    }
    ::kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    // Whatever the process left on the queue (its window going away) belongs to this run.
    xcb_flush(x);
    while (xcb_generic_event_t* event = xcb_poll_for_event(x))
        std::free(event);
    return {ms, usage.ru_maxrss};
}

void report(const char* name, const std::vector<Run>& runs) {
    std::vector<double> ms;
    long peak = 0;
    for (const Run& r : runs) {
        ms.push_back(r.ms);
        peak = std::max(peak, r.peakKiB);
    }
    std::printf("%-10s median %7.1f ms  min %7.1f  max %7.1f  peak %6.1f MiB\n", name, median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()),
                double(peak) / 1024);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ROUNDS PROGRAM REFERENCE\n", argv[0]);
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[1]));
    xcb_connection_t* x = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(x)) {
        std::fprintf(stderr, "no X server on $DISPLAY\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x);

    const std::string programs[2] = {argv[2], argv[3]};
    std::vector<Run> runs[2];
    std::vector<double> ratios;
    // One unmeasured start of each, so that both find the libraries in the page cache.
    for (const auto& p : programs)
        if (timeToMappedWindow(x, p).ms < 0) {
            std::fprintf(stderr, "%s showed no window\n", p.c_str());
            return 1;
        }
    for (int round = 0; round < rounds; ++round) {
        Run got[2];
        for (int k = 0; k < 2; ++k) {
            const int which = round % 2 == 0 ? k : 1 - k;
            got[which] = timeToMappedWindow(x, programs[which]);
            if (got[which].ms < 0) {
                std::fprintf(stderr, "%s showed no window\n", programs[which].c_str());
                return 1;
            }
        }
        runs[0].push_back(got[0]);
        runs[1].push_back(got[1]);
        ratios.push_back(got[0].ms / got[1].ms);
    }
    report("program", runs[0]);
    report("reference", runs[1]);
    std::printf("ratio      median %7.3f     min %7.3f  max %7.3f  (%d alternating rounds)\n",
                median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()), rounds);
    // For scripts/bench: the medians, and the paired ratio in the note.
    std::vector<double> ms[2];
    long peak = 0;
    for (int k = 0; k < 2; ++k)
        for (const Run& r : runs[k]) {
            ms[k].push_back(r.ms);
            if (k == 0)
                peak = std::max(peak, r.peakKiB);
        }
    std::printf("row|start-up to a mapped window (Xvfb)|%.1f|a plain Qt window, same controls and "
                "font|%.1f|<= 1.05|%.1f|%d "
                "alternating rounds, paired ratio median %.3f (%.3f-%.3f)\n",
                median(ms[0]), median(ms[1]), double(peak) / 1024, rounds, median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    xcb_disconnect(x);
    return 0;
}
