// Internal: locks that guard state shared by every user of the library. Each
// is created on first use and lives until the process ends.
//
// The pools (the heap's size classes, the string storage) hold their mutex
// through ZoPoolGuard, and only through it. No thread takes a pool's mutex
// twice (nothing raises while holding one, since raising builds a String), so
// the guard uses the mutex's state word alone, without owner or depth. While
// the process has a single thread nothing can contend, and the guard takes
// and gives back the mutex with plain stores; a thread started later still
// sees a held mutex as held.
#ifndef ZOUT_ZOSHARED_H
#define ZOUT_ZOSHARED_H

#include "zoerr.h"
#include "zosema.h"

#include "hostsolo.h"

#include <atomic>
#include <new>

inline ZoMutex& ZoLazyMutex(std::atomic<ZoMutex*>& slot) {
    ZoMutex* m = slot.load(std::memory_order_acquire);
    if (!m) {
        ZoMutex* fresh = ZoCheckNew(new (std::nothrow) ZoMutex);
        if (slot.compare_exchange_strong(m, fresh, std::memory_order_acq_rel))
            m = fresh;
        else
            delete fresh;  // another thread made it first
    }
    return *m;
}

class ZoPoolGuard {
public:
    explicit ZoPoolGuard(ZoMutex& m) : itsMutex(m) {
        if (hostSingleThreaded() && m.itsState.load(std::memory_order_relaxed) == ZoMutex::Free)
            m.itsState.store(ZoMutex::Held, std::memory_order_relaxed);
        else
            m.take();
    }
    ~ZoPoolGuard() {
        if (hostSingleThreaded())  // so no thread can be waiting
            itsMutex.itsState.store(ZoMutex::Free, std::memory_order_relaxed);
        else
            itsMutex.drop();
    }
    ZoPoolGuard(const ZoPoolGuard&) = delete;
    ZoPoolGuard& operator=(const ZoPoolGuard&) = delete;

private:
    ZoMutex& itsMutex;
};

#endif
