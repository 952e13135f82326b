// String: the library's text type. A counted run of 8-bit characters, always
// followed by a zero byte, at most 64490 long; positions count from 1. Each
// String owns its buffer alone (copies copy the characters, a move hands the
// buffer over and leaves the source empty); buffers come from the pooled
// storage in c/chunkset.h, and the empty string uses none.
// Past the core (str.cpp) come the text operations (searching, trimming,
// splitting, replacing, hex coding; strops.cpp) and the number conversions,
// with DoubleToString (strnum.cpp). At the end: the standard library's ways
// in and out (std::string_view both ways, writing to a std::ostream,
// std::hash).
#ifndef ZOUT_STR_H
#define ZOUT_STR_H

#include "detail/strimpl.h"
#include "zomem.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <type_traits>

class ZO_API String : public ZoMem {
public:
    static constexpr uint16_t MaxLength = ZoStrImpl::MaxLen;

    String();
    String(const char* s);
    String(char* s) : String(static_cast<const char*>(s)) {}
    String(const char* s, uint16_t n);
    String(char* s, uint16_t n) : String(static_cast<const char*>(s), n) {}
    String(char c, uint16_t n);
    String(const String& other);
    // Takes other's buffer, leaving other empty; allocates nothing.
    String(String&& other) noexcept;
    String(short N);
    String(int N);
    String(long N);
    String(long long N);
    String(unsigned short N);
    String(unsigned int N);
    String(unsigned long N);
    String(unsigned long long N);
    // The text DoubleToString(R) gives.
    String(double R);
    // The bytes of s, zeros included, cut to MaxLength.
    explicit String(std::string_view s)
        : String(s.data(), uint16_t(s.size() < MaxLength ? s.size() : std::size_t(MaxLength))) {}
    ~String() override;

    String& operator=(const String& other);
    // As the copy assignment, the buffer is kept while it has room for other's
    // text; one without room is replaced by other's buffer instead of a new
    // one. other is left empty; allocates nothing. Moving a string onto
    // itself changes nothing.
    String& operator=(String&& other) noexcept {
        // A string without a buffer of its own (offset 0: the empty buffer)
        // has no room, so it takes the buffer of a non-empty other, inline;
        // the rest in str.cpp.
        if (offset == 0 && other.length != 0) {
            unsigned char* const empty = buf;
            buf = other.buf;
            length = other.length;
            offset = other.offset;
            other.buf = empty;
            other.length = other.offset = 0;
            return *this;
        }
        // Moving a string without a buffer (`s = String()`) onto one with room
        // empties the text where it stands, inline too.
        if (other.offset == 0 && ZoStrImpl::holds(buf, offset, 0)) {
            ZoStrImpl::fit(buf, offset, 0);
            buf[0] = 0;
            length = 0;
            return *this;
        }
        return moveAssign(other);
    }
    String& operator=(const char* s);

    String& operator<<(const String& other) {
        // Into a slot with room, inline (other may be this very string: its
        // text lies before where the copy goes); the rest in str.cpp. The
        // members are read before anything is stored, as a store through the
        // buffer may alias them.
        unsigned char* const b = buf;
        const unsigned char* const from = other.buf;
        const uint32_t n = length, added = other.length, grown = n + added;
        if (added && ZoStrImpl::holds(b, offset, grown)) {
            ZoStrImpl::fit(b, offset, uint16_t(grown));
            length = grown;
            __builtin_memcpy(b + n, from, added);
            b[grown] = 0;
            return *this;
        }
        return append(from, uint16_t(added));
    }
    String& operator<<(const char* s) {
        // One character as a char; the rest in str.cpp.
        if (s && s[0] && !s[1])
            return *this << s[0];
        return appendText(s);
    }
    // One character. Only a char: any other integer goes through String(N)
    // and appends its decimal text, as String('x') itself is "120".
    template <class C, std::enable_if_t<std::is_same<C, char>::value, int> = 0> String& operator<<(C c) {
        unsigned char* const b = buf;
        const uint32_t n = length;
        if (ZoStrImpl::holds(b, offset, n + 1)) {
            ZoStrImpl::fit(b, offset, uint16_t(n + 1));
            length = n + 1;
            ZoStrImpl::putCharAndZero(b + n, c);
            return *this;
        }
        const unsigned char ch = static_cast<unsigned char>(c);
        return append(&ch, 1);
    }
    String& operator+=(const String& other) { return *this << other; }
    String& operator+=(const char* s) { return *this << s; }
    template <class C, std::enable_if_t<std::is_same<C, char>::value, int> = 0> String& operator+=(C c) {
        return *this << c;
    }

    String operator+(const String& other) const;
    String operator+(const char* s) const;
    template <class C, std::enable_if_t<std::is_same<C, char>::value, int> = 0> String operator+(C c) const {
        String r(*this);
        r << c;
        return r;
    }
    friend ZO_API String operator+(const char* s, const String& other);

    // Byte order (or the runtime's case-insensitive order) over the common
    // prefix, then the shorter string first.
    int compare(const unsigned char* s, uint16_t sLen, int caseSensitive) const;
    int compare(const char* s, int caseSensitive) const;
    int compare(const String& s, int caseSensitive) const { return compare(s.buf, uint16_t(s.length), caseSensitive); }

    // Inline for texts that differ within their first sixteen bytes.
    bool operator==(const String& s) const { return length == s.length && order(s) == 0; }
    bool operator!=(const String& s) const { return !(*this == s); }
    bool operator<(const String& s) const { return order(s) < 0; }
    bool operator>(const String& s) const { return order(s) > 0; }
    bool operator<=(const String& s) const { return order(s) <= 0; }
    bool operator>=(const String& s) const { return order(s) >= 0; }
    bool operator==(const char* s) const { return compare(s, 1) == 0; }
    bool operator!=(const char* s) const { return compare(s, 1) != 0; }
    bool operator<(const char* s) const { return compare(s, 1) < 0; }
    bool operator>(const char* s) const { return compare(s, 1) > 0; }
    bool operator<=(const char* s) const { return compare(s, 1) <= 0; }
    bool operator>=(const char* s) const { return compare(s, 1) >= 0; }

    void set(uint16_t index, char newchar);
    char get(uint16_t index) const;

    uint16_t len() const { return uint16_t(length); }
    bool exists() const { return length > 0; }
    bool empty() const { return length == 0; }
    const char* CString() const { return reinterpret_cast<const char*>(buf); }
    char* CString() { return reinterpret_cast<char*>(buf); }
    const char* C() const { return CString(); }
    // The characters, zeros included; valid while the string is unchanged.
    operator std::string_view() const noexcept { return std::string_view(CString(), length); }

    // Copies at most buffer_size - 1 characters and a zero; returns the count.
    uint16_t ToCString(char* buffer, uint16_t buffer_size) const;

    // ---- Text operations (strops.cpp) ----
    // Positions count from 1; position 0 lies before the string. White space
    // is the bytes 9-13 and 32; letters are ASCII A-Z and a-z only. Searching
    // is case-sensitive and byte-exact. Results longer than MaxLength are cut.

    // Up to HowLong characters from From; empty when From is 0 or past the end.
    String substr(uint16_t From, uint16_t HowLong) const;
    String substr(uint16_t From) const;
    // From..To inclusive; empty when To < From.
    String segment(uint16_t From, uint16_t To) const;
    String left(uint16_t HowLong) const { return substr(1, HowLong); }
    // The last HowLong characters (the whole string when it is shorter).
    String right(uint16_t HowLong) const;
    // Exactly needed_length characters: cut, or padded with spaces.
    String fix(uint16_t needed_length) const;

    // Position of the first occurrence of the sLen bytes at s that starts at
    // From or later, lying wholly inside the string; 0 when there is none.
    uint16_t contains(const char* s, uint16_t sLen, uint16_t From) const;
    uint16_t contains(const char* s, uint16_t From = 1) const;
    uint16_t contains(const String& other, uint16_t From = 1) const {
        return contains(other.CString(), other.length, From);
    }
    // Start of the last occurrence starting at From or later (occurrences may
    // overlap: "aa" in "aaaa" is last at 3); 0 when there is none.
    uint16_t containsLast(const char* s, uint16_t sLen, uint16_t From) const;
    uint16_t containsLast(const char* s, uint16_t From = 1) const;
    uint16_t containsLast(const String& other, uint16_t From = 1) const {
        return containsLast(other.CString(), other.length, From);
    }

    // Non-zero when the string starts (ends) with other, compared as compare()
    // does; an empty other is a prefix and a suffix of every string.
    int beginsWith(const String& other, int caseSensitive = 1) const;
    int beginsWith(const char* other, int caseSensitive = 1) const;
    int endsWith(const String& other, int caseSensitive = 1) const;
    int endsWith(const char* other, int caseSensitive = 1) const;

    String ltrim() const;
    String rtrim() const;
    String trim() const;

    void lowerself();
    void upperself();
    String lower() const;
    String upper() const;

    // Two upper-case hex digits per byte, of at most the first 32245 bytes.
    String hex() const;
    // Each pair of characters back to a byte (other characters count as 0; an
    // odd last character is the high half of the last byte).
    String hextostr() const;

    // Takes the first field off the string and returns it. With a delimiter:
    // everything before its first occurrence (the whole string when there is
    // none), and the string keeps what follows it. With an empty delimiter:
    // the first run of bytes above 32, dropping the bytes 0-32 around it.
    String rip(const String& Delim);
    String rip(const char* Delim = "");

    // Every occurrence of from, left to right and without overlap, replaced by
    // to; the inserted text is never searched again.
    String replace(const String& from, const String& to) const;
    String replace(const char* from, const char* to) const;

    // The C runtime's conversions of the text, "." always the decimal point.
    double atof() const;
    // Decimal value after optional white space and sign; saturates at the
    // 32-bit limits; 0 when nothing converts.
    int32_t atol() const;
    // The low 16 bits of atol().
    int16_t atoi() const { return int16_t(uint16_t(uint32_t(atol()) & 0xFFFFu)); }
    // 1 when the string is not empty and holds the digits 0-9 only.
    int isInteger() const;

    static String EmptyString;

private:
    friend class StringBuf;
    friend void* ZoCheckNew(void* p);

    // "Out of memory" from storage set aside at load: made, copied and
    // destroyed without memory (ZoCheckNew raises it when there is none).
    struct OutOfMemoryText {};
    explicit String(OutOfMemoryText);
    // Gives a string that shows the set-aside text a buffer of its own, so
    // that it can be changed in place.
    void own();

    struct Uninit {};
    // A string of n characters (cut to MaxLength) whose bytes the caller fills;
    // the terminating zero is already written.
    String(Uninit, uint16_t n);
    String replace(const unsigned char* from, uint16_t fromLen, const unsigned char* to, uint16_t toLen) const;
    String rip(const unsigned char* delim, uint16_t delimLen);
    int endsWith(const unsigned char* s, uint16_t sLen, int caseSensitive) const;
    int beginsWith(const unsigned char* s, uint16_t sLen, int caseSensitive) const;

    String& appendText(const char* s);
    // The most characters the buffer holds.
    uint16_t room() const { return ZoStrImpl::room(buf, offset); }

    int order(const String& s) const { return ZoStrImpl::byteOrder(buf, uint16_t(length), s.buf, uint16_t(s.length)); }
    String& moveAssign(String& other) noexcept;
    void allocateBuffer();
    void DecimalString(uint64_t N, int Neg);
    void assign(const unsigned char* s, uint16_t n);
    String& append(const unsigned char* s, uint16_t n);

    unsigned char* buf;
    // At most MaxLength. Held in 32 bits (the object has the room) so that an
    // append that loads it right after the previous one stored it gets the
    // value forwarded at once: loads and stores of 16 bits are not.
    uint32_t length;
    uint16_t offset;
};

// Fixed-point text of R with at most seven decimals and always a "." and one
// decimal: "2.0", "-2.5", "0.1234567". Magnitudes below 1e-11 give "0.0",
// above 1e99 "1.0E99" or "-1.0E99"; a NaN gives "NaN".
ZO_API String DoubleToString(double R);

// A fixed-capacity writable buffer through which a host function fills a String.
class ZO_API StringBuf {
public:
    explicit StringBuf(uint16_t n);
    StringBuf(const StringBuf&) = delete;
    StringBuf& operator=(const StringBuf&) = delete;

    char* buf() { return str.CString(); }
    const String& s() const { return str; }
    operator const String&() const { return str; }

    // Takes the first n characters as the length; writes no terminating zero.
    int shrinkTo(uint16_t n);
    void set(uint16_t index, char ch) { str.set(index, ch); }
    void lowerself() { str.lowerself(); }
    void upperself() { str.upperself(); }

private:
    String str;
    uint16_t bufLen;
};

// Writes the characters, zeros included, as a std::string_view would be
// written (field width and fill apply).
template <class Traits>
std::basic_ostream<char, Traits>& operator<<(std::basic_ostream<char, Traits>& os, const String& s) {
    return os << std::basic_string_view<char, Traits>(s.CString(), s.len());
}

// Names given as the standard library's texts. ZoIsStdText<T>: T converts to
// std::string_view but not to String (std::string, std::string_view); the
// functions that take names as Strings have overloads for such texts alone,
// so that Strings, literals and numbers keep going to the String forms.
// ZoIfStdText<T...>: every T is a text of either kind and one at least a
// standard one. ZoText gives the String of either kind.
template <class T> constexpr bool ZoIsStdText =
    std::is_convertible<const T&, std::string_view>::value && !std::is_convertible<const T&, const String&>::value;
template <class T> constexpr bool ZoIsText = ZoIsStdText<T> || std::is_convertible<const T&, const String&>::value;
template <class... T> using ZoIfStdText = std::enable_if_t<(ZoIsText<T> && ...) && (ZoIsStdText<T> || ...), int>;
// ZoIfCopied<T...>: for forwarded arguments T&&, every one a text and one
// at least not a String lvalue, so that it would reach a const String&
// parameter as a temporary: a function that may hand such a parameter back
// returns a copy for these.
template <class T> constexpr bool ZoBindsAsIs =
    std::is_lvalue_reference<T>::value&& std::is_base_of<String, std::remove_cv_t<std::remove_reference_t<T>>>::value;
template <class... T> using ZoIfCopied =
    std::enable_if_t<(ZoIsText<std::remove_reference_t<T>> && ...) && !(ZoBindsAsIs<T> && ...), int>;
inline const String& ZoText(const String& s ZO_LIFETIMEBOUND) { return s; }
template <class T, std::enable_if_t<ZoIsStdText<T>, int> = 0> String ZoText(const T& s) {
    return String(std::string_view(s));
}

// The hash of the same characters as a std::string_view.
namespace std {
template <> struct hash<String> {
    size_t operator()(const String& s) const noexcept { return hash<string_view>()(s); }
};
}  // namespace std

#endif
