// Internal: the slot pool under both of the library's pools, the small-object
// heap (zomem.cpp) and the string buffer storage (chunkset.h). Each pool
// keeps its own size classes, chunk sizes and capacities, its lists and its
// locks; the chunk header, the carving of slots and the threads' ownership of
// chunks are this one mechanism.
//
// A chunk is a ZoSlotChunk header followed by an area carved into slots of
// one size. Slots are handed out from the free list (last freed, first
// reused), threaded through the first two bytes of each free slot, and then
// from the never-used frontier. Offsets count from the header, which is the
// start of the chunk, so no slot lies at offset 0. A chunk with no class
// (First null, Capacity 0) holds a single slot: its count wraps from 0 to
// 65535 when the slot is taken and back to 0, its Capacity, when it is given
// back, so it never joins a list and is empty again at once.
//
// Chunks owned by a thread. Each thread keeps a cache of free slots per size
// class (ZoSlotCache, zomem.h, whose inline pop and push are both pools' fast
// paths) and fills it from chunks of its own, from which no other thread
// takes: its current chunk, one spare that is entirely free, its partial
// chunks (ones it has freed slots into since they were full) and its full
// ones (every slot handed out). The owner takes slots from and gives them
// back to its chunks with no lock and no atomic instruction; an owned chunk
// keeps the slots its owner frees on Local, linked as the cache's lists are,
// so that they go to the cache in one step. The class's lock guards the list
// of chunks no thread owns, each chunk's Handed list, the Full flags and
// full lists, and who owns what. A slot freed by another thread goes to that
// thread's cache and, in a batch under the lock, onto its chunk's Handed
// list, which the owner takes over in one piece when its current chunk runs
// out. A full chunk whose slots all come back through Handed goes to the
// host (or becomes the freeing thread's spare) with the last of them, so an
// idle owner keeps nothing of it. When a thread ends, or releases its
// caches, its chunks lose their owner: entirely free ones go to the host,
// the others join their class's list, from which any thread adopts them.
//
// What a thread keeps is bounded: the free slots of its current chunk (its
// cache may hold all of them), its Back list of other chunks' slots
// (ZoSlotCache::limitFor), and one spare chunk a class; a partial chunk that
// its own frees empty goes at once, as the spare or to the host. A partial
// chunk emptied in part through Handed is found empty when its owner fills
// from it again, or ends.
//
// A slot in a cache counts as taken for its chunk. Shared chunks are host
// blocks (hostblock.h), so the chunk of a cached slot is its address with
// the low bits cleared.
//
// In a build with AddressSanitizer the pool poisons every free slot, cached,
// kept for the owner or not, and the room of a taken slot beyond what its
// user asked for, so that a write past what was handed out or into a freed
// slot is reported. What a String grows into in place is unpoisoned by the
// string code (strimpl.h).
#ifndef ZOUT_ZOSLOTS_H
#define ZOUT_ZOSLOTS_H

#include "detail/zoasan.h"
#include "zomem.h"
#include "zoshared.h"

#include "hostblock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

using ZoSlotCache = ZoHeapImpl::ZoSlotCache;

static_assert(ZoSlotCache::ChunkBytes == HostBlockSize, "shared chunks are host blocks");

struct ZoSlotChunk {
    uint16_t Plate;                   // the pool's signature
    uint16_t SlotSize;                // bytes per slot
    uint16_t Frontier;                // offset of the first slot never handed out
    uint16_t FreeHead;                // offset of the first slot on the free list, 0 when none
    uint16_t FreeCount;               // free slots: on the free list, beyond Frontier and on Local
    uint16_t Capacity;                // all slots; 0 for a chunk with no class
    uint16_t LocalCount;              // slots on Local
    uint16_t HandedCount;             // slots on Handed
    bool Full;                        // owned, with every slot handed out: on its owner's full list
    ZoSlotChunk** First;              // the head of its class's list of chunks no thread owns, or null
    ZoSlotChunk* Next;                // the next chunk on the list it is on
    ZoSlotChunk** Link;               // what points at it on that list; null when on none
    std::atomic<ZoSlotCache*> Owner;  // the owner's cache of the class, null when none
    // Free slots of an owned chunk, linked as a cache's lists are, so that
    // they go to a cache in one step: those its owner freed, and those other
    // threads freed, which count as free only once the owner takes them over.
    void* Local;
    void* Handed;

    // Sets up a chunk whose area of areaBytes starts areaAt bytes into it.
    // With a class, the chunk goes to the front of its list, owned by no
    // thread, and holds capacity slots.
    void init(uint16_t plate, unsigned slotSize, unsigned areaAt, unsigned areaBytes, uint16_t capacity,
              ZoSlotChunk** first) {
        Plate = plate;
        SlotSize = uint16_t(slotSize);
        Frontier = uint16_t(areaAt);
        FreeHead = 0;
        Local = nullptr;
        LocalCount = 0;
        Handed = nullptr;
        HandedCount = 0;
        Full = false;
        First = first;
        Link = nullptr;
        Next = nullptr;
        Owner.store(nullptr, std::memory_order_relaxed);
        FreeCount = first ? capacity : 0;
        Capacity = FreeCount;
        if (first)
            linkTo(*first);
        ZoAsan::poison(base() + areaAt, areaBytes);
    }

    unsigned char* base() { return reinterpret_cast<unsigned char*>(this); }

    // The chunk of a slot in a HostBlockSize chunk, and the slot's offset in it.
    static ZoSlotChunk* of(const void* slot) { return ZoSlotCache::chunkOf(slot); }
    static uint16_t offsetOf(const void* slot) {
        return uint16_t(reinterpret_cast<std::uintptr_t>(slot) & (HostBlockSize - 1));
    }

    // Takes a slot, of which used bytes are open to its user; the chunk must
    // have one. A chunk no thread owns leaves its list with its last slot.
    // Returns its offset.
    uint16_t take(unsigned used) {
        uint16_t offset;
        if (FreeHead) {
            offset = FreeHead;
            FreeHead = linkAt(offset);
        } else {
            offset = Frontier;
            Frontier = uint16_t(Frontier + SlotSize);
        }
#ifdef ZOUT_POISON_SLOTS
        ZoAsan::poison(base() + offset, SlotSize);
        ZoAsan::unpoison(base() + offset, used);
#else
        (void)used;
#endif
        if (--FreeCount == 0)
            unlink();
        return offset;
    }
    // Puts a slot on the free list.
    void put(uint16_t offset) {
        setLinkAt(offset, FreeHead);
        FreeHead = offset;
        ++FreeCount;
    }
    // Gives a slot of a chunk no thread owns back: the chunk joins its list
    // with its first free slot. True when the chunk is now entirely free.
    bool give(uint16_t offset) {
        put(offset);
        if (FreeCount == 1 && First)
            linkTo(*First);
        return FreeCount == Capacity;
    }
    // The owner's release of n slots, linked from first to last.
    void keep(void* first, void* last, unsigned n) {
        ZoSlotCache::link(last, Local, SlotSize);
        Local = first;
        LocalCount = uint16_t(LocalCount + n);
        FreeCount = uint16_t(FreeCount + n);
    }
    // Keeps n slots freed by another thread than the owner, for the owner.
    void hand(void* first, void* last, unsigned n) {
        ZoSlotCache::link(last, Handed, SlotSize);
        Handed = first;
        HandedCount = uint16_t(HandedCount + n);
    }
    // The owner takes the handed slots over, when it has no slot free.
    bool takeHanded() {
        if (!Handed)
            return false;
        Local = Handed;
        LocalCount = HandedCount;
        FreeCount = HandedCount;
        Handed = nullptr;
        HandedCount = 0;
        return true;
    }
    // For a chunk that loses its owner: Local's and Handed's slots go to the
    // free list.
    void settle() {
        FreeCount = uint16_t(FreeCount - LocalCount);
        for (void* list : {Local, Handed}) {
            while (void* p = list) {
                list = ZoSlotCache::linkOf(p);
                put(offsetOf(p));
            }
        }
        Local = Handed = nullptr;
        LocalCount = HandedCount = 0;
    }

    // The lists are doubly linked through Link, so that a chunk leaves one
    // without a walk.
    void linkTo(ZoSlotChunk*& head) {
        Next = head;
        if (head)
            head->Link = &Next;
        head = this;
        Link = &head;
    }
    // Takes the chunk off the list it is on, if any.
    void unlink() {
        if (!Link)
            return;
        *Link = Next;
        if (Next)
            Next->Link = Link;
        Link = nullptr;
        Next = nullptr;
    }

private:
    uint16_t linkAt(uint16_t offset) {
        uint16_t next;
        ZoAsan::unpoison(base() + offset, sizeof next);
        std::memcpy(&next, base() + offset, sizeof next);
        ZoAsan::poison(base() + offset, sizeof next);
        return next;
    }
    void setLinkAt(uint16_t offset, uint16_t next) {
        ZoAsan::unpoison(base() + offset, sizeof next);
        std::memcpy(base() + offset, &next, sizeof next);
        ZoAsan::poison(base() + offset, SlotSize);
    }
};

// The per-thread caches of one pool and the pool's slow paths behind them.
// Pool gives:
//   Classes                        the number of size classes
//   CacheBytes                     about how much a thread's Back list holds
//   slotSize(cls), list(cls)       a class's slot size and list of chunks no thread owns
//   lock(cls)                      the lock over a class's list and its chunks
//   open(cls)                      a new chunk at the head of the class's list, under its lock;
//                                  false without memory
//   release(chunk)                 frees an entirely free chunk, on no list and owned by no
//                                  thread, under the lock
//   mine(), nil()                  the thread's caches: a thread_local pointer that starts at nil(),
//                                  caches of Limit 0 that are never written, so that the inline
//                                  paths need no check of their own
// A thread's caches are made on its first slow call and emptied when it
// ends; a thread that has ended (a destructor of another thread_local object
// running later) goes to the pool for every slot, as do classes whose slots
// are too small to cache.
template <class Pool> class ZoThreadCaches {
public:
    // A slot of class cls with used bytes open, or null when the host has no
    // memory for a new chunk. Out of line, so that the inline paths in front
    // of it stay small.
    [[gnu::noinline]] static void* take(unsigned cls, unsigned used) {
        ZoSlotCache* own = enrol(cls);
        if (!own) {
            ZoPoolGuard guard(Pool::lock(cls));
            ZoSlotChunk** first = Pool::list(cls);
            if (!*first && !Pool::open(cls))
                return nullptr;
            return (*first)->base() + (*first)->take(used);
        }
        returnBack(own, cls);  // chunks it empties go before a new one is opened
        if (void* p = own->pop(Pool::slotSize(cls), used))
            return p;  // Back held slots of the current chunk
        ZoSlotChunk* c = own->Current;
        if ((!c || !c->FreeCount) && !(c = nextChunk(own, cls)))
            return nullptr;
        fill(own, c);
        return own->pop(Pool::slotSize(cls), used);
    }
    // Gives back a slot whose list in the thread's cache (Back) is full or missing.
    [[gnu::noinline]] static void give(unsigned cls, void* p) {
        ZoSlotCache* own = enrol(cls);
        if (own && own->push(p, Pool::slotSize(cls)))
            return;  // the thread's first release in the class
        if (!own) {
            ZoPoolGuard guard(Pool::lock(cls));
            giveForeign(nullptr, cls, Run{ZoSlotChunk::of(p), p, p, 1});
            return;
        }
        returnBack(own, cls);
        own->push(p, Pool::slotSize(cls));
    }
    // Gives every slot the calling thread has cached back to its chunk, and
    // every chunk it owns back to the pool.
    static void flush() {
        ZoSlotCache* c = Pool::mine();
        if (c == Pool::nil())
            return;
        for (unsigned k = 0; k < Pool::Classes; ++k)
            if (c[k].Limit)
                empty(&c[k], k);
    }

private:
    // The chunks a thread owns in a class, beside its current one (which its
    // cache holds): reached only by the owner, but for the full list, which
    // is under the class's lock.
    struct Owned {
        ZoSlotChunk* Spare;    // entirely free
        ZoSlotChunk* Partial;  // some slots free
        ZoSlotChunk* Full;     // every slot handed out, or handed back by other threads
        bool Used;             // the class's lock has been taken for the thread
    };
    struct Caches {
        ZoSlotCache cache[Pool::Classes];
        Owned owned[Pool::Classes];
    };
    static Owned& owned(ZoSlotCache* own, unsigned cls) { return reinterpret_cast<Caches*>(own - cls)->owned[cls]; }

    struct Ender {
        ~Ender() {
            flush();
            ZoSlotCache* c = Pool::mine();
            Pool::mine() = Pool::nil();
            gone() = true;
            delete reinterpret_cast<Caches*>(c);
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
            Caches* c = new (std::nothrow) Caches;
            if (!c)
                return nullptr;
            for (unsigned k = 0; k < Pool::Classes; ++k) {
                c->cache[k] = ZoSlotCache{
                    nullptr, nullptr, nullptr, 0, ZoSlotCache::limitFor(Pool::slotSize(k), Pool::CacheBytes),
                    false,   nullptr, nullptr};
                c->owned[k] = Owned{nullptr, nullptr, nullptr, false};
            }
            static thread_local Ender ender;  // made now, so that it ends with the thread
            (void)ender;
            mine = c->cache;
        }
        return mine[cls].Limit ? &mine[cls] : nullptr;
    }

    // Moves free slots of own's current chunk c, which has some, to the
    // cache, whose lists of it are empty: those its owner freed in one step,
    // or else those of the free list, or else the never-used ones in one
    // piece. No lock: no other thread touches an owned chunk's free slots.
    static void fill(ZoSlotCache* own, ZoSlotChunk* c) {
        if (c->Local) {
            own->Mine = c->Local;
            c->FreeCount = uint16_t(c->FreeCount - c->LocalCount);
            c->Local = nullptr;
            c->LocalCount = 0;
        } else if (c->FreeHead) {
            do {
                unsigned char* p = c->base() + c->take(0);
                ZoSlotCache::link(p, own->Mine, c->SlotSize);
                own->Mine = p;
            } while (c->FreeHead);
        } else {
            own->Fresh = c->base() + c->Frontier;
            own->FreshEnd = own->Fresh + unsigned(c->FreeCount) * c->SlotSize;
            c->Frontier = uint16_t(c->Frontier + unsigned(c->FreeCount) * c->SlotSize);
            c->FreeCount = 0;
        }
    }

    // own's current chunk has run out (or there is none): its handed slots,
    // or else, the chunk now full, the newest partial chunk, the spare, a
    // chunk no thread owns or a new one. Null without memory for a new one.
    static ZoSlotChunk* nextChunk(ZoSlotCache* own, unsigned cls) {
        Owned& o = owned(own, cls);
        ZoPoolGuard guard(Pool::lock(cls));
        o.Used = true;
        ZoSlotChunk* c = own->Current;
        if (c) {
            if (c->takeHanded())
                return c;
            c->Full = true;
            c->linkTo(o.Full);
            own->Current = nullptr;
        }
        if ((c = o.Partial) != nullptr) {
            c->unlink();
        } else if ((c = o.Spare) != nullptr) {
            o.Spare = nullptr;
        } else {
            ZoSlotChunk** first = Pool::list(cls);
            if (!*first && !Pool::open(cls))
                return nullptr;
            c = *first;
            c->unlink();
            c->Owner.store(own, std::memory_order_relaxed);
        }
        own->Current = c;
        return c;
    }

    // n slots of one chunk, linked as a cache's lists are from first to last.
    struct Run {
        ZoSlotChunk* chunk;
        void* first;
        void* last;
        unsigned n;
    };
    // Takes the run of slots of one chunk from the front of list, which
    // holds one. Frees come in runs (the objects of one chunk, made
    // together, go together), and a run goes to its chunk in one step.
    static Run nextRun(void*& list) {
        Run r{ZoSlotChunk::of(list), list, list, 1};
        void* next;
        while ((next = peek(r.last)) != nullptr && ZoSlotChunk::of(next) == r.chunk) {
            r.last = next;
            ++r.n;
        }
        list = next;
        return r;
    }
    static void* peek(void* p) {
        void* next = ZoSlotCache::linkOf(p);
        ZoAsan::poison(p, sizeof next);
        return next;
    }

    // The owner's release of a run of its chunk, not its current one. A full
    // chunk turns partial, under the lock, and takes its handed slots over;
    // a partial chunk that its own frees empty goes, as the spare or to the
    // host.
    static void giveOwned(ZoSlotCache* own, unsigned cls, const Run& r) {
        Owned& o = owned(own, cls);
        ZoSlotChunk* c = r.chunk;
        if (c->Full) {
            ZoPoolGuard guard(Pool::lock(cls));
            c->unlink();
            c->Full = false;
            c->takeHanded();
            c->linkTo(o.Partial);
        }
        c->keep(r.first, r.last, r.n);
        if (c->FreeCount == c->Capacity) {
            c->unlink();
            if (!o.Spare) {
                o.Spare = c;
            } else {
                ZoPoolGuard guard(Pool::lock(cls));
                c->Owner.store(nullptr, std::memory_order_relaxed);
                Pool::release(c);
            }
        }
    }

    // With the pool's lock held: a run of a chunk that the freeing thread
    // (own, or null without caches) does not own. An owned chunk keeps it
    // for its owner; a full one whose slots have all come back that way, or
    // a chunk of no thread now entirely free, goes to be own's spare or to
    // the host.
    static void giveForeign(ZoSlotCache* own, unsigned cls, const Run& r) {
        ZoSlotChunk* c = r.chunk;
        if (c->Owner.load(std::memory_order_relaxed)) {
            c->hand(r.first, r.last, r.n);
            if (!c->Full || c->HandedCount != c->Capacity)
                return;
            c->unlink();
            c->Full = false;
            c->takeHanded();
            c->Owner.store(nullptr, std::memory_order_relaxed);
        } else {
            bool empty = false;
            void* p = r.first;
            for (unsigned i = 0; i < r.n; ++i) {
                void* next = i + 1 < r.n ? ZoSlotCache::linkOf(p) : nullptr;
                empty = c->give(ZoSlotChunk::offsetOf(p));
                p = next;
            }
            if (!empty)
                return;  // a chunk empties with its last slot, so only the run's last can
            c->unlink();
        }
        if (own && !owned(own, cls).Spare) {
            c->Owner.store(own, std::memory_order_relaxed);
            owned(own, cls).Spare = c;
        } else {
            Pool::release(c);
        }
    }

    // Gives Back's slots back, run by run: those of own's chunks with no
    // lock, the others in one batch under it.
    static void returnBack(ZoSlotCache* own, unsigned cls) {
        void* list = own->Back;
        own->Back = nullptr;
        own->BackHeld = 0;
        own->BackFirst = false;
        void* foreign = nullptr;
        while (list) {
            const Run r = nextRun(list);
            if (r.chunk == own->Current) {
                ZoSlotCache::link(r.last, own->Mine, r.chunk->SlotSize);
                own->Mine = r.first;
            } else if (r.chunk->Owner.load(std::memory_order_relaxed) == own) {
                giveOwned(own, cls, r);
            } else {
                ZoSlotCache::link(r.last, foreign, r.chunk->SlotSize);
                foreign = r.first;
            }
        }
        if (!foreign)
            return;
        ZoPoolGuard guard(Pool::lock(cls));
        owned(own, cls).Used = true;  // it may take a spare
        while (foreign)
            giveForeign(own, cls, nextRun(foreign));
    }

    // Gives back every cached slot and every chunk own holds: entirely free
    // ones to the host, the others, owned by no thread now, to the class's
    // list, once they have a free slot.
    static void empty(ZoSlotCache* own, unsigned cls) {
        returnBack(own, cls);
        ZoSlotChunk* c = own->Current;
        if (c) {
            while (void* p = own->Mine) {
                own->Mine = ZoSlotCache::linkOf(p);
                c->put(ZoSlotChunk::offsetOf(p));
            }
            const unsigned fresh = unsigned(own->FreshEnd - own->Fresh) / c->SlotSize;
            c->Frontier = uint16_t(c->Frontier - fresh * c->SlotSize);  // Fresh ends at the frontier
            c->FreeCount = uint16_t(c->FreeCount + fresh);
        }
        own->Fresh = own->FreshEnd = nullptr;
        Owned& o = owned(own, cls);
        if (!o.Used)
            return;  // nothing owned, and no lock to take
        ZoPoolGuard guard(Pool::lock(cls));
        own->Current = nullptr;
        disown(c);
        disown(o.Spare);
        o.Spare = nullptr;
        while (o.Partial)
            disown(o.Partial);
        while (o.Full)
            disown(o.Full);
    }
    // With the pool's lock held: c, if any, loses its owner.
    static void disown(ZoSlotChunk* c) {
        if (!c)
            return;
        c->unlink();
        c->Full = false;
        c->Owner.store(nullptr, std::memory_order_relaxed);
        if (c->FreeCount + c->HandedCount == c->Capacity) {
            Pool::release(c);
            return;
        }
        c->settle();
        if (c->FreeCount)
            c->linkTo(*c->First);
    }
};

#endif
