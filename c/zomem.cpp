// The small-object heap behind ZoMem's operator new and delete.
//
// Objects up to 1024 bytes are carved from chunks of about 64 KB, one list of
// non-full chunks per 4-byte size class, each class under its own mutex. A
// chunk hands out slots from its free list (last freed, first reused) and then
// from its never-used frontier, and is given back to the host as soon as its
// last object is freed.
//
// Finding the chunk. Chunks are 64 KB host blocks (hostblock.h) aligned to
// 64 KB, so the chunk of a slot is its address with the low 16 bits cleared
// and the slot's offset in the chunk is the low 16 bits themselves. Releasing
// an object therefore reads nothing from the object, whose lifetime has ended
// by then, and no slot needs bytes of its own for bookkeeping. The sized
// operator delete (the size of the dynamic type, through the virtual
// destructor) tells pooled objects (up to 1024 bytes) from general-heap ones.
#include "zomem.h"

#include "zoerr.h"
#include "zomemint.h"
#include "zoshared.h"

#include "hostblock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

using namespace ZoMemHeap;

namespace {

constexpr std::size_t ChunkAlign = HostBlockSize;
constexpr unsigned SlotArea = SubAllocBufSize - 18;  // 64984 bytes are carved into slots

struct ZoMemChunkType;

struct ZoMemChunkHeadType {
    uint16_t Plate;
    uint16_t SlotSize;
    uint16_t Frontier;
    uint16_t Freedman;
    uint16_t FreeCount;
    uint16_t Capacity;
    uint16_t ChunkIndex;
    ZoMemChunkType* Next;
};

ZoMemChunkType* FirstNonFullChunk[MaxDifferentChunks];
std::atomic<ZoMutex*> ZoMemChunkMutex[MaxDifferentChunks];
unsigned LiveChunks[MaxDifferentChunks];

struct ZoMemChunkType {
    ZoMemChunkHeadType H;
    alignas(16) unsigned char Area[SubAllocBufSize];  // slots start 16-aligned

    explicit ZoMemChunkType(uint16_t index) {
        H.Plate = ChunkSignature;
        H.SlotSize = uint16_t(ChunkSizeUnit * index + ChunkSizeUnit);
        H.ChunkIndex = index;
        H.Frontier = uint16_t(Area - base());
        H.Freedman = 0;
        H.FreeCount = H.Capacity = uint16_t(SlotArea / H.SlotSize);
        H.Next = nullptr;
        FirstNonFullChunk[index] = this;
        ++LiveChunks[index];
    }
    ~ZoMemChunkType() { --LiveChunks[H.ChunkIndex]; }

    unsigned char* base() { return reinterpret_cast<unsigned char*>(this); }

    void* allocate() {
        uint16_t offset;
        if (H.Freedman) {
            offset = H.Freedman;
            std::memcpy(&H.Freedman, base() + offset, sizeof H.Freedman);
        } else {
            offset = H.Frontier;
            H.Frontier = uint16_t(H.Frontier + H.SlotSize);
        }
        if (--H.FreeCount == 0)
            unlink();
        return base() + offset;
    }

    bool deallocate(uint16_t offset) {
        std::memcpy(base() + offset, &H.Freedman, sizeof H.Freedman);
        H.Freedman = offset;
        if (H.FreeCount++ == 0) {
            H.Next = FirstNonFullChunk[H.ChunkIndex];
            FirstNonFullChunk[H.ChunkIndex] = this;
        }
        return H.FreeCount == H.Capacity;
    }

    void unlink() {
        for (ZoMemChunkType** link = &FirstNonFullChunk[H.ChunkIndex]; *link; link = &(*link)->H.Next) {
            if (*link == this) {
                *link = H.Next;
                return;
            }
        }
    }
};

static_assert(sizeof(ZoMemChunkType) <= ChunkAlign, "a chunk must fit its alignment");
static_assert(offsetof(ZoMemChunkType, Area) % 16 == 0, "slots must be aligned for any object");
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ <= 16, "more aligned classes take the aligned operator new");

ZoMemChunkType* chunkOf(const void* p) {
    return reinterpret_cast<ZoMemChunkType*>(reinterpret_cast<std::uintptr_t>(p) & ~(ChunkAlign - 1));
}

uint16_t offsetIn(const void* p) { return uint16_t(reinterpret_cast<std::uintptr_t>(p) & (ChunkAlign - 1)); }

}  // namespace

unsigned ZoMemHeap::classOf(std::size_t reqsize) {
    if (reqsize == 0 || reqsize > ChunkSizeUnit * MaxDifferentChunks)
        return MaxDifferentChunks;
    return unsigned((reqsize - 1) / ChunkSizeUnit);
}

unsigned ZoMemHeap::liveChunks(unsigned sizeClass) {
    ZoPoolGuard guard(ZoLazyMutex(ZoMemChunkMutex[sizeClass]));
    return LiveChunks[sizeClass];
}

unsigned ZoMemHeap::capacity(unsigned sizeClass) { return SlotArea / (ChunkSizeUnit * sizeClass + ChunkSizeUnit); }

uint16_t* ZoMemHeap::plateOf(const void* object) { return &chunkOf(object)->H.Plate; }

void* ZoMem::operator new(std::size_t reqsize) {
    unsigned cls = classOf(reqsize);
    if (cls == MaxDifferentChunks)
        return ::operator new(reqsize);

    ZoMutex& m = ZoLazyMutex(ZoMemChunkMutex[cls]);
    {
        ZoPoolGuard guard(m);
        ZoMemChunkType* c = FirstNonFullChunk[cls];
        if (!c) {
            void* block = hostAllocBlock();
            if (block)
                c = new (block) ZoMemChunkType(uint16_t(cls));
        }
        if (c)
            return c->allocate();
    }
    return ZoCheckNew(static_cast<void*>(nullptr));  // raises "Out of memory", holding nothing
}

void ZoMem::operator delete(void* place, std::size_t size) noexcept {
    if (!place)
        return;
    unsigned cls = classOf(size);
    if (cls == MaxDifferentChunks) {
        ::operator delete(place);
        return;
    }
    ZoMemChunkType* c = chunkOf(place);
    if (c->H.Plate != ChunkSignature)
        ZoThrow("SubAllocator Heap Corruption detected during delete");  // ends in std::terminate
    ZoPoolGuard guard(ZoLazyMutex(ZoMemChunkMutex[cls]));
    if (c->deallocate(offsetIn(place))) {
        c->unlink();
        c->~ZoMemChunkType();
        hostFreeBlock(c);
    }
}

void* ZoMem::operator new(std::size_t reqsize, std::align_val_t align) { return ::operator new(reqsize, align); }

void ZoMem::operator delete(void* place, std::size_t, std::align_val_t align) noexcept {
    ::operator delete(place, align);
}
