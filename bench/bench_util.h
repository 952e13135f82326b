// Shared helpers of the benchmark programs: reproducible inputs and the
// naming that scripts/run-bench.sh reads back.
//
// Every benchmark is named "<group>/<workload>|<implementation>", and the
// ZOUT side of a workload is the implementation "ZOUT". One iteration does
// `ops` operations (a counter), so the report divides the median time of an
// iteration by it. A peer's benchmark may carry the counter "target": the
// least ratio peer time / ZOUT time that ZOUT is to reach against it.
#ifndef BENCH_UTIL_H
#define BENCH_UTIL_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace bench {

inline void perOp(benchmark::State& st, double ops) { st.counters["ops"] = ops; }
inline void target(benchmark::State& st, double ratio) { st.counters["target"] = ratio; }

// Registers one side of a workload; fn runs the whole benchmark loop.
inline void add(const std::string& workload, const std::string& impl, std::function<void(benchmark::State&)> fn) {
    benchmark::RegisterBenchmark((workload + "|" + impl).c_str(), [fn](benchmark::State& st) {
        fn(st);
    })->UseRealTime();
}

// Text of letters (both cases), digits and single spaces, length lo..hi.
inline std::string randomText(std::mt19937& rng, unsigned lo, unsigned hi) {
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<unsigned> len(lo, hi), pick(0, sizeof alphabet - 2), space(0, 7);
    unsigned n = len(rng);
    std::string s;
    s.reserve(n);
    while (s.size() < n) {
        if (!s.empty() && s.back() != ' ' && s.size() + 1 < n && space(rng) == 0)
            s += ' ';
        else
            s += alphabet[pick(rng)];
    }
    return s;
}

inline std::vector<std::string> texts(std::size_t count, unsigned lo, unsigned hi, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::string> v;
    v.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        v.push_back(randomText(rng, lo, hi));
    return v;
}

// The n distinct keys "k" + 10 digits, in a scrambled order: i times an odd
// constant is a bijection modulo 2^32.
inline std::string key(uint32_t i) {
    char b[16];
    uint32_t v = i * 2654435761u;
    b[0] = 'k';
    for (int d = 10; d >= 1; --d, v /= 10)
        b[d] = char('0' + v % 10);
    return std::string(b, 11);
}

inline std::vector<std::string> keys(std::size_t n) {
    std::vector<std::string> v;
    v.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        v.push_back(key(uint32_t(i)));
    return v;
}

inline std::vector<uint32_t> permutation(std::size_t n, uint32_t seed) {
    std::vector<uint32_t> p(n);
    std::iota(p.begin(), p.end(), 0u);
    std::shuffle(p.begin(), p.end(), std::mt19937(seed));
    return p;
}

// Sizes of the three string classes of the workloads.
struct TextSize {
    const char* name;
    unsigned lo, hi;
    std::size_t count;  // texts per iteration
};
inline const TextSize textSizes[] = {{"short", 5, 15, 1000}, {"medium", 40, 100, 1000}, {"long", 5000, 5000, 100}};

}  // namespace bench

#endif
