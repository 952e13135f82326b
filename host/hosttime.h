// Platform layer: the C library's clock and calendar functions, and the
// millisecond count since the system started. Times are the host's 64-bit
// seconds since 1970 UTC; the library narrows them to its own 32-bit count.
// None of these takes a lock: callers serialise them as they need.
#ifndef ZOUT_HOSTTIME_H
#define ZOUT_HOSTTIME_H

#include <cstddef>
#include <cstdint>
#include <ctime>

// The current calendar time, or -1 when the clock cannot be read.
int64_t hostTimeNow();

// The broken-down local (or UTC) time of t into *out; false, with *out
// untouched, when the host cannot convert it.
bool hostLocalTime(int64_t t, std::tm* out);
bool hostUtcTime(int64_t t, std::tm* out);

// The calendar time of the local time in *t (normalising *t as the C library
// does), or -1 when it cannot be represented.
int64_t hostMakeTime(std::tm* t);

// The 24-character text form of t ("Sun Sep 16 01:03:52 1973") into text,
// which must hold 25 bytes; false when the host gives no text.
bool hostTimeText(int64_t t, char* text);

// strftime: the length written into buf (at most size - 1 characters and a
// zero), or 0 when the result does not fit.
std::size_t hostFormatTime(char* buf, std::size_t size, const char* fmt, const std::tm* t);

// Milliseconds of a monotonic clock that starts with the system, cut to 32 bits.
uint32_t hostMsecSinceBoot();

// Sets the time zone the calendar functions use (the TZ variable); null goes
// back to the system's zone. Not safe while other threads read the environment.
void hostSetTimeZone(const char* tz);

#endif
