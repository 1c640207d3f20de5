// Appending many paths and walking one entry from the end to the front: both must stay linear.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/PhotoList.h"
#include "core/Text.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    using quorbel::PhotoList;
    for (const std::size_t n : {25000u, 50000u, 100000u}) {
        std::vector<std::u16string> paths;
        paths.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            paths.push_back(u"/home/user/Bilder/Urlaub 2026/IMG_" +
                            quorbel::toU16Decimal(static_cast<long long>(i)) + u".JPG");
        PhotoList list;
        int reports = 0;
        list.setChangeListener([&](PhotoList&, std::size_t, quorbel::ChangeKind) { ++reports; });

        auto start = std::chrono::steady_clock::now();
        list.append(paths);
        const double append = secondsSince(start);

        list.select(n - 1);
        start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i + 1 < n; ++i)
            list.moveUp();
        const double moves = secondsSince(start);

        std::printf("%7zu entries: append %.1f ms (%.0f ns/entry), %zu moves %.1f ms "
                    "(%.0f ns/move), selected %zu, %d reports\n",
                    n, append * 1e3, append * 1e9 / double(n), n - 1, moves * 1e3,
                    moves * 1e9 / double(n - 1), list.selected().value_or(999), reports);
    }
}
