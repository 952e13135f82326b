// Shared helpers of the benchmark programs: reproducible inputs, the naming
// that scripts/run-bench.sh reads back, and the rounds the programs run in.
//
// Every benchmark is named "<group>/<workload>|<implementation>", and the
// ZOUT side of a workload is the implementation "ZOUT". One iteration does
// `ops` operations (a counter), so the report divides the time of an
// iteration by it. A peer's benchmark may carry the counter "target": the
// least ratio peer time / ZOUT time that ZOUT is to reach against it.
//
// Run with --rounds=N, a program runs every benchmark once a round, N rounds:
// each round takes the workloads in a new random order and runs the sides of
// one workload back to back (in random order too), so that a ZOUT time and a
// peer time of the same round form a pair measured under the same load of
// the machine. The times go to --out=FILE as JSON. Without --rounds a program
// behaves as a plain Google Benchmark program.
#ifndef ZOUT_BENCH_UTIL_H
#define ZOUT_BENCH_UTIL_H

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace bench {

// A fresh directory under /tmp for one program's files; it goes, with all it
// holds, with the object.
struct ScratchDir {
    std::string path;
    explicit ScratchDir(const char* stem) {
        std::string templ = std::string("/tmp/") + stem + "-XXXXXX";
        if (!mkdtemp(templ.data()))
            std::abort();
        path = templ;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
};

inline void perOp(benchmark::State& st, double ops) { st.counters["ops"] = ops; }
inline void target(benchmark::State& st, double ratio) { st.counters["target"] = ratio; }

// Least seconds each benchmark of the program runs for, when a program sets
// it before it registers (workloads with a wide spread from run to run).
inline double minTime = 0;

// Workloads and their sides in the order the program registers them.
struct Workload {
    std::string name;
    std::vector<std::string> impls;
};
inline std::vector<Workload>& registry() {
    static std::vector<Workload> all;
    return all;
}

// Registers one side of a workload; fn runs the whole benchmark loop.
inline void add(const std::string& workload, const std::string& impl, std::function<void(benchmark::State&)> fn) {
    auto* b = benchmark::RegisterBenchmark((workload + "|" + impl).c_str(), [fn](benchmark::State& st) { fn(st); });
    b->UseRealTime();
    if (minTime > 0)
        b->MinTime(minTime);
    auto& all = registry();
    auto w = std::find_if(all.begin(), all.end(), [&](const Workload& x) { return x.name == workload; });
    if (w == all.end())
        w = all.insert(all.end(), Workload{workload, {}});
    w->impls.push_back(impl);
}

// Collects the runs of one benchmark, printing a line for each.
class Collector : public benchmark::BenchmarkReporter {
public:
    struct Result {
        double nsPerOp = 0;
        double target = 0;  // 0: none
        std::string error;
    };
    std::vector<Result> results;
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration)
                continue;
            Result x;
            if (r.error_occurred) {
                x.error = r.error_message;
            } else {
                auto ops = r.counters.find("ops");
                auto t = r.counters.find("target");
                double perOp = ops != r.counters.end() && ops->second.value > 0 ? ops->second.value : 1.0;
                x.nsPerOp = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9 / perOp;
                x.target = t != r.counters.end() ? t->second.value : 0;
            }
            results.push_back(x);
        }
    }
};

// A filter that matches the one benchmark named `name` (extended regex).
inline std::string exactFilter(const std::string& name) {
    std::string re = "^";
    for (char c : name) {
        if (std::strchr(".[]()\\{}*+?^$|", c))
            re += '\\';
        re += c;
    }
    return re + "(/.*)?$";
}

inline void putJsonString(std::FILE* f, const std::string& s) {
    std::fputc('"', f);
    for (char c : s) {
        if (c == '"' || c == '\\')
            std::fputc('\\', f);
        std::fputc(c, f);
    }
    std::fputc('"', f);
}

inline int runRounds(int rounds, const std::string& outPath, const std::string& only, const char* program) {
    std::FILE* out = outPath.empty() ? stdout : std::fopen(outPath.c_str(), "w");
    if (!out) {
        std::perror(outPath.c_str());
        return 1;
    }
    std::fprintf(out, "{\"program\": ");
    putJsonString(out, program);
    std::fprintf(out, ", \"rounds\": %d,\n \"workloads\": [", rounds);
    std::vector<Workload> all;
    for (const Workload& w : registry())
        if (w.name.find(only) != std::string::npos)
            all.push_back(w);
    for (std::size_t i = 0; i < all.size(); ++i) {
        std::fprintf(out, "%s\n  {\"name\": ", i ? "," : "");
        putJsonString(out, all[i].name);
        std::fprintf(out, ", \"impls\": [");
        for (std::size_t j = 0; j < all[i].impls.size(); ++j) {
            std::fprintf(out, "%s", j ? ", " : "");
            putJsonString(out, all[i].impls[j]);
        }
        std::fprintf(out, "]}");
    }
    std::fprintf(out, "],\n \"runs\": [");
    std::mt19937 rng(20261224);
    bool first = true;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::size_t> order(all.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::shuffle(order.begin(), order.end(), rng);
        for (std::size_t wi : order) {
            std::vector<std::string> impls = all[wi].impls;
            std::shuffle(impls.begin(), impls.end(), rng);
            for (const std::string& impl : impls) {
                const std::string name = all[wi].name + "|" + impl;
                Collector c;
                benchmark::RunSpecifiedBenchmarks(&c, exactFilter(name));
                if (c.results.empty())
                    c.results.push_back({0, 0, "did not run"});
                for (const Collector::Result& r : c.results) {
                    std::fprintf(stderr, "round %d  %-90s %s\n", round + 1, name.c_str(),
                                 r.error.empty() ? std::to_string(r.nsPerOp).c_str() : r.error.c_str());
                    std::fprintf(out, "%s\n  {\"round\": %d, \"workload\": ", first ? "" : ",", round);
                    putJsonString(out, all[wi].name);
                    std::fprintf(out, ", \"impl\": ");
                    putJsonString(out, impl);
                    if (r.error.empty()) {
                        std::fprintf(out, ", \"ns\": %.6g", r.nsPerOp);
                        if (r.target > 0)
                            std::fprintf(out, ", \"target\": %g", r.target);
                    } else {
                        std::fprintf(out, ", \"error\": ");
                        putJsonString(out, r.error);
                    }
                    std::fprintf(out, "}");
                    first = false;
                }
                std::fflush(out);
            }
        }
    }
    std::fprintf(out, "]}\n");
    if (out != stdout)
        std::fclose(out);
    return 0;
}

// main() of every benchmark program: --rounds=N, --out=FILE and --only=TEXT
// (the workloads whose name holds TEXT) are ours, the rest goes to Google
// Benchmark (--benchmark_min_time=...).
inline int runMain(int argc, char** argv) {
    int rounds = 0;
    std::string outPath, only;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (i > 0 && std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::atoi(argv[i] + 9);
        else if (i > 0 && std::strncmp(argv[i], "--out=", 6) == 0)
            outPath = argv[i] + 6;
        else if (i > 0 && std::strncmp(argv[i], "--only=", 7) == 0)
            only = argv[i] + 7;
        else
            rest.push_back(argv[i]);
    }
    int n = int(rest.size());
    rest.push_back(nullptr);
    benchmark::Initialize(&n, rest.data());
    if (benchmark::ReportUnrecognizedArguments(n, rest.data()))
        return 1;
    int rc = rounds > 0 ? runRounds(rounds, outPath, only, argv[0]) : (benchmark::RunSpecifiedBenchmarks(), 0);
    benchmark::Shutdown();
    return rc;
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
