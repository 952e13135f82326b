// Raising ZoErr: ZoThrow with its "%s" rule, ZoCheckNew and ZoStrError.
#include "zoerr.h"

#include "hosttext.h"

#include <cstring>

String ZoStrError() { return String(hostErrorText(hostErrno())); }

void ZoThrow(const String& msg) {
    const char* text = msg.CString();
    uint16_t n = msg.len();
    for (uint16_t i = 0; i + 1 < n; ++i) {
        if (text[i] == '%' && text[i + 1] == 's') {
            String full(text, i);
            full << ZoStrError() << String(text + i + 2, uint16_t(n - i - 2));
            throw ZoErr(full);
        }
    }
    throw ZoErr(msg);
}

void ZoThrow(const char* msg) {
    if (!msg)
        throw ZoErr(ZoStrError());
    ZoThrow(String(msg));
}

// The message comes from storage set aside at load, so raising it needs no
// memory (building it as a String would ask the exhausted storage again).
void* ZoCheckNew(void* p) {
    if (!p)
        throw ZoErr(String(String::OutOfMemoryText()));
    return p;
}
