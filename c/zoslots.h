// Internal: the slot pool under both of the library's pools, the small-object
// heap (zomem.cpp) and the string buffer storage (chunkset.h). Each pool
// keeps its own size classes, chunk sizes and capacities, its lists and its
// lock; the chunk header and the carving of slots are this one mechanism.
//
// A chunk is a ZoSlotChunk header followed by an area carved into slots of
// one size. Slots are handed out from the free list (last freed, first
// reused), threaded through the first two bytes of each free slot, and then
// from the never-used frontier. Offsets count from the header, which is the
// start of the chunk, so no slot lies at offset 0. A chunk is on the list its
// First designates exactly while it has a free slot; a chunk with no list
// (First null, Capacity 0) holds a single slot: its count wraps from 0 to
// 65535 when the slot is taken and back to 0, its Capacity, when it is given
// back, so it never joins a list and is empty again at once.
//
// Each thread keeps a cache of free slots per size class in front of a pool's
// lock (ZoThreadCaches below): a thread takes and gives back slots there with
// no lock and no atomic instruction, and moves them between its cache and the
// chunks in batches, under the lock. A slot in a cache counts as taken for its
// chunk, so a chunk whose last objects sit in a cache stays until the cache
// gives them back: when it overflows, when its thread ends, or when a test
// asks how many chunks a class has (which empties the caller's caches first).
// An object may be freed by another thread than the one that made it: the
// slot goes to the freeing thread's cache and back to its own chunk from
// there. Shared chunks are host blocks (hostblock.h), so the chunk of a
// cached slot is its address with the low bits cleared.
//
// In a build with AddressSanitizer the pool poisons every free slot, cached
// or not, and the room of a taken slot beyond what its user asked for, so
// that a write past what was handed out or into a freed slot is reported.
// What a String grows into in place is unpoisoned by the string code
// (strimpl.h).
#ifndef ZOUT_ZOSLOTS_H
#define ZOUT_ZOSLOTS_H

#include "zoasan.h"
#include "zomem.h"
#include "zoshared.h"

#include "hostblock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

static_assert(ZoSlotCache::ChunkBytes == HostBlockSize, "shared chunks are host blocks");

struct ZoSlotChunk {
    uint16_t Plate;       // the pool's signature
    uint16_t SlotSize;    // bytes per slot
    uint16_t Frontier;    // offset of the first slot never handed out
    uint16_t Freedman;    // offset of the first free slot on the free list, 0 when none
    uint16_t FreeCount;   // free slots, counting those beyond Frontier
    uint16_t Capacity;    // all slots; 0 for a chunk with no list
    ZoSlotChunk** First;  // the list this chunk belongs to, or null
    ZoSlotChunk* Next;    // the next chunk on that list

    // Sets up a chunk whose area of areaBytes starts areaAt bytes into it.
    // With a list, the chunk goes to its front and holds capacity slots.
    void init(uint16_t plate, unsigned slotSize, unsigned areaAt, unsigned areaBytes, uint16_t capacity,
              ZoSlotChunk** first) {
        Plate = plate;
        SlotSize = uint16_t(slotSize);
        Frontier = uint16_t(areaAt);
        Freedman = 0;
        First = first;
        if (first) {
            Next = *first;
            *first = this;
            FreeCount = capacity;
        } else {
            Next = nullptr;
            FreeCount = 0;
        }
        Capacity = FreeCount;
        ZoPoison(base() + areaAt, areaBytes);
    }

    unsigned char* base() { return reinterpret_cast<unsigned char*>(this); }

    // The chunk of a slot in a HostBlockSize chunk, and the slot's offset in it.
    static ZoSlotChunk* of(const void* slot) { return ZoSlotCache::chunkOf(slot); }
    static uint16_t offsetOf(const void* slot) {
        return uint16_t(reinterpret_cast<std::uintptr_t>(slot) & (HostBlockSize - 1));
    }

    // Takes a slot, of which used bytes are open to its user; the chunk must
    // have one. Returns its offset.
    uint16_t take(unsigned used) {
        uint16_t offset;
        if (Freedman) {
            offset = Freedman;
            ZoUnpoison(base() + offset, sizeof Freedman);
            std::memcpy(&Freedman, base() + offset, sizeof Freedman);
        } else {
            offset = Frontier;
            Frontier = uint16_t(Frontier + SlotSize);
        }
#ifdef ZOUT_POISON_SLOTS
        ZoPoison(base() + offset, SlotSize);
        ZoUnpoison(base() + offset, used);
#else
        (void)used;
#endif
        if (--FreeCount == 0)
            unlink();
        return offset;
    }
    // Gives a slot back; true when the chunk is now entirely free.
    bool give(uint16_t offset) {
        ZoUnpoison(base() + offset, sizeof Freedman);
        std::memcpy(base() + offset, &Freedman, sizeof Freedman);
        ZoPoison(base() + offset, SlotSize);
        Freedman = offset;
        if (FreeCount++ == 0 && First) {
            Next = *First;
            *First = this;
        }
        return FreeCount == Capacity;
    }
    // Takes the chunk off its list; a chunk not on it leaves the list as it is.
    void unlink() {
        if (!First)
            return;
        for (ZoSlotChunk** link = First; *link; link = &(*link)->Next) {
            if (*link == this) {
                *link = Next;
                return;
            }
        }
    }
};

// The batches of a thread's slot cache (ZoSlotCache, zomem.h, whose inline
// pop and push are the fast paths of both pools).

// With the pool's lock held: gives Back's slots back.
template <class Release> void ZoSlotCache::returnBack(Release release) {
    drain(Back, BackHeld, 0, release);
    BackFirst = false;
}

// With the pool's lock held and nothing of Current left: takes up to n
// slots from the chunk at the head of the list first designates, which
// has one. Slots of a chunk that has never had one back are taken from
// its frontier in one piece.
inline void ZoSlotCache::fill(ZoSlotChunk** first, unsigned n) {
    ZoSlotChunk* c = *first;
    Current = c;
    if (!c->Freedman) {
        if (n > c->FreeCount)
            n = c->FreeCount;
        Fresh = c->base() + c->Frontier;
        FreshEnd = Fresh + n * c->SlotSize;
        c->Frontier = uint16_t(c->Frontier + n * c->SlotSize);
        c->FreeCount = uint16_t(c->FreeCount - n);
        if (c->FreeCount == 0)
            c->unlink();
        return;
    }
    unsigned got = 0;
    do {
        unsigned char* p = c->base() + c->take(0);  // a full chunk leaves the list
        link(p, Mine, c->SlotSize);
        Mine = p;
    } while (++got < n && c->Freedman);
    MineHeld = got;
}

// With the pool's lock held: frees room in the list that p would go to,
// keeping the newest half of Mine, none of Back.
template <class Release> void ZoSlotCache::makeRoom(void* p, Release release) {
    if (chunkOf(p) == Current)
        drain(Mine, MineHeld, Limit / 2, release);
    else
        returnBack(release);
}

// With the pool's lock held: gives every cached slot back.
template <class Release> void ZoSlotCache::empty(Release release) {
    drain(Mine, MineHeld, 0, release);
    returnBack(release);
    if (Fresh != FreshEnd) {
        const unsigned slotSize = Current->SlotSize;  // the last slot may free Current
        for (; Fresh != FreshEnd; Fresh += slotSize)
            giveBack(Fresh, release);
    }
}

// Gives a slot back to its chunk, and an entirely free chunk, taken off
// its list, to release.
template <class Release> void ZoSlotCache::giveBack(void* p, Release release) {
    ZoSlotChunk* c = ZoSlotChunk::of(p);
    if (c->give(ZoSlotChunk::offsetOf(p))) {
        c->unlink();
        release(c);
    }
}

// Gives every slot of list but its keep newest back to its chunk.
template <class Release> void ZoSlotCache::drain(void*& list, uint32_t& held, unsigned keep, Release release) {
    void* rest = list;
    if (keep == 0) {
        list = nullptr;
    } else {
        void* last = list;
        for (unsigned i = 1; last && i < keep; ++i)
            last = peek(last);
        if (!last)
            return;
        rest = peek(last);
        poke(last, nullptr);
    }
    while (rest) {
        void* next = linkOf(rest);
        giveBack(rest, release);
        --held;
        rest = next;
    }
}

// The per-thread caches of one pool and the pool's slow paths behind them.
// Pool gives:
//   Classes                        the number of size classes
//   CacheBytes                     about how much a list of a thread's cache holds
//   slotSize(cls), list(cls)       a class's slot size and list of non-full chunks
//   lock(cls)                      the lock over a class's list and its chunks
//   open(cls)                      a new chunk for the class, under its lock; false without memory
//   release(chunk)                 frees an entirely free chunk, already off its list, under the lock
//   mine(), nil()                  the thread's caches: a thread_local pointer that starts at nil(),
//                                  caches of Limit 0 that are never written, so that the inline
//                                  paths need no check of their own
// A thread's caches are made on its first slow call and emptied when it
// ends; a thread that has ended (a destructor of another thread_local object
// running later) goes to the pool for every slot.
template <class Pool> class ZoThreadCaches {
public:
    // A slot of class cls with used bytes open, or null when the host has no
    // memory for a new chunk. Out of line, so that the inline paths in front
    // of it stay small.
    [[gnu::noinline]] static void* take(unsigned cls, unsigned used) {
        ZoSlotCache* own = enrol(cls);
        {
            ZoPoolGuard guard(Pool::lock(cls));
            ZoSlotChunk** first = Pool::list(cls);
            if (own)
                own->returnBack(Pool::release);  // chunks it empties go before a new one is opened
            if (!*first && !Pool::open(cls))
                return nullptr;
            if (!own)
                return (*first)->base() + (*first)->take(used);
            own->fill(first, (own->Limit + 1) / 2);
        }
        return own->pop(Pool::slotSize(cls), used);
    }
    // Gives back a slot whose list in the thread's cache is full or missing.
    [[gnu::noinline]] static void give(unsigned cls, void* p) {
        ZoSlotCache* own = enrol(cls);
        if (own && own->push(p, Pool::slotSize(cls)))
            return;  // the thread's first release in the class
        ZoPoolGuard guard(Pool::lock(cls));
        if (own) {
            own->makeRoom(p, Pool::release);
            own->push(p, Pool::slotSize(cls));
        } else {
            ZoSlotCache::giveBack(p, Pool::release);
        }
    }
    // Gives every slot the calling thread has cached back to its chunk.
    static void flush() {
        ZoSlotCache* c = Pool::mine();
        if (c == Pool::nil())
            return;
        for (unsigned k = 0; k < Pool::Classes; ++k) {
            if (c[k].MineHeld || c[k].BackHeld || c[k].Fresh != c[k].FreshEnd) {
                ZoPoolGuard guard(Pool::lock(k));
                c[k].empty(Pool::release);
            }
        }
    }

private:
    struct Ender {
        ~Ender() {
            flush();
            ZoSlotCache* c = Pool::mine();
            Pool::mine() = Pool::nil();
            gone() = true;
            delete[] c;
        }
    };
    static bool& gone() {
        static thread_local bool ended = false;
        return ended;
    }
    // The calling thread's cache of class cls, its caches made on the
    // thread's first call; null once the thread has ended, when there is no
    // memory for them, or when the class's slots are too small to cache.
    static ZoSlotCache* enrol(unsigned cls) {
        ZoSlotCache*& mine = Pool::mine();
        if (mine == Pool::nil()) {
            if (gone())
                return nullptr;
            ZoSlotCache* c = new (std::nothrow) ZoSlotCache[Pool::Classes];
            if (!c)
                return nullptr;
            for (unsigned k = 0; k < Pool::Classes; ++k)
                c[k] = ZoSlotCache{nullptr, 0,       ZoSlotCache::limitFor(Pool::slotSize(k), Pool::CacheBytes),
                                   nullptr, nullptr, 0,
                                   false,   nullptr, nullptr};
            static thread_local Ender ender;  // made now, so that it ends with the thread
            (void)ender;
            mine = c;
        }
        return mine[cls].Limit ? &mine[cls] : nullptr;
    }
};

#endif
