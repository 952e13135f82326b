// ZoStack against std::vector and std::deque: pushing 10^6 elements onto an
// empty container (its destruction included), reading all of them by index,
// and popping all of them, for int and for String elements (short texts).
// Every side reads what it pops, as a caller would.
#include "bench_util.h"

#include "str.h"
#include "zostack.h"

#include <deque>
#include <memory>
#include <vector>

namespace {
constexpr std::size_t Count = 1000000;

template <class T> struct Values;
template <> struct Values<int> {
    static int at(std::size_t i) { return int(i * 7u); }
    static long weigh(int v) { return v; }
};
template <> struct Values<String> {
    static const String& at(std::size_t i) {
        static const std::vector<String> texts = [] {
            std::vector<String> v;
            for (const std::string& s : bench::texts(1000, 5, 15, 21))
                v.emplace_back(s.c_str());
            return v;
        }();
        return texts[i % texts.size()];
    }
    static long weigh(const String& v) { return v.len(); }
};

// What the three containers look like to the workloads.
template <class T> struct ZoutSide {
    ZoStack<T> s;
    void push(const T& x) { s.push(x); }
    const T& at(std::size_t i) const { return s[i]; }
    long popOne() { return Values<T>::weigh(*s.pop()); }
};
template <class T, class C> struct StdSide {
    C s;
    void push(const T& x) { s.push_back(x); }
    const T& at(std::size_t i) const { return s[i]; }
    long popOne() {
        long w = Values<T>::weigh(s.back());
        s.pop_back();
        return w;
    }
};

template <class Side, class T> void push(benchmark::State& st) {
    for (auto _ : st) {
        Side side;
        for (std::size_t i = 0; i < Count; ++i)
            side.push(Values<T>::at(i));
        benchmark::DoNotOptimize(&side);
    }
    bench::perOp(st, double(Count));
}

template <class Side, class T> void index(benchmark::State& st) {
    Side side;
    for (std::size_t i = 0; i < Count; ++i)
        side.push(Values<T>::at(i));
    for (auto _ : st) {
        long sum = 0;
        for (std::size_t i = 0; i < Count; ++i)
            sum += Values<T>::weigh(side.at(i));
        benchmark::DoNotOptimize(sum);
    }
    bench::perOp(st, double(Count));
}

template <class Side, class T> void pop(benchmark::State& st) {
    auto side = std::make_unique<Side>();
    for (auto _ : st) {
        st.PauseTiming();
        for (std::size_t i = 0; i < Count; ++i)
            side->push(Values<T>::at(i));
        st.ResumeTiming();
        long sum = 0;
        for (std::size_t i = 0; i < Count; ++i)
            sum += side->popOne();
        benchmark::DoNotOptimize(sum);
    }
    bench::perOp(st, double(Count));
}

template <class T> void registerFor(const char* typeName) {
    using Z = ZoutSide<T>;
    using V = StdSide<T, std::vector<T>>;
    using D = StdSide<T, std::deque<T>>;
    struct Workload {
        const char* name;
        void (*z)(benchmark::State&);
        void (*v)(benchmark::State&);
        void (*d)(benchmark::State&);
    } workloads[] = {
        {"push", push<Z, T>, push<V, T>, push<D, T>},
        {"index", index<Z, T>, index<V, T>, index<D, T>},
        {"pop", pop<Z, T>, pop<V, T>, pop<D, T>},
    };
    for (const Workload& w : workloads) {
        const std::string name = std::string("stack/") + w.name + " 10^6 " + typeName;
        bench::add(name, "ZOUT", w.z);
        auto v = w.v, d = w.d;
        bench::add(name, "std::vector", [v](benchmark::State& st) {
            v(st);
            bench::target(st, 0.8);
        });
        bench::add(name, "std::deque", [d](benchmark::State& st) {
            d(st);
            bench::target(st, 1.0);
        });
    }
}

const bool registered = [] {
    registerFor<int>("int");
    registerFor<String>("String");
    return true;
}();
}  // namespace

BENCHMARK_MAIN();
