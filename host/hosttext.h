// Platform layer: the runtime's error texts, and the byte helpers that the
// platform layer's files share (each defined here once).
#ifndef ZOUT_HOSTTEXT_H
#define ZOUT_HOSTTEXT_H

#include <cstddef>

int hostErrno();
void hostSetErrno(int e);
// The runtime's description of error e, valid until the calling thread's next call.
const char* hostErrorText(int e);

// c with A-Z turned into a-z; other bytes as they are.
inline char hostLowerAscii(char c) { return unsigned(c - 'A') < 26u ? char(c + ('a' - 'A')) : c; }

// Case-insensitive (ASCII) comparison of n bytes: the difference of the first
// pair of bytes that differ once lower-cased, or 0.
int hostMemICmp(const void* a, const void* b, std::size_t n);
// The first byte equal to c among n bytes at p, or null.
const void* hostMemChr(const void* p, int c, std::size_t n);

#endif
