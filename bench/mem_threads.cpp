// What memory a process still holds after 8 threads have each built 10^6
// medium strings (40 to 100 characters), held them at once, and freed them
// all: String against std::string with glibc's malloc, or, built as
// mem_threads_mimalloc, with mimalloc's (ZOUT_BENCH_MALLOC). The figure is
// the resident size after the threads have ended, less the pages handed back
// lazily, which the system takes as soon as it needs them.
#include "mem_util.h"

#include "str.h"

#include <string>
#include <thread>
#include <vector>

#ifndef ZOUT_BENCH_MALLOC
#define ZOUT_BENCH_MALLOC "glibc"
#endif

namespace {
constexpr std::size_t PerThread = 1000000;
constexpr int Threads = 8;
const char* const Workload = "resident after 8 threads built and freed 10^6 medium strings each";

template <class S> void buildAndFree() {
    const std::vector<std::string> texts = bench::texts(1000, 40, 100, 31);
    std::vector<std::thread> pool;
    for (int t = 0; t < Threads; ++t) {
        pool.emplace_back([&] {
            std::vector<S> v;
            v.reserve(PerThread);
            for (std::size_t i = 0; i < PerThread; ++i)
                v.emplace_back(texts[i % texts.size()].c_str());
            mem::touch(v.data());
        });
    }
    for (std::thread& th : pool)
        th.join();
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<mem::Case> cases;
    if (std::string(ZOUT_BENCH_MALLOC) == "glibc")  // the ZOUT side does not depend on the malloc
        cases.push_back({"ZOUT", buildAndFree<String>, nullptr, nullptr, true});
    cases.push_back(
        {"std::string", buildAndFree<std::string>, nullptr, "std::string, " ZOUT_BENCH_MALLOC " malloc", true});
    return mem::run(argc, argv, Workload, cases);
}
