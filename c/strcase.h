// Internal: the library's byte classes, each defined once: white space (of
// String's trimming and number reading, the dictionaries' key form and the
// INI grammar alike), ASCII lower case, the separators of file names, and
// ASCII letter tests eight bytes at a time for String's case changes, the
// dictionaries' key form and the INI reader. Bytes from 128 up are never
// white space nor letters, whatever the process locale.
#ifndef ZOUT_STRCASE_H
#define ZOUT_STRCASE_H

#include "str.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// White space: the bytes 9-13 (tab, line feed, vertical tab, form feed,
// carriage return) and 32.
inline bool isWhite(unsigned char c) { return c == 32 || unsigned(c - 9) < 5u; }

// A-Z, and c with A-Z turned into a-z.
inline bool isCapital(char c) { return unsigned(c - 'A') < 26u; }
inline char lowerAscii(char c) { return isCapital(c) ? char(c + ('a' - 'A')) : c; }

// Names take "/" wherever they take "\", so native names split alike.
inline bool isSlash(char c) { return c == '\\' || c == '/'; }

namespace ZoStrCase {
// The top bit of each of x's eight bytes that is an ASCII letter from first
// to first + 25 ('A' or 'a'): the byte's high bit clear and its low seven
// bits in the range, tested without carries between the bytes.
inline uint64_t lettersIn(uint64_t x, unsigned char first) {
    constexpr uint64_t Ones = 0x0101010101010101ull, High = 0x8080808080808080ull;
    const uint64_t fromFirst = Ones * uint64_t(0x80 - first), pastLast = Ones * uint64_t(0x7F - (first + 25));
    const uint64_t low = x & ~High;
    return ((low + fromFirst) ^ (low + pastLast)) & ~x & High;
}

// x with each of its bytes that is A-Z turned into a-z.
inline uint64_t lower8(uint64_t x) { return x | (lettersIn(x, 'A') >> 2); }

// Up to eight bytes at p as one number, the bytes past n zero.
inline uint64_t load8(const char* p, std::size_t n) {
    uint64_t x = 0;
    std::memcpy(&x, p, n < 8 ? n : 8);
    return x;
}

// Whether the n bytes at a and at b are equal with A-Z taken as a-z.
inline bool sameFolded(const char* a, const char* b, std::size_t n) {
    for (std::size_t i = 0; i < n; i += 8)
        if (lower8(load8(a + i, n - i)) != lower8(load8(b + i, n - i)))
            return false;
    return true;
}

// Whether n bytes at s hold a capital A-Z.
inline bool hasCapital(const unsigned char* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, s + i, 8);
        if (lettersIn(x, 'A'))
            return true;
    }
    for (; i < n; ++i)
        if (isCapital(char(s[i])))
            return true;
    return false;
}
inline bool hasCapital(const String& s) { return hasCapital(reinterpret_cast<const unsigned char*>(s.C()), s.len()); }
}  // namespace ZoStrCase

#endif
