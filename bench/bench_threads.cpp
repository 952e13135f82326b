// ZoMutex against std::mutex (and std::recursive_mutex, as ZoMutex may be
// taken again by its holder): 10^6 lock+unlock pairs in one thread, nobody
// else asking, and 10^5 a thread from 4 threads that all increment one
// counter under the lock. Then 8 threads that each build a tree of 10^5
// String keys of their own, against std::map of std::string: the heap and
// the string storage under threads in the shape a program uses them.
#include "bench_util.h"

#include "str.h"
#include "zobtree.h"
#include "zosema.h"

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr long Uncontended = 1000000;
constexpr long PerThread = 100000;

struct ZoutSide {
    ZoMutex m;
    void lock() { m.lock(false); }
    void unlock() { m.unlock(); }
};
template <class M> struct StdSide {
    M m;
    void lock() { m.lock(); }
    void unlock() { m.unlock(); }
};

template <class Side> void uncontended(benchmark::State& st) {
    Side side;
    long counter = 0;
    for (auto _ : st) {
        for (long i = 0; i < Uncontended; ++i) {
            side.lock();
            ++counter;
            side.unlock();
        }
        benchmark::DoNotOptimize(counter);
    }
    bench::perOp(st, double(Uncontended));
}

// Time per lock+unlock: the wall time over every thread's pairs.
template <class Side> void contended(benchmark::State& st, int threads) {
    Side side;
    long counter = 0;
    for (auto _ : st) {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (long i = 0; i < PerThread; ++i) {
                    side.lock();
                    ++counter;
                    side.unlock();
                }
            });
        for (std::thread& th : pool)
            th.join();
        benchmark::DoNotOptimize(counter);
    }
    bench::perOp(st, double(threads) * double(PerThread));
}

// Each thread inserts the keys into a tree of its own and lets the tree go.
constexpr std::size_t TreeKeys = 100000;
constexpr int TreeThreads = 8;
const std::vector<std::string>& treeKeys() {
    static const std::vector<std::string> k = bench::keys(TreeKeys);
    return k;
}
template <class Build> void treesInThreads(benchmark::State& st, Build build) {
    treeKeys();
    for (auto _ : st) {
        std::vector<std::thread> pool;
        for (int t = 0; t < TreeThreads; ++t)
            pool.emplace_back(build);
        for (std::thread& th : pool)
            th.join();
    }
    bench::perOp(st, double(TreeThreads) * double(TreeKeys));
}

const bool registered = [] {
    const std::string u = "threads/lock+unlock, uncontended";
    bench::add(u, "ZOUT", uncontended<ZoutSide>);
    bench::add(u, "std::mutex", uncontended<StdSide<std::mutex>>);
    bench::add(u, "std::recursive_mutex", uncontended<StdSide<std::recursive_mutex>>);
    const std::string c = "threads/lock+unlock, 4 threads contending";
    bench::add(c, "ZOUT", [](benchmark::State& st) { contended<ZoutSide>(st, 4); });
    bench::add(c, "std::mutex", [](benchmark::State& st) {
        contended<StdSide<std::mutex>>(st, 4);
        bench::target(st, 1.0);
    });
    bench::add(c, "std::recursive_mutex",
               [](benchmark::State& st) { contended<StdSide<std::recursive_mutex>>(st, 4); });
    const std::string t = "threads/8 threads each inserting 10^5 String keys into a tree of its own";
    bench::add(t, "ZOUT", [](benchmark::State& st) {
        treesInThreads(st, [] {
            ZoBTree<String, int> tree{1, 1};
            int i = 0;
            for (const std::string& k : treeKeys())
                tree.Put(String(k.c_str()), i++);
        });
    });
    bench::add(t, "std::map", [](benchmark::State& st) {
        treesInThreads(st, [] {
            std::map<std::string, int> tree;
            int i = 0;
            for (const std::string& k : treeKeys())
                tree.emplace(k, i++);
        });
        bench::target(st, 1.0);
    });
    return true;
}();
}  // namespace

int main(int argc, char** argv) { return bench::runMain(argc, argv); }
