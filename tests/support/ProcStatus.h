#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace quorbel::test {

// A field of Linux's /proc/self/status (VmRSS:, VmHWM:) in bytes; -1 where there is none. The
// peaks of a load are measured with it.
inline std::int64_t statusBytes(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == key) {
            std::int64_t kb = -1;
            status >> kb;
            return kb * 1024;
        }
    }
    return -1;
}

} // namespace quorbel::test
