// Test helper: replaces the non-throwing global operator new so that a test
// can make the next such allocation fail (failNextNothrowNew = true), as an
// exhausted heap would. Include it in one source file of a test program only.
#ifndef ZOUT_FAIL_NOTHROW_NEW_H
#define ZOUT_FAIL_NOTHROW_NEW_H

#include <atomic>
#include <cstddef>
#include <new>

namespace {
std::atomic<bool> failNextNothrowNew{false};
}  // namespace

void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    if (failNextNothrowNew.exchange(false))
        return nullptr;
    try {
        return ::operator new(n);
    } catch (...) {
        return nullptr;
    }
}

#endif
