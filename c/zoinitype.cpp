// INI values read as types: integers, booleans, floating point and lists,
// each telling a missing key from a value that is not of the type. The
// readings are the library's own and never look at the process's locale;
// floating point goes through std::from_chars, which is locale-free too.
#include "zoini.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

inline bool isWhite(unsigned char c) { return c == 32 || unsigned(c) - 9 < 5u; }

// The text without the white space at its ends.
std::string_view trimmed(std::string_view t) {
    std::size_t b = 0, e = t.size();
    while (b < e && isWhite(static_cast<unsigned char>(t[b])))
        ++b;
    while (e > b && isWhite(static_cast<unsigned char>(t[e - 1])))
        --e;
    return t.substr(b, e - b);
}

template <class T> ZoIniValue<T> invalid() { return {ZoIniFound::Invalid, T{}}; }
template <class T> ZoIniValue<T> valid(T v) { return {ZoIniFound::Valid, std::move(v)}; }

// The value of a digit in base 10 or 16, or -1.
inline int digit(unsigned char c, unsigned base) {
    if (unsigned(c) - '0' < 10u)
        return c - '0';
    const unsigned letter = unsigned(c | 0x20) - 'a';
    return base == 16 && letter < 6u ? int(letter) + 10 : -1;
}

bool sameLetters(std::string_view t, const char* word) {
    const std::size_t n = std::strlen(word);
    if (t.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if ((static_cast<unsigned char>(t[i]) | 0x20) != static_cast<unsigned char>(word[i]))
            return false;
    return true;
}

}  // namespace

ZoIniValue<int64_t> ZoIniInt(const String* text) {
    if (!text)
        return {};
    std::string_view t = trimmed(*text);
    const bool negative = !t.empty() && t[0] == '-';
    if (!t.empty() && (t[0] == '-' || t[0] == '+'))
        t.remove_prefix(1);
    unsigned base = 10;
    if (t.size() > 2 && t[0] == '0' && (t[1] | 0x20) == 'x') {
        base = 16;
        t.remove_prefix(2);
    }
    if (t.empty())
        return invalid<int64_t>();
    // The magnitude, at most 2^63 (the magnitude of INT64_MIN).
    const uint64_t limit = uint64_t(INT64_MAX) + (negative ? 1 : 0);
    uint64_t n = 0;
    for (const char ch : t) {
        const int d = digit(static_cast<unsigned char>(ch), base);
        if (d < 0 || n > (limit - unsigned(d)) / base)
            return invalid<int64_t>();
        n = n * base + unsigned(d);
    }
    // -n by unsigned arithmetic: INT64_MIN has no positive counterpart.
    return valid(negative ? int64_t(0 - n) : int64_t(n));
}

ZoIniValue<bool> ZoIniBool(const String* text) {
    if (!text)
        return {};
    const std::string_view t = trimmed(*text);
    for (const char* yes : {"1", "true", "yes", "on"})
        if (sameLetters(t, yes))
            return valid(true);
    for (const char* no : {"0", "false", "no", "off"})
        if (sameLetters(t, no))
            return valid(false);
    return invalid<bool>();
}

ZoIniValue<double> ZoIniDouble(const String* text) {
    if (!text)
        return {};
    std::string_view t = trimmed(*text);
    // from_chars takes a "-" but no "+"; a sign before another sign is not valid.
    if (!t.empty() && t[0] == '+' && !(t.size() > 1 && (t[1] == '-' || t[1] == '+')))
        t.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size())
        return invalid<double>();
    return valid(v);
}

ZoIniValue<std::vector<String>> ZoIniList(const String* text, char sep) {
    if (!text)
        return {};
    std::vector<String> items;
    std::string_view rest = *text;
    for (;;) {
        const std::size_t at = rest.find(sep);
        const std::string_view item = trimmed(rest.substr(0, at));
        if (!item.empty())
            items.emplace_back(item);
        if (at == std::string_view::npos)
            break;
        rest.remove_prefix(at + 1);
    }
    return valid(std::move(items));
}
