// The String buffer storage: slot chunks, chunks of their own, the empty buffer.
#include "chunkset.h"

#include "zoerr.h"
#include "zoshared.h"

#include <cstddef>
#include <cstring>

namespace {
constexpr unsigned SharedArea = 64002;
constexpr unsigned OwnSlotLimit = 32245;  // beyond it a chunk of its own has the largest slot
constexpr unsigned LargestSlot = 64491;

unsigned LiveOnList[14];
unsigned LiveOwn;

unsigned sizeLogOf(unsigned len) { return 32 - unsigned(__builtin_clz(len)); }  // smallest k with 2^k > len
}  // namespace

ChunkType* ChunkSetType::chunk[14];
unsigned char ChunkSetType::EmptyStringChunk[sizeof(ChunkHeadType)];
unsigned char* const ChunkSetType::EmptyBuf = ChunkSetType::EmptyStringChunk;
std::atomic<ZoMutex*> ChunkSetType::ChunkSetMutex;

unsigned ChunkType::bufSize(unsigned size) {
    if (size <= 4096)
        return SharedArea;
    return size <= OwnSlotLimit ? 2 * size : LargestSlot;
}

void* ChunkType::operator new(std::size_t sz, unsigned size) noexcept {
    return allocShared(sz - sizeof Area + bufSize(size));
}

ChunkType::ChunkType(unsigned size, ChunkType** first) {
    H.Plate = ChunkPlate;
    H.SlotSize = uint16_t(size < 2 ? 2 : size);
    H.Frontier = uint16_t(offsetof(ChunkType, Area));
    H.Freedman = 0;
    H.First = first;
    if (first) {
        H.Next = *first;
        *first = this;
        H.FreeCount = uint16_t(bufSize(size) / H.SlotSize);
        ++LiveOnList[first - ChunkSetType::chunk];
    } else {
        H.Next = nullptr;
        H.FreeCount = 0;
        ++LiveOwn;
    }
    H.Capacity = H.FreeCount;
}

void ChunkType::allocate(unsigned char*& buf, uint16_t& offset) {
    unsigned char* base = reinterpret_cast<unsigned char*>(this);
    if (H.Freedman) {
        offset = H.Freedman;
        std::memcpy(&H.Freedman, base + offset, sizeof H.Freedman);
    } else {
        offset = H.Frontier;
        H.Frontier = uint16_t(H.Frontier + H.SlotSize);
    }
    buf = base + offset;
    if (--H.FreeCount == 0)  // a chunk of its own wraps to 65535 and stays off every list
        unlink();
}

bool ChunkType::deallocate(uint16_t offset) {
    unsigned char* base = reinterpret_cast<unsigned char*>(this);
    std::memcpy(base + offset, &H.Freedman, sizeof H.Freedman);
    H.Freedman = offset;
    if (H.FreeCount++ == 0 && H.First) {
        H.Next = *H.First;
        *H.First = this;
    }
    return H.FreeCount == H.Capacity;
}

void ChunkType::unlink() {
    if (!H.First)
        return;
    for (ChunkType** link = H.First; *link; link = &(*link)->H.Next) {
        if (*link == this) {
            *link = H.Next;
            return;
        }
    }
}

void ChunkSetType::allocate(uint16_t& len, unsigned char*& buf, uint16_t& offset) {
    if (len == 0) {
        buf = EmptyBuf;
        offset = 0;
        return;
    }
    ZoLock guard(ZoLazyMutex(ChunkSetMutex), false);
    if (len > MaxLen)
        len = MaxLen;
    if (len >= OwnChunkLen) {
        unsigned need = unsigned(len) + 1;
        ChunkType* own = ZoCheckNew(new (need) ChunkType(need <= OwnSlotLimit ? 2 * need : LargestSlot, nullptr));
        own->allocate(buf, offset);
        return;
    }
    unsigned k = sizeLogOf(len);
    ChunkType* c = chunk[k];
    if (!c)
        c = ZoCheckNew(new (1u << k) ChunkType(1u << k, &chunk[k]));
    c->allocate(buf, offset);
}

void ChunkSetType::deallocate(unsigned char* buf, uint16_t offset) {
    if (offset == 0)
        return;
    ZoLock guard(ZoLazyMutex(ChunkSetMutex), false);
    ChunkType* c = chunkOf(buf, offset);
    if (c->deallocate(offset)) {
        c->unlink();
        if (c->H.First)
            --LiveOnList[c->H.First - chunk];
        else
            --LiveOwn;
        delete c;
    }
}

// Both forms take the new buffer before giving the old one back, so that a
// failed allocation leaves the caller's buffer, offset and length as they were.
void ChunkSetType::reallocate(unsigned char*& buf, uint16_t& offset, uint16_t& len, uint32_t addLen) {
    uint32_t want = uint32_t(len) + addLen;
    uint16_t newLen = uint16_t(want > MaxLen ? MaxLen : want);
    if (maxLen(buf, offset) >= newLen) {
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

unsigned ChunkSetType::liveChunks(unsigned sizeLog) {
    ZoLock guard(ZoLazyMutex(ChunkSetMutex), false);
    return LiveOnList[sizeLog];
}

unsigned ChunkSetType::ownChunks() {
    ZoLock guard(ZoLazyMutex(ChunkSetMutex), false);
    return LiveOwn;
}
