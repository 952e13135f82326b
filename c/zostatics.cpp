// The library's static objects that have constructors, all in this one file,
// so that C++ builds them in the order the library relies on and destroys
// them in the reverse order at unload. Objects that rely only on zero fill or
// constant initial values (the heap tables, the buffer lists, the lock flags)
// live with their own facility.
#include "str.h"
#include "zobtree.h"
#include "zodlog.h"
#include "zoini.h"
#include "zolang.h"
#include "zopath.h"
#include "zotimeint.h"

// The ordered static objects, first to last.
ZoMutex TimeMutex;
ZoTheLang ZoLang::curLang;  // refers to ZoIni::EmptySection by address only
const ZoIni ZoIni::EmptyIni;
const ZoIniSection ZoIni::EmptySection;
ZoPath ZoOurDir::dir{String()};
ZoBTreeEntry ZoBTreeEntry::Page0;
ZoDebugLog theDebugLog;
String String::EmptyString;
