// Internal: the buffer storage behind String.
//
// Buffers are slots of 2^k bytes (k = 1..12) carved from shared chunks of
// 64002 bytes, one set of chunks per k; strings of 4096 characters or more
// get a chunk of their own with room to double. A String keeps its buffer,
// the slot's offset in its chunk (the chunk is buffer - offset) and its
// length; offset 0 marks the static empty buffer, which is never freed. Each
// class's chunks are guarded by a mutex of their own; each thread caches free
// slots of 8 bytes and more, from chunks it owns (zoslots.h), and slots of 2
// and 4 bytes come from the class's list under its lock.
//
// The chunks are slot chunks (zoslots.h) with the storage's own slot sizes
// and capacities. Memory: a shared chunk is one 64 KB host block
// (hostblock.h), a chunk of its own a general block of its size. Slots start
// 64 bytes into the chunk, so every slot of 64 bytes or more, and every long
// string, starts on a cache line.
//
// Speed: taking a slot from the thread's cache and giving one back to it are
// inline, so String's constructors and destructor do them without a call;
// everything else (the cache's batches, new chunks, chunks of their own, the
// slots of 2 and 4 bytes) is in chunkset.cpp.
#ifndef ZOUT_CHUNKSET_H
#define ZOUT_CHUNKSET_H

#include "detail/strimpl.h"
#include "shardmem.h"
#include "zoshared.h"
#include "zoslots.h"

#include "hostblock.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

using ChunkHeadType = ZoSlotChunk;  // a chunk of its own has no list and Capacity 0

static_assert(offsetof(ChunkHeadType, SlotSize) == ZoStrImpl::SlotSizeAt,
              "String's inline room() reads the slot size where the chunk header keeps it");

struct ChunkType : SharedMemory {
    enum : uint16_t { ChunkPlate = 0xDADA };

    ChunkHeadType H;
    alignas(64) unsigned char Area[64];  // placeholder: the real area is sized by operator new

    static unsigned bufSize(unsigned size);
    // Null when the host has no memory.
    static void* operator new(std::size_t sz, unsigned size) noexcept;
    static void operator delete(void* p, unsigned size) noexcept;
    // Destroys a chunk made by the operator new above and frees its memory.
    static void release(ChunkType* c);

    // first: the list head of the chunk's class, or null for a chunk of its own.
    ChunkType(unsigned size, ZoSlotChunk** first);

    static ChunkType* of(ZoSlotChunk* h) { return reinterpret_cast<ChunkType*>(h); }

    // Takes a slot for a string of len characters; the chunk must have one.
    void allocate(uint16_t len, unsigned char*& buf, uint16_t& offset) {
        offset = H.take(unsigned(len) + 1);
        buf = H.base() + offset;
    }
    uint16_t maxLen() const { return H.SlotSize ? uint16_t(H.SlotSize - 1) : 0; }
};

static_assert(offsetof(ChunkType, H) == 0, "a chunk starts with its header");

class ChunkSetType {
public:
    static constexpr uint16_t MaxLen = ZoStrImpl::MaxLen;
    static constexpr uint16_t OwnChunkLen = 4096;

    // The size classes, k = 0..12: slots of 2^k bytes, of which 1..12 are in
    // use (a slot holds at least a character and the zero).
    static constexpr unsigned SizeClasses = 13;
    // Per class, the shared chunks no thread owns that have a free slot. The
    // table keeps an entry for k = 13, which no string reaches (the longest
    // slot of a shared chunk is 2^12 bytes): its 14 entries are what the
    // storage's table has always had, not a class more.
    static ZoSlotChunk* chunk[14];
    static unsigned char EmptyStringChunk[sizeof(ChunkHeadType)];  // all zero, never written
    static unsigned char* const EmptyBuf;
    // The text "Out of memory", set aside at load so that raising it needs no
    // memory. It sits in a chunk of slot size 0 that is never freed: a String
    // showing it has no room, so it takes a buffer of its own before it
    // changes (String::own), and releasing it does nothing.
    static unsigned char* const OutOfMemoryBuf;
    static const uint16_t OutOfMemoryOffset;
    static const uint16_t OutOfMemoryLen;
    static std::atomic<ZoMutex*> ChunkSetMutex;
    // The calling thread's slot caches, one per size class (zoslots.h).
    // __thread, whose initial value is constant, so that the inline paths
    // reach it without asking whether it has been set up.
    static __thread ZoSlotCache* MyCaches __attribute__((tls_model("initial-exec")));

    // A buffer for len characters (len is cut to MaxLen).
    static void allocate(uint16_t& len, unsigned char*& buf, uint16_t& offset) {
        if (len == 0) {
            buf = EmptyBuf;
            offset = 0;
            return;
        }
        if (len < OwnChunkLen) {
            const unsigned k = sizeLogOf(len);
            if (void* p = MyCaches[k].pop(1u << k, unsigned(len) + 1)) {
                buf = static_cast<unsigned char*>(p);
                offset = ZoSlotChunk::offsetOf(p);
                return;
            }
        }
        allocateSlow(len, buf, offset);
    }
    static void deallocate(unsigned char* buf, uint16_t offset) {
        if (offset == 0)
            return;
        ChunkType* c = chunkOf(buf, offset);
        if (c->H.First) {  // a shared chunk, of slot size 2^k
            const unsigned slot = c->H.SlotSize;
            if (MyCaches[__builtin_ctz(slot)].push(buf, slot))
                return;
        }
        deallocateSlow(c, offset);
    }
    // Grows to len + addLen characters (cut to MaxLen), keeping the text.
    static void reallocate(unsigned char*& buf, uint16_t& offset, uint16_t& len, uint32_t addLen);
    // Room for newLen characters without keeping the text.
    static void reallocate(unsigned char*& buf, uint16_t& offset, uint16_t newLen);

    static uint16_t maxLen(const unsigned char* buf, uint16_t offset) {
        return offset ? chunkOf(buf, offset)->maxLen() : 0;
    }
    static ChunkType* chunkOf(const unsigned char* buf, uint16_t offset) {
        return reinterpret_cast<ChunkType*>(const_cast<unsigned char*>(buf) - offset);
    }
    // The size class of a string of len (1 .. 4095) characters: the smallest
    // k with 2^k > len.
    static unsigned sizeLogOf(unsigned len) { return 32 - unsigned(__builtin_clz(len)); }

    static void releaseThreadCaches();             // the calling thread's cached slots go back
    static unsigned liveChunks(unsigned sizeLog);  // for tests: chunks on list sizeLog
    static unsigned ownChunks();                   // for tests: chunks of their own

private:
    static void allocateSlow(uint16_t& len, unsigned char*& buf, uint16_t& offset);
    static void deallocateSlow(ChunkType* c, uint16_t offset);
};

#endif
