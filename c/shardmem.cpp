// SharedMemory: objects placed in host memory blocks.
#include "shardmem.h"

#include "hostmem.h"

// Single and array new and delete all funnel into this one pair, so memory from hostAlloc always
// returns through hostFree.
void* SharedMemory::allocShared(std::size_t sz) { return hostAlloc(sz); }
void SharedMemory::freeShared(void* ptr) { hostFree(ptr); }

// Because this is noexcept, a null result makes the new expression skip the constructor and yield
// null, which callers must check.
void* SharedMemory::operator new(std::size_t sz) noexcept { return allocShared(sz); }
void* SharedMemory::operator new[](std::size_t sz) noexcept { return allocShared(sz); }
void SharedMemory::operator delete(void* p) noexcept { freeShared(p); }
void SharedMemory::operator delete[](void* p) noexcept { freeShared(p); }
