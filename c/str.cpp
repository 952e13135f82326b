// String: construction, assignment, appending, comparison and access, and
// StringBuf. The text operations are in strops.cpp, the number conversions
// in strnum.cpp. The buffers come from ChunkSetType (chunkset.h); the empty
// string has none.
#include "str.h"

#include "chunkset.h"
#include "hosttext.h"
#include "strint.h"
#include "zoerr.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {  // Index of the first byte that differs among n, or n. From 256
// bytes on, the widest loads the processor has (asked at load): with AVX-512
// 128 and then 64 bytes at a time, with AVX2 128 and then 32 (shorter texts
// measured slower that way than with SSE2); else sixty-four, then sixteen
// bytes at a time where the machine has SSE2 (every x86-64 does), else
// eight. What is left over is read as one more block ending at the last byte,
// overlapping bytes already found equal, so that few branches depend on the
// length.
inline std::size_t firstInWord(uint64_t x, uint64_t y) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return std::size_t(__builtin_ctzll(x ^ y)) / 8;
#else
    return std::size_t(__builtin_clzll(x ^ y)) / 8;
#endif
}

inline bool wordsDiffer(const unsigned char* a, const unsigned char* b, std::size_t at, std::size_t& where) {
    uint64_t x, y;
    std::memcpy(&x, a + at, 8);
    std::memcpy(&y, b + at, 8);
    if (x == y)
        return false;
    where = at + firstInWord(x, y);
    return true;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define ZOUT_WIDE_COMPARE 1
// The blocks of W bytes from i on: the first that has a differing byte gives
// its index; a block past the end is read ending at the last byte instead,
// overlapping bytes already found equal. differ(at) has a bit set for each
// byte of the block at `at` that differs.
template <std::size_t W, class Differ>
__attribute__((always_inline)) inline std::size_t blocksToTheEnd(std::size_t i, std::size_t n, Differ differ) {
    for (;; i += W) {
        if (i + W > n) {
            if (i == n)
                return n;
            i = n - W;
        }
        if (const uint64_t bits = differ(i))
            return i + std::size_t(__builtin_ctzll(bits));
        if (i + W == n)
            return n;
    }
}

enum class WideLoads { None, Avx2, Avx512 };
// Still None while static initialisers run before this one: they take the
// SSE2 blocks.
const WideLoads Wide = [] {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw"))
        return WideLoads::Avx512;
    return __builtin_cpu_supports("avx2") ? WideLoads::Avx2 : WideLoads::None;
}();

__attribute__((target("avx2"))) inline __m256i same32(const unsigned char* a, const unsigned char* b, std::size_t at) {
    return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + at)),
                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + at)));
}

// n is at least 128: 128 bytes a step while they are equal, then 32.
__attribute__((target("avx2"))) std::size_t firstDifferenceAvx2(const unsigned char* a, const unsigned char* b,
                                                                std::size_t n) {
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        const __m256i all = _mm256_and_si256(_mm256_and_si256(same32(a, b, i), same32(a, b, i + 32)),
                                             _mm256_and_si256(same32(a, b, i + 64), same32(a, b, i + 96)));
        if (unsigned(_mm256_movemask_epi8(all)) != 0xFFFFFFFFu)
            break;
    }
    return blocksToTheEnd<32>(
        i, n, [&](std::size_t at) __attribute__((target("avx2"))) {
            return uint64_t(~unsigned(_mm256_movemask_epi8(same32(a, b, at))));
        });
}

#define ZOUT_AVX512 __attribute__((target("avx512f,avx512bw")))
ZOUT_AVX512 inline __m512i differ64(const unsigned char* a, const unsigned char* b, std::size_t at) {
    return _mm512_xor_si512(_mm512_loadu_si512(a + at), _mm512_loadu_si512(b + at));
}

// n is at least 128: 128 bytes a step while they are equal (whether any of
// them differs is one test of the two blocks' differences OR-ed), then 64.
ZOUT_AVX512 std::size_t firstDifferenceAvx512(const unsigned char* a, const unsigned char* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 128 <= n; i += 128) {
        const __m512i any = _mm512_or_si512(differ64(a, b, i), differ64(a, b, i + 64));
        if (_mm512_test_epi64_mask(any, any))
            break;
    }
    return blocksToTheEnd<64>(i, n, [&](std::size_t at) ZOUT_AVX512 {
        return uint64_t(_mm512_cmpneq_epi8_mask(_mm512_loadu_si512(a + at), _mm512_loadu_si512(b + at)));
    });
}
#undef ZOUT_AVX512
#endif

// Kept out of line and apart from the wide choices: compiled together, the
// short texts' path measured 20 % slower.
__attribute__((noinline)) std::size_t firstDifferenceShort(const unsigned char* a, const unsigned char* b,
                                                           std::size_t n) {
    std::size_t i = 0, where;
#ifdef __SSE2__
    if (n >= 16) {
        auto same = [&](std::size_t at) {
            return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + at)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + at)));
        };
        for (; i + 64 <= n; i += 64) {
            __m128i all =
                _mm_and_si128(_mm_and_si128(same(i), same(i + 16)), _mm_and_si128(same(i + 32), same(i + 48)));
            if (_mm_movemask_epi8(all) != 0xFFFF)
                break;
        }
        for (;; i += 16) {
            if (i + 16 > n) {
                if (i == n)
                    return n;
                i = n - 16;
            }
            const unsigned mask = unsigned(_mm_movemask_epi8(same(i)));
            if (mask != 0xFFFF)
                return i + std::size_t(__builtin_ctz(~mask));
            if (i + 16 == n)
                return n;
        }
    }
#endif
    if (n >= 8) {
        for (; i + 8 <= n; i += 8)
            if (wordsDiffer(a, b, i, where))
                return where;
        return i < n && wordsDiffer(a, b, n - 8, where) ? where : n;
    }
    if (n >= 4) {
        uint32_t x, y;
        std::memcpy(&x, a, 4);
        std::memcpy(&y, b, 4);
        if (x == y) {
            std::memcpy(&x, a + n - 4, 4);
            std::memcpy(&y, b + n - 4, 4);
            if (x == y)
                return n;
            i = n - 4;
        }
    }
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

inline std::size_t firstDifference(const unsigned char* a, const unsigned char* b, std::size_t n) {
#ifdef ZOUT_WIDE_COMPARE
    if (n >= 256 && Wide != WideLoads::None)
        return Wide == WideLoads::Avx512 ? firstDifferenceAvx512(a, b, n) : firstDifferenceAvx2(a, b, n);
#endif
    return firstDifferenceShort(a, b, n);
}

// The first and the last sizeof(Word) of n bytes, sizeof(Word) <= n <= 2 *
// sizeof(Word), in two loads and two stores that may overlap.
template <class Word> inline void copyEnds(unsigned char* to, const unsigned char* from, std::size_t n) {
    Word head, tail;
    std::memcpy(&head, from, sizeof head);
    std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
    std::memcpy(to, &head, sizeof head);
    std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
}

// Copies n bytes that do not overlap. Most strings are short: up to sixteen
// bytes are moved inline, so that building or copying one makes no call.
inline void copyBytes(unsigned char* to, const unsigned char* from, std::size_t n) {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        copyEnds<uint64_t>(to, from, n);
    } else if (n >= 4) {
        copyEnds<uint32_t>(to, from, n);
    } else if (n) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// The n characters of a new string's buffer, and the zero after them.
inline void putText(unsigned char* buf, const unsigned char* from, uint32_t n) {
    if (n) {
        copyBytes(buf, from, n);
        buf[n] = 0;
    }
}

// A string showing the set-aside "Out of memory" text lets go of it before
// it changes: that text is never written.
inline void leaveSetAsideText(unsigned char*& buf, uint16_t& offset) {
    if (buf == ChunkSetType::OutOfMemoryBuf) {
        buf = ChunkSetType::EmptyBuf;
        offset = 0;
    }
}
}  // namespace

String::String() : buf(ChunkSetType::EmptyBuf), length(0), offset(0) {}

String::String(const char* s) : length(s ? cutLength(std::strlen(s)) : 0) {
    allocateBuffer();
    putText(buf, reinterpret_cast<const unsigned char*>(s), length);
}

String::String(const char* s, uint16_t n) : length(s ? n : 0) {
    allocateBuffer();
    putText(buf, reinterpret_cast<const unsigned char*>(s), length);
}

String::String(char c, uint16_t n) : length(n) {
    allocateBuffer();
    if (length) {
        std::memset(buf, static_cast<unsigned char>(c), length);
        buf[length] = 0;
    }
}

String::String(const String& other) : length(other.length) {
    if (other.buf == ChunkSetType::OutOfMemoryBuf) {  // shown, not copied
        buf = other.buf;
        offset = other.offset;
        return;
    }
    allocateBuffer();
    putText(buf, other.buf, length);  // not length + 1: a StringBuf's text may have no zero after it
}

String::String(String&& other) noexcept : buf(other.buf), length(other.length), offset(other.offset) {
    other.buf = ChunkSetType::EmptyBuf;
    other.length = other.offset = 0;
}

String::String(OutOfMemoryText)
    : buf(ChunkSetType::OutOfMemoryBuf), length(ChunkSetType::OutOfMemoryLen), offset(ChunkSetType::OutOfMemoryOffset) {
}

void String::own() {
    if (buf != ChunkSetType::OutOfMemoryBuf)
        return;
    uint16_t n = length;
    buf = ChunkSetType::EmptyBuf;
    offset = length = 0;
    ChunkSetType::allocate(n, buf, offset);  // may raise, leaving this empty
    std::memcpy(buf, ChunkSetType::OutOfMemoryBuf, n);
    buf[n] = 0;
    length = n;
}

String::String(short N) { DecimalString(uint64_t(int64_t(N)), N < 0); }
String::String(int N) { DecimalString(uint64_t(int64_t(N)), N < 0); }
String::String(long N) { DecimalString(uint64_t(int64_t(N)), N < 0); }
String::String(long long N) { DecimalString(uint64_t(N), N < 0); }
String::String(unsigned short N) { DecimalString(N, 0); }
String::String(unsigned int N) { DecimalString(N, 0); }
String::String(unsigned long N) { DecimalString(N, 0); }
String::String(unsigned long long N) { DecimalString(N, 0); }

String::~String() { ChunkSetType::deallocate(buf, offset); }

// Fills a string that has no buffer yet with the decimal text of N, or of
// its two's-complement negation with a leading "-" when Neg is set.
void String::DecimalString(uint64_t N, int Neg) {
    if (Neg)
        N = ~N + 1;
    char scratch[24];
    char* p = scratch + sizeof scratch;
    do {
        *--p = char('0' + N % 10);
        N /= 10;
    } while (N);
    if (Neg)
        *--p = '-';
    length = uint16_t(scratch + sizeof scratch - p);
    allocateBuffer();
    std::memcpy(buf, p, length);
    buf[length] = 0;
}

// s may lie inside this string's own buffer: room is only replaced when the
// new text is longer than the old one, which a piece of it never is.
void String::assign(const unsigned char* s, uint16_t n) {
    leaveSetAsideText(buf, offset);
    ChunkSetType::reallocate(buf, offset, n);
    ZoStrImpl::fit(buf, offset, n > length ? n : length);  // s may lie in the old text
    length = n;
    if (offset) {
        std::memmove(buf, s, n);
        buf[n] = 0;
    }
    ZoStrImpl::fit(buf, offset, n);
}

String& String::operator=(const String& other) {
    if (this != &other)
        assign(other.buf, other.length);
    return *this;
}

// The buffer rule of assignment holds: a buffer with room keeps the text
// (copied, as no allocation is needed), and only one without room is
// replaced, here by other's. Either way other ends up empty.
String& String::moveAssign(String& other) noexcept {
    if (this == &other)
        return *this;
    leaveSetAsideText(buf, offset);
    if (other.length <= room()) {
        if (offset) {
            ZoStrImpl::fit(buf, offset, other.length);
            std::memcpy(buf, other.buf, other.length);
            buf[other.length] = 0;
        }
        length = other.length;
        ChunkSetType::deallocate(other.buf, other.offset);
    } else {
        ChunkSetType::deallocate(buf, offset);
        buf = other.buf;
        length = other.length;
        offset = other.offset;
    }
    other.buf = ChunkSetType::EmptyBuf;
    other.length = other.offset = 0;
    return *this;
}

String& String::operator=(const char* s) {
    assign(reinterpret_cast<const unsigned char*>(s ? s : ""), s ? cutLength(std::strlen(s)) : 0);
    return *this;
}

String& String::append(const unsigned char* s, uint16_t n) {
    if (n == 0)
        return *this;
    // Room in the slot: the text grows in place. A piece of this very string
    // lies before the end of its text, so it cannot overlap where it goes.
    const unsigned grown = unsigned(length) + n;
    if (grown <= ChunkSetType::maxLen(buf, offset)) {
        ZoStrImpl::fit(buf, offset, uint16_t(grown));
        unsigned char* to = buf + length;
        if (n == 1)
            *to = *s;
        else
            std::memcpy(to, s, n);
        length = uint16_t(grown);
        buf[grown] = 0;
        return *this;
    }
    // Appending a piece of this string: find it again after the buffer moves.
    const bool own = s >= buf && s <= buf + length;
    const std::size_t from = own ? std::size_t(s - buf) : 0;
    const uint16_t oldLen = uint16_t(length);
    uint16_t newLen = oldLen;
    ChunkSetType::reallocate(buf, offset, newLen, n);
    length = newLen;
    if (own)
        s = buf + from;
    std::memmove(buf + oldLen, s, newLen - oldLen);
    buf[newLen] = 0;
    return *this;
}

String& String::appendText(const char* s) {
    if (!s || !*s)
        return *this;
    return append(reinterpret_cast<const unsigned char*>(s), s[1] ? cutLength(std::strlen(s)) : 1);
}

String String::operator+(const String& other) const {
    String result(*this);
    return result << other;
}

String String::operator+(const char* s) const {
    String result(*this);
    return result << s;
}

String operator+(const char* s, const String& other) {
    String result(s);
    return result << other;
}

namespace {
// ZoStrImpl::byteOrder of byte runs whose first `from` bytes are equal.
inline int byteOrderFrom(const unsigned char* a, uint16_t aLen, const unsigned char* b, uint16_t bLen,
                         std::size_t from) {
    const std::size_t n = aLen < bLen ? aLen : bLen;
    const std::size_t i = from + firstDifference(a + from, b + from, n - from);
    if (i < n)
        return int(a[i]) - int(b[i]);
    return aLen == bLen ? 0 : (aLen < bLen ? -1 : 1);
}
}  // namespace

int ZoStrImpl::byteOrderPast8(const unsigned char* a, uint16_t aLen, const unsigned char* b, uint16_t bLen) {
    return byteOrderFrom(a, aLen, b, bLen, 8);
}

int String::compare(const unsigned char* s, uint16_t sLen, int caseSensitive) const {
    if (caseSensitive)
        return byteOrderFrom(buf, length, s, sLen, 0);
    uint16_t n = length < sLen ? length : sLen;
    if (n > 0)
        if (int r = hostMemICmp(buf, s, n))
            return r;
    return length == sLen ? 0 : (length < sLen ? -1 : 1);
}

int String::compare(const char* s, int caseSensitive) const {
    if (!s)
        s = "";
    return compare(reinterpret_cast<const unsigned char*>(s), patternLength(s), caseSensitive);
}

void String::set(uint16_t index, char newchar) {
    if (index >= 1 && index <= length) {
        own();
        buf[index - 1] = static_cast<unsigned char>(newchar);
    }
}

char String::get(uint16_t index) const { return index >= 1 && index <= length ? char(buf[index - 1]) : 0; }

uint16_t String::ToCString(char* buffer, uint16_t buffer_size) const {
    if (!buffer || buffer_size == 0)
        return 0;
    uint16_t n = length < buffer_size - 1u ? uint16_t(length) : uint16_t(buffer_size - 1);
    std::memcpy(buffer, buf, n);
    buffer[n] = 0;
    return n;
}

StringBuf::StringBuf(uint16_t n) {
    ChunkSetType::reallocate(str.buf, str.offset, n);
    str.length = n > String::MaxLength ? String::MaxLength : n;
    ZoStrImpl::fit(str.buf, str.offset, str.length);
    bufLen = str.length;
    if (str.offset)
        str.buf[str.length] = 0;
}

int StringBuf::shrinkTo(uint16_t n) {
    if (n > bufLen)
        return 0;
    str.length = n;
    return 1;
}

String::String(Uninit, uint16_t n) : length(n) {
    allocateBuffer();
    if (length)
        buf[length] = 0;
}
