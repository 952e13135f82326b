// ZoStack against std::vector and std::deque: pushing 10^6 elements onto an
// empty container (its destruction included), reading all of them by index,
// walking over all of them (range-for), and popping all of them, for int and
// for String elements (short texts). Every side reads what it pops, as a
// caller would. ZoStack's pop leaves the value in its slot, where the peers'
// pop_back destroys it: for String the plain pop row says so, and a second
// row has ZOUT release each popped value too.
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
    long popAndDestroy() {
        T* p = s.pop();
        long w = Values<T>::weigh(*p);
        *p = T();
        return w;
    }
    long walk() const {
        long sum = 0;
        for (const T& x : s)
            sum += Values<T>::weigh(x);
        return sum;
    }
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
    long popAndDestroy() { return popOne(); }
    long walk() const {
        long sum = 0;
        for (const T& x : s)
            sum += Values<T>::weigh(x);
        return sum;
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

template <class Side, class T> void walk(benchmark::State& st) {
    Side side;
    for (std::size_t i = 0; i < Count; ++i)
        side.push(Values<T>::at(i));
    for (auto _ : st)
        benchmark::DoNotOptimize(side.walk());
    bench::perOp(st, double(Count));
}

template <class Side, class T, bool destroy> void pop(benchmark::State& st) {
    auto side = std::make_unique<Side>();
    for (auto _ : st) {
        st.PauseTiming();
        for (std::size_t i = 0; i < Count; ++i)
            side->push(Values<T>::at(i));
        st.ResumeTiming();
        long sum = 0;
        for (std::size_t i = 0; i < Count; ++i)
            sum += destroy ? side->popAndDestroy() : side->popOne();
        benchmark::DoNotOptimize(sum);
    }
    bench::perOp(st, double(Count));
}

template <class T> void registerFor(const char* typeName, bool trivial) {
    using Z = ZoutSide<T>;
    using V = StdSide<T, std::vector<T>>;
    using D = StdSide<T, std::deque<T>>;
    // The vector's loops over ints vectorise; a ZoStack's go through its
    // block table.
    const double readTarget = trivial ? 0.5 : 0.8;
    struct Workload {
        const char* name;
        const char* label;
        double vectorTarget;  // 0: a row without targets
        void (*z)(benchmark::State&);
        void (*v)(benchmark::State&);
        void (*d)(benchmark::State&);
    } workloads[] = {
        {"push", "", 0.8, push<Z, T>, push<V, T>, push<D, T>},
        {"index", "", readTarget, index<Z, T>, index<V, T>, index<D, T>},
        {"walk", "", 0, walk<Z, T>, walk<V, T>, walk<D, T>},
        {"pop", trivial ? "" : ", ZOUT keeps the value", readTarget, pop<Z, T, false>, pop<V, T, false>,
         pop<D, T, false>},
        {trivial ? nullptr : "pop and destroy", "", 0.8, pop<Z, T, true>, pop<V, T, true>, pop<D, T, true>},
    };
    for (const Workload& w : workloads) {
        if (!w.name)
            continue;
        const std::string name = std::string("stack/") + w.name + " 10^6 " + typeName + w.label;
        bench::add(name, "ZOUT", w.z);
        auto v = w.v, d = w.d;
        const double vt = w.vectorTarget;
        bench::add(name, "std::vector", [v, vt](benchmark::State& st) {
            v(st);
            if (vt > 0)
                bench::target(st, vt);
        });
        bench::add(name, "std::deque", [d, vt](benchmark::State& st) {
            d(st);
            if (vt > 0)
                bench::target(st, 1.0);
        });
    }
}

const bool registered = [] {
    registerFor<int>("int", true);
    registerFor<String>("String", false);
    return true;
}();
}  // namespace

int main(int argc, char** argv) { return bench::runMain(argc, argv); }
