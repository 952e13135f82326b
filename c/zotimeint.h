// Internal: the lock that serialises every call of the runtime's calendar
// functions, the narrowing of the host's times to the library's count, and a
// zone switch for the library's own tests and tools.
#ifndef ZOUT_ZOTIMEINT_H
#define ZOUT_ZOTIMEINT_H

#include "zosema.h"

#include <cstdint>

// Defined first among the ordered static objects (c/zostatics.cpp).
extern ZoMutex TimeMutex;

// A host time (64-bit seconds) in the library's signed 32-bit count; -1
// when it does not fit.
inline int32_t narrowTime(int64_t t) { return t < INT32_MIN || t > INT32_MAX ? -1 : static_cast<int32_t>(t); }

// Sets the time zone (a TZ text; null for the system's zone) under TimeMutex.
void ZoTimeSetZone(const char* tz);

#endif
