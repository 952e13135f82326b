// Platform layer: errno and strerror, and memory scans of the C library.
#include "hosttext.h"

#include <cerrno>
#include <cstring>

int hostErrno() { return errno; }

void hostSetErrno(int e) { errno = e; }

const char* hostErrorText(int e) {
    static thread_local char text[256];
    // The GNU strerror_r may return a static text instead of filling ours.
    return strerror_r(e, text, sizeof text);
}

int hostMemICmp(const void* a, const void* b, std::size_t n) {
    const char* x = static_cast<const char*>(a);
    const char* y = static_cast<const char*>(b);
    for (std::size_t i = 0; i < n; ++i) {
        const int d =
            static_cast<unsigned char>(hostLowerAscii(x[i])) - static_cast<unsigned char>(hostLowerAscii(y[i]));
        if (d)
            return d;
    }
    return 0;
}

const void* hostMemChr(const void* p, int c, std::size_t n) { return std::memchr(p, c, n); }
