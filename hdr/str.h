// String: the library's text type. A counted run of 8-bit characters, always
// followed by a zero byte, at most 64490 long; positions count from 1. Each
// String owns its buffer alone (copies copy the characters); buffers come from
// the pooled storage in c/chunkset.h, and the empty string uses none.
#ifndef STR_H
#define STR_H

#include "zomem.h"

#include <cstdint>

class ZO_API String : public ZoMem {
public:
    static constexpr uint16_t MaxLength = 64490;

    String();
    String(const char* s);
    String(char* s) : String(static_cast<const char*>(s)) {}
    String(const char* s, uint16_t n);
    String(char* s, uint16_t n) : String(static_cast<const char*>(s), n) {}
    String(char c, uint16_t n);
    String(const String& other);
    String(short N);
    String(int N);
    String(long N);
    String(long long N);
    String(unsigned short N);
    String(unsigned int N);
    String(unsigned long N);
    String(unsigned long long N);
    ~String() override;

    String& operator=(const String& other);
    String& operator=(const char* s);

    String& operator<<(const String& other) { return append(other.buf, other.length); }
    String& operator<<(const char* s);
    String& operator+=(const String& other) { return *this << other; }
    String& operator+=(const char* s) { return *this << s; }

    String operator+(const String& other) const;
    String operator+(const char* s) const;
    friend ZO_API String operator+(const char* s, const String& other);

    // Byte order (or the runtime's case-insensitive order) over the common
    // prefix, then the shorter string first.
    int compare(const unsigned char* s, uint16_t sLen, int caseSensitive) const;
    int compare(const char* s, int caseSensitive) const;
    int compare(const String& s, int caseSensitive) const {
        return compare(s.buf, s.length, caseSensitive);
    }

    bool operator==(const String& s) const { return compare(s, 1) == 0; }
    bool operator!=(const String& s) const { return compare(s, 1) != 0; }
    bool operator<(const String& s) const { return compare(s, 1) < 0; }
    bool operator>(const String& s) const { return compare(s, 1) > 0; }
    bool operator<=(const String& s) const { return compare(s, 1) <= 0; }
    bool operator>=(const String& s) const { return compare(s, 1) >= 0; }
    bool operator==(const char* s) const { return compare(s, 1) == 0; }
    bool operator!=(const char* s) const { return compare(s, 1) != 0; }
    bool operator<(const char* s) const { return compare(s, 1) < 0; }
    bool operator>(const char* s) const { return compare(s, 1) > 0; }
    bool operator<=(const char* s) const { return compare(s, 1) <= 0; }
    bool operator>=(const char* s) const { return compare(s, 1) >= 0; }

    void set(uint16_t index, char newchar);
    char get(uint16_t index) const;

    uint16_t len() const { return length; }
    bool exists() const { return length > 0; }
    bool empty() const { return length == 0; }
    const char* CString() const { return reinterpret_cast<const char*>(buf); }
    char* CString() { return reinterpret_cast<char*>(buf); }
    const char* C() const { return CString(); }

    // Copies at most buffer_size - 1 characters and a zero; returns the count.
    uint16_t ToCString(char* buffer, uint16_t buffer_size) const;

    // ---- Text operations (str.cpp, second half) ----
    // White space is the bytes 9-13 and 32; letters are ASCII A-Z and a-z only.

    String ltrim() const;
    String rtrim() const;
    String trim() const;

    void lowerself();
    void upperself();
    String lower() const;
    String upper() const;

    static String EmptyString;

private:
    friend class StringBuf;

    struct Uninit {};
    // A string of n characters (cut to MaxLength) whose bytes the caller fills;
    // the terminating zero is already written.
    String(Uninit, uint16_t n);

    void DecimalString(uint64_t N, int Neg);
    void assign(const unsigned char* s, uint16_t n);
    String& append(const unsigned char* s, uint16_t n);

    unsigned char* buf;
    uint16_t length;
    uint16_t offset;
};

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

#endif
