// Internal to the library's headers; not an interface of its own. The manual
// poisoning of AddressSanitizer, through which the library's pools let it see
// inside their chunks; in a build without it, nothing.
#ifndef ZOUT_ZOASAN_H
#define ZOUT_ZOASAN_H

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define ZOUT_POISON_SLOTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOUT_POISON_SLOTS 1
#endif
#endif
#ifdef ZOUT_POISON_SLOTS
#include <sanitizer/asan_interface.h>
#endif

namespace ZoAsan {
inline void poison(const void* p, std::size_t n) {
#ifdef ZOUT_POISON_SLOTS
    __asan_poison_memory_region(p, n);
#else
    (void)p;
    (void)n;
#endif
}

inline void unpoison(const void* p, std::size_t n) {
#ifdef ZOUT_POISON_SLOTS
    __asan_unpoison_memory_region(p, n);
#else
    (void)p;
    (void)n;
#endif
}
}  // namespace ZoAsan

#endif
