// Fuzz harness: String's text operations and number conversions against
// std::string models of their written rules (positions from 1, ASCII case
// and white space, results cut at MaxLength), and DoubleToString's format.
#include "fuzz.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Position 0 and positions past the end give an empty text, and a count that runs over the end is
// cut by substr.
std::string sub(const std::string& s, unsigned from, unsigned n) {
    if (from == 0 || from > s.size())
        return "";
    return s.substr(from - 1, n);
}

// Results count from 1, which leaves 0 free to mean not found: "ab" in "abab" from 2 gives 3.
unsigned find(const std::string& s, const std::string& p, unsigned from) {
    if (p.empty() || from == 0 || from > s.size())
        return 0;
    const std::size_t k = s.find(p, from - 1);
    return k == std::string::npos ? 0 : unsigned(k + 1);
}

// The search covers the whole text, and from is only a lower bound on where the match may start:
// the last "ab" in "abab" is at 3, so from 3 gives 3 and from 4 gives 0.
unsigned findLast(const std::string& s, const std::string& p, unsigned from) {
    if (p.empty() || from == 0 || from > s.size() || p.size() > s.size())
        return 0;
    const std::size_t k = s.rfind(p);
    return k == std::string::npos || k + 1 < from ? 0 : unsigned(k + 1);
}

std::string hexOf(const std::string& s) {
    static const char digits[] = "0123456789ABCDEF";
    std::string r;
    for (std::size_t i = 0; i < s.size() && i < 32245; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        r += digits[c >> 4];
        r += digits[c & 15];
    }
    return r;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

// Digits are taken in pairs, and a character that is no hex digit counts as 0. A lone last digit
// is the high half, so "9" gives the byte 0x90.
std::string unhex(const std::string& s) {
    std::string r;
    for (std::size_t i = 0; i < s.size(); i += 2)
        r += char(hexDigit(s[i]) * 16 + (i + 1 < s.size() ? hexDigit(s[i + 1]) : 0));
    return r;
}

// White space, then at most one sign, then digits up to the first other character; without digits
// the result is 0.
long long atolModel(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && fzWhite(static_cast<unsigned char>(s[i])))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        if (v <= 0x80000000LL)
            v = v * 10 + (s[i] - '0');
    v = neg ? -v : v;
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v;
}

void checkDouble(double r) {
    const std::string t = fromZo(DoubleToString(r));
    if (fzDebug())
        std::fprintf(stderr, "%.17g -> %s\n", r, t.c_str());
    FZ_CHECK(fromZo(String(r)) == t);
    // NaN has to be dealt with first, since every size comparison below is false for it.
    // Infinities fall under the 1e99 case.
    if (std::isnan(r)) {
        FZ_CHECK(t == "NaN");
        return;
    }
    if (std::fabs(r) > 1e99) {
        FZ_CHECK(t == (r < 0 ? "-1.0E99" : "1.0E99"));
        return;
    }
    // Negative zero and tiny negative values land here too, and must show no sign.
    if (std::fabs(r) < 1e-11) {
        FZ_CHECK(t == "0.0");
        return;
    }
    // Digits, one ".", one to seven decimals (of nine rounded ones), no
    // trailing zero but the one that "2.0" needs, and close to the value.
    std::size_t i = t[0] == '-' ? 1 : 0;
    const std::size_t dot = t.find('.');
    FZ_CHECK(dot != std::string::npos && dot > i);
    for (std::size_t k = i; k < t.size(); ++k)
        FZ_CHECK(k == dot || (t[k] >= '0' && t[k] <= '9'));
    const std::size_t decimals = t.size() - dot - 1;
    FZ_CHECK(decimals >= 1 && decimals <= 7);
    FZ_CHECK(decimals == 1 || t.back() != '0');
    const double back = std::strtod(t.c_str(), nullptr);
    // The absolute part allows a full unit in the seventh decimal, as dropping digits can cost
    // that much. The relative part covers large values, where the precision of a double is coarser
    // than that.
    FZ_CHECK(std::fabs(back - r) <= 1.01e-7 + std::fabs(r) * 1e-14);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const char* alphabet = "abAB \t=\xe9\x01-+09";
    const std::string s = in.text(alphabet, 40), p = in.text(alphabet, 4), q = in.text(alphabet, 5);
    // Both run from 0 to 47, so they also fall at 0 and beyond the end of the text.
    const unsigned from = in.byte() % 48, n = in.byte() % 48;
    const String zs = toZo(s), zp = toZo(p), zq = toZo(q);

    FZ_CHECK(fromZo(zs.substr(uint16_t(from), uint16_t(n))) == sub(s, from, n));
    FZ_CHECK(fromZo(zs.substr(uint16_t(from))) == sub(s, from, s.size()));
    // segment takes two inclusive positions, so 3 and 5 mean three characters. The n < from case
    // is split off because the unsigned subtraction would wrap.
    FZ_CHECK(fromZo(zs.segment(uint16_t(from), uint16_t(n))) == (n < from ? "" : sub(s, from, n - from + 1)));
    FZ_CHECK(fromZo(zs.left(uint16_t(n))) == s.substr(0, n));
    FZ_CHECK(fromZo(zs.right(uint16_t(n))) == (n >= s.size() ? s : s.substr(s.size() - n)));
    FZ_CHECK(fromZo(zs.fix(uint16_t(n))) == (s + std::string(n, ' ')).substr(0, n));
    FZ_CHECK(zs.contains(zp, uint16_t(from)) == find(s, p, from));
    FZ_CHECK(zs.containsLast(zp, uint16_t(from)) == findLast(s, p, from));
    FZ_CHECK(!!zs.beginsWith(zp) == (s.compare(0, p.size(), p) == 0 && p.size() <= s.size()));
    // The size test must come first: with a longer p the subtraction would wrap and compare would
    // throw.
    FZ_CHECK(!!zs.endsWith(zp) == (p.size() <= s.size() && s.compare(s.size() - p.size(), p.size(), p) == 0));
    FZ_CHECK(!!zs.beginsWith(zp, 0) == (p.size() <= s.size() && fzLower(s.substr(0, p.size())) == fzLower(p)));
    FZ_CHECK(!!zs.endsWith(zp, 0) == (p.size() <= s.size() && fzLower(s.substr(s.size() - p.size())) == fzLower(p)));
    FZ_CHECK(fromZo(zs.ltrim()) == fzLtrim(s) && fromZo(zs.rtrim()) == fzRtrim(s) && fromZo(zs.trim()) == fzTrim(s));
    FZ_CHECK(fromZo(zs.lower()) == fzLower(s) && fromZo(zs.upper()) == fzUpper(s));
    String self = zs;
    self.lowerself();
    FZ_CHECK(fromZo(self) == fzLower(s));
    // Uppercasing the lowered text must equal uppercasing the original, which holds because only
    // ASCII letters change.
    self.upperself();
    FZ_CHECK(fromZo(self) == fzUpper(s));
    FZ_CHECK(fromZo(zs.hex()) == hexOf(s));
    FZ_CHECK(fromZo(zs.hex().hextostr()) == s);
    FZ_CHECK(fromZo(zq.hextostr()) == unhex(q));

    // replace: left to right, without overlap; an empty pattern changes nothing.
    std::string rep;
    if (p.empty()) {
        rep = s;
    } else {
        // The search resumes in the source text after each match, so inserted text is never
        // matched again: replacing "aa" by "b" in "aaa" gives "ba".
        for (std::size_t i = 0;;) {
            const std::size_t k = s.find(p, i);
            if (k == std::string::npos) {
                rep += s.substr(i);
                break;
            }
            rep += s.substr(i, k - i) + q;
            i = k + p.size();
        }
    }
    FZ_CHECK(fromZo(zs.replace(zp, zq)) == rep.substr(0, String::MaxLength));

    // rip with a delimiter, then with none.
    String r = zs;
    // rip returns the part before the delimiter and leaves what follows it in r; without a match
    // it returns everything and leaves r empty.
    const String field = r.rip(zp);
    const std::size_t k = p.empty() ? std::string::npos : s.find(p);
    if (!p.empty()) {
        FZ_CHECK(fromZo(field) == (k == std::string::npos ? s : s.substr(0, k)));
        FZ_CHECK(fromZo(r) == (k == std::string::npos ? "" : s.substr(k + p.size())));
    }
    String w = zs;
    // An empty delimiter means white space: leading blanks are skipped, and those after the word
    // are dropped as well, so " ab  b" gives "ab" and leaves "b".
    const String word = w.rip("");
    std::size_t a = 0;
    while (a < s.size() && static_cast<unsigned char>(s[a]) <= 32)
        ++a;
    std::size_t b = a;
    while (b < s.size() && static_cast<unsigned char>(s[b]) > 32)
        ++b;
    FZ_CHECK(fromZo(word) == s.substr(a, b - a));
    std::size_t c = b;
    while (c < s.size() && static_cast<unsigned char>(s[c]) <= 32)
        ++c;
    FZ_CHECK(fromZo(w) == s.substr(c));

    // Numbers.
    const std::string num = in.text(" -+0123456789", 14);
    FZ_CHECK(toZo(num).atol() == atolModel(num));
    // atoi keeps the low 16 bits of the clamped atol result, read as signed: 70000 gives 4464 and
    // 40000 gives -25536.
    FZ_CHECK(toZo(num).atoi() == int16_t(uint16_t(uint32_t(int32_t(atolModel(num))) & 0xFFFF)));
    // A sign or a blank already makes isInteger answer 0, although atol accepts both.
    FZ_CHECK(toZo(num).isInteger() ==
             (!num.empty() && num.find_first_not_of("0123456789") == std::string::npos ? 1 : 0));
    const long long ll =
        (long long)(uint64_t(in.u16()) << 48 | uint64_t(in.u16()) << 32 | uint64_t(in.u16()) << 16 | in.u16());
    FZ_CHECK(fromZo(String(ll)) == std::to_string(ll));
    double d;
    uint64_t bits = uint64_t(ll);
    // Copying the raw bits reaches every kind of double, including NaN, infinities and subnormals.
    std::memcpy(&d, &bits, sizeof d);
    checkDouble(d);
    // Random bits seldom give everyday magnitudes, so a quotient of integers is tried as well; the
    // added 1 keeps the divisor from being zero.
    checkDouble(double(int32_t(ll)) / double(1 + in.u16()));
    return 0;
}
