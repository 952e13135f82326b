// Shared frame of the peak-memory programs: one case per process, reported as
// "<workload>|<implementation>|<kB before>|<kB peak>" from getrusage, or, for
// a case that measures what is left once its work is freed, with the
// resident size after it in place of the peak. A workload that reads an
// input (a file) adds "|<input bytes>|<most growth ÷ input>" when run() is
// given the input's size and the target.
#ifndef ZOUT_MEM_UTIL_H
#define ZOUT_MEM_UTIL_H

#include "bench_util.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace mem {

inline long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The resident size now, less the pages freed lazily (MADV_FREE), which the
// system takes back as soon as it needs memory: what the process holds.
inline long heldKb() {
    long kb = 0, lazy = 0, value;
    std::ifstream in("/proc/self/smaps_rollup");
    for (std::string line; std::getline(in, line);) {
        if (std::sscanf(line.c_str(), "Rss: %ld", &value) == 1)
            kb = value;
        else if (std::sscanf(line.c_str(), "LazyFree: %ld", &value) == 1)
            lazy = value;
    }
    return kb - lazy;
}

// Keeps the compiler from dropping the work whose memory is measured.
inline void touch(const void* p) { benchmark::DoNotOptimize(p); }

// A case of the program's workload, or of the workload it names itself.
struct Case {
    const char* name;
    void (*fn)();
    const char* workload = nullptr;
    const char* impl = nullptr;  // the implementation, when it is not the name
    bool after = false;          // reports heldKb() after the case instead of the peak
};

// The input a workload reads, and the most its growth may be, as a multiple
// of the input's size; 0: no input.
struct Input {
    long bytes = 0;
    double target = 0;
};

inline int run(int argc, char** argv, const char* workload, std::vector<Case> cases, Input input = {}) {
    if (argc == 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const Case& c : cases)
            std::printf("%s\n", c.name);
        return 0;
    }
    // Case names may not hold spaces: they pass through the shell's word list.
    for (const Case& c : cases) {
        if (argc == 2 && std::strcmp(argv[1], c.name) == 0) {
            long before = c.after ? heldKb() : maxRssKb();
            c.fn();
            long peak = c.after ? heldKb() : maxRssKb();
            std::printf("%s|%s|%ld|%ld", c.workload ? c.workload : workload, c.impl ? c.impl : c.name, before, peak);
            if (input.bytes)
                std::printf("|%ld|%g", input.bytes, input.target);
            std::printf("\n");
            return 0;
        }
    }
    std::fprintf(stderr, "usage: %s --list | <case>\n", argv[0]);
    return 2;
}

}  // namespace mem

#endif
