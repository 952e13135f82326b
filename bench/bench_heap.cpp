// The small-object heap against the global new/delete: 10^6 objects of 24
// to 64 bytes, sizes mixed at random, all allocated and then freed in reverse
// (LIFO) or in random order. Both kinds of object have a virtual destructor
// and are deleted through their base class. Then the same from 4 and 8
// threads at once (the heap's locked path), and the string storage from 4 and
// 8 threads: Strings of medium texts built and destroyed against std::string.
//
// The peer is whatever malloc the process runs with: glibc's, or, built as
// bench_heap_mimalloc or bench_heap_jemalloc (ZOUT_BENCH_MALLOC), the one
// linked in to replace it, as a program that uses such an allocator is.
#include "bench_util.h"

#include "str.h"
#include "zomem.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifndef ZOUT_BENCH_MALLOC
#define ZOUT_BENCH_MALLOC "glibc"
#endif
#ifdef ZOUT_BENCH_MIMALLOC
#include <mimalloc.h>
#endif

namespace {
constexpr std::size_t Count = 1000000;
constexpr std::size_t PerThread = 100000;
const std::string Group =
    std::string("heap") + (std::string(ZOUT_BENCH_MALLOC) == "glibc" ? "" : " vs " ZOUT_BENCH_MALLOC);
const std::string Peer = "new/delete, " ZOUT_BENCH_MALLOC " malloc";

template <unsigned N> struct Pooled : ZoMem { unsigned char pad[N - sizeof(ZoMem)]; };

struct PlainBase {
    virtual ~PlainBase() = default;
};
static_assert(sizeof(PlainBase) == sizeof(ZoMem), "the same header on both sides");

template <unsigned N> struct Plain : PlainBase { unsigned char pad[N - sizeof(PlainBase)]; };

template <class Base, template <unsigned> class Obj> struct Maker {
    using Fn = Base* (*)();
    template <unsigned N> static Base* make() { return new Obj<N>; }
    static constexpr Fn table[6] = {make<24>, make<32>, make<40>, make<48>, make<56>, make<64>};
};

struct Plan {
    std::vector<uint8_t> sizes;       // index into the maker table, per object
    std::vector<uint32_t> freeOrder;  // random order of release
};

const Plan& plan() {
    static const Plan p = [] {
        Plan q;
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> pick(0, 5);
        q.sizes.resize(Count);
        for (auto& s : q.sizes)
            s = uint8_t(pick(rng));
        q.freeOrder = bench::permutation(Count, 12);
        return q;
    }();
    return p;
}

// n objects made with the sizes from sizes[0] on, then all deleted.
template <class Base, template <unsigned> class Obj>
void allocFree(Base** live, const uint8_t* sizes, std::size_t n, const uint32_t* freeOrder) {
    for (std::size_t i = 0; i < n; ++i)
        live[i] = Maker<Base, Obj>::table[sizes[i]]();
    benchmark::ClobberMemory();
    if (freeOrder) {
        for (std::size_t i = 0; i < n; ++i)
            delete live[freeOrder[i]];
    } else {
        for (std::size_t i = n; i-- > 0;)
            delete live[i];
    }
}

template <class Base, template <unsigned> class Obj> void run(benchmark::State& st, bool randomOrder) {
    const Plan& p = plan();
    std::vector<Base*> live(Count);
    for (auto _ : st)
        allocFree<Base, Obj>(live.data(), p.sizes.data(), Count, randomOrder ? p.freeOrder.data() : nullptr);
    bench::perOp(st, double(Count));
}

// Each iteration starts `threads` threads that each run work(thread index)
// and waits for them; the time per operation is the wall time over all the
// threads' operations.
template <class Work> void inThreads(benchmark::State& st, int threads, std::size_t opsPerThread, Work work) {
    for (auto _ : st) {
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t)
            pool.emplace_back(work, t);
        for (std::thread& th : pool)
            th.join();
    }
    bench::perOp(st, double(threads) * double(opsPerThread));
}

template <class Base, template <unsigned> class Obj> void runThreads(benchmark::State& st, int threads) {
    static const std::vector<uint32_t> freeOrder = bench::permutation(PerThread, 13);
    inThreads(st, threads, PerThread, [](int t) {
        std::vector<Base*> live(PerThread);
        allocFree<Base, Obj>(live.data(), plan().sizes.data() + std::size_t(t) * PerThread, PerThread,
                             freeOrder.data());
    });
}

// PerThread medium texts built into strings and destroyed, in batches of 1000.
const std::vector<std::string>& mediumTexts() {
    static const std::vector<std::string> t = bench::texts(1000, 40, 100, 31);
    return t;
}
template <class S> void stringsInThreads(benchmark::State& st, int threads) {
    inThreads(st, threads, PerThread, [](int) {
        const std::vector<std::string>& in = mediumTexts();
        std::vector<S> built;
        built.reserve(in.size());
        for (std::size_t done = 0; done < PerThread; done += in.size()) {
            for (const std::string& t : in)
                built.emplace_back(t.c_str());
            benchmark::DoNotOptimize(built.data());
            built.clear();
        }
    });
}

const bool registered = [] {
#ifdef ZOUT_BENCH_MIMALLOC
    void* probe = std::calloc(1, 40);
    if (!mi_is_in_heap_region(probe))
        std::fprintf(stderr, "bench_heap: mimalloc does not serve malloc in this process\n");
    std::free(probe);
#endif
    // Against glibc the heap aims at twice its speed, against the best
    // allocators at theirs.
    const double singleTarget = std::string(ZOUT_BENCH_MALLOC) == "glibc" ? 2.0 : 1.0;
    const bool hasTarget = std::string(ZOUT_BENCH_MALLOC) != "jemalloc";
    for (bool randomOrder : {false, true}) {
        const std::string w =
            Group + "/alloc+free 10^6 objects of 24-64 bytes, " + (randomOrder ? "random order" : "LIFO");
        bench::add(w, "ZOUT", [=](benchmark::State& st) { run<ZoMem, Pooled>(st, randomOrder); });
        bench::add(w, Peer, [=](benchmark::State& st) {
            run<PlainBase, Plain>(st, randomOrder);
            if (hasTarget)
                bench::target(st, singleTarget);
        });
    }
    for (int threads : {4, 8}) {
        const std::string n = std::to_string(threads);
        const std::string w =
            Group + "/alloc+free 10^5 objects of 24-64 bytes a thread, random order, " + n + " threads";
        bench::add(w, "ZOUT", [=](benchmark::State& st) { runThreads<ZoMem, Pooled>(st, threads); });
        bench::add(w, Peer, [=](benchmark::State& st) { runThreads<PlainBase, Plain>(st, threads); });
    }
    for (int threads : {4, 8}) {
        const std::string n = std::to_string(threads);
        const std::string w = Group + "/build+destroy 10^5 medium strings a thread, " + n + " threads";
        bench::add(w, "ZOUT", [=](benchmark::State& st) { stringsInThreads<String>(st, threads); });
        bench::add(w, "std::string, " ZOUT_BENCH_MALLOC " malloc",
                   [=](benchmark::State& st) { stringsInThreads<std::string>(st, threads); });
    }
    return true;
}();
}  // namespace

int main(int argc, char** argv) { return bench::runMain(argc, argv); }
