// ZoTime: a point in time as a signed 32-bit count of seconds since
// 1 January 1970 00:00:00 UTC, -1 meaning "no valid time". It converts to and
// from broken-down local or UTC time, compares, adds seconds, formats itself,
// and names weekdays and months. Dates the 32-bit count cannot hold (before
// 1901-12-13 20:45:52 or after 2038-01-19 03:14:07 UTC) give -1.
//
// ZoTick, ZoMsec, ZoSecond and ZoNow give the current time and a millisecond
// tick. All calendar conversions are serialised by one library-wide lock.
#ifndef ZOUT_ZOTIME_H
#define ZOUT_ZOTIME_H

#include "str.h"

#include <cstdint>
#include <ctime>

// Which clock the fields of a ZoTimeInfo are on.
enum ZoTimeZone : int16_t {
    Local = 0,       // local time; the runtime decides whether daylight saving applies
    LocalBasic = 1,  // local standard time
    LocalDST = 2     // local daylight-saving time
};

struct ZoTimeInfo {
    int16_t year;  // full year, e.g. 1998
    int16_t mon;   // 1-12
    int16_t mday;  // 1-31
    int16_t hour;  // 0-23
    int16_t min;   // 0-59
    int16_t sec;   // 0-59
    int16_t yday;  // 1-366, 1 = 1 January
    int16_t wday;  // 1-7, 1 = Sunday
    ZoTimeZone zone;
};

class ZO_API ZoTime {
public:
    enum { BufLen = 1000 };  // the largest text format() makes, with its zero

    ZoTime();  // now
    ZoTime(int32_t tick) : tk(tick) {}
    // From local time; yday and wday are not used. LocalBasic means standard
    // time; Local and LocalDST let the runtime decide.
    ZoTime(const ZoTimeInfo& tInfo);
    ZoTime(int16_t year, int16_t month, int16_t mday, int16_t hour, int16_t minute, int16_t second, ZoTimeZone zone);

    // Decomposition: true when the time could be converted. On failure (and
    // always for -1) the record is zeroed: a ZoTimeInfo then reads 1900, 1, 0,
    // 0, 0, 0, 1, 1, LocalBasic. Null pointers among the fields are skipped.
    bool local(std::tm* t) const;
    bool local(ZoTimeInfo* tInfo) const;
    bool local(int16_t* year, int16_t* month, int16_t* mday, int16_t* hour, int16_t* minute, int16_t* second,
               int16_t* yearDay, int16_t* weekDay, ZoTimeZone* zone) const;
    bool gmt(std::tm* t) const;
    bool gmt(ZoTimeInfo* tInfo) const;
    bool gmt(int16_t* year, int16_t* month, int16_t* mday, int16_t* hour, int16_t* minute, int16_t* second,
             int16_t* yearDay, int16_t* weekDay) const;

    // Signed comparison of the counts; -1 is an ordinary value here.
    int compare(const ZoTime& x) const { return tk < x.tk ? -1 : tk > x.tk ? 1 : 0; }
    bool operator==(const ZoTime& x) const { return tk == x.tk; }
    bool operator!=(const ZoTime& x) const { return tk != x.tk; }
    bool operator<(const ZoTime& x) const { return tk < x.tk; }
    bool operator<=(const ZoTime& x) const { return tk <= x.tk; }
    bool operator>(const ZoTime& x) const { return tk > x.tk; }
    bool operator>=(const ZoTime& x) const { return tk >= x.tk; }

    // A result outside the 32-bit range is -1, no valid time.
    ZoTime operator+(int32_t seconds) const;
    ZoTime operator-(int32_t seconds) const;
    ZoTime& operator+=(int32_t seconds);
    ZoTime& operator-=(int32_t seconds);
    // The difference in seconds, held at the 32-bit limits when it is wider.
    int32_t operator-(const ZoTime& x) const;

    // The count itself, and the seconds from this time until now.
    int32_t tick() const { return tk; }
    int32_t tock() const;

    // "Www Mmm dd hh:mm:ss yyyy" in local time; "" for -1.
    String toString() const;
    // strftime of the local time; "" for an empty format or a text that does
    // not fit in BufLen bytes.
    String format(const char* fmt) const;

    // Weekdays 1-7 (1 = Sunday), months 1-12; "" out of range. The texts live
    // as long as the library.
    static const char* wDayName(int16_t weekDay);
    static const char* wDayShort(int16_t weekDay);
    static const char* monName(int16_t mon);
    static const char* monShort(int16_t mon);
    // Entry n (from 1) of the maxN entries of nm, or "".
    static const char* getName(const char* const* nm, int16_t n, int16_t maxN);

    static ZoTime first();  // local midnight at the start of 1970
    static void tmToInfo(const std::tm& t, ZoTimeInfo* tInfo);
    static void infoToTm(const ZoTimeInfo& tInfo, std::tm* t);

    int32_t tk;
};

ZO_API int32_t ZoTick();     // the current calendar time in seconds
ZO_API int32_t ZoMsec();     // milliseconds since the system started, cut to 32 bits
ZO_API uint32_t ZoSecond();  // the same count in whole seconds
ZO_API String ZoNow();       // the current local time as toString() gives it

#endif
