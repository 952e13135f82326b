// ZoErr, the exception the library throws; raising it is in zothrow.cpp.
#include "zoerr.h"

ZoErr::ZoErr(const char* aMsg) : message(aMsg) {}
ZoErr::ZoErr(const String& aMsg) : message(aMsg) {}
ZoErr::ZoErr(const ZoErr& other) : message(other.message) {}
ZoErr& ZoErr::operator=(const ZoErr& other) {
    message = other.message;
    return *this;
}
ZoErr::~ZoErr() = default;
