// Locks: the abstract ZoLocker, the recursive ZoMutex, the counting ZoSema,
// the readers-writer ZoRWLock and the scoped guard ZoLock. They are real
// primitives: the library's shared state is used from many threads at once.
#ifndef ZOSEMA_H
#define ZOSEMA_H

#include "zonocopy.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class ZO_API ZoLocker : private ZoNoCopy {
public:
    ZoLocker() = default;
    virtual void unlock() = 0;
    int err() const { return e; }

    static int e;  // shared lock error code; nothing in the library sets it

protected:
    ~ZoLocker() = default;
};

// Recursive: the holder may lock again and must unlock as often. An unlock by
// a thread that does not hold the mutex does nothing.
class ZO_API ZoMutex final : public ZoLocker {
public:
    ZoMutex() = default;
    ~ZoMutex() = default;

    bool lock(bool dontWait);  // false only when dontWait and another thread holds it
    void unlock() override;
    bool get(bool dontWait) { return lock(dontWait); }
    void release() { unlock(); }

private:
    std::mutex itsMutex;
    std::atomic<std::thread::id> itsOwner{};
    unsigned itsDepth = 0;
};

class ZO_API ZoSema final : public ZoLocker {
public:
    explicit ZoSema(int n);
    ~ZoSema() = default;

    bool lock(bool dontWait);  // takes one unit, waiting for one unless dontWait
    void unlock() override;    // gives one unit back
    bool take(bool dontWait) { return lock(dontWait); }
    void give() { unlock(); }

private:
    std::mutex itsMutex;
    std::condition_variable itsFree;
    int itsCount;
};

// Many readers or one writer; the writer may take the write (or a read) lock
// again. unlock() releases one level of whatever the calling thread holds.
class ZO_API ZoRWLock final : public ZoLocker {
public:
    ZoRWLock() = default;
    ~ZoRWLock() = default;

    bool readLock(bool dontWait);
    bool writeLock(bool dontWait);
    void unlock() override;

private:
    std::mutex itsMutex;
    std::condition_variable itsChange;
    int itsReaders = 0;
    int itsWriteDepth = 0;
    std::thread::id itsWriter{};
};

// Takes its lock in the constructor and releases it in the destructor.
class ZO_API ZoLock : private ZoNoCopy {
public:
    enum RW { Read = 0, Write = 1 };

    ZoLock(ZoMutex& mutex, bool dontWait);
    ZoLock(ZoSema& sema, bool dontWait);
    ZoLock(ZoRWLock& sema, RW rw, bool dontWait);
    ~ZoLock();

    bool got() const { return itsGot; }

    static bool lockFlag;  // always true; kept for callers that read it

private:
    ZoLocker* itsLocker;
    bool itsGot;
};

#endif
