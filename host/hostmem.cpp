// Platform layer: process memory through the C library.
#include "hostmem.h"

#include <atomic>
#include <cstdlib>

namespace {
std::atomic<int> failCountdown{0};

bool shouldFail() {
    int n = failCountdown.load(std::memory_order_relaxed);
    while (n > 0) {
        if (failCountdown.compare_exchange_weak(n, n - 1, std::memory_order_relaxed))
            return true;
    }
    return false;
}
}  // namespace

void* hostAlloc(std::size_t size) { return shouldFail() ? nullptr : std::malloc(size ? size : 1); }

void hostFree(void* block) { std::free(block); }

void* hostAllocAligned(std::size_t size, std::size_t align) {
    if (shouldFail())
        return nullptr;
    void* p = nullptr;
    return posix_memalign(&p, align, size ? size : 1) == 0 ? p : nullptr;
}

bool hostFailThisAlloc() { return shouldFail(); }

void hostFailNextAllocs(int count) { failCountdown.store(count, std::memory_order_relaxed); }
