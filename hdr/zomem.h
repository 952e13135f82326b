// ZoMem: base of the library's small heap objects. Objects of a ZoMem class
// made with new come from pooled chunks, one pool per 4-byte size class up to
// 1024 bytes; larger ones come from the general heap.
#ifndef ZOMEM_H
#define ZOMEM_H

#include "zonocopy.h"

#include <cstddef>
#include <cstdint>

class ZO_API ZoMem {
public:
    ZoMem() noexcept;
    ZoMem(const ZoMem&) noexcept;
    ZoMem& operator=(const ZoMem&) noexcept { return *this; }
    // Throws "SubAllocator Heap Corruption detected during delete" when the
    // chunk of a pooled object has lost its signature; nothing is released then.
    virtual ~ZoMem() noexcept(false);

    static void* operator new(std::size_t reqsize);
    static void operator delete(void* place, std::size_t size) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    // Offset of this object's slot in its chunk; 0 when it is not pooled.
    uint16_t chunkOffset() const { return itsZoMemChunkOffset; }

private:
    uint16_t itsZoMemChunkOffset;
};

#endif
