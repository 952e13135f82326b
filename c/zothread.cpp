// Threads over the platform layer (host/hostthread.h). A waitable thread's
// life is Idle -> Running -> (Joining ->) Idle under the object's lock; the
// join itself runs outside the lock, so a second waiter, or the thread asking
// about itself, never blocks behind it.
#include "zothread.h"

#include "hostthread.h"

#include <atomic>

ZoThreadBase::ZoThreadBase(Routine aStartRoutine, uint16_t aStackSize, bool receiveSignals)
    : startRoutine(aStartRoutine), stackSize(aStackSize), sigFlag(receiveSignals) {}

ZoThreadBase::~ZoThreadBase() { join(true); }

int16_t ZoThreadBase::_start(void* arg) { return startThread(arg, false); }

int16_t ZoThreadBase::startThread(void* arg, bool joinable) {
    if (!startRoutine)
        return -1;
    std::lock_guard<std::mutex> hold(itsLock);
    if (joinable && itsState != Idle)
        return -1;
    HostThread h;
    if (!hostThreadStart(startRoutine, arg, stackSize, sigFlag, !joinable, &h))
        return -1;
    if (joinable) {
        itsHandle = h;
        itsState = Running;
    }
    return 0;
}

// Waits for the joinable thread, if any. The thread itself cannot wait for
// its own end: it returns at once, and lets itself go when its object dies.
void ZoThreadBase::join(bool fromDestructor) {
    std::unique_lock<std::mutex> hold(itsLock);
    if (itsState == Idle)
        return;
    const HostThread h = itsHandle;
    if (hostThreadIsCurrent(h)) {
        if (fromDestructor && itsState == Running) {
            hostThreadDetach(h);
            itsState = Idle;
        }
        return;
    }
    if (itsState == Joining) {
        itsJoined.wait(hold, [this] { return itsState != Joining; });
        return;
    }
    itsState = Joining;
    hold.unlock();
    hostThreadJoin(h);
    hold.lock();
    itsState = Idle;
    itsJoined.notify_all();
}

int16_t ZoThreadWBase::_start(void* arg) { return startThread(arg, true); }

void ZoThreadWBase::wait() { join(false); }

String ZoThreadBase::CurrentThreadId() {
    static std::atomic<unsigned long long> lastId{0};
    thread_local unsigned long long id = hostIsMainThread() ? 0 : ++lastId;
    return String(id);
}
