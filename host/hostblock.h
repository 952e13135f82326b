// Platform layer: 64 KB blocks aligned to 64 KB, for the library's chunks.
//
// Blocks are cut from larger regions mapped from the system. A released block
// is kept for reuse, so a pool that gives a chunk back and soon needs one
// again costs no system call and no page faults; the pages of released blocks
// beyond a small warm reserve are handed back to the system lazily (they are
// reclaimed only when it runs short of memory).
#ifndef HOSTBLOCK_H
#define HOSTBLOCK_H

#include <cstddef>

constexpr std::size_t HostBlockSize = 65536;

// A block of HostBlockSize bytes at an address that is a multiple of
// HostBlockSize, or null when the host has no memory (or hostFailNextAllocs
// says so). Its contents are undefined.
void* hostAllocBlock();
void hostFreeBlock(void* block);

// For tests: blocks handed out and not yet released.
std::size_t hostBlocksInUse();

#endif
