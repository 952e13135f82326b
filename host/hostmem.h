// Platform layer: memory blocks for the library's pools. On this host every
// user of the library instance is one process, so process memory is shared.
#ifndef ZOUT_HOSTMEM_H
#define ZOUT_HOSTMEM_H

#include <cstddef>

// A block of size bytes, or null when the host has none.
void* hostAlloc(std::size_t size);
void hostFree(void* block);

// A block of size bytes whose address is a multiple of align (a power of
// two), or null. Released with hostFree.
void* hostAllocAligned(std::size_t size, std::size_t align);

// Test hook: makes the next count host allocations fail, as an exhausted
// host would. 0 switches it off, and switches hostFailAllocsFrom off too.
void hostFailNextAllocs(int count);
// Test hook: lets the next count host allocations succeed and makes every
// one after them fail, until hostFailNextAllocs(0).
void hostFailAllocsFrom(int count);
// For the platform layer's other allocators: whether the test hook makes the
// allocation being made now fail (and counts it).
bool hostFailThisAlloc();

#endif
