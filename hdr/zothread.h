// Threads: ZoThreadBase starts a routine on a thread of its own, ZoThreadWBase
// adds waiting for the thread's end, and the templates ZoThread<T> and
// ZoThreadW<T> start a typed routine without arguments whose T result is
// dropped. CurrentThreadId names the running thread: "0" for the process's
// main thread, a decimal number of its own for every other thread.
//
// A ZoThreadBase thread is detached: it runs on its own and cannot be waited
// for. A ZoThreadWBase thread is waited for by wait(), or by the destructor
// when the object goes away first (from the thread itself it is let go
// instead). An exception that escapes a routine ends the process.
#ifndef ZOUT_ZOTHREAD_H
#define ZOUT_ZOTHREAD_H

#include "str.h"

#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>

class ZO_API ZoThreadBase : private ZoNoCopy {
public:
    using Routine = void (*)(void*);

    // The stack is at least aStackSize bytes (and never smaller than the
    // host's usual thread stack). Without receiveSignals, asynchronous signals
    // are blocked on the thread and go to the process's other threads.
    ZoThreadBase(Routine aStartRoutine, uint16_t aStackSize, bool receiveSignals);
    ~ZoThreadBase();

    // Runs startRoutine(arg) on a new thread: 0 when it started, -1 when not.
    int16_t _start(void* arg);

    static String CurrentThreadId();

protected:
    enum State : uint8_t { Idle, Running, Joining };

    int16_t startThread(void* arg, bool joinable);
    void join(bool fromDestructor);

    Routine startRoutine;
    uint16_t stackSize;
    bool sigFlag;

private:
    std::mutex itsLock;
    std::condition_variable itsJoined;
    State itsState = Idle;  // of the joinable thread
    uint64_t itsHandle = 0;
};

class ZO_API ZoThreadWBase : public ZoThreadBase {
public:
    ZoThreadWBase(Routine aStartRoutine, uint16_t aStackSize, bool receiveSignals)
        : ZoThreadBase(aStartRoutine, aStackSize, receiveSignals) {}

    // As ZoThreadBase::_start, but -1 while an earlier thread has not been waited for.
    int16_t _start(void* arg);
    // Blocks until the thread has ended; at once when none runs, or when
    // called on the thread itself.
    void wait();
};

// Carries a routine pointer through the opaque argument of _start.
template <class T> struct ZoThreadCall {
    using Fn = T (*)();
    static_assert(sizeof(Fn) == sizeof(void*), "a routine pointer must fit the start argument");
    static void* pack(Fn f) {
        void* p;
        std::memcpy(&p, &f, sizeof p);
        return p;
    }
    static void run(void* p) {
        Fn f;
        std::memcpy(&f, &p, sizeof f);
        f();
    }
};

template <class T> class ZoThread : public ZoThreadBase {
public:
    ZoThread(T (*aRoutine)(), uint16_t aStackSize, bool receiveSignals)
        : ZoThreadBase(&ZoThreadCall<T>::run, aStackSize, receiveSignals), itsRoutine(aRoutine) {}

    int16_t start() { return itsRoutine ? _start(ZoThreadCall<T>::pack(itsRoutine)) : -1; }

private:
    T (*itsRoutine)();
};

template <class T> class ZoThreadW : public ZoThreadWBase {
public:
    ZoThreadW(T (*aRoutine)(), uint16_t aStackSize, bool receiveSignals)
        : ZoThreadWBase(&ZoThreadCall<T>::run, aStackSize, receiveSignals), itsRoutine(aRoutine) {}

    int16_t start() { return itsRoutine ? _start(ZoThreadCall<T>::pack(itsRoutine)) : -1; }

private:
    T (*itsRoutine)();
};

#endif
