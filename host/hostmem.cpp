// Platform layer: process memory through the C library.
#include "hostmem.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int> failCountdown{0};
std::atomic<int> failAllAfter{-1};  // successes left before all fail; -1: off

// Each decision uses up one count by compare-exchange, so concurrent allocations never share one.
// While failAllAfter is on, it alone decides and failCountdown is untouched: from 2, two calls
// succeed, then it stays at 0 and all fail.
bool shouldFail() {
    int left = failAllAfter.load(std::memory_order_relaxed);
    while (left >= 0) {
        if (left == 0)
            return true;
        if (failAllAfter.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            return false;
    }
    int n = failCountdown.load(std::memory_order_relaxed);
    while (n > 0) {
        if (failCountdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}
}  // namespace

// A zero size is raised to 1 because malloc(0) may return null, which callers would take for
// failure.
void* hostAlloc(std::size_t size) { return shouldFail() ? nullptr : std::malloc(size ? size : 1); }

void hostFree(void* block) { std::free(block); }

void* hostAllocAligned(std::size_t size, std::size_t align) {
    if (shouldFail())
        return nullptr;
    void* p = nullptr;
    return posix_memalign(&p, align, size ? size : 1) == 0 ? p : nullptr;
}

bool hostFailThisAlloc() { return shouldFail(); }

void hostFailNextAllocs(int count) {
    failCountdown.store(count, std::memory_order_relaxed);
    if (count == 0)
        failAllAfter.store(-1, std::memory_order_relaxed);
}

// A negative count becomes 0, since storing -1 would switch the hook off.
void hostFailAllocsFrom(int count) { failAllAfter.store(count < 0 ? 0 : count, std::memory_order_relaxed); }
