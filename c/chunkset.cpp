// The String buffer storage: slot chunks, chunks of their own, the empty buffer.
#include "chunkset.h"

#include "zoerr.h"
#include "zoshared.h"

#include "hostblock.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {
// The area of a shared chunk: a fixed size, which a 64 KB block holds with
// the header; it does not follow from the longest string.
constexpr unsigned SharedArea = 64002;
constexpr unsigned OwnChunkLen = ChunkSetType::OwnChunkLen;
// The largest slot holds the longest string and its zero. A chunk of its
// own has room to double up to it: beyond half of it, it has the largest.
constexpr unsigned LargestSlot = unsigned(ChunkSetType::MaxLen) + 1;
constexpr unsigned OwnSlotLimit = LargestSlot / 2;
constexpr unsigned SizeClasses = ChunkSetType::SizeClasses;
static_assert(LargestSlot == 64491 && OwnSlotLimit == 32245, "the chunk sizes of long strings");

unsigned LiveOnList[SizeClasses];
unsigned LiveOwn;
}  // namespace

ZoSlotChunk* ChunkSetType::chunk[14];
unsigned char ChunkSetType::EmptyStringChunk[sizeof(ChunkHeadType)];
unsigned char* const ChunkSetType::EmptyBuf = ChunkSetType::EmptyStringChunk;

namespace {
struct alignas(ChunkType) ReservedChunk {
    ChunkHeadType H;  // all zero: slot size 0, on no list
    unsigned char Text[14];
};
ReservedChunk OutOfMemoryChunk = {{}, "Out of memory"};
}  // namespace

unsigned char* const ChunkSetType::OutOfMemoryBuf = OutOfMemoryChunk.Text;
const uint16_t ChunkSetType::OutOfMemoryOffset = uint16_t(offsetof(ReservedChunk, Text));
const uint16_t ChunkSetType::OutOfMemoryLen = uint16_t(sizeof OutOfMemoryChunk.Text - 1);
std::atomic<ZoMutex*> ChunkSetType::ChunkSetMutex;

unsigned ChunkType::bufSize(unsigned size) {
    if (size <= 4096)
        return SharedArea;
    return size <= OwnSlotLimit ? 2 * size : LargestSlot;
}

static_assert(offsetof(ChunkType, Area) + SharedArea <= HostBlockSize, "a shared chunk fills one host block");

// A shared chunk (slots of at most 4096 bytes) takes a pooled 64 KB block, so
// giving the last one of a class back and opening it again costs little. A
// chunk of its own takes a span of its size (hostblock.h), which starts on a
// 64-byte boundary and is kept by the thread for the next long string of
// about that size.
namespace {
std::size_t ownChunkBytes(unsigned slotSize) { return offsetof(ChunkType, Area) + slotSize; }
}  // namespace

void* ChunkType::operator new(std::size_t, unsigned size) noexcept {
    if (size <= OwnChunkLen)
        return hostAllocBlock();
    const std::size_t bytes = ownChunkBytes(bufSize(size));
    void* p = hostAllocSpan(bytes);
    if (p)
        ZoAsan::unpoison(p, bytes);  // a kept span was poisoned when its chunk went
    return p;
}

void ChunkType::operator delete(void* p, unsigned size) noexcept {
    if (size <= OwnChunkLen)
        hostFreeBlock(p);
    else
        hostFreeSpan(p, ownChunkBytes(bufSize(size)));
}

void ChunkType::release(ChunkType* c) {
    const bool shared = c->H.First != nullptr;
    const unsigned slotSize = c->H.SlotSize;  // a chunk of its own: its area, bufSize of its request
    c->~ChunkType();
    if (shared) {
        hostFreeBlock(c);
    } else {
        // The span may be kept for reuse: all of it but the host's link is
        // poisoned, so that a use after the string is gone is reported.
        const std::size_t bytes = ownChunkBytes(slotSize);
        ZoAsan::poison(reinterpret_cast<unsigned char*>(c) + sizeof(void*), bytes - sizeof(void*));
        hostFreeSpan(c, bytes);
    }
}

ChunkType::ChunkType(unsigned size, ZoSlotChunk** first) {
    const unsigned slot = size < 2 ? 2 : size;
    // A chunk of its own has one slot: its area, however much of the slot
    // size the area holds (a slot may reach past the string's own room).
    const unsigned area = first ? bufSize(size) : slot;
    H.init(ChunkPlate, slot, offsetof(ChunkType, Area), area, uint16_t(bufSize(size) / slot), first);
    if (first)
        ++LiveOnList[first - ChunkSetType::chunk];
    else
        ++LiveOwn;
}

namespace {
ZoSlotCache NoCaches[SizeClasses];  // all zero, never written
// Each class's list and chunks have a lock of their own, so that threads
// filling and emptying their caches in different classes do not queue;
// ChunkSetMutex counts the chunks of their own.
std::atomic<ZoMutex*> ClassMutex[SizeClasses];

// The shared chunks of 2^k-byte slots, k = 1..12, as a pool of the thread caches.
struct StoragePool {
    static constexpr unsigned Classes = SizeClasses;
    static constexpr unsigned CacheBytes = 32768;
    static unsigned slotSize(unsigned k) { return 1u << k; }
    static ZoSlotChunk** list(unsigned k) { return &ChunkSetType::chunk[k]; }
    static ZoMutex& lock(unsigned k) { return ZoLazyMutex(ClassMutex[k]); }
    static bool open(unsigned k) { return new (1u << k) ChunkType(1u << k, &ChunkSetType::chunk[k]) != nullptr; }
    static void release(ZoSlotChunk* h) {
        --LiveOnList[h->First - ChunkSetType::chunk];
        ChunkType::release(ChunkType::of(h));
    }
    static ZoSlotCache*& mine() { return ChunkSetType::MyCaches; }
    static ZoSlotCache* nil() { return NoCaches; }
};
using StorageCaches = ZoThreadCaches<StoragePool>;
}  // namespace

__thread ZoSlotCache* ChunkSetType::MyCaches = NoCaches;

// The slow half of allocate: the thread cache's batches, a new chunk for the
// class, a chunk of its own, or the first string of all. Nothing is raised
// while the storage is held, since raising builds a String.
void ChunkSetType::allocateSlow(uint16_t& len, unsigned char*& buf, uint16_t& offset) {
    if (len > MaxLen)
        len = MaxLen;
    if (len < OwnChunkLen) {
        if (void* p = StorageCaches::take(sizeLogOf(len), unsigned(len) + 1)) {
            buf = static_cast<unsigned char*>(p);
            offset = ZoSlotChunk::offsetOf(p);
            return;
        }
    } else {
        ZoPoolGuard guard(ZoLazyMutex(ChunkSetMutex));
        const unsigned need = unsigned(len) + 1;
        if (ChunkType* c = new (need) ChunkType(need <= OwnSlotLimit ? 2 * need : LargestSlot, nullptr)) {
            c->allocate(len, buf, offset);
            return;
        }
    }
    ZoCheckNew(static_cast<void*>(nullptr));  // raises "Out of memory"
}

void ChunkSetType::deallocateSlow(ChunkType* c, uint16_t offset) {
    if (c->H.base() + offset == OutOfMemoryBuf)
        return;
    if (c->H.First) {
        StorageCaches::give(unsigned(__builtin_ctz(c->H.SlotSize)), c->H.base() + offset);
        return;
    }
    {
        ZoPoolGuard guard(*ChunkSetMutex.load(std::memory_order_acquire));
        --LiveOwn;
    }
    ChunkType::release(c);
}

// Both forms take the new buffer before giving the old one back, so that a
// failed allocation leaves the caller's buffer, offset and length as they were.
void ChunkSetType::reallocate(unsigned char*& buf, uint16_t& offset, uint16_t& len, uint32_t addLen) {
    const uint64_t want = uint64_t(len) + addLen;  // cannot wrap
    uint16_t newLen = uint16_t(want > MaxLen ? MaxLen : want);
    if (maxLen(buf, offset) >= newLen) {
        ZoStrImpl::fit(buf, offset, newLen);
        len = newLen;
        return;
    }
    unsigned char* newBuf;
    uint16_t newOffset;
    allocate(newLen, newBuf, newOffset);
    std::memcpy(newBuf, buf, size_t(len) + 1);
    deallocate(buf, offset);
    buf = newBuf;
    offset = newOffset;
    len = newLen;
}

void ChunkSetType::reallocate(unsigned char*& buf, uint16_t& offset, uint16_t newLen) {
    if (maxLen(buf, offset) >= newLen)
        return;
    unsigned char* newBuf;
    uint16_t newOffset;
    allocate(newLen, newBuf, newOffset);
    deallocate(buf, offset);
    buf = newBuf;
    offset = newOffset;
}

void ChunkSetType::releaseThreadCaches() { StorageCaches::flush(); }

unsigned ChunkSetType::liveChunks(unsigned sizeLog) {
    StorageCaches::flush();
    ZoPoolGuard guard(ZoLazyMutex(ClassMutex[sizeLog]));
    return LiveOnList[sizeLog];
}

unsigned ChunkSetType::ownChunks() {
    ZoPoolGuard guard(ZoLazyMutex(ChunkSetMutex));
    return LiveOwn;
}
