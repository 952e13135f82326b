// SharedMemory: a base whose objects live in host memory blocks shared by
// every user of the library instance (on this host: the process).
#ifndef ZOUT_SHARDMEM_H
#define ZOUT_SHARDMEM_H

#include "zonocopy.h"

#include <cstddef>
#include <cstdint>

class ZO_API SharedMemory {
public:
    static void* allocShared(std::size_t sz);  // null when the host has no memory
    static void freeShared(void* ptr);

    // Null when the host is out of memory; callers pass the result through ZoCheckNew.
    static void* operator new(std::size_t sz) noexcept;
    static void* operator new[](std::size_t sz) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete[](void* p) noexcept;
};

#endif
