// Locks built on the C++ standard library's mutexes and condition variables.
#include "zosema.h"

int ZoLocker::e = 0;
bool ZoLock::lockFlag = true;

// A thread that finds a mutex held sleeps on one of a few shared condition
// variables, chosen by the mutex's address; a wake-up for another mutex of the
// same slot only makes it look again.
//
// The slots are never destroyed: a thread may still sleep on one while the
// process exits, and destroying a condition variable waits for its sleepers.
namespace {
struct ParkingSlot {
    std::mutex lock;
    std::condition_variable wake;
};
union Parking {
    ParkingSlot slot[64];
    Parking() : slot() {}
    ~Parking() {}
} parking;

ParkingSlot& slotOf(const void* m) { return parking.slot[(reinterpret_cast<uintptr_t>(m) >> 4) % 64]; }

// Tells the core that this is a wait loop: it slows the spin down, lets a
// second thread on the core run, and leaves the memory system to the holder.
inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
}  // namespace

// A held mutex is mostly given back within a short critical section, so the
// waiter first spins on its state with the pause instruction, pausing longer
// each time (a few microseconds in all), then gives its core away a few
// times, and only then sleeps: a short wait costs no system call and a long
// one no core.
void ZoMutex::lockContended() {
    auto taken = [this] {
        uint32_t expected = Free;
        return itsState.load(std::memory_order_relaxed) == Free &&
               itsState.compare_exchange_weak(expected, Held, std::memory_order_acquire, std::memory_order_relaxed);
    };
    for (int spin = 0; spin < 8; ++spin) {
        for (int i = 0; i < (1 << (spin < 4 ? spin : 4)); ++i)
            spinPause();
        if (taken())
            return;
    }
    for (int turn = 0; turn < 4; ++turn) {
        std::this_thread::yield();
        if (taken())
            return;
    }
    ParkingSlot& p = slotOf(this);
    std::unique_lock<std::mutex> hold(p.lock);
    // Marking the mutex Waited before sleeping makes its holder wake the slot.
    while (itsState.exchange(Waited, std::memory_order_acquire) != Free)
        p.wake.wait(hold);
}

void ZoMutex::wakeOne() {
    ParkingSlot& p = slotOf(this);
    { std::lock_guard<std::mutex> hold(p.lock); }
    p.wake.notify_all();
}

ZoSema::ZoSema(int n) : itsCount(n) {}

bool ZoSema::lock(bool dontWait) {
    std::unique_lock<std::mutex> hold(itsMutex);
    if (dontWait && itsCount <= 0)
        return false;
    itsFree.wait(hold, [this] { return itsCount > 0; });
    --itsCount;
    return true;
}

void ZoSema::unlock() {
    {
        std::lock_guard<std::mutex> hold(itsMutex);
        ++itsCount;
    }
    itsFree.notify_one();
}

bool ZoRWLock::readLock(bool dontWait) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold(itsMutex);
    if (itsWriteDepth > 0 && itsWriter == self) {
        ++itsWriteDepth;  // the writer reads under its own write lock
        return true;
    }
    if (dontWait && itsWriteDepth > 0)
        return false;
    itsChange.wait(hold, [this] { return itsWriteDepth == 0; });
    ++itsReaders;
    return true;
}

bool ZoRWLock::writeLock(bool dontWait) {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold(itsMutex);
    if (itsWriteDepth > 0 && itsWriter == self) {
        ++itsWriteDepth;
        return true;
    }
    auto free = [this] { return itsWriteDepth == 0 && itsReaders == 0; };
    if (dontWait && !free())
        return false;
    itsChange.wait(hold, free);
    itsWriter = self;
    itsWriteDepth = 1;
    return true;
}

void ZoRWLock::unlock() {
    const std::thread::id self = std::this_thread::get_id();
    std::unique_lock<std::mutex> hold(itsMutex);
    if (itsWriteDepth > 0 && itsWriter == self) {
        if (--itsWriteDepth == 0)
            itsWriter = std::thread::id();
    } else if (itsWriteDepth == 0 && itsReaders > 0) {
        --itsReaders;
    } else {
        return;
    }
    hold.unlock();
    itsChange.notify_all();
}

ZoLock::ZoLock(ZoSema& sema, bool dontWait) : itsLocker(&sema), itsGot(sema.lock(dontWait)) {}

ZoLock::ZoLock(ZoRWLock& sema, RW rw, bool dontWait)
    : itsLocker(&sema), itsGot(rw == Write ? sema.writeLock(dontWait) : sema.readLock(dontWait)) {}
