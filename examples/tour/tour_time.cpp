// Tour: the current time in its two text forms, the weekday's name, and a
// seeded random generator whose numbers are the same on every run.
#include "tour.h"

#include "zorand.h"
#include "zotime.h"

#include <cstdio>

void tourTime() {
    std::printf("== time and random numbers\n");
    const ZoTime now;
    std::printf("now: %s\n", ZoNow().CString());
    std::printf("formatted: %s\n", now.format("%Y-%m-%d %H:%M:%S").CString());

    ZoTimeInfo info;
    if (now.local(&info))
        std::printf("today is a %s in %s, day %d of the year\n", ZoTime::wDayName(info.wday), ZoTime::monName(info.mon),
                    info.yday);
    std::printf("a week from now: %s\n", (now + 7 * 24 * 60 * 60).toString().CString());

    ZoRand dice(1);
    std::printf("seed 1 draws:");
    for (int i = 0; i < 3; ++i)
        std::printf(" %lu", static_cast<unsigned long>(dice.next()));
    std::printf("\nand throws a die:");
    for (int i = 0; i < 5; ++i)
        std::printf(" %lu", static_cast<unsigned long>(dice.next(1, 6)));
    std::printf("\n");
}
