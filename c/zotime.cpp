// ZoTime and the clock functions. Calendar conversions go through the
// platform layer (host/hosttime.h) under TimeMutex; the host works in 64-bit
// seconds, and anything outside the signed 32-bit count becomes -1.
#include "zotime.h"

#include "hosttime.h"
#include "zotimeint.h"

#include <cstring>

namespace {

int32_t makeTime(std::tm* t) {
    ZoLock hold(TimeMutex, false);
    return narrowTime(hostMakeTime(t));
}

// Both decompositions: -1 never reaches the runtime, and a failure zeroes the record.
bool decompose(int32_t tk, std::tm* t, bool (*convert)(int64_t, std::tm*)) {
    bool ok = false;
    if (tk != -1) {
        // The lock ends with this block; the zeroing below touches just the caller's record.
        ZoLock hold(TimeMutex, false);
        ok = convert(tk, t);
    }
    if (!ok)
        std::memset(t, 0, sizeof *t);
    return ok;
}

// Field is deduced from both arguments, so variable and value must have exactly the same type; a
// mismatch fails to compile instead of being converted silently.
template <class Field> void put(Field* to, Field value) {
    if (to)
        *to = value;
}

// Hands the fields of a decomposed time to the callers' variables that are not null.
void spread(const ZoTimeInfo& i, int16_t* year, int16_t* month, int16_t* mday, int16_t* hour, int16_t* minute,
            int16_t* second, int16_t* yearDay, int16_t* weekDay) {
    put(year, i.year);
    put(month, i.mon);
    put(mday, i.mday);
    put(hour, i.hour);
    put(minute, i.min);
    put(second, i.sec);
    put(yearDay, i.yday);
    put(weekDay, i.wday);
}

// The order follows tm_wday, which counts from Sunday as 0. The lookup functions take the numbers
// of ZoTimeInfo, one higher, so Sunday is 1.
const char* const dayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const dayShort[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const monNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
const char* const monShorts[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// Taking the lock keeps the zone from changing while another thread is in the middle of a
// conversion.
void ZoTimeSetZone(const char* tz) {
    ZoLock hold(TimeMutex, false);
    hostSetTimeZone(tz);
}

ZoTime::ZoTime() : tk(narrowTime(hostTimeNow())) {}

ZoTime::ZoTime(const ZoTimeInfo& tInfo) {
    std::tm t{};
    infoToTm(tInfo, &t);
    tk = makeTime(&t);
}

// The two zeros in info are the day of the year and the weekday, which infoToTm does not read.
ZoTime::ZoTime(int16_t year, int16_t month, int16_t mday, int16_t hour, int16_t minute, int16_t second,
               ZoTimeZone zone) {
    ZoTimeInfo info{year, month, mday, hour, minute, second, 0, 0, zone};
    std::tm t{};
    infoToTm(info, &t);
    tk = makeTime(&t);
}

bool ZoTime::local(std::tm* t) const { return decompose(tk, t, hostLocalTime); }

bool ZoTime::gmt(std::tm* t) const { return decompose(tk, t, hostUtcTime); }

// When the conversion fails, the zeroed record is still translated: the caller gets year 1900,
// month 1, day 0 and false. Only the result tells this from a real time.
bool ZoTime::local(ZoTimeInfo* tInfo) const {
    std::tm t;
    bool ok = local(&t);
    tmToInfo(t, tInfo);
    return ok;
}

bool ZoTime::gmt(ZoTimeInfo* tInfo) const {
    std::tm t;
    bool ok = gmt(&t);
    tmToInfo(t, tInfo);
    return ok;
}

bool ZoTime::local(int16_t* year, int16_t* month, int16_t* mday, int16_t* hour, int16_t* minute, int16_t* second,
                   int16_t* yearDay, int16_t* weekDay, ZoTimeZone* zone) const {
    ZoTimeInfo i;
    bool ok = local(&i);
    spread(i, year, month, mday, hour, minute, second, yearDay, weekDay);
    put(zone, i.zone);
    return ok;
}

// No zone is handed out here, because tmToInfo can write nothing but LocalBasic or LocalDST.
bool ZoTime::gmt(int16_t* year, int16_t* month, int16_t* mday, int16_t* hour, int16_t* minute, int16_t* second,
                 int16_t* yearDay, int16_t* weekDay) const {
    ZoTimeInfo i;
    bool ok = gmt(&i);
    spread(i, year, month, mday, hour, minute, second, yearDay, weekDay);
    return ok;
}

// The sum is formed in 64 bits, so leaving the 32-bit range gives -1 rather than overflow. A tk of
// -1 is treated as a plain number: adding 5 gives 4.
ZoTime ZoTime::operator+(int32_t seconds) const { return ZoTime(narrowTime(int64_t(tk) + seconds)); }

ZoTime ZoTime::operator-(int32_t seconds) const { return ZoTime(narrowTime(int64_t(tk) - seconds)); }

ZoTime& ZoTime::operator+=(int32_t seconds) {
    tk = narrowTime(int64_t(tk) + seconds);
    return *this;
}

ZoTime& ZoTime::operator-=(int32_t seconds) {
    tk = narrowTime(int64_t(tk) - seconds);
    return *this;
}

// Two 32-bit counts can lie further apart than 32 bits hold, so the difference is clamped:
// 2000000000 minus -2000000000 gives INT32_MAX.
int32_t ZoTime::operator-(const ZoTime& x) const {
    const int64_t d = int64_t(tk) - x.tk;
    return d > INT32_MAX ? INT32_MAX : d < INT32_MIN ? INT32_MIN : static_cast<int32_t>(d);
}

// Reads the clock anew at each call; the result is positive for a time in the past.
int32_t ZoTime::tock() const { return ZoTime() - *this; }

String ZoTime::toString() const {
    if (tk == -1)
        return String();
    char text[25];
    bool ok;
    {
        // The inner block releases the lock before the String is built.
        ZoLock hold(TimeMutex, false);
        ok = hostTimeText(tk, text);
    }
    return ok ? String(text) : String();
}

String ZoTime::format(const char* fmt) const {
    if (!fmt || !*fmt)
        return String();
    std::tm t;
    local(&t);  // -1 formats the zeroed record
    char buf[BufLen];
    const std::size_t n = hostFormatTime(buf, sizeof buf, fmt, &t);
    return String(buf, static_cast<uint16_t>(n));
}

// Numbers start at 1: month 12 reads nm[11], "December". For 0 or 13 the result is an empty text,
// not null, so it can be used without a check.
const char* ZoTime::getName(const char* const* nm, int16_t n, int16_t maxN) {
    return nm && n >= 1 && n <= maxN ? nm[n - 1] : "";
}

const char* ZoTime::wDayName(int16_t weekDay) { return getName(dayNames, weekDay, 7); }
const char* ZoTime::wDayShort(int16_t weekDay) { return getName(dayShort, weekDay, 7); }
const char* ZoTime::monName(int16_t mon) { return getName(monNames, mon, 12); }
const char* ZoTime::monShort(int16_t mon) { return getName(monShorts, mon, 12); }

ZoTime ZoTime::first() { return ZoTime(1970, 1, 1, 0, 0, 0, Local); }

// Shifts the runtime's origins to the library's: tm_year 124 becomes 2024, and month, weekday and
// day of the year start at 1.
void ZoTime::tmToInfo(const std::tm& t, ZoTimeInfo* tInfo) {
    // Computed unsigned so that no runtime record can overflow; the fields keep 16 bits.
    auto field = [](int v, unsigned add) { return static_cast<int16_t>(static_cast<unsigned>(v) + add); };
    tInfo->year = field(t.tm_year, 1900);
    tInfo->mon = field(t.tm_mon, 1);
    tInfo->mday = field(t.tm_mday, 0);
    tInfo->hour = field(t.tm_hour, 0);
    tInfo->min = field(t.tm_min, 0);
    tInfo->sec = field(t.tm_sec, 0);
    tInfo->yday = field(t.tm_yday, 1);
    tInfo->wday = field(t.tm_wday, 1);
    // A negative tm_isdst, meaning unknown, also counts as LocalDST.
    tInfo->zone = t.tm_isdst ? LocalDST : LocalBasic;
}

// Leaves tm_wday and tm_yday untouched, so callers pass a record they have zeroed.
void ZoTime::infoToTm(const ZoTimeInfo& tInfo, std::tm* t) {
    t->tm_year = tInfo.year - 1900;
    t->tm_mon = tInfo.mon - 1;
    t->tm_mday = tInfo.mday;
    t->tm_hour = tInfo.hour;
    t->tm_min = tInfo.min;
    t->tm_sec = tInfo.sec;
    // LocalBasic insists on standard time; for other zones, LocalDST included, -1 lets the runtime
    // decide whether summer time applies.
    t->tm_isdst = tInfo.zone == LocalBasic ? 0 : -1;
}

int32_t ZoTick() { return ZoTime().tk; }

// Once the count passes 2147483647, after about 24.8 days, the result turns negative.
int32_t ZoMsec() { return static_cast<int32_t>(hostMsecSinceBoot()); }

uint32_t ZoSecond() { return hostMsecSinceBoot() / 1000u; }

String ZoNow() { return ZoTime().toString(); }
