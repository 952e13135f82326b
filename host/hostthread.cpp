// Platform layer: pthreads, signal masks and process identity.
#include "hostthread.h"

#include <initializer_list>
#include <new>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

// Threads are started through a heap record that carries the routine and its argument into the
// pthread entry function. The creator owns that record until pthread_create succeeds; from then on
// the new thread frees it. Join, detach and comparison only convert the 64-bit handle back to a
// pthread_t.
static_assert(sizeof(pthread_t) <= sizeof(HostThread), "a pthread_t must fit a HostThread");

namespace {

struct Start {
    void (*routine)(void*);
    void* arg;
};

void* threadMain(void* p) {
    // Copied and freed before the call, so nothing leaks even if the routine ends the thread
    // without returning.
    Start s = *static_cast<Start*>(p);
    delete static_cast<Start*>(p);
    s.routine(s.arg);
    return nullptr;
}

// The signals a thread may leave to others; faults stay deliverable to the
// thread that causes them.
void asyncSignals(sigset_t* set) {
    sigfillset(set);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS})
        sigdelset(set, sig);
}

pthread_t toPthread(HostThread h) { return static_cast<pthread_t>(h); }

}  // namespace

bool hostThreadStart(void (*routine)(void*), void* arg, std::size_t stackSize, bool receiveSignals, bool detached,
                     HostThread* handle) {
    Start* s = new (std::nothrow) Start{routine, arg};
    if (!s)
        return false;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete s;
        return false;
    }
    std::size_t usual = 0;
    if (pthread_attr_getstacksize(&attr, &usual) == 0 && stackSize > usual) {
        // Rounded up to whole pages: with 4096-byte pages, 10000000 becomes 2442 pages, 10002432
        // bytes.
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        pthread_attr_setstacksize(&attr, (stackSize + page - 1) / page * page);
    }
    pthread_attr_setdetachstate(&attr, detached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE);

    // The new thread inherits the creator's mask, so block while creating it.
    sigset_t blocked, old;
    if (!receiveSignals) {
        asyncSignals(&blocked);
        pthread_sigmask(SIG_BLOCK, &blocked, &old);
    }
    pthread_t t;
    // The routine may run, even finish, before *handle is written, so it must not rely on it.
    const int rc = pthread_create(&t, &attr, threadMain, s);
    if (!receiveSignals)
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread took the record over, so it is still ours to free.
        delete s;
        return false;
    }
    *handle = static_cast<HostThread>(t);
    return true;
}

void hostThreadJoin(HostThread handle) { pthread_join(toPthread(handle), nullptr); }

void hostThreadDetach(HostThread handle) { pthread_detach(toPthread(handle)); }

bool hostThreadIsCurrent(HostThread handle) { return pthread_equal(toPthread(handle), pthread_self()) != 0; }

// On Linux the initial thread's id equals the process id.
bool hostIsMainThread() { return gettid() == getpid(); }

uint16_t hostCurrentTask() {
    const auto pid = static_cast<uint32_t>(getpid());
    // Pids below 65536 stay unchanged; 70000 (0x11170) gives 0x1171, 4465.
    return static_cast<uint16_t>(pid ^ (pid >> 16));
}
