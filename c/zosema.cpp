// Locks built on the C++ standard library's mutexes and condition variables.
#include "zosema.h"

int ZoLocker::e = 0;
bool ZoLock::lockFlag = true;

bool ZoMutex::lock(bool dontWait) {
    const std::thread::id self = std::this_thread::get_id();
    if (itsOwner.load(std::memory_order_relaxed) == self) {
        ++itsDepth;
        return true;
    }
    if (dontWait) {
        if (!itsMutex.try_lock())
            return false;
    } else {
        itsMutex.lock();
    }
    itsOwner.store(self, std::memory_order_relaxed);
    itsDepth = 1;
    return true;
}

void ZoMutex::unlock() {
    if (itsOwner.load(std::memory_order_relaxed) != std::this_thread::get_id())
        return;
    if (--itsDepth == 0) {
        itsOwner.store(std::thread::id(), std::memory_order_relaxed);
        itsMutex.unlock();
    }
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

ZoLock::ZoLock(ZoMutex& mutex, bool dontWait) : itsLocker(&mutex), itsGot(mutex.lock(dontWait)) {}

ZoLock::ZoLock(ZoSema& sema, bool dontWait) : itsLocker(&sema), itsGot(sema.lock(dontWait)) {}

ZoLock::ZoLock(ZoRWLock& sema, RW rw, bool dontWait)
    : itsLocker(&sema), itsGot(rw == Write ? sema.writeLock(dontWait) : sema.readLock(dontWait)) {}

ZoLock::~ZoLock() {
    if (itsGot)
        itsLocker->unlock();
}
