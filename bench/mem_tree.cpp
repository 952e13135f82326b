// Peak resident memory of a 10^6-entry ordered map from the 11-character keys
// of bench::keys to ints: ZoBTree<String,int> against std::map, the
// order-statistics tree of __gnu_pbds and absl::btree_map. One case per
// process (see mem_util.h).
#include "mem_util.h"

#include "str.h"
#include "zobtree.h"

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include <map>
#include <string>

#ifdef ZOUT_BENCH_ABSL
#include <absl/container/btree_map.h>
#endif

namespace {
constexpr uint32_t Count = 1000000;
const char* const Workload = "10^6-entry tree, String keys";

void zout() {
    ZoBTree<String, int> t(1, 1);
    for (uint32_t i = 0; i < Count; ++i)
        t.Put(String(bench::key(i).c_str()), int(i));
    mem::touch(&t);
}

template <class M> void peer() {
    M m;
    for (uint32_t i = 0; i < Count; ++i)
        m.insert({bench::key(i), int(i)});
    mem::touch(&m);
}

using OrderTree = __gnu_pbds::tree<std::string, int, std::less<std::string>, __gnu_pbds::rb_tree_tag,
                                   __gnu_pbds::tree_order_statistics_node_update>;
}  // namespace

int main(int argc, char** argv) {
    return mem::run(argc, argv, Workload,
                    {
                        {"ZOUT", zout},
                        {"std::map", peer<std::map<std::string, int>>},
                        {"pbds-order-statistics-tree", peer<OrderTree>},
#ifdef ZOUT_BENCH_ABSL
                        {"absl::btree_map", peer<absl::btree_map<std::string, int>>},
#endif
                    });
}
