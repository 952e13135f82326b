// ZoMutex against std::mutex (and std::recursive_mutex, as ZoMutex may be
// taken again by its holder): 10^6 lock+unlock pairs in one thread, nobody
// else asking, and 10^5 a thread from 4 threads that all increment one
// counter under the lock.
#include "bench_util.h"

#include "zosema.h"

#include <mutex>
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

const bool registered = [] {
    const std::string u = "threads/lock+unlock, uncontended";
    bench::add(u, "ZOUT", uncontended<ZoutSide>);
    bench::add(u, "std::mutex", uncontended<StdSide<std::mutex>>);
    bench::add(u, "std::recursive_mutex", uncontended<StdSide<std::recursive_mutex>>);
    const std::string c = "threads/lock+unlock, 4 threads contending";
    bench::add(c, "ZOUT", [](benchmark::State& st) { contended<ZoutSide>(st, 4); });
    bench::add(c, "std::mutex", [](benchmark::State& st) { contended<StdSide<std::mutex>>(st, 4); });
    bench::add(c, "std::recursive_mutex",
               [](benchmark::State& st) { contended<StdSide<std::recursive_mutex>>(st, 4); });
    return true;
}();
}  // namespace

int main(int argc, char** argv) { return bench::runMain(argc, argv); }
