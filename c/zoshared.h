// Internal: locks that guard state shared by every user of the library. Each
// is created on first use and lives until the process ends.
#ifndef ZOSHARED_H
#define ZOSHARED_H

#include "zoerr.h"
#include "zosema.h"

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

#endif
