// ZoRand: a pseudo-random generator that carries its own state, the additive
// feedback generator x[n] = x[n-31] + x[n-3] (mod 2^32) returning x[n] / 2.
// A given 16-bit seed always yields the same sequence; without a seed it
// seeds itself from the process, the thread and the millisecond tick.
// Positions are kept as indexes, so copies are independent generators that
// continue from the same point.
#ifndef ZOUT_ZORAND_H
#define ZOUT_ZORAND_H

#include "zonocopy.h"

#include <cstdint>

class ZO_API ZoRand {
public:
    ZoRand();               // init, then the automatic seed
    ZoRand(int16_t aSeed);  // init, then seed(aSeed)

    void init();           // loads the fixed table; a seed must follow
    void seed(int16_t x);  // 65535 and -1 are the same seed
    void seed();           // from the process, the thread identity and the tick

    // The next number, 0 to 2^31 - 1.
    uint32_t next() {
        uint32_t sum = static_cast<uint32_t>(stateTbl[fptr]) + static_cast<uint32_t>(stateTbl[rptr]);
        stateTbl[fptr] = static_cast<int32_t>(sum);
        if (++fptr == end_ptr) {
            fptr = state;
            ++rptr;
        } else if (++rptr == end_ptr) {
            rptr = state;
        }
        return sum >> 1;
    }
    // from + next() mod (to - from + 1), in 32-bit unsigned arithmetic, so a
    // range with to below from wraps around; the whole 32-bit range (to - from
    // + 1 == 0 mod 2^32) gives from + next().
    uint32_t next(uint32_t from, uint32_t to) {
        const uint32_t span = to - from + 1;
        return span ? from + next() % span : from + next();
    }
    // 0 to n - 1; 0 for n = 1, and the whole range of next() for n = 0.
    uint32_t next(uint32_t n) { return next(0, n - 1); }

    uint32_t operator()() { return next(); }
    uint32_t operator()(uint32_t n) { return next(n); }
    uint32_t operator()(uint32_t from, uint32_t to) { return next(from, to); }

private:
    enum : uint8_t { TypeCode = 3, Degree = 31, Separation = 3 };
    // Word 0 holds the type code; the state words are 1 to 31.
    enum : uint8_t { state = 1, end_ptr = state + Degree };

    static const int32_t randtbl[Degree + 1];

    int32_t stateTbl[Degree + 1];
    uint8_t fptr;  // index of the front word
    uint8_t rptr;  // index of the rear word, Separation behind the front
};

#endif
