// String: construction, assignment, appending, comparison and access.
// The buffers come from ChunkSetType (chunkset.h); the empty string has none.
#include "str.h"

#include "chunkset.h"
#include "hosttext.h"

#include <cstring>

namespace {
uint16_t cutLength(std::size_t n) { return uint16_t(n > String::MaxLength ? String::MaxLength : n); }

// Index of the first byte that differs among n, or n.
std::size_t firstDifference(const unsigned char* a, const unsigned char* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            break;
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

String::String(const String& other) : String(other.CString(), other.length) {}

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

String& String::operator<<(const char* s) {
    if (s)
        append(reinterpret_cast<const unsigned char*>(s), cutLength(std::strlen(s)));
    return *this;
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
    return compare(reinterpret_cast<const unsigned char*>(s), cutLength(std::strlen(s)), caseSensitive);
}

void String::set(uint16_t index, char newchar) {
    if (index >= 1 && index <= length)
        buf[index - 1] = static_cast<unsigned char>(newchar);
}

char String::get(uint16_t index) const {
    return index >= 1 && index <= length ? char(buf[index - 1]) : 0;
}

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
inline unsigned char toLower(unsigned char c) { return unsigned(c - 'A') < 26u ? c + 32 : c; }
inline unsigned char toUpper(unsigned char c) { return unsigned(c - 'a') < 26u ? c - 32 : c; }
}  // namespace

String::String(Uninit, uint16_t n) : length(n) {
    ChunkSetType::allocate(length, buf, offset);
    if (length)
        buf[length] = 0;
}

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
    for (uint16_t i = 0; i < length; ++i)
        buf[i] = toLower(buf[i]);
}

void String::upperself() {
    for (uint16_t i = 0; i < length; ++i)
        buf[i] = toUpper(buf[i]);
}

String String::lower() const {
    String result(Uninit{}, length);
    for (uint16_t i = 0; i < length; ++i)
        result.buf[i] = toLower(buf[i]);
    return result;
}

String String::upper() const {
    String result(Uninit{}, length);
    for (uint16_t i = 0; i < length; ++i)
        result.buf[i] = toUpper(buf[i]);
    return result;
}
