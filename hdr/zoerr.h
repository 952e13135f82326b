// ZoErr, the one exception the library throws, and the functions that raise
// it. Every failure the library detects itself arrives as a ZoErr by value.
#ifndef ZOUT_ZOERR_H
#define ZOUT_ZOERR_H

#include "str.h"

class ZO_API ZoErr {
public:
    String message;

    ZoErr(const char* aMsg);
    ZoErr(const String& aMsg);
    ZoErr(const ZoErr& other);
    ZoErr& operator=(const ZoErr& other);
    ~ZoErr();

    const String& msg() const { return message; }
};

// Throws a ZoErr; the first "%s" in msg is replaced by ZoStrError().
[[noreturn]] ZO_API void ZoThrow(const String& msg);
// A null msg throws the text of the last system error alone.
[[noreturn]] ZO_API void ZoThrow(const char* msg);
// Returns p, or throws "Out of memory" when p is null.
ZO_API void* ZoCheckNew(void* p);
// The runtime's description of the current errno.
ZO_API String ZoStrError();

template <class T> inline T* ZoCheckNew(T* p) { return static_cast<T*>(ZoCheckNew(static_cast<void*>(p))); }

#endif
