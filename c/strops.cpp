// String's text operations: sub-strings, searching, trimming, case, hex
// coding, splitting and replacing. All of them work on bytes; white space and
// letters are ASCII only, whatever the process locale.
#include "str.h"

#include "chunkset.h"
#include "hosttext.h"
#include "strcase.h"
#include "strint.h"
#include "zoerr.h"

#include <cstring>
#include <memory>
#include <new>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {
// Flips the case of the ASCII letters from first to first + 25 ('A' or 'a')
// among n bytes of in, writing them to out (which may be in), eight bytes at
// a time.
void flipCase(const unsigned char* in, unsigned char* out, std::size_t n, unsigned char first) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x;
        std::memcpy(&x, in + i, 8);
        x ^= ZoStrCase::lettersIn(x, first) >> 2;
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
    Finder(const unsigned char* p, std::size_t len) : pat(p), m(len) {}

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
#ifdef __SSE2__
    // Sixteen starts at a time: the bytes where the first and the last
    // byte of an occurrence would lie, compared in two blocks; the last
    // block ends at the last start, overlapping starts already passed.
    if (lastStart >= 15) {
        const __m128i heads = _mm_set1_epi8(char(head)), tails = _mm_set1_epi8(char(tail));
        auto block = [&](std::size_t at) {
            const __m128i h = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at)), heads);
            const __m128i e = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at + m - 1)), tails);
            return unsigned(_mm_movemask_epi8(_mm_and_si128(h, e)));
        };
        for (;;) {
            const std::size_t at = i + 15 <= lastStart ? i : lastStart - 15;
            for (unsigned hits = block(at) & (0xFFFFu << (i - at)); hits; hits &= hits - 1) {
                const std::size_t c = at + std::size_t(__builtin_ctz(hits));
                if (m <= 2 || std::memcmp(t + c + 1, pat + 1, m - 2) == 0)
                    return c;
                work += m;
                if (tooCostly(work, c + 1)) {
                    std::size_t k = kmp(Bytes{t + c + 1, 1}, n - c - 1, Bytes{pat, 1}, borders(forward, Bytes{pat, 1}));
                    return k == NotFound ? NotFound : c + 1 + k;
                }
            }
            if (at + 15 == lastStart)
                return NotFound;
            i = at + 16;
        }
    }
#endif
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
        unsigned lo = 2u * i + 1 < length ? hexValue(buf[2 * i + 1]) : 0;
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
