// Internal: the lock that serialises every call of the runtime's calendar
// functions, and a zone switch for the library's own tests and tools.
#ifndef ZOUT_ZOTIMEINT_H
#define ZOUT_ZOTIMEINT_H

#include "zosema.h"

// Defined first among the ordered static objects (c/zostatics.cpp).
extern ZoMutex TimeMutex;

// Sets the time zone (a TZ text; null for the system's zone) under TimeMutex.
void ZoTimeSetZone(const char* tz);

#endif
