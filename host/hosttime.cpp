// Platform layer: time(), the reentrant calendar conversions, strftime and
// the monotonic clock of POSIX.
#include "hosttime.h"

#include <cstdlib>
#include <cstring>
#include <time.h>

static_assert(sizeof(time_t) >= sizeof(int64_t), "calendar times need 64 bits here");

int64_t hostTimeNow() { return static_cast<int64_t>(std::time(nullptr)); }

// localtime() re-reads TZ on every call and the reentrant forms need not, so
// they are preceded by tzset() to follow a zone the program has changed.
bool hostLocalTime(int64_t t, std::tm* out) {
    const time_t tt = static_cast<time_t>(t);
    std::tm result;
    tzset();
    if (!localtime_r(&tt, &result))
        return false;
    *out = result;
    return true;
}

bool hostUtcTime(int64_t t, std::tm* out) {
    const time_t tt = static_cast<time_t>(t);
    std::tm result;
    if (!gmtime_r(&tt, &result))
        return false;
    *out = result;
    return true;
}

int64_t hostMakeTime(std::tm* t) { return static_cast<int64_t>(std::mktime(t)); }

bool hostTimeText(int64_t t, char* text) {
    const time_t tt = static_cast<time_t>(t);
    char line[26];  // ctime_r writes 24 characters, a line end and a zero
    tzset();
    if (!ctime_r(&tt, line))
        return false;
    std::size_t n = strnlen(line, 24);
    std::memcpy(text, line, n);
    text[n] = '\0';
    return true;
}

std::size_t hostFormatTime(char* buf, std::size_t size, const char* fmt, const std::tm* t) {
    return std::strftime(buf, size, fmt, t);
}

uint32_t hostMsecSinceBoot() {
    timespec now;
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return 0;
    const uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void hostSetTimeZone(const char* tz) {
    if (tz)
        setenv("TZ", tz, 1);
    else
        unsetenv("TZ");
    tzset();
}
