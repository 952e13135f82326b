// ZoArrayBase: allocation and release through the typed hooks.
#include "zoarray.h"

#include "zoerr.h"

void ZoArrayBase::aloc(uint16_t n) {
    del();
    nn = n;
    if (n > 0) {
        _ZoArrayDoAloc();
        if (!d)
            nn = 0;
        ZoCheckNew(d);
    }
}

void ZoArrayBase::del() {
    if (d) {
        _ZoArrayDoDel();
        d = nullptr;
        nn = 0;
    }
}
