// Peak resident memory of 10^6 medium strings (40 to 100 characters) and of
// 10^6 short ones (5 to 15) held in a vector: String against std::string.
// Run one case per process:
//   mem_strings --list      the case names
//   mem_strings <case>      prints "<workload>|<implementation>|<kB before>|<kB peak>"
#include "mem_util.h"

#include "str.h"

#include <string>
#include <vector>

namespace {
constexpr std::size_t Count = 1000000;
const char* const Workload = "10^6 medium strings";
const char* const Short = "10^6 short strings";

template <class S, unsigned lo, unsigned hi> void hold() {
    std::mt19937 rng(5);
    std::vector<S> v;
    v.reserve(Count);
    for (std::size_t i = 0; i < Count; ++i)
        v.emplace_back(bench::randomText(rng, lo, hi).c_str());
    mem::touch(v.data());
}
}  // namespace

int main(int argc, char** argv) {
    return mem::run(argc, argv, Workload,
                    {{"ZOUT", hold<String, 40, 100>},
                     {"std::string", hold<std::string, 40, 100>},
                     {"short-ZOUT", hold<String, 5, 15>, Short, "ZOUT"},
                     {"short-std::string", hold<std::string, 5, 15>, Short, "std::string"}});
}
