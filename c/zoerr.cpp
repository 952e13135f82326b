// ZoErr, and the library's static objects that have constructors.
//
// They are all defined in this file so that C++ builds them in the order the
// library relies on, and destroys them in the reverse order at unload. Objects
// that rely only on zero fill or constant initial values (the heap tables, the
// buffer lists, the lock flags) live with their own facility.
#include "zoerr.h"
#include "zobtree.h"
#include "zoini.h"
#include "zopath.h"
#include "zotimeint.h"

ZoErr::ZoErr(const char* aMsg) : message(aMsg) {}
ZoErr::ZoErr(const String& aMsg) : message(aMsg) {}
ZoErr::ZoErr(const ZoErr& other) : message(other.message) {}
ZoErr& ZoErr::operator=(const ZoErr& other) {
    message = other.message;
    return *this;
}
ZoErr::~ZoErr() = default;

// The ordered static objects, first to last.
ZoMutex TimeMutex;
// (the current catalogue language comes here)
const ZoIni ZoIni::EmptyIni;
const ZoIniSection ZoIni::EmptySection;
ZoPath ZoOurDir::dir{String()};
ZoBTreeEntry ZoBTreeEntry::Page0;
String String::EmptyString;
