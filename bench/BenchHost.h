#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "core/BatchRename.h"

namespace quorbel::bench {

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The window's side of a run for benchmarks: base name Urlaub, first number 1, step 1, the given
// digit count; log lines counted, and kept where the benchmark wants them as the log box does.
class BenchHost final : public RenameHost {
public:
    explicit BenchHost(double digits, bool keepLines = false)
        : digits_(digits), keepLines_(keepLines) {}

    std::u16string baseName() override { return u"Urlaub"; }
    double firstNumber() override { return 1; }
    double step() override { return 1; }
    double digitCount() override { return digits_; }
    void clearLog() override {
        log.clear();
        logLines = 0;
    }
    void appendLogLine(std::u16string_view line) override {
        ++logLines;
        if (keepLines_)
            log.emplace_back(line);
    }
    void messageBox(std::u16string_view, std::u16string_view, unsigned) override { ++boxes; }

    std::vector<std::u16string> log;
    std::size_t logLines = 0;
    std::size_t boxes = 0;

private:
    double digits_;
    bool keepLines_;
};

} // namespace quorbel::bench
