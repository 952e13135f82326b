// The small-object heap behind ZoMem's operator new and delete.
//
// Objects up to 1024 bytes are carved from chunks of about 64 KB, one set of
// chunks per 4-byte size class, each class under its own mutex. The chunks
// are slot chunks (zoslots.h): each thread fills a cache of free slots per
// class from chunks it owns, so that new and delete of a pooled object take
// no lock and no atomic instruction unless the cache is empty or full, and a
// cache fills and empties without a lock unless it needs a chunk, or frees
// slots of another thread's chunk. A chunk goes back to the host as soon as
// its last slot is back (but one spare a class and thread). The fast paths
// are inline in zomem.h, their slow halves here.
//
// Finding the chunk. Chunks are 64 KB host blocks (hostblock.h) aligned to
// 64 KB, so the chunk of a slot is its address with the low 16 bits cleared
// and the slot's offset in the chunk is the low 16 bits themselves. Releasing
// an object therefore reads nothing from the object, whose lifetime has ended
// by then, and no slot needs bytes of its own for bookkeeping. The sized
// operator delete (the size of the dynamic type, through the virtual
// destructor) tells pooled objects (up to 1024 bytes) from general-heap ones.
#include "zomem.h"

#include "chunkset.h"
#include "zoerr.h"
#include "zomemint.h"
#include "zoshared.h"
#include "zoslots.h"

#include "hostblock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

using namespace ZoMemHeap;

namespace {

constexpr std::size_t ChunkAlign = HostBlockSize;
constexpr unsigned SlotArea = SubAllocBufSize - 18;  // 64984 bytes are carved into slots

ZoSlotChunk* Unowned[SizeClasses];  // per class, the chunks no thread owns that have a free slot
std::atomic<ZoMutex*> ZoMemChunkMutex[SizeClasses];
unsigned LiveChunks[SizeClasses];

// A chunk of size class index. It is only made when the class has no
// chunk to take, so the new chunk, which goes to the front of the class's
// list, is the list's only one.
struct ZoMemChunkType {
    ZoSlotChunk H;
    alignas(16) unsigned char Area[SubAllocBufSize];  // slots start 16-aligned

    explicit ZoMemChunkType(unsigned index) {
        const unsigned slot = ChunkSizeUnit * index + ChunkSizeUnit;
        H.init(ChunkSignature, slot, offsetof(ZoMemChunkType, Area), SlotArea, uint16_t(SlotArea / slot),
               &Unowned[index]);
        ++LiveChunks[index];
    }
    ~ZoMemChunkType() { --LiveChunks[index()]; }

    unsigned index() const { return unsigned(H.First - Unowned); }
};

static_assert(sizeof(ZoMemChunkType) <= ChunkAlign, "a chunk must fit its alignment");
static_assert(offsetof(ZoMemChunkType, Area) % 16 == 0, "slots must be aligned for any object");
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ <= 16, "more aligned classes take the aligned operator new");

ZoMemChunkType* chunkOf(const void* p) { return reinterpret_cast<ZoMemChunkType*>(ZoSlotChunk::of(p)); }

unsigned slotSizeOf(unsigned cls) { return ChunkSizeUnit * cls + ChunkSizeUnit; }

ZoSlotCache NoCaches[SizeClasses];  // all zero, never written

}  // namespace

__thread ZoSlotCache* ZoMem::Caches = NoCaches;

// The heap's chunks as a pool of the thread caches (zoslots.h).
struct ZoMemPool {
    static constexpr unsigned Classes = SizeClasses;
    static constexpr unsigned CacheBytes = 8192;
    static unsigned slotSize(unsigned cls) { return slotSizeOf(cls); }
    static ZoSlotChunk** list(unsigned cls) { return &Unowned[cls]; }
    static ZoMutex& lock(unsigned cls) { return ZoLazyMutex(ZoMemChunkMutex[cls]); }
    static bool open(unsigned cls) {
        void* block = hostAllocBlock();
        if (block)
            new (block) ZoMemChunkType(cls);
        return block != nullptr;
    }
    static void release(ZoSlotChunk* h) {
        ZoMemChunkType* c = chunkOf(h);
        c->~ZoMemChunkType();
        hostFreeBlock(c);
    }
    static ZoSlotCache*& mine() { return ZoMem::Caches; }
    static ZoSlotCache* nil() { return NoCaches; }
};

namespace {
using HeapCaches = ZoThreadCaches<ZoMemPool>;
}  // namespace

unsigned ZoMemHeap::classOf(std::size_t reqsize) {
    if (reqsize == 0 || reqsize > ChunkSizeUnit * SizeClasses)
        return SizeClasses;
    return unsigned((reqsize - 1) / ChunkSizeUnit);
}

void ZoMemHeap::releaseThreadCaches() {
    HeapCaches::flush();
    ChunkSetType::releaseThreadCaches();
    hostReleaseSpans();
}

unsigned ZoMemHeap::liveChunks(unsigned sizeClass) {
    HeapCaches::flush();
    ZoPoolGuard guard(ZoLazyMutex(ZoMemChunkMutex[sizeClass]));
    return LiveChunks[sizeClass];
}

unsigned ZoMemHeap::capacity(unsigned sizeClass) { return SlotArea / slotSizeOf(sizeClass); }

uint16_t* ZoMemHeap::plateOf(const void* object) { return &chunkOf(object)->H.Plate; }

// The slow halves of new and delete: the general heap, the cache's batches,
// the signature check's raise.
void* ZoMem::newSlow(std::size_t reqsize) {
    unsigned cls = classOf(reqsize);
    if (cls == SizeClasses)
        return ::operator new(reqsize);
    if (void* p = HeapCaches::take(cls, unsigned(reqsize)))
        return p;
    return ZoCheckNew(static_cast<void*>(nullptr));  // raises "Out of memory", holding nothing
}

void ZoMem::deleteSlow(void* place, std::size_t size) noexcept {
    if (!place)
        return;
    unsigned cls = classOf(size);
    if (cls == SizeClasses) {
        ::operator delete(place);
        return;
    }
    if (chunkOf(place)->H.Plate != ChunkSignature)
        ZoThrow("SubAllocator Heap Corruption detected during delete");  // ends in std::terminate
    HeapCaches::give(cls, place);
}

void* ZoMem::operator new(std::size_t reqsize, std::align_val_t align) { return ::operator new(reqsize, align); }

void ZoMem::operator delete(void* place, std::size_t, std::align_val_t align) noexcept {
    ::operator delete(place, align);
}
