// Internal: what the small-object heap lets the library's own tests observe.
#ifndef ZOUT_ZOMEMINT_H
#define ZOUT_ZOMEMINT_H

#include "zomem.h"

#include <cstddef>
#include <cstdint>

namespace ZoMemHeap {
enum : unsigned {
    ChunkSizeUnit = unsigned(ZoMem::SizeUnit),
    SizeClasses = unsigned(ZoMem::MaxPooled / ZoMem::SizeUnit),
    SubAllocBufSize = 65002
};
enum : uint16_t { ChunkSignature = ZoMem::Plate };

unsigned classOf(std::size_t reqsize);  // SizeClasses for the general heap
unsigned liveChunks(unsigned sizeClass);
unsigned capacity(unsigned sizeClass);  // slots per chunk
uint16_t* plateOf(const void* object);  // signature word of a pooled object's chunk
// Gives the slots the calling thread has cached, in this heap and in the
// string storage, back to their chunks (afterwards a chunk holds exactly the
// live objects of all threads), and the spans it keeps for long strings back
// to the general heap. liveChunks gives the heap's slots back first.
void releaseThreadCaches();
}  // namespace ZoMemHeap

#endif
