// The small-object heap against the global new/delete: 10^6 objects of 24
// to 64 bytes, sizes mixed at random, all allocated and then freed in reverse
// (LIFO) or in random order. Both kinds of object have a virtual destructor
// and are deleted through their base class. Then the same from 2, 4, 8 and
// 14 threads at once, each with objects of its own, and the string storage
// from as many threads: Strings of medium texts built and destroyed against
// std::string. Last, strings built by one thread and destroyed by another,
// passed through a queue (every release a release of another thread's
// memory).
//
// The peer is whatever malloc the process runs with: glibc's, or, built as
// bench_heap_mimalloc or bench_heap_jemalloc (ZOUT_BENCH_MALLOC), the one
// linked in to replace it, as a program that uses such an allocator is.
#include "bench_util.h"

#include "str.h"
#include "zomem.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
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
// threads' operations. What a thread keeps its work in (the harness's own
// memory, from malloc on either side) is made before the threads start, so
// that the threads measure the allocator under test, not the harness.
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
    std::vector<std::vector<Base*>> live(static_cast<std::size_t>(threads), std::vector<Base*>(PerThread));
    inThreads(st, threads, PerThread, [&](int t) {
        const std::size_t from = std::size_t(t) % (Count / PerThread) * PerThread;  // the plan's sizes, in turn
        allocFree<Base, Obj>(live[std::size_t(t)].data(), plan().sizes.data() + from, PerThread, freeOrder.data());
    });
}

// PerThread medium texts built into strings and destroyed, in batches of 1000.
const std::vector<std::string>& mediumTexts() {
    static const std::vector<std::string> t = bench::texts(1000, 40, 100, 31);
    return t;
}
template <class S> void stringsInThreads(benchmark::State& st, int threads) {
    const std::vector<std::string>& in = mediumTexts();
    std::vector<std::vector<S>> built(static_cast<std::size_t>(threads));
    for (std::vector<S>& b : built)
        b.reserve(in.size());
    inThreads(st, threads, PerThread, [&](int t) {
        std::vector<S>& mine = built[std::size_t(t)];
        for (std::size_t done = 0; done < PerThread; done += in.size()) {
            for (const std::string& text : in)
                mine.emplace_back(text.c_str());
            benchmark::DoNotOptimize(mine.data());
            mine.clear();
        }
    });
}

// Strings built by one thread and destroyed by another: the builder makes
// each in a slot of a ring and publishes how far it got, the other destroys
// all it finds published, Passed strings in all. Each side reads the other's
// index only when it has run out, so that the ring costs little beside the
// strings.
constexpr std::size_t Passed = 8 * PerThread;
template <class S> void producerConsumer(benchmark::State& st) {
    constexpr std::size_t Ring = 1024;  // a power of two
    struct alignas(64) Index {
        std::atomic<std::size_t> v{0};
    };
    std::unique_ptr<S[], void (*)(S*)> slots(static_cast<S*>(::operator new(sizeof(S) * Ring)),
                                             [](S* p) { ::operator delete(p); });
    for (auto _ : st) {
        Index made, taken;
        std::thread consumer([&] {
            for (std::size_t i = 0, ready = 0; i < Passed; taken.v.store(i, std::memory_order_release)) {
                while ((ready = made.v.load(std::memory_order_acquire)) == i)
                    std::this_thread::yield();
                for (; i < ready; ++i)
                    slots[i % Ring].~S();
            }
        });
        const std::vector<std::string>& in = mediumTexts();
        for (std::size_t i = 0, free = 0; i < Passed; made.v.store(i, std::memory_order_release)) {
            while ((free = taken.v.load(std::memory_order_acquire) + Ring) == i)
                std::this_thread::yield();
            for (std::size_t end = std::min(free, i + 64); i < end; ++i)
                new (&slots[i % Ring]) S(in[i % in.size()].c_str());
        }
        consumer.join();
    }
    bench::perOp(st, double(Passed));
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
    // With threads, the heap aims at twice glibc's speed and at the speed of
    // the others, jemalloc included.
    const double threadTarget = std::string(ZOUT_BENCH_MALLOC) == "glibc" ? 2.0 : 1.0;
    for (int threads : {2, 4, 8, 14}) {
        const std::string n = std::to_string(threads);
        const std::string w =
            Group + "/alloc+free 10^5 objects of 24-64 bytes a thread, random order, " + n + " threads";
        bench::add(w, "ZOUT", [=](benchmark::State& st) { runThreads<ZoMem, Pooled>(st, threads); });
        bench::add(w, Peer, [=](benchmark::State& st) {
            runThreads<PlainBase, Plain>(st, threads);
            bench::target(st, threadTarget);
        });
    }
    for (int threads : {2, 4, 8, 14}) {
        const std::string n = std::to_string(threads);
        const std::string w = Group + "/build+destroy 10^5 medium strings a thread, " + n + " threads";
        bench::add(w, "ZOUT", [=](benchmark::State& st) { stringsInThreads<String>(st, threads); });
        bench::add(w, "std::string, " ZOUT_BENCH_MALLOC " malloc", [=](benchmark::State& st) {
            stringsInThreads<std::string>(st, threads);
            bench::target(st, threadTarget);
        });
    }
    const std::string pc = Group + "/medium strings built by one thread, destroyed by another";
    bench::add(pc, "ZOUT", producerConsumer<String>);
    bench::add(pc, "std::string, " ZOUT_BENCH_MALLOC " malloc", [=](benchmark::State& st) {
        producerConsumer<std::string>(st);
        if (hasTarget)
            bench::target(st, 1.0);
    });
    return true;
}();
}  // namespace

int main(int argc, char** argv) { return bench::runMain(argc, argv); }
