// ZoDictS in its case-insensitive mode against std::map<std::string,
// std::string> and std::unordered_map with the key lower-cased by the caller,
// as a C++ programmer would do it: lookups of present keys (given in another
// letter case than stored) and of absent keys.
#include "bench_util.h"

#include "str.h"
#include "zodict.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// One comparison covers both ends of the range: a character below 'A' gives a negative difference
// that wraps to a huge unsigned value. 'K' gives 10 and becomes 'k'; '0' gives -17, wraps and
// stays as it is. Only the 26 ASCII letters change.
std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return unsigned(c - 'A') < 26u ? char(c + 32) : c; });
    return s;
}
std::string raised(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](char c) { return unsigned(c - 'a') < 26u ? char(c - 32) : c; });
    return s;
}

// Keys "Key" + 10 digits + a letter pair; looked up in capitals, and absent
// ones with digits that were never stored.
struct Lookups {
    // stored and absent keep the mixed case, while present holds the stored keys in capitals. The
    // String vectors repeat the lookup keys in the same order.
    std::vector<std::string> stored, present, absent;
    std::vector<String> zpresent, zabsent;
    explicit Lookups(std::size_t n) {
        // Twice n keys are made: the first n are stored, the rest serve as absent ones with the
        // same shape. substr(1) drops the first of the 11 characters and leaves the ten after it.
        std::vector<std::string> base = bench::keys(2 * n);
        for (std::size_t i = 0; i < 2 * n; ++i) {
            std::string k = "Key" + base[i].substr(1) + (i % 2 ? "Ab" : "xY");
            (i < n ? stored : absent).push_back(k);
        }
        // A stored key ending in "Ab" is looked up ending in "AB", so an exact comparison would
        // miss it.
        for (uint32_t i : bench::permutation(n, 77))
            present.push_back(raised(stored[i]));
        std::shuffle(absent.begin(), absent.end(), std::mt19937(78));
        for (const std::string& k : present)
            zpresent.emplace_back(k.c_str());
        for (const std::string& k : absent)
            zabsent.emplace_back(k.c_str());
    }
};

const Lookups& lookups(std::size_t n) {
    static std::map<std::size_t, std::unique_ptr<Lookups>> all;
    auto& l = all[n];
    if (!l)
        l = std::make_unique<Lookups>(n);
    return *l;
}

void zout(benchmark::State& st, std::size_t n, bool present) {
    const Lookups& l = lookups(n);
    ZoDictS d(CaseInsensitive);
    for (const std::string& k : l.stored)
        d.Put(String(k.c_str()), String("value"));
    // Lookups go through a const reference, so the const operator[] is the one measured.
    const ZoDictS& cd = d;
    const std::vector<String>& keys = present ? l.zpresent : l.zabsent;
    for (auto _ : st) {
        std::size_t sum = 0;
        for (const String& k : keys)
            sum += cd[k].len();
        benchmark::DoNotOptimize(sum);
    }
    bench::perOp(st, double(keys.size()));
}

// Keys are lower-cased both when stored and when looked up, which makes the exact match of M
// ignore case.
template <class M> void peer(benchmark::State& st, std::size_t n, bool present) {
    const Lookups& l = lookups(n);
    M m;
    for (const std::string& k : l.stored)
        m.emplace(lowered(k), "value");
    const std::vector<std::string>& keys = present ? l.present : l.absent;
    for (auto _ : st) {
        std::size_t sum = 0;
        for (const std::string& k : keys) {
            // Lower-casing stays inside the timed loop on purpose: it is part of what a
            // case-insensitive lookup costs the caller here.
            auto it = m.find(lowered(k));
            // An absent key yields end(), which must not be dereferenced.
            if (it != m.end())
                sum += it->second.size();
        }
        benchmark::DoNotOptimize(sum);
    }
    bench::perOp(st, double(keys.size()));
}

const bool registered = [] {
    bench::minTime = 0.5;  // the trees spread widely from run to run at 0.2 s
    for (std::size_t n : {std::size_t(1000), std::size_t(100000), std::size_t(1000000)}) {
        const char* size = n == 1000 ? "10^3" : n == 100000 ? "10^5" : "10^6";
        for (bool present : {true, false}) {
            const std::string w =
                std::string("dict/case-insensitive lookup, ") + (present ? "present" : "absent") + " key, " + size;
            bench::add(w, "ZOUT", [=](benchmark::State& st) { zout(st, n, present); });
            bench::add(w, "std::map + lower-cased key", [=](benchmark::State& st) {
                peer<std::map<std::string, std::string>>(st, n, present);
                bench::target(st, 1.0);
            });
            bench::add(w, "std::unordered_map + lower-cased key", [=](benchmark::State& st) {
                peer<std::unordered_map<std::string, std::string>>(st, n, present);
            });
        }
    }
    return true;
}();
}  // namespace

int main(int argc, char** argv) { return bench::runMain(argc, argv); }
