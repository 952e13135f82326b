// Platform layer: 64 KB blocks aligned to 64 KB, for the library's chunks,
// and spans of other sizes kept for reuse.
//
// Blocks are cut from larger regions mapped from the system. A released block
// is kept for reuse, so a pool that gives a chunk back and soon needs one
// again costs no system call and no page faults; the pages of released blocks
// beyond a small warm reserve are handed back to the system lazily (they are
// reclaimed only when it runs short of memory).
#ifndef ZOUT_HOSTBLOCK_H
#define ZOUT_HOSTBLOCK_H

#include <cstddef>

constexpr std::size_t HostBlockSize = 65536;

// A block of HostBlockSize bytes at an address that is a multiple of
// HostBlockSize, or null when the host has no memory (or hostFailNextAllocs
// says so). Its contents are undefined.
void* hostAllocBlock();
void hostFreeBlock(void* block);

// For tests: blocks handed out and not yet released.
std::size_t hostBlocksInUse();

// Spans: blocks of any size up to HostSpanLimit, aligned to 64 bytes, for
// chunks that hold one long buffer. A released span is kept by the thread
// that releases it, up to HostSpanKeep bytes a thread, and handed out again
// for a request of the same size class (sizes are rounded up to 4 KB), so a
// program that makes and drops long strings in turn calls the general heap
// once. Null when the host has no memory (or hostFailNextAllocs says so,
// for a kept span too). Released with the size asked for.
constexpr std::size_t HostSpanLimit = 68 * 1024;
constexpr std::size_t HostSpanKeep = 4 * 1024 * 1024;
void* hostAllocSpan(std::size_t bytes);
void hostFreeSpan(void* span, std::size_t bytes);
// Gives the spans the calling thread keeps back to the general heap.
void hostReleaseSpans();

#endif
