// Peak resident memory of 10^6 medium strings (40 to 100 characters) held in
// a vector: String against std::string. Run one case per process:
//   mem_strings --list      the case names
//   mem_strings <case>      prints "<workload>|<implementation>|<kB before>|<kB peak>"
#include "mem_util.h"

#include "str.h"

#include <string>
#include <vector>

namespace {
constexpr std::size_t Count = 1000000;
const char* const Workload = "10^6 medium strings";

template <class S> void hold() {
    std::mt19937 rng(5);
    std::vector<S> v;
    v.reserve(Count);
    for (std::size_t i = 0; i < Count; ++i)
        v.emplace_back(bench::randomText(rng, 40, 100).c_str());
    mem::touch(v.data());
}
}  // namespace

int main(int argc, char** argv) {
    return mem::run(argc, argv, Workload, {{"ZOUT", hold<String>}, {"std::string", hold<std::string>}});
}
