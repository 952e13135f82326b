// Internal: what the parts of String (str.cpp, strops.cpp, strnum.cpp) share.
#ifndef ZOUT_STRINT_H
#define ZOUT_STRINT_H

#include "chunkset.h"
#include "str.h"
#include "strcase.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

inline uint16_t cutLength(std::size_t n) { return uint16_t(n > String::MaxLength ? String::MaxLength : n); }

// The length of a zero-terminated text that is searched for or compared with.
// Unlike a text that becomes a string, a longer one is not cut to MaxLength:
// it counts as MaxLength + 1 characters (all of them its own), so it never
// occurs in a string nor equals one.
inline uint16_t patternLength(const char* s) {
    const std::size_t n = s ? std::strlen(s) : 0;
    return uint16_t(n > String::MaxLength ? String::MaxLength + 1 : n);
}

// A buffer for length characters, length cut to MaxLength.
inline void String::allocateBuffer() {
    uint16_t n = uint16_t(length);
    ChunkSetType::allocate(n, buf, offset);
    length = n;
}

#endif
