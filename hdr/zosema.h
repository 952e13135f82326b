// Locks: the abstract ZoLocker, the recursive ZoMutex, the counting ZoSema,
// the readers-writer ZoRWLock and the scoped guard ZoLock. They are real
// primitives: the library's shared state is used from many threads at once.
#ifndef ZOUT_ZOSEMA_H
#define ZOUT_ZOSEMA_H

#include "zonocopy.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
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
//
// The uncontended path is inline: one compare-and-swap to take the mutex and
// one exchange to give it back. A thread that finds it held spins briefly and
// then sleeps in zosema.cpp until the holder wakes it.
class ZO_API ZoMutex final : public ZoLocker {
public:
    ZoMutex() = default;
    ~ZoMutex() = default;

    // false only when dontWait and another thread holds it
    bool lock(bool dontWait) {
        const uintptr_t self = threadTag();
        if (itsOwner.load(std::memory_order_relaxed) == self) {
            ++itsDepth;
            return true;
        }
        uint32_t expected = Free;
        if (!itsState.compare_exchange_strong(expected, Held, std::memory_order_acquire, std::memory_order_relaxed)) {
            if (dontWait)
                return false;
            lockContended();
        }
        itsOwner.store(self, std::memory_order_relaxed);
        itsDepth = 1;
        return true;
    }
    void unlock() override { giveBack(); }
    bool get(bool dontWait) { return lock(dontWait); }
    void release() { unlock(); }

    // A value that tells the calling thread from every other live thread.
    static uintptr_t threadTag() {
#if defined(__has_builtin) && (defined(__x86_64__) || defined(__aarch64__))
#if __has_builtin(__builtin_thread_pointer)
        return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
#define ZOSEMA_TAG_DONE
#endif
#endif
#ifndef ZOSEMA_TAG_DONE
        static thread_local char tag;
        return reinterpret_cast<uintptr_t>(&tag);
#endif
#undef ZOSEMA_TAG_DONE
    }

private:
    friend class ZoPoolGuard;  // the library's own pool locks (internal)

    enum : uint32_t { Free = 0, Held = 1, Waited = 2 };  // Waited: held, and a thread may sleep on it

    void lockContended();
    void wakeOne();

    // The state word alone, without owner or depth: what ZoPoolGuard uses for
    // the library's pool locks, which no thread takes twice.
    void take() {
        uint32_t expected = Free;
        if (!itsState.compare_exchange_strong(expected, Held, std::memory_order_acquire, std::memory_order_relaxed))
            lockContended();
    }
    void drop() {
        if (itsState.exchange(Free, std::memory_order_release) == Waited)
            wakeOne();
    }
    void giveBack() {
        if (itsOwner.load(std::memory_order_relaxed) != threadTag() || --itsDepth != 0)
            return;
        itsOwner.store(0, std::memory_order_relaxed);
        drop();
    }

    std::atomic<uint32_t> itsState{Free};
    unsigned itsDepth = 0;               // written only by the holder
    std::atomic<uintptr_t> itsOwner{0};  // threadTag() of the holder, 0 when free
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

    ZoLock(ZoMutex& mutex, bool dontWait) : itsLocker(&mutex), itsGot(mutex.lock(dontWait)) {}
    ZoLock(ZoSema& sema, bool dontWait);
    ZoLock(ZoRWLock& sema, RW rw, bool dontWait);
    ~ZoLock() {
        if (itsGot)
            itsLocker->unlock();
    }

    bool got() const { return itsGot; }

    static bool lockFlag;  // always true; kept for callers that read it

private:
    ZoLocker* itsLocker;
    bool itsGot;
};

#endif
