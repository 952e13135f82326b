// ZoRand::next against the C library's random_r (the same additive feedback
// generator, with its state in a caller's buffer) and std::minstd_rand.
#include "bench_util.h"

#include "zorand.h"

#include <cstdlib>
#include <random>

namespace {
constexpr int Draws = 10000;

void zout(benchmark::State& st) {
    ZoRand r(int16_t(12345));
    for (auto _ : st) {
        // The draws are summed and the total handed to DoNotOptimize, so the compiler can't drop
        // the loop as dead code. Unsigned arithmetic makes overflow harmless: the sum simply wraps
        // modulo 2^32.
        uint32_t sum = 0;
        for (int i = 0; i < Draws; ++i)
            sum += r.next();
        benchmark::DoNotOptimize(sum);
    }
    bench::perOp(st, Draws);
}

void randomR(benchmark::State& st) {
    static char state[128];
    // The braces zero the structure, which initstate_r needs because it looks at the state pointer
    // already stored there. From then on data points into the buffer above, so the buffer must
    // outlive every random_r call.
    random_data data{};
    initstate_r(12345, state, sizeof state, &data);
    for (auto _ : st) {
        uint32_t sum = 0;
        for (int i = 0; i < Draws; ++i) {
            int32_t v;
            random_r(&data, &v);
            sum += uint32_t(v);
        }
        benchmark::DoNotOptimize(sum);
    }
    bench::perOp(st, Draws);
    bench::target(st, 1.0);
}

void minstd(benchmark::State& st) {
    std::minstd_rand r(12345);
    for (auto _ : st) {
        uint32_t sum = 0;
        for (int i = 0; i < Draws; ++i)
            sum += uint32_t(r());
        benchmark::DoNotOptimize(sum);
    }
    bench::perOp(st, Draws);
}

// Initialising this constant adds the three rows before main hands over to runMain.
const bool registered = [] {
    bench::add("random/next number", "ZOUT", zout);
    bench::add("random/next number", "random_r", randomR);
    bench::add("random/next number", "std::minstd_rand", minstd);
    return true;
}();
}  // namespace

int main(int argc, char** argv) { return bench::runMain(argc, argv); }
