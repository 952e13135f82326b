// Internal: the buffer storage behind String.
//
// Buffers are slots of 2^k bytes (k = 1..12) carved from shared chunks of
// 64002 bytes, one list of non-full chunks per k; strings of 4096 characters
// or more get a chunk of their own with room to double. A String keeps its
// buffer, the slot's offset in its chunk (the chunk is buffer - offset) and its
// length; offset 0 marks the static empty buffer, which is never freed. All of
// it is guarded by one mutex.
#ifndef CHUNKSET_H
#define CHUNKSET_H

#include "shardmem.h"
#include "zosema.h"

#include <atomic>
#include <cstdint>

struct ChunkType;

struct ChunkHeadType {
    uint16_t Plate;
    uint16_t SlotSize;
    uint16_t Frontier;
    uint16_t Freedman;
    uint16_t FreeCount;
    uint16_t Capacity;  // 0 for a chunk of its own
    ChunkType** First;  // the list this chunk belongs to, null for a chunk of its own
    ChunkType* Next;
};

struct ChunkType : SharedMemory {
    enum : uint16_t { ChunkPlate = 0xDADA };

    ChunkHeadType H;
    unsigned char Area[64];  // placeholder: the real area is sized by operator new

    static unsigned bufSize(unsigned size);
    static void* operator new(std::size_t sz, unsigned size) noexcept;
    static void operator delete(void* p) noexcept { freeShared(p); }
    static void operator delete(void* p, unsigned) noexcept { freeShared(p); }

    ChunkType(unsigned size, ChunkType** first);

    void allocate(unsigned char*& buf, uint16_t& offset);
    bool deallocate(uint16_t offset);
    void unlink();
    uint16_t maxLen() const { return H.SlotSize ? uint16_t(H.SlotSize - 1) : 0; }
};

class ChunkSetType {
public:
    static constexpr uint16_t MaxLen = 64490;
    static constexpr uint16_t OwnChunkLen = 4096;

    static ChunkType* chunk[14];
    static unsigned char EmptyStringChunk[sizeof(ChunkHeadType)];  // all zero, never written
    static unsigned char* const EmptyBuf;
    static std::atomic<ZoMutex*> ChunkSetMutex;

    // A buffer for len characters (len is cut to MaxLen).
    static void allocate(uint16_t& len, unsigned char*& buf, uint16_t& offset);
    static void deallocate(unsigned char* buf, uint16_t offset);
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

    static unsigned liveChunks(unsigned sizeLog);  // for tests: chunks on list sizeLog
    static unsigned ownChunks();                   // for tests: chunks of their own
};

#endif
