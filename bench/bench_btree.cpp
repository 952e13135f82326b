// ZoBTree against std::map and absl::btree_map (insert, find, remove by key),
// and against the order-statistics tree of __gnu_pbds and std::map with
// std::next (key at a position, removal at a position). Keys are the
// 11-character texts of bench::keys, inserted, found and removed in scrambled
// orders; values are ints. ZoBTreeI (16-bit keys) is measured at 10^3. A
// whole range-for over the tree is measured against std::map's and against
// a loop over KeyValAt positions.
#include "bench_util.h"

#include "str.h"
#include "zobtree.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#ifdef ZOUT_BENCH_ABSL
#include <absl/container/btree_map.h>
#endif

namespace {
using bench::perOp;
using bench::target;

using OrderTree = __gnu_pbds::tree<std::string, int, std::less<std::string>, __gnu_pbds::rb_tree_tag,
                                   __gnu_pbds::tree_order_statistics_node_update>;

// Keys of one size, a random order to insert them in, and a second one for
// finding and removing.
struct KeySet {
    // The vectors share one index: keys[i] and zkeys[i] are the same text, and every map stores i
    // as its value. The order vectors hold such indices, not keys.
    std::vector<std::string> keys;
    // Converted once here, so that building a String from a C string is not part of the timed
    // loops.
    std::vector<String> zkeys;
    std::vector<uint32_t> insertOrder, order;
    // The two permutations get different second arguments, 1002 and 1001 for n = 1000, so finding
    // and removing do not simply retrace the order of insertion. Both depend on n alone, which
    // gives every map the same workload.
    explicit KeySet(std::size_t n)
        : keys(bench::keys(n)), insertOrder(bench::permutation(n, uint32_t(n) + 2)),
          order(bench::permutation(n, uint32_t(n) + 1)) {
        zkeys.reserve(n);
        for (const std::string& k : keys)
            zkeys.emplace_back(k.c_str());
    }
};

// Builds the set for a size on first request and keeps it until the process ends, so all maps of a
// comparison share one set. The returned reference stays valid while more sizes are added, because
// each KeySet is its own allocation behind a unique_ptr. Callers fetch it before their timed loop,
// so building is not measured.
const KeySet& keySet(std::size_t n) {
    static std::map<std::size_t, std::unique_ptr<KeySet>> sets;
    auto& s = sets[n];
    if (!s)
        s = std::make_unique<KeySet>(n);
    return *s;
}

// The operations each map offers the workloads, over the key set.
struct ZoutMap {
    ZoBTree<String, int> t{1, 1};
    void put(const KeySet& s, std::size_t i) { t.Put(s.zkeys[i], int(i)); }
    // A null result from Get is read as an absent key; the stored int itself is never looked at.
    bool has(const KeySet& s, std::size_t i) const { return t.Get(s.zkeys[i]) != nullptr; }
    void remove(const KeySet& s, std::size_t i) { t.Remove(s.zkeys[i]); }
    void clear() { t.Clear(); }
};
// Serves any map with the std::map interface. Members of a class template are compiled only when
// used, so M need not support the calls a workload never makes; OrderPositional relies on this for
// put.
template <class M> struct StdMap {
    M t;
    // emplace leaves an existing entry alone, so this counts as an insertion only while the key is
    // absent. The workloads therefore empty the map, or take the keys out, before putting them
    // again.
    void put(const KeySet& s, std::size_t i) { t.emplace(s.keys[i], int(i)); }
    bool has(const KeySet& s, std::size_t i) const { return t.find(s.keys[i]) != t.end(); }
    void remove(const KeySet& s, std::size_t i) { t.erase(s.keys[i]); }
    void clear() { t.clear(); }
};

// Times n insertions into an empty map per iteration. The same Map object is used throughout, so
// whatever it keeps across clear() is there for the next round.
template <class Map> void insert(benchmark::State& st, std::size_t n) {
    const KeySet& s = keySet(n);
    auto m = std::make_unique<Map>();
    for (auto _ : st) {
        for (uint32_t i : s.insertOrder)
            m->put(s, i);
        // Emptying is left out of the timing but cannot be left out of the loop: without it, the
        // second round would only meet keys that are already present.
        st.PauseTiming();
        m->clear();
        st.ResumeTiming();
    }
    perOp(st, double(n));
}

// Fills the map once, outside the timing, then looks up all n keys in the second order. Lookups
// change nothing, so each iteration sees the same map.
template <class Map> void find(benchmark::State& st, std::size_t n) {
    const KeySet& s = keySet(n);
    auto m = std::make_unique<Map>();
    for (uint32_t i : s.insertOrder)
        m->put(s, i);
    for (auto _ : st) {
        std::size_t found = 0;
        for (uint32_t i : s.order)
            found += m->has(s, i);
        // Using the count keeps the compiler from dropping the lookups as dead code.
        benchmark::DoNotOptimize(found);
    }
    perOp(st, double(n));
}

// Times the removal of all n keys. A round leaves the map empty, so the next one has to refill it
// first, with the clock stopped.
template <class Map> void remove(benchmark::State& st, std::size_t n) {
    const KeySet& s = keySet(n);
    auto m = std::make_unique<Map>();
    for (auto _ : st) {
        st.PauseTiming();
        for (uint32_t i : s.insertOrder)
            m->put(s, i);
        st.ResumeTiming();
        for (uint32_t i : s.order)
            m->remove(s, i);
    }
    perOp(st, double(n));
}

// 16-bit keys: ZoBTreeI against maps of int16_t.
struct ZoutIntMap {
    ZoBTreeI<int, int> t{1};
    void put(int16_t k) { t.Put(k, int(k)); }
    bool has(int16_t k) const { return t.Get(k) != nullptr; }
    void remove(int16_t k) { t.Remove(k); }
    void clear() { t.Clear(); }
};
template <class M> struct StdIntMap {
    M t;
    void put(int16_t k) { t.emplace(k, int(k)); }
    bool has(int16_t k) const { return t.find(k) != t.end(); }
    void remove(int16_t k) { t.erase(k); }
    void clear() { t.clear(); }
};

struct IntKeys {
    std::vector<int16_t> insertOrder, otherOrder;
    // The permutation holds 0 to n - 1 and the keys are shifted to 1 to n. For n = 1000 they run
    // from 1 to 1000; n must stay at or below 32767 for the last key to fit in int16_t.
    explicit IntKeys(std::size_t n) {
        for (uint32_t i : bench::permutation(n, 31))
            insertOrder.push_back(int16_t(i + 1));
        for (uint32_t i : bench::permutation(n, 32))
            otherOrder.push_back(int16_t(i + 1));
    }
};

// One body for three workloads: which is 0 for insert, 1 for find and 2 for remove, the same order
// as the names array at registration. The test of which inside the timed loop costs one branch per
// 1000 operations.
template <class Map> void intOps(benchmark::State& st, int which) {
    static const IntKeys keys(1000);
    auto m = std::make_unique<Map>();
    // Only find needs a filled map up front. Insert must start empty, and remove fills the map
    // itself at the start of each round.
    if (which != 0 && which != 2)
        for (int16_t k : keys.insertOrder)
            m->put(k);
    for (auto _ : st) {
        if (which == 0) {  // insert
            for (int16_t k : keys.insertOrder)
                m->put(k);
            st.PauseTiming();
            m->clear();
            st.ResumeTiming();
        } else if (which == 1) {  // find
            std::size_t found = 0;
            for (int16_t k : keys.otherOrder)
                found += m->has(k);
            benchmark::DoNotOptimize(found);
        } else {  // remove
            st.PauseTiming();
            for (int16_t k : keys.insertOrder)
                m->put(k);
            st.ResumeTiming();
            for (int16_t k : keys.otherOrder)
                m->remove(k);
        }
    }
    perOp(st, double(keys.insertOrder.size()));
}

// Positions: KeyAt at random positions, and RemoveAt of a fixed sequence of
// random positions; the removed entries are put back, untimed, after each
// round. Which keys a round removes is worked out once, with the
// order-statistics tree, so every side starts each round from the same map.
struct Positions {
    std::vector<int32_t> lookups;   // 1 .. n
    std::vector<int32_t> removals;  // 1 .. the count at that moment
    std::vector<uint32_t> removedKeys;
    // Plays the removals through on a real tree and records them. The generator is seeded from n,
    // so a size gives the same positions in every run. rounds must not exceed n, since a position
    // can only be drawn while the tree has entries.
    Positions(std::size_t n, std::size_t rounds) {
        std::mt19937 rng(uint32_t(n) + 5);
        // There are always 1000 lookups, whatever n is, so keyAt must not be asked for a larger
        // count.
        for (std::size_t i = 0; i < 1000; ++i)
            lookups.push_back(int32_t(std::uniform_int_distribution<std::size_t>(1, n)(rng)));
        const KeySet& s = keySet(n);
        OrderTree t;
        for (std::size_t i = 0; i < n; ++i)
            t.insert({s.keys[i], int(i)});
        for (std::size_t r = 0; r < rounds; ++r) {
            // The upper bound shrinks with the tree. With n = 1000 and 1000 rounds, the first draw
            // is from 1 to 1000 and the last can only be 1, after which the tree is empty.
            int32_t p = int32_t(std::uniform_int_distribution<std::size_t>(1, t.size())(rng));
            removals.push_back(p);
            // find_by_order counts from 0 while positions here count from 1, so position 1 becomes
            // order 0.
            auto it = t.find_by_order(std::size_t(p - 1));
            // The value is the key's index in the KeySet, which is what put needs to restore the
            // entry. It must be read before erase invalidates the iterator.
            removedKeys.push_back(uint32_t(it->second));
            t.erase(it);
        }
    }
};

// Cached per size like keySet. The number of rounds repeats the formula for removals in
// registerPositional; if that count grew beyond this one, removeAt would read past the end of the
// vectors.
const Positions& positions(std::size_t n) {
    static std::map<std::size_t, std::unique_ptr<Positions>> all;
    auto& p = all[n];
    if (!p)
        p = std::make_unique<Positions>(n, std::size_t(n < 1000 ? n / 2 : 1000));
    return *p;
}

struct ZoutPositional : ZoutMap {
    // Returns the length of the key, so that the key found is really read and the result can be
    // summed.
    std::size_t keyAt(int32_t i) const { return t.KeyAt(i)->len(); }
    void removeAt(int32_t i) { t.RemoveAt(i); }
};
struct OrderPositional : StdMap<OrderTree> {
    // Hides the inherited put, because the pbds tree has insert but no emplace.
    void put(const KeySet& s, std::size_t i) { t.insert({s.keys[i], int(i)}); }
    std::size_t keyAt(int32_t i) const { return t.find_by_order(std::size_t(i - 1))->first.size(); }
    void removeAt(int32_t i) { t.erase(t.find_by_order(std::size_t(i - 1))); }
};
// std::map iterators only step from node to node, so reaching position i takes i - 1 steps: about
// 50 000 on average at 10^5 entries.
struct NextPositional : StdMap<std::map<std::string, int>> {
    std::size_t keyAt(int32_t i) const { return std::next(t.begin(), i - 1)->first.size(); }
    void removeAt(int32_t i) { t.erase(std::next(t.begin(), i - 1)); }
};

template <class Map> void keyAt(benchmark::State& st, std::size_t n, std::size_t count) {
    const KeySet& s = keySet(n);
    const Positions& p = positions(n);
    auto m = std::make_unique<Map>();
    for (std::size_t i = 0; i < n; ++i)
        m->put(s, i);
    for (auto _ : st) {
        std::size_t sum = 0;
        for (std::size_t j = 0; j < count; ++j)
            sum += m->keyAt(p.lookups[j]);
        benchmark::DoNotOptimize(sum);
    }
    perOp(st, double(count));
}

// Every recorded position assumes that the ones before it have already been removed from the full
// map, so they must be replayed from the first and in order. A smaller count, such as 50 of the
// 1000, is still valid, because a position depends only on earlier removals.
template <class Map> void removeAt(benchmark::State& st, std::size_t n, std::size_t count) {
    const KeySet& s = keySet(n);
    const Positions& p = positions(n);
    auto m = std::make_unique<Map>();
    for (std::size_t i = 0; i < n; ++i)
        m->put(s, i);
    for (auto _ : st) {
        for (std::size_t j = 0; j < count; ++j)
            m->removeAt(p.removals[j]);
        st.PauseTiming();
        // Restores exactly the keys the round removed, so the next round starts from the full map
        // again. Putting back other keys would shift the recorded positions.
        for (std::size_t j = 0; j < count; ++j)
            m->put(s, p.removedKeys[j]);
        st.ResumeTiming();
    }
    perOp(st, double(count));
}

// Visits every entry once, summing key lengths and values; per entry.
template <class Visit> void iterate(benchmark::State& st, std::size_t n, Visit visit) {
    for (auto _ : st)
        benchmark::DoNotOptimize(visit());
    perOp(st, double(n));
}

// Fills both maps at registration, unlike the other workloads, which build theirs when they run.
// The lambdas copy the shared pointers and so keep the maps alive after this function returns.
void registerIteration(std::size_t n, const std::string& size) {
    auto zout = std::make_shared<ZoBTree<String, int>>(1, 1);
    auto map = std::make_shared<std::map<std::string, int>>();
    const KeySet& s = keySet(n);
    for (std::size_t i = 0; i < n; ++i) {
        zout->Put(s.zkeys[i], int(i));
        (*map)[s.keys[i]] = int(i);
    }
    const std::string w = "btree/iterate " + size + " String keys";
    bench::add(w, "ZOUT", [=](benchmark::State& st) {
        iterate(st, n, [&] {
            std::size_t sum = 0;
            // The value comes as a pointer, hence the dereference, whereas the std::map loop below
            // binds a reference.
            for (auto [key, value] : *zout)
                sum += key.len() + std::size_t(*value);
            return sum;
        });
    });
    bench::add(w, "ZOUT KeyValAt loop", [=](benchmark::State& st) {
        iterate(st, n, [&] {
            std::size_t sum = 0;
            // Positions run from 1 to Count() inclusive. Each step looks its position up anew,
            // which is the cost this variant sets against the range-for.
            for (int32_t i = 1; i <= zout->Count(); ++i) {
                const String* key;
                const int* value;
                // The call is made on a const tree, to match the pointers to const it fills in.
                std::as_const(*zout).KeyValAt(i, key, value);
                sum += key->len() + std::size_t(*value);
            }
            return sum;
        });
    });
    bench::add(w, "std::map", [=](benchmark::State& st) {
        iterate(st, n, [&] {
            std::size_t sum = 0;
            for (const auto& [key, value] : *map)
                sum += key.size() + std::size_t(value);
            return sum;
        });
        target(st, 1.0);
    });
}

// Any size other than 1000 and 100000 is labelled 10^6, so a new size needs its own case here.
std::string sizeName(std::size_t n) { return n == 1000 ? "10^3" : n == 100000 ? "10^5" : "10^6"; }

// Registers insert, find and remove for one size from a table of function pointers. The absl
// column exists only with ZOUT_BENCH_ABSL, and each row must list its functions in the order of
// the fields.
void registerKeyed(std::size_t n) {
    const std::string z = " " + sizeName(n);
    struct Op {
        const char* name;
        void (*zout)(benchmark::State&, std::size_t);
        void (*map)(benchmark::State&, std::size_t);
#ifdef ZOUT_BENCH_ABSL
        void (*absl)(benchmark::State&, std::size_t);
#endif
    } ops[] = {
        {"insert", insert<ZoutMap>, insert<StdMap<std::map<std::string, int>>>,
#ifdef ZOUT_BENCH_ABSL
         insert<StdMap<absl::btree_map<std::string, int>>>
#endif
        },
        {"find", find<ZoutMap>, find<StdMap<std::map<std::string, int>>>,
#ifdef ZOUT_BENCH_ABSL
         find<StdMap<absl::btree_map<std::string, int>>>
#endif
        },
        {"remove", remove<ZoutMap>, remove<StdMap<std::map<std::string, int>>>,
#ifdef ZOUT_BENCH_ABSL
         remove<StdMap<absl::btree_map<std::string, int>>>
#endif
        },
    };
    for (const Op& op : ops) {
        const std::string w = std::string("btree/") + op.name + z + " String keys";
        // The lambdas run after ops is gone, so they carry copies of the function pointers.
        auto zf = op.zout, mf = op.map;
        bench::add(w, "ZOUT", [=](benchmark::State& st) { zf(st, n); });
        bench::add(w, "std::map", [=](benchmark::State& st) {
            mf(st, n);
            target(st, 1.0);
        });
#ifdef ZOUT_BENCH_ABSL
        auto af = op.absl;
        bench::add(w, "absl::btree_map", [=](benchmark::State& st) { af(st, n); });
#endif
    }
}

void registerPositional(std::size_t n) {
    const std::string z = " " + sizeName(n);
    // Must not exceed the 1000 lookups that Positions prepares.
    const std::size_t lookups = 1000;
    const std::size_t removals = n < 1000 ? n / 2 : 1000;
    // std::next walks half the map on average: fewer rounds, and none at 10^6.
    const std::size_t slowLookups = n > 1000 ? 50 : lookups, slowRemovals = n > 1000 ? 50 : removals;

    std::string w = "btree/KeyAt" + z;
    bench::add(w, "ZOUT", [=](benchmark::State& st) { keyAt<ZoutPositional>(st, n, lookups); });
    bench::add(w, "pbds order-statistics tree", [=](benchmark::State& st) {
        keyAt<OrderPositional>(st, n, lookups);
        target(st, 1.0);
    });
    if (n < 1000000)
        bench::add(w, "std::map + std::next", [=](benchmark::State& st) {
            keyAt<NextPositional>(st, n, slowLookups);
            // At 10^5 the target asks for 100 times the speed of walking the list of nodes; at
            // 10^3 the walk is too short for that, so no target is set.
            if (n == 100000)
                target(st, 100.0);
        });

    w = "btree/RemoveAt" + z;
    bench::add(w, "ZOUT", [=](benchmark::State& st) { removeAt<ZoutPositional>(st, n, removals); });
    bench::add(w, "pbds order-statistics tree", [=](benchmark::State& st) {
        removeAt<OrderPositional>(st, n, removals);
        target(st, 1.0);
    });
    if (n < 1000000)
        bench::add(w, "std::map + std::next", [=](benchmark::State& st) {
            removeAt<NextPositional>(st, n, slowRemovals);
            if (n == 100000)
                target(st, 100.0);
        });
}

// The initializer runs before main, so everything is registered by the time runMain is called.
const bool registered = [] {
    bench::minTime = 0.5;  // the trees spread widely from run to run at 0.2 s
    for (std::size_t n : {std::size_t(1000), std::size_t(100000), std::size_t(1000000)})
        registerKeyed(n);
    const char* names[] = {"insert", "find", "remove"};
    // which doubles as the index into names and the selector in intOps; reordering one without the
    // other would mislabel the results.
    for (int which = 0; which < 3; ++which) {
        const std::string w = std::string("btree/") + names[which] + " 10^3 16-bit keys";
        bench::add(w, "ZOUT", [which](benchmark::State& st) { intOps<ZoutIntMap>(st, which); });
        bench::add(w, "std::map", [which](benchmark::State& st) {
            intOps<StdIntMap<std::map<int16_t, int>>>(st, which);
            target(st, 1.0);
        });
#ifdef ZOUT_BENCH_ABSL
        bench::add(w, "absl::btree_map",
                   [which](benchmark::State& st) { intOps<StdIntMap<absl::btree_map<int16_t, int>>>(st, which); });
#endif
    }
    for (std::size_t n : {std::size_t(1000), std::size_t(100000), std::size_t(1000000)})
        registerPositional(n);
    registerIteration(100000, sizeName(100000));
    return true;
}();
}  // namespace

int main(int argc, char** argv) { return bench::runMain(argc, argv); }
