// ZoMem: base of the library's small heap objects. Objects of a ZoMem class
// made with new come from pooled chunks, one pool per 4-byte size class up to
// 1024 bytes; larger ones come from the general heap. A pooled object's slot
// offset in its chunk is the low 16 bits of its address (chunks are 64 KB
// aligned), so objects carry no bookkeeping of their own.
#ifndef ZOUT_ZOMEM_H
#define ZOUT_ZOMEM_H

#include "zonocopy.h"

#include <cstddef>
#include <cstdint>
#include <new>

class ZO_API ZoMem {
public:
    ZoMem() = default;
    ZoMem(const ZoMem&) = default;
    ZoMem& operator=(const ZoMem&) = default;
    virtual ~ZoMem() = default;

    static void* operator new(std::size_t reqsize);
    // Raises "SubAllocator Heap Corruption detected during delete" when the
    // chunk of a pooled object has lost its signature, and releases nothing.
    // A deallocation function cannot let an exception out, so the raise ends
    // the process through std::terminate.
    static void operator delete(void* place, std::size_t size) noexcept;
    // Classes aligned beyond the default of new (16 bytes on this host) come
    // from the general heap, whatever their size.
    static void* operator new(std::size_t reqsize, std::align_val_t align);
    static void operator delete(void* place, std::size_t size, std::align_val_t align) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}
};

#endif
