// The small-object heap against the global new/delete (glibc malloc): 10^6
// objects of 24 to 64 bytes, sizes mixed at random, all allocated and then
// freed in reverse (LIFO) or in random order. Both kinds of object have a
// virtual destructor and are deleted through their base class.
#include "bench_util.h"

#include "zomem.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {
constexpr std::size_t Count = 1000000;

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

template <class Base, template <unsigned> class Obj> void run(benchmark::State& st, bool randomOrder) {
    const Plan& p = plan();
    std::vector<Base*> live(Count);
    for (auto _ : st) {
        for (std::size_t i = 0; i < Count; ++i)
            live[i] = Maker<Base, Obj>::table[p.sizes[i]]();
        benchmark::ClobberMemory();
        if (randomOrder) {
            for (uint32_t i : p.freeOrder)
                delete live[i];
        } else {
            for (std::size_t i = Count; i-- > 0;)
                delete live[i];
        }
    }
    bench::perOp(st, double(Count));
}

const bool registered = [] {
    for (bool randomOrder : {false, true}) {
        const std::string w =
            std::string("heap/alloc+free 10^6 objects of 24-64 bytes, ") + (randomOrder ? "random order" : "LIFO");
        bench::add(w, "ZOUT", [=](benchmark::State& st) { run<ZoMem, Pooled>(st, randomOrder); });
        bench::add(w, "new/delete", [=](benchmark::State& st) {
            run<PlainBase, Plain>(st, randomOrder);
            bench::target(st, 1.5);
        });
    }
    return true;
}();
}  // namespace

BENCHMARK_MAIN();
