// ZoMem: base of the library's small heap objects. Objects of a ZoMem class
// made with new come from pooled chunks, one pool per 4-byte size class up to
// 1024 bytes; larger ones come from the general heap. A pooled object's slot
// offset in its chunk is the low 16 bits of its address (chunks are 64 KB
// aligned), so objects carry no bookkeeping of their own.
//
// new and delete of a pooled object take and give a slot on the calling
// thread's cache inline, in ZoMem below (ZoHeapImpl::ZoSlotCache; the size
// of a class is known where it is made and destroyed, so the size class is
// found at compile time); everything else is in zomem.cpp. Being inline they
// are part of the ABI: see ZoHeapImpl.
#ifndef ZOUT_ZOMEM_H
#define ZOUT_ZOMEM_H

#include "detail/zoasan.h"
#include "zonocopy.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

struct ZoSlotChunk;

// Internal to the library's headers; not an interface of its own.
//
// The ABI this freezes. ZoMem's operator new and delete below are inline, so
// every client program compiles in the layout of ZoSlotCache, the exported
// initial-exec thread-local pointer to the calling thread's caches
// (ZoMem::Caches), the chunk size and alignment, the size classes and the
// signature at the start of a chunk. Changing any of them needs a new
// soname (docs/internals.md).
namespace ZoHeapImpl {
// A thread's cache of free slots of one size class, in front of the lock of
// the pool the class belongs to (the small-object heap, the string storage;
// c/zoslots.h fills and empties it from chunks the thread owns), in two
// lists linked through the slots' first eight bytes, newest first. Mine
// holds slots of the chunk the cache fills from (Current), which the thread
// owns, so it may hold all of them; Fresh to FreshEnd are Current's
// never-used slots taken in one piece; the slot freed last is taken first.
// Back holds slots of other chunks freed by this thread, at most Limit of
// them; they go back to their chunks in a batch when the list is full and
// whenever the cache is filled. Reusing only Current's slots keeps the slots
// of many chunks from pinning each of them; the one exception is the slot
// freed last, which is always the next one taken (BackFirst). A Limit of 0
// (every class before the thread's first slow call, and classes whose slots
// are too small for the link) sends every call to the pool.
struct alignas(64) ZoSlotCache {  // one cache line
    // Chunks are blocks of ChunkBytes at multiples of ChunkBytes.
    static constexpr std::size_t ChunkBytes = 65536;

    void* Mine;
    ZoSlotChunk* Current;
    void* Back;
    uint32_t BackHeld;
    uint32_t Limit;
    bool BackFirst;        // the slot freed last went to Back
    unsigned char* Fresh;  // never-used slots of Current taken in one piece, up to FreshEnd
    unsigned char* FreshEnd;

    // The chunk of a slot.
    static ZoSlotChunk* chunkOf(const void* slot) {
        return reinterpret_cast<ZoSlotChunk*>(reinterpret_cast<std::uintptr_t>(slot) & ~std::uintptr_t(ChunkBytes - 1));
    }

    // The most slots a list keeps: about bytes, 8 to 4096 slots.
    static uint32_t limitFor(unsigned slotSize, unsigned bytes) {
        if (slotSize < sizeof(void*))
            return 0;
        const unsigned n = bytes / slotSize;
        return n < 8 ? 8 : (n > 4096 ? 4096 : n);
    }

    // A cached slot with used bytes open to its user, or null.
    void* pop(unsigned slotSize, unsigned used) {
        void* p;
        if (BackFirst) {
            BackFirst = false;
            p = Back;
            Back = linkOf(p);
            --BackHeld;
        } else if ((p = Mine) != nullptr) {
            Mine = linkOf(p);
        } else if (Fresh != FreshEnd) {
            p = Fresh;
            Fresh += slotSize;
        } else {
            return nullptr;
        }
#ifdef ZOUT_POISON_SLOTS
        ZoAsan::poison(p, slotSize);
        ZoAsan::unpoison(p, used);
#else
        (void)slotSize;
        (void)used;
#endif
        return p;
    }
    // Caches a freed slot; false when Back is full, or Limit 0.
    bool push(void* p, unsigned slotSize) {
        if (chunkOf(p) == Current) {
            link(p, Mine, slotSize);
            Mine = p;
            BackFirst = false;
            return true;
        }
        if (BackHeld >= Limit)
            return false;
        link(p, Back, slotSize);
        Back = p;
        ++BackHeld;
        BackFirst = true;
        return true;
    }

    // The links of the lists: linkOf reads the link of a slot leaving its
    // list, before the slot is used; link writes one and poisons the slot's
    // slotSize bytes.
    static void* linkOf(void* p) {
        ZoAsan::unpoison(p, sizeof(void*));
        void* next;
        std::memcpy(&next, p, sizeof next);
        return next;
    }
    static void link(void* p, void* next, unsigned slotSize) {
        ZoAsan::unpoison(p, sizeof(void*));
        std::memcpy(p, &next, sizeof next);
        ZoAsan::poison(p, slotSize);
    }
};
}  // namespace ZoHeapImpl

class ZO_API ZoMem {
public:
    ZoMem() = default;
    ZoMem(const ZoMem&) = default;
    ZoMem& operator=(const ZoMem&) = default;
    virtual ~ZoMem() = default;

    // Inline, with delete below: compiled into every client (ZoHeapImpl).
    static void* operator new(std::size_t reqsize) {
        if (reqsize - 1 < MaxPooled) {
            const unsigned cls = unsigned((reqsize - 1) / SizeUnit);
            if (void* p = Caches[cls].pop(SizeUnit * cls + SizeUnit, unsigned(reqsize)))
                return p;
        }
        return newSlow(reqsize);
    }
    // Raises "SubAllocator Heap Corruption detected during delete" when the
    // chunk of a pooled object has lost its signature, and releases nothing.
    // A deallocation function cannot let an exception out, so the raise ends
    // the process through std::terminate.
    static void operator delete(void* place, std::size_t size) noexcept {
        if (place && size - 1 < MaxPooled) {
            uint16_t plate;
            std::memcpy(&plate, ZoHeapImpl::ZoSlotCache::chunkOf(place), sizeof plate);
            const unsigned cls = unsigned((size - 1) / SizeUnit);
            if (plate == Plate && Caches[cls].push(place, SizeUnit * cls + SizeUnit))
                return;
        }
        deleteSlow(place, size);
    }
    // Classes aligned beyond the default of new (16 bytes on this host) come
    // from the general heap, whatever their size.
    static void* operator new(std::size_t reqsize, std::align_val_t align);
    static void operator delete(void* place, std::size_t size, std::align_val_t align) noexcept;
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    // The pool's size classes (SizeUnit bytes apart, up to MaxPooled) and the
    // signature at the start of its chunks.
    static constexpr std::size_t SizeUnit = 4, MaxPooled = 1024;
    static constexpr uint16_t Plate = 0xD0D0;

private:
    friend struct ZoMemPool;  // zomem.cpp
    static void* newSlow(std::size_t reqsize);
    static void deleteSlow(void* place, std::size_t size) noexcept;
    // The calling thread's caches, one per size class; caches of Limit 0
    // until its first slow call (zomem.cpp).
    static __thread ZoHeapImpl::ZoSlotCache* Caches __attribute__((tls_model("initial-exec")));
};

#endif
