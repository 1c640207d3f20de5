#pragma once

#include <cstdio>
#include <stdlib.h>
#include <string>

namespace quorbel::bench {

// A fresh folder on tmpfs, so that file-system timings measure the system calls, not a disk.
// Empty when it cannot be made (the reason is printed).
inline std::string makeTmpfsFolder() {
    char folder[] = "/dev/shm/quorbel-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::perror("/dev/shm");
        return {};
    }
    return folder;
}

} // namespace quorbel::bench
