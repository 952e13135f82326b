// Platform layer: POSIX threads with a chosen stack and signal mask, the
// identity of the calling thread, and a 16-bit value for the running process.
#ifndef ZOUT_HOSTTHREAD_H
#define ZOUT_HOSTTHREAD_H

#include <cstddef>
#include <cstdint>

using HostThread = uint64_t;  // the host's handle of a started thread

// Runs routine(arg) on a new thread with at least stackSize bytes of stack
// (never less than the host's default). Without receiveSignals the thread
// starts with the asynchronous signals blocked, so they go to other threads.
// A detached thread cleans up after itself; a joinable one must be joined or
// detached. False, with nothing started, when the host refuses the thread.
bool hostThreadStart(void (*routine)(void*), void* arg, std::size_t stackSize, bool receiveSignals, bool detached,
                     HostThread* handle);
void hostThreadJoin(HostThread handle);
void hostThreadDetach(HostThread handle);
bool hostThreadIsCurrent(HostThread handle);

bool hostIsMainThread();

// The pid folded to 16 bits: processes running at the same time mostly differ,
// but pids more than 65535 apart can share a value.
uint16_t hostCurrentTask();

#endif
