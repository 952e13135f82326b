// Platform layer: the pool of 64 KB blocks, cut from 2 MB regions mapped from
// the system. Regions stay mapped; released blocks go on one of two lists:
// "warm" ones keep their pages, "cold" ones have all pages but their first
// handed back with MADV_FREE, so the system takes them only when it needs
// memory, and reuse before then costs no page fault. A released block stays
// warm while it is among the WarmLimit newest or was released less than
// PurgeDelay ago, so that a pool that gives many chunks back and takes them
// again at once (a burst of releases, then one of allocations) makes no
// system call for them; older ones turn cold when a later release finds them.
// Beyond WarmCap warm blocks the oldest turn cold at once, whatever their
// age, so that memory freed in bulk goes back to the system even when
// nothing is released after it.
// Spans come from the general heap and are kept on shelves per thread, one
// list per 4 KB size class; a thread's shelves are emptied when it ends.
// This is policy, not a system call: docs/internals.md lists it with the
// platform layer's other files of that kind.
#include "hostblock.h"

#include "hostmem.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace {
constexpr std::size_t BlocksPerRegion = 32;
constexpr std::size_t RegionSize = BlocksPerRegion * HostBlockSize;
constexpr std::size_t WarmLimit = 16;
constexpr std::size_t WarmCap = 1024;  // 64 MB
constexpr auto PurgeDelay = std::chrono::milliseconds(100);

// A released block's first page holds the links and the time of its
// release; it is never handed back. The warm list runs from the newest
// (warm, reused first) to the oldest (warmTail, turned cold first).
struct FreeBlock {
    FreeBlock* next;
    FreeBlock* prev;
    std::chrono::steady_clock::time_point released;
};

std::mutex poolLock;
FreeBlock* warm = nullptr;
FreeBlock* warmTail = nullptr;
FreeBlock* cold = nullptr;
std::size_t warmCount = 0;
std::size_t inUse = 0;
unsigned char* fresh = nullptr;  // blocks of the newest region never handed out
std::size_t freshLeft = 0;

bool mapRegion() {
    // One block more than the region, so that an aligned region fits; the
    // unaligned ends are unmapped again.
    const std::size_t span = RegionSize + HostBlockSize;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (start + HostBlockSize - 1) & ~std::uintptr_t(HostBlockSize - 1);
    const std::uintptr_t end = first + RegionSize;
    if (first > start)
        munmap(p, first - start);
    if (start + span > end)
        munmap(reinterpret_cast<void*>(end), start + span - end);
    fresh = reinterpret_cast<unsigned char*>(first);
    freshLeft = BlocksPerRegion;
    return true;
}

void handBackPages(void* block) {
    static const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    if (page == 0 || page >= HostBlockSize)
        return;
#ifdef MADV_FREE
    const int advice = MADV_FREE;
#else
    const int advice = MADV_DONTNEED;
#endif
    madvise(static_cast<unsigned char*>(block) + page, HostBlockSize - page, advice);
}
}  // namespace

void* hostAllocBlock() {
    if (hostFailThisAlloc())
        return nullptr;
    std::lock_guard<std::mutex> hold(poolLock);
    FreeBlock* b;
    if (warm) {
        b = warm;
        warm = b->next;
        if (warm)
            warm->prev = nullptr;
        else
            warmTail = nullptr;
        --warmCount;
    } else if (cold) {
        b = cold;
        cold = b->next;
    } else {
        if (freshLeft == 0 && !mapRegion())
            return nullptr;
        b = reinterpret_cast<FreeBlock*>(fresh);
        fresh += HostBlockSize;
        --freshLeft;
    }
    ++inUse;
    return b;
}

void hostFreeBlock(void* block) {
    if (!block)
        return;
    FreeBlock* b = static_cast<FreeBlock*>(block);
    b->released = std::chrono::steady_clock::now();
    FreeBlock* aged = nullptr;  // warm blocks that turn cold now
    {
        std::lock_guard<std::mutex> hold(poolLock);
        --inUse;
        b->next = warm;
        b->prev = nullptr;
        if (warm)
            warm->prev = b;
        else
            warmTail = b;
        warm = b;
        ++warmCount;
        while (warmCount > WarmLimit && (warmCount > WarmCap || b->released - warmTail->released >= PurgeDelay)) {
            FreeBlock* old = warmTail;
            warmTail = old->prev;
            warmTail->next = nullptr;
            --warmCount;
            old->next = aged;
            aged = old;
        }
    }
    while (aged) {
        FreeBlock* next = aged->next;
        handBackPages(aged);
        std::lock_guard<std::mutex> hold(poolLock);
        aged->next = cold;
        cold = aged;
        aged = next;
    }
}

std::size_t hostBlocksInUse() {
    std::lock_guard<std::mutex> hold(poolLock);
    return inUse;
}

namespace {
constexpr std::size_t SpanUnit = 4096;
constexpr std::size_t SpanAlign = 64;
constexpr std::size_t SpanClasses = HostSpanLimit / SpanUnit;

struct KeptSpan {
    KeptSpan* next;
};

// A thread's kept spans. Plain data, so that it can be reached at any time;
// ShelfEnder empties it when the thread ends, after which nothing is kept.
struct Shelves {
    KeptSpan* kept[SpanClasses];
    std::size_t bytes;
    bool enrolled;  // ShelfEnder made
    bool gone;
};
thread_local Shelves shelves __attribute__((tls_model("initial-exec")));

std::size_t spanClassOf(std::size_t bytes) { return (bytes - 1) / SpanUnit; }
std::size_t spanBytes(std::size_t cls) { return (cls + 1) * SpanUnit; }

void freeSpan(void* span) {
    void* raw;
    std::memcpy(&raw, static_cast<unsigned char*>(span) - sizeof(void*), sizeof raw);
    hostFree(raw);
}

struct ShelfEnder {
    ~ShelfEnder() {
        shelves.gone = true;
        hostReleaseSpans();
    }
};
}  // namespace

void hostReleaseSpans() {
    for (KeptSpan*& list : shelves.kept) {
        while (KeptSpan* s = list) {
            list = s->next;
            freeSpan(s);
        }
    }
    shelves.bytes = 0;
}

void* hostAllocSpan(std::size_t bytes) {
    if (bytes == 0 || bytes > HostSpanLimit)
        return nullptr;
    const std::size_t cls = spanClassOf(bytes);
    if (KeptSpan* s = shelves.kept[cls]) {
        if (hostFailThisAlloc())
            return nullptr;
        shelves.kept[cls] = s->next;
        shelves.bytes -= spanBytes(cls);
        return s;
    }
    // The general heap aligns to 16 bytes; the word before the span holds
    // the address of the block it was cut from.
    unsigned char* raw = static_cast<unsigned char*>(hostAlloc(spanBytes(cls) + SpanAlign + sizeof(void*)));
    if (!raw)
        return nullptr;
    unsigned char* span = reinterpret_cast<unsigned char*>(
        (reinterpret_cast<std::uintptr_t>(raw) + sizeof(void*) + SpanAlign - 1) & ~std::uintptr_t(SpanAlign - 1));
    std::memcpy(span - sizeof(void*), &raw, sizeof raw);
    return span;
}

void hostFreeSpan(void* span, std::size_t bytes) {
    if (!span)
        return;
    const std::size_t cls = spanClassOf(bytes);
    const std::size_t size = spanBytes(cls);
    if (shelves.gone || shelves.bytes + size > HostSpanKeep) {
        freeSpan(span);
        return;
    }
    if (!shelves.enrolled) {
        static thread_local ShelfEnder ender;  // made with the first kept span, so that it ends with the thread
        (void)ender;
        shelves.enrolled = true;
    }
    KeptSpan* s = static_cast<KeptSpan*>(span);
    s->next = shelves.kept[cls];
    shelves.kept[cls] = s;
    shelves.bytes += size;
}
