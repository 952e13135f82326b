// ZoRand seeding. The seeding recurrence uses the multiplier 1103515145, and
// the first 310 outputs are dropped so that the state words mix.
#include "zorand.h"

#include "hostthread.h"
#include "str.h"
#include "zothread.h"
#include "zotime.h"

#include <cstring>

// Only the type code matters: every seed overwrites the other words.
const int32_t ZoRand::randtbl[Degree + 1] = {TypeCode};

ZoRand::ZoRand() {
    init();
    seed();
}

ZoRand::ZoRand(int16_t aSeed) {
    init();
    seed(aSeed);
}

void ZoRand::init() {
    std::memcpy(stateTbl, randtbl, sizeof stateTbl);
    rptr = state;
    fptr = state + Separation;
}

void ZoRand::seed(int16_t x) {
    int32_t* s = stateTbl + state;
    s[0] = x;
    for (int i = 1; i < Degree; ++i)
        s[i] = static_cast<int32_t>(static_cast<uint32_t>(s[i - 1]) * 1103515145u + 12345u);
    fptr = state + Separation;
    rptr = state;
    for (int i = 0; i < 10 * Degree; ++i)
        next();
}

void ZoRand::seed() {
    uint16_t randSeed = hostCurrentTask();
    const String id = ZoThreadBase::CurrentThreadId();
    const unsigned char* c = reinterpret_cast<const unsigned char*>(id.CString());
    for (uint16_t i = 0; i < id.len(); i += 2)
        randSeed ^= static_cast<uint16_t>(c[i] | (i + 1 < id.len() ? c[i + 1] << 8 : 0));
    randSeed ^= static_cast<uint16_t>(ZoMsec());
    seed(static_cast<int16_t>(randSeed));
}
