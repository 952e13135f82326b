// Platform layer: whether the calling process has only one thread.
//
// While it has, nothing can contend for a lock, so the library's own pool
// locks are taken and given back with plain loads and stores instead of
// atomic read-modify-write instructions. The answer can only turn from true
// to false by the process starting a thread, which no guarded section does.
#ifndef ZOUT_HOSTSOLO_H
#define ZOUT_HOSTSOLO_H

#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
inline bool hostSingleThreaded() { return __libc_single_threaded != 0; }
#else
inline bool hostSingleThreaded() { return false; }
#endif

#endif
