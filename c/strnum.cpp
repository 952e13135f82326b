// String's number conversions: numbers from text (atof, atol, isInteger)
// and the fixed-point text of a double (DoubleToString, String(double)).
#include "str.h"

#include "chunkset.h"
#include "hostnum.h"
#include "strint.h"

#include <cstdint>
#include <cstring>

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
    allocateBuffer();
    std::memcpy(buf, text, length);
    buf[length] = 0;
}

String DoubleToString(double R) {
    char text[DoubleTextMax];
    return String(text, uint16_t(formatDouble(R, text)));
}
