// String: construction, assignment, appending, comparison and access; then,
// in the second half, the text operations and number conversions.
// The buffers come from ChunkSetType (chunkset.h); the empty string has none.
#include "str.h"

#include "chunkset.h"
#include "hostnum.h"
#include "hosttext.h"
#include "zoerr.h"

#include <cstring>
#include <memory>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
uint16_t cutLength(std::size_t n) { return uint16_t(n > String::MaxLength ? String::MaxLength : n); }

// The length of a zero-terminated text that is searched for or compared with.
// Unlike a text that becomes a string, a longer one is not cut to MaxLength:
// it counts as MaxLength + 1 characters (all of them its own), so it never
// occurs in a string nor equals one.
uint16_t patternLength(const char* s) {
    const std::size_t n = s ? std::strlen(s) : 0;
    return uint16_t(n > String::MaxLength ? String::MaxLength + 1 : n);
}

// Index of the first byte that differs among n, or n. Sixty-four, then
// sixteen bytes at a time where the machine has SSE2 (every x86-64 does),
// else eight; what is left over is read as one more block ending at the last
// byte, overlapping bytes already found equal, so that few branches depend
// on the length.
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

std::size_t firstDifference(const unsigned char* a, const unsigned char* b, std::size_t n) {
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
}  // namespace

String::String() : buf(ChunkSetType::EmptyBuf), length(0), offset(0) {}

String::String(const char* s) : String(s, s ? cutLength(std::strlen(s)) : 0) {}

String::String(const char* s, uint16_t n) : length(s ? n : 0) {
    ChunkSetType::allocate(length, buf, offset);
    if (length) {
        std::memcpy(buf, s, length);
        buf[length] = 0;
    }
}

String::String(char c, uint16_t n) : length(n) {
    ChunkSetType::allocate(length, buf, offset);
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
    ChunkSetType::allocate(length, buf, offset);
    if (length) {
        std::memcpy(buf, other.buf, length);
        buf[length] = 0;
    }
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
    ChunkSetType::allocate(length, buf, offset);
    std::memcpy(buf, p, length);
    buf[length] = 0;
}

// s may lie inside this string's own buffer: room is only replaced when the
// new text is longer than the old one, which a piece of it never is.
void String::assign(const unsigned char* s, uint16_t n) {
    if (buf == ChunkSetType::OutOfMemoryBuf) {  // the set-aside text stays where it is
        buf = ChunkSetType::EmptyBuf;
        offset = 0;
    }
    ChunkSetType::reallocate(buf, offset, n);
    length = n;
    if (offset) {
        std::memmove(buf, s, n);
        buf[n] = 0;
    }
}

String& String::operator=(const String& other) {
    if (this != &other)
        assign(other.buf, other.length);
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
    uint16_t oldLen = length;
    ChunkSetType::reallocate(buf, offset, length, n);
    if (own)
        s = buf + from;
    std::memmove(buf + oldLen, s, length - oldLen);
    buf[length] = 0;
    return *this;
}

String& String::appendText(const char* s) {
    static_assert(offsetof(ChunkHeadType, SlotSize) == SlotSizeAt && offsetof(ChunkType, H) == 0,
                  "room() reads the slot size where the chunk header keeps it");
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

int String::compare(const unsigned char* s, uint16_t sLen, int caseSensitive) const {
    uint16_t n = length < sLen ? length : sLen;
    if (n > 0) {
        if (caseSensitive) {
            std::size_t i = firstDifference(buf, s, n);
            if (i < n)
                return int(buf[i]) - int(s[i]);
        } else if (int r = hostMemICmp(buf, s, n)) {
            return r;
        }
    }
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
    uint16_t n = length < buffer_size - 1 ? length : uint16_t(buffer_size - 1);
    std::memcpy(buffer, buf, n);
    buffer[n] = 0;
    return n;
}

StringBuf::StringBuf(uint16_t n) {
    ChunkSetType::reallocate(str.buf, str.offset, n);
    str.length = n > String::MaxLength ? String::MaxLength : n;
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

// ---------------------------------------------------------------------------
// Text operations: sub-strings, searching, trimming, case, hex coding,
// splitting, replacing and number conversions. All of them work on bytes;
// white space and letters are ASCII only, whatever the process locale.

namespace {
inline bool isWhite(unsigned char c) { return c == 32 || unsigned(c - 9) < 5u; }

// Flips the case of the ASCII letters from first to first + 25 ('A' or 'a')
// among n bytes of in, writing them to out (which may be in). Eight bytes at
// a time: a byte is flipped when its high bit is clear and its low seven
// bits lie in the range, both tested in each byte's top bit without carries.
void flipCase(const unsigned char* in, unsigned char* out, std::size_t n, unsigned char first) {
    constexpr uint64_t Ones = 0x0101010101010101ull, High = 0x8080808080808080ull;
    const uint64_t fromFirst = Ones * uint64_t(0x80 - first), pastLast = Ones * uint64_t(0x7F - (first + 25));
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, in + i, 8);
        uint64_t low = x & ~High;
        uint64_t inRange = ((low + fromFirst) ^ (low + pastLast)) & ~x & High;
        x ^= inRange >> 2;
        std::memcpy(out + i, &x, 8);
    }
    for (; i < n; ++i)
        out[i] = unsigned(in[i] - first) < 26u ? in[i] ^ 0x20 : in[i];
}

inline const unsigned char* bytesOf(const char* s) { return reinterpret_cast<const unsigned char*>(s); }
inline uint16_t zlen(const char* s) { return s ? cutLength(std::strlen(s)) : 0; }

constexpr std::size_t NotFound = std::size_t(-1);

// A byte sequence read forwards (step 1) or backwards (step -1) from base.
struct Bytes {
    const unsigned char* base;
    std::ptrdiff_t step;
    unsigned char operator[](std::size_t k) const { return base[std::ptrdiff_t(k) * step]; }
};

// Finds one pattern in texts, forwards or backwards, in linear time. The
// quick scan looks for the pattern's first byte (memchr going forwards),
// checks its last byte, then the whole candidate. When whole-candidate
// checks start costing more than the text they pass over, the rest of the
// text is searched with Knuth-Morris-Pratt, whose table is built once.
class Finder {
public:
    Finder(const unsigned char* p, std::size_t m) : pat(p), m(m) {}

    // Index of the first occurrence in t[0, n), or NotFound.
    std::size_t first(const unsigned char* t, std::size_t n);
    // Index of the start of the last occurrence in t[0, n), or NotFound.
    std::size_t last(const unsigned char* t, std::size_t n);

private:
    bool tooCostly(std::size_t work, std::size_t passed) const { return work > passed + 4 * m + 64; }
    std::size_t kmp(Bytes t, std::size_t n, Bytes p, const uint16_t* border) const;
    const uint16_t* borders(std::unique_ptr<uint16_t[]>& table, Bytes p) const;

    const unsigned char* pat;
    std::size_t m;  // at least 1
    std::unique_ptr<uint16_t[]> forward, backward;
};

std::size_t Finder::first(const unsigned char* t, std::size_t n) {
    if (n < m)
        return NotFound;
    const std::size_t lastStart = n - m;
    const unsigned char head = pat[0], tail = pat[m - 1];
    std::size_t i = 0, work = 0;
    while (i <= lastStart) {
        const void* hit = hostMemChr(t + i, head, lastStart - i + 1);
        if (!hit)
            return NotFound;
        i = std::size_t(static_cast<const unsigned char*>(hit) - t);
        if (t[i + m - 1] == tail) {
            if (m <= 2 || std::memcmp(t + i + 1, pat + 1, m - 2) == 0)
                return i;
            work += m;
        }
        ++i;
        if (tooCostly(work, i)) {
            std::size_t k = kmp(Bytes{t + i, 1}, n - i, Bytes{pat, 1}, borders(forward, Bytes{pat, 1}));
            return k == NotFound ? NotFound : i + k;
        }
    }
    return NotFound;
}

std::size_t Finder::last(const unsigned char* t, std::size_t n) {
    if (n < m)
        return NotFound;
    const unsigned char head = pat[0], tail = pat[m - 1];
    std::size_t i = n - m + 1, work = 0;  // candidates left: starts 0 .. i-1
    while (i > 0) {
        --i;
        if (t[i] != head || t[i + m - 1] != tail)
            continue;
        if (m <= 2 || std::memcmp(t + i + 1, pat + 1, m - 2) == 0)
            return i;
        work += m;
        if (tooCostly(work, n - m - i)) {
            // Searching the reversed text for the reversed pattern: the first
            // hit there is the last one here.
            std::size_t span = i + m - 1;
            Bytes rp{pat + m - 1, -1};
            std::size_t k = span ? kmp(Bytes{t + span - 1, -1}, span, rp, borders(backward, rp)) : NotFound;
            return k == NotFound ? NotFound : span - k - m;
        }
    }
    return NotFound;
}

// border[q]: length of the longest proper prefix of p[0..q] that is also its suffix.
const uint16_t* Finder::borders(std::unique_ptr<uint16_t[]>& table, Bytes p) const {
    if (!table) {
        table.reset(ZoCheckNew(new (std::nothrow) uint16_t[m]));
        uint16_t* border = table.get();
        border[0] = 0;
        std::size_t k = 0;
        for (std::size_t q = 1; q < m; ++q) {
            while (k > 0 && p[q] != p[k])
                k = border[k - 1];
            if (p[q] == p[k])
                ++k;
            border[q] = uint16_t(k);
        }
    }
    return table.get();
}

std::size_t Finder::kmp(Bytes t, std::size_t n, Bytes p, const uint16_t* border) const {
    std::size_t k = 0;
    for (std::size_t j = 0; j < n; ++j) {
        while (k > 0 && t[j] != p[k])
            k = border[k - 1];
        if (t[j] == p[k] && ++k == m)
            return j + 1 - m;
    }
    return NotFound;
}

const char HexDigits[] = "0123456789ABCDEF";

inline unsigned hexValue(unsigned char c) {
    if (unsigned(c - '0') < 10u)
        return c - '0';
    if (unsigned(c - 'A') < 6u)
        return c - 'A' + 10;
    if (unsigned(c - 'a') < 6u)
        return c - 'a' + 10;
    return 0;
}
}  // namespace

String::String(Uninit, uint16_t n) : length(n) {
    ChunkSetType::allocate(length, buf, offset);
    if (length)
        buf[length] = 0;
}

// ---- Sub-strings ----

String String::substr(uint16_t From, uint16_t HowLong) const {
    if (From == 0 || From > length)
        return String();
    uint16_t rest = uint16_t(length - From + 1);
    return String(CString() + From - 1, HowLong < rest ? HowLong : rest);
}

String String::substr(uint16_t From) const { return substr(From, length); }

String String::segment(uint16_t From, uint16_t To) const {
    if (To < From)
        return String();
    uint32_t n = uint32_t(To) - From + 1;
    return substr(From, uint16_t(n > 0xFFFF ? 0xFFFF : n));
}

String String::right(uint16_t HowLong) const {
    if (HowLong >= length)
        return *this;
    return String(CString() + length - HowLong, HowLong);
}

String String::fix(uint16_t needed_length) const {
    String result(Uninit{}, needed_length);
    uint16_t kept = length < result.length ? length : result.length;
    if (result.length) {
        std::memcpy(result.buf, buf, kept);
        std::memset(result.buf + kept, ' ', result.length - kept);
    }
    return result;
}

// ---- Searching ----

uint16_t String::contains(const char* s, uint16_t sLen, uint16_t From) const {
    if (!s || sLen == 0 || From == 0 || From > length)
        return 0;
    Finder f(bytesOf(s), sLen);
    std::size_t k = f.first(buf + From - 1, length - From + 1);
    return k == NotFound ? 0 : uint16_t(From + k);
}

uint16_t String::contains(const char* s, uint16_t From) const { return contains(s, patternLength(s), From); }

uint16_t String::containsLast(const char* s, uint16_t sLen, uint16_t From) const {
    if (!s || sLen == 0 || From == 0 || From > length)
        return 0;
    Finder f(bytesOf(s), sLen);
    std::size_t k = f.last(buf + From - 1, length - From + 1);
    return k == NotFound ? 0 : uint16_t(From + k);
}

uint16_t String::containsLast(const char* s, uint16_t From) const { return containsLast(s, patternLength(s), From); }

int String::beginsWith(const unsigned char* s, uint16_t sLen, int caseSensitive) const {
    if (sLen > length)
        return 0;
    if (sLen == 0)
        return 1;
    return (caseSensitive ? std::memcmp(buf, s, sLen) : hostMemICmp(buf, s, sLen)) == 0;
}

int String::endsWith(const unsigned char* s, uint16_t sLen, int caseSensitive) const {
    if (sLen > length)
        return 0;
    if (sLen == 0)
        return 1;
    const unsigned char* tail = buf + length - sLen;
    return (caseSensitive ? std::memcmp(tail, s, sLen) : hostMemICmp(tail, s, sLen)) == 0;
}

int String::beginsWith(const String& other, int caseSensitive) const {
    return beginsWith(other.buf, other.length, caseSensitive);
}
int String::beginsWith(const char* other, int caseSensitive) const {
    return beginsWith(bytesOf(other), patternLength(other), caseSensitive);
}
int String::endsWith(const String& other, int caseSensitive) const {
    return endsWith(other.buf, other.length, caseSensitive);
}
int String::endsWith(const char* other, int caseSensitive) const {
    return endsWith(bytesOf(other), patternLength(other), caseSensitive);
}

// ---- Trimming and case ----

String String::ltrim() const {
    uint16_t from = 0;
    while (from < length && isWhite(buf[from]))
        ++from;
    return String(CString() + from, uint16_t(length - from));
}

String String::rtrim() const {
    uint16_t to = length;
    while (to > 0 && isWhite(buf[to - 1]))
        --to;
    return String(CString(), to);
}

String String::trim() const {
    uint16_t to = length;
    while (to > 0 && isWhite(buf[to - 1]))
        --to;
    uint16_t from = 0;
    while (from < to && isWhite(buf[from]))
        ++from;
    return String(CString() + from, uint16_t(to - from));
}

void String::lowerself() {
    own();
    flipCase(buf, buf, length, 'A');
}

void String::upperself() {
    own();
    flipCase(buf, buf, length, 'a');
}

String String::lower() const {
    String result(Uninit{}, length);
    flipCase(buf, result.buf, length, 'A');
    return result;
}

String String::upper() const {
    String result(Uninit{}, length);
    flipCase(buf, result.buf, length, 'a');
    return result;
}

// ---- Hexadecimal coding ----

String String::hex() const {
    constexpr uint16_t MaxBytes = MaxLength / 2;
    uint16_t n = length < MaxBytes ? length : MaxBytes;
    String result(Uninit{}, uint16_t(2 * n));
    unsigned char* out = result.buf;
    for (uint16_t i = 0; i < n; ++i) {
        *out++ = HexDigits[buf[i] >> 4];
        *out++ = HexDigits[buf[i] & 15];
    }
    return result;
}

String String::hextostr() const {
    uint16_t n = uint16_t((uint32_t(length) + 1) / 2);
    String result(Uninit{}, n);
    for (uint16_t i = 0; i < n; ++i) {
        unsigned hi = hexValue(buf[2 * i]);
        unsigned lo = 2 * i + 1 < length ? hexValue(buf[2 * i + 1]) : 0;
        result.buf[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return result;
}

// ---- Splitting off a token ----

String String::rip(const unsigned char* delim, uint16_t delimLen) {
    std::size_t tokenEnd, restStart;
    if (delimLen) {
        Finder f(delim, delimLen);
        std::size_t k = f.first(buf, length);
        if (k == NotFound) {
            // The token is the whole string: hand it our buffer.
            String token;
            std::swap(token.buf, buf);
            std::swap(token.length, length);
            std::swap(token.offset, offset);
            return token;
        }
        tokenEnd = k;
        restStart = k + delimLen;
    } else {
        std::size_t i = 0;
        while (i < length && buf[i] <= 32)
            ++i;
        std::size_t tokenStart = i;
        while (i < length && buf[i] > 32)
            ++i;
        String token(CString() + tokenStart, uint16_t(i - tokenStart));
        while (i < length && buf[i] <= 32)
            ++i;
        own();
        std::memmove(buf, buf + i, length - i);
        length = uint16_t(length - i);
        if (offset)
            buf[length] = 0;
        return token;
    }
    String token(CString(), uint16_t(tokenEnd));
    own();
    std::memmove(buf, buf + restStart, length - restStart);
    length = uint16_t(length - restStart);
    buf[length] = 0;
    return token;
}

String String::rip(const String& Delim) { return rip(Delim.buf, Delim.length); }
String String::rip(const char* Delim) { return rip(bytesOf(Delim), patternLength(Delim)); }

// ---- Replacing ----

String String::replace(const unsigned char* from, uint16_t fromLen, const unsigned char* to, uint16_t toLen) const {
    if (fromLen == 0)
        return *this;
    Finder f(from, fromLen);
    std::size_t pos = 0, k = f.first(buf, length);
    if (k == NotFound)
        return *this;
    if (toLen <= fromLen) {
        // The result is never longer than this string: one buffer, filled in place.
        String result(Uninit{}, length);
        unsigned char* out = result.buf;
        do {
            std::memcpy(out, buf + pos, k);
            out += k;
            std::memcpy(out, to, toLen);
            out += toLen;
            pos += k + fromLen;
        } while ((k = f.first(buf + pos, length - pos)) != NotFound);
        std::memcpy(out, buf + pos, length - pos);
        out += length - pos;
        result.length = uint16_t(out - result.buf);
        result.buf[result.length] = 0;
        return result;
    }
    // Growing: find every occurrence first (the first few hundred are kept),
    // so that the result takes its buffer once; what passes MaxLength is cut.
    constexpr std::size_t Kept = 256;
    uint16_t hitAt[Kept];
    std::size_t hits = 0;
    for (std::size_t at = k;;) {
        if (hits < Kept)
            hitAt[hits] = uint16_t(at);
        ++hits;
        at += fromLen;
        std::size_t next = f.first(buf + at, length - at);
        if (next == NotFound)
            break;
        at += next;
    }
    String result(Uninit{}, cutLength(length + hits * (toLen - fromLen)));
    unsigned char* out = result.buf;
    unsigned char* const end = result.buf + result.length;
    auto put = [&](const unsigned char* p, std::size_t n) {
        const std::size_t room = std::size_t(end - out);
        std::memcpy(out, p, n < room ? n : room);
        out += n < room ? n : room;
    };
    for (std::size_t j = 0; j < hits && out < end; ++j) {
        const std::size_t at = j < Kept ? hitAt[j] : pos + f.first(buf + pos, length - pos);
        put(buf + pos, at - pos);
        put(to, toLen);
        pos = at + fromLen;
    }
    put(buf + pos, length - pos);
    return result;
}

String String::replace(const String& from, const String& to) const {
    return replace(from.buf, from.length, to.buf, to.length);
}
String String::replace(const char* from, const char* to) const {
    return replace(bytesOf(from), patternLength(from), bytesOf(to ? to : ""), zlen(to));
}

// ---- Numbers from text ----

double String::atof() const { return hostAtof(CString()); }

int32_t String::atol() const {
    const unsigned char* p = buf;  // zero-terminated, as the runtime reads it
    while (isWhite(*p))
        ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    uint64_t v = 0;
    for (; unsigned(*p - '0') < 10u; ++p)
        if (v <= (uint64_t(1) << 32))
            v = v * 10 + (*p - '0');
    if (negative)
        return v >= (uint64_t(1) << 31) ? INT32_MIN : -int32_t(v);
    return v > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(v);
}

int String::isInteger() const {
    if (length == 0)
        return 0;
    for (uint16_t i = 0; i < length; ++i)
        if (unsigned(buf[i] - '0') >= 10u)
            return 0;
    return 1;
}

// ---- Numbers to text ----

namespace {
// The longest text: a sign, up to 10 + 11 * 9 integer digits and a carry,
// the point and seven decimals.
constexpr std::size_t DoubleTextMax = 128;

char* putText(char* p, const char* s) {
    while (*s)
        *p++ = *s++;
    return p;
}

char* putDecimal(char* p, uint32_t n) {
    char scratch[10];
    char* q = scratch + sizeof scratch;
    do {
        *--q = char('0' + n % 10);
        n /= 10;
    } while (n);
    while (q < scratch + sizeof scratch)
        *p++ = *q++;
    return p;
}

char* putNine(char* p, uint32_t n) {
    for (int k = 8; k >= 0; --k) {
        p[k] = char('0' + n % 10);
        n /= 10;
    }
    return p + 9;
}

// Adds one unit to the decimal digits in [digits, end); a carry out of the
// leading digit puts a new "1" in front. Returns the new end.
char* carryOne(char* digits, char* end) {
    for (char* q = end; q > digits;) {
        if (*--q != '9') {
            ++*q;
            return end;
        }
        *q = '0';
    }
    std::memmove(digits + 1, digits, std::size_t(end - digits));
    *digits = '1';
    return end + 1;
}

// Truncates toward zero; our values lie in [0, 1e9] and are clamped for safety.
int32_t truncate32(double x) { return x < 2147483647.0 ? (x > 0 ? int32_t(x) : 0) : INT32_MAX; }

std::size_t formatDouble(double R, char* out) {
    const double Epsilon = 1e-11, TooBig = 1e99, Billion = 1e9;
    const int32_t BillionL = 1000000000;
    char* p = out;
    if (R != R)
        return std::size_t(putText(out, "NaN") - out);
    bool Negative = false, UsedUp = false, Inside = false;
    if (R < 0) {
        Negative = true;
        *p++ = '-';
        R = -R;
    }
    if (R < Epsilon)
        return std::size_t(putText(out, "0.0") - out);
    if (R > TooBig)
        return std::size_t(putText(out, Negative ? "-1.0E99" : "1.0E99") - out);

    int i = 1;
    double Billioner = 1.0;
    while (Billioner < R / Billion) {
        ++i;
        Billioner *= Billion;
    }
    char* digits = p;
    for (; i > 0; --i) {
        int32_t N = UsedUp ? 0 : truncate32(R / Billioner);
        if (!Inside) {
            p = putDecimal(p, uint32_t(N));
        } else if (N >= BillionL) {
            p = putNine(carryOne(digits, p), uint32_t(N - BillionL));
        } else {
            p = putNine(p, uint32_t(N));
        }
        Inside = true;
        if (!UsedUp) {
            R -= double(N) * Billioner;
            if (R < Epsilon)
                UsedUp = true;
        }
        Billioner /= Billion;
    }

    // Nine decimals, rounded; a fraction that rounds to a whole unit carries
    // into the integer part. The first seven are kept.
    int32_t N = UsedUp ? 0 : truncate32(R * Billion + 0.5);
    if (N >= BillionL) {
        p = carryOne(digits, p);
        N -= BillionL;
    }
    char tail[9];
    putNine(tail, uint32_t(N));
    int kept = 7;
    while (kept > 1 && tail[kept - 1] == '0')
        --kept;
    *p++ = '.';
    std::memcpy(p, tail, std::size_t(kept));
    return std::size_t(p + kept - out);
}
}  // namespace

String::String(double R) {
    char text[DoubleTextMax];
    length = uint16_t(formatDouble(R, text));
    ChunkSetType::allocate(length, buf, offset);
    std::memcpy(buf, text, length);
    buf[length] = 0;
}

String DoubleToString(double R) {
    char text[DoubleTextMax];
    return String(text, uint16_t(formatDouble(R, text)));
}
