// ZoTime in fixed time zones: construction and decomposition, daylight
// saving, the limits of the 32-bit count, arithmetic, texts and names, and
// the clock functions.
#include "zotime.h"

#include "zotimeint.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Central European time: UTC+1, and UTC+2 from the last Sunday of March to
// the last Sunday of October.
const char* const Europe = "CET-1CEST,M3.5.0,M10.5.0/3";

// Puts each test in a known zone, so that the expected counts do not depend on the machine's own
// setting.
class ZoTimeTest : public ::testing::Test {
protected:
    void SetUp() override { ZoTimeSetZone("UTC0"); }
    void TearDown() override { ZoTimeSetZone(nullptr); }
};

// Replaces only SetUp; TearDown is inherited.
class ZoTimeDST : public ZoTimeTest {
protected:
    void SetUp() override { ZoTimeSetZone(Europe); }
};

// The order in want is year, month, day, hour, minute, second, day of the year, day of the week.
// The last two count from 1, with Sunday as day 1.
void expectInfo(const ZoTimeInfo& i, std::vector<int> want, ZoTimeZone zone) {
    const std::vector<int> got{i.year, i.mon, i.mday, i.hour, i.min, i.sec, i.yday, i.wday};
    EXPECT_EQ(got, want);
    EXPECT_EQ(i.zone, zone);
}

}  // namespace

TEST_F(ZoTimeTest, BuildsAndDecomposesAKnownInstant) {
    // 29 February is day 31 + 29 = 60 of the year, and a Tuesday, hence weekday 3.
    const ZoTime t(2000, 2, 29, 13, 45, 30, Local);
    EXPECT_EQ(t.tk, 951831930);

    ZoTimeInfo i;
    ASSERT_TRUE(t.local(&i));
    expectInfo(i, {2000, 2, 29, 13, 45, 30, 60, 3}, LocalBasic);
    ASSERT_TRUE(t.gmt(&i));
    expectInfo(i, {2000, 2, 29, 13, 45, 30, 60, 3}, LocalBasic);
    EXPECT_EQ(ZoTime(i).tk, t.tk);  // yday and wday are not read back

    i.yday = 999;
    i.wday = -5;
    EXPECT_EQ(ZoTime(i).tk, t.tk);

    // The std::tm form keeps the C library's bases: years since 1900 give 100, February is month
    // 1, and day 60 of the year becomes 59.
    std::tm raw;
    ASSERT_TRUE(t.local(&raw));
    EXPECT_EQ(raw.tm_year, 100);
    EXPECT_EQ(raw.tm_mon, 1);
    EXPECT_EQ(raw.tm_yday, 59);
}

TEST_F(ZoTimeTest, OutOfRangeFieldsAreNormalised) {
    // Month 13 of 1999 runs over into January 2000.
    EXPECT_EQ(ZoTime(1999, 13, 1, 0, 0, 0, Local).tk, ZoTime(2000, 1, 1, 0, 0, 0, Local).tk);
    // Day 0 of March is 29 February, and hour 24 of that day is midnight on 1 March.
    EXPECT_EQ(ZoTime(2000, 3, 0, 24, 0, 0, Local).tk, ZoTime(2000, 3, 1, 0, 0, 0, Local).tk);
}

TEST_F(ZoTimeTest, NoValidTimeDecomposesToTheZeroedRecord) {
    const ZoTime none(-1);
    ZoTimeInfo i;
    // Filled with junk first, so a field that the failing call left alone would show.
    std::memset(&i, 0x55, sizeof i);
    EXPECT_FALSE(none.local(&i));
    // This is an all-zero std::tm after mapping: 0 + 1900 for the year and 0 + 1 for the month and
    // both day counts, while the day of the month stays 0.
    expectInfo(i, {1900, 1, 0, 0, 0, 0, 1, 1}, LocalBasic);
    std::memset(&i, 0x55, sizeof i);
    EXPECT_FALSE(none.gmt(&i));
    expectInfo(i, {1900, 1, 0, 0, 0, 0, 1, 1}, LocalBasic);

    std::tm raw;
    std::memset(&raw, 0x55, sizeof raw);
    EXPECT_FALSE(none.local(&raw));
    EXPECT_EQ(raw.tm_year, 0);
    EXPECT_EQ(raw.tm_mday, 0);
    EXPECT_EQ(raw.tm_isdst, 0);

    // Start from values that differ from the expected ones, to show that the pointer form writes
    // its results even when it returns false.
    int16_t year = 7, wday = 7;
    ZoTimeZone zone = LocalDST;
    EXPECT_FALSE(none.local(&year, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &wday, &zone));
    EXPECT_EQ(year, 1900);
    EXPECT_EQ(wday, 1);
    EXPECT_EQ(zone, LocalBasic);

    EXPECT_EQ(none.toString(), String(""));
}

TEST_F(ZoTimeTest, PointerFormsFillOnlyTheirNonNullFields) {
    const ZoTime t(1998, 7, 4, 8, 9, 10, Local);
    int16_t f[8];
    // -7 is a value no decomposed field can have, so it marks the fields that were not written.
    std::fill(std::begin(f), std::end(f), int16_t(-7));
    ZoTimeZone zone = Local;
    ASSERT_TRUE(t.local(&f[0], nullptr, &f[2], nullptr, &f[4], nullptr, &f[6], nullptr, &zone));
    EXPECT_EQ(std::vector<int16_t>(f, f + 8), (std::vector<int16_t>{1998, -7, 4, -7, 9, -7, 185, -7}));
    EXPECT_EQ(zone, LocalBasic);
    // With nothing to fill in, the result still tells whether the time is valid.
    EXPECT_TRUE(t.local(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));

    ASSERT_TRUE(t.local(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], nullptr));
    // 4 July 1998 is day 181 + 4 = 185, and a Saturday, hence 7.
    EXPECT_EQ(std::vector<int16_t>(f, f + 8), (std::vector<int16_t>{1998, 7, 4, 8, 9, 10, 185, 7}));
}

TEST_F(ZoTimeDST, GmtPointerFormMatchesTheRecord) {
    const ZoTime t(2021, 7, 1, 0, 30, 0, Local);  // still 30 June in UTC
    ZoTimeInfo i;
    ASSERT_TRUE(t.gmt(&i));
    // 00:30 at UTC+2 is 22:30 UTC on the day before, so the date, both day counts and the hour all
    // move back. The zone is standard time although it is summer locally.
    expectInfo(i, {2021, 6, 30, 22, 30, 0, 181, 4}, LocalBasic);
    int16_t f[8];
    ASSERT_TRUE(t.gmt(&f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7]));
    EXPECT_EQ(std::vector<int16_t>(f, f + 8),
              (std::vector<int16_t>{i.year, i.mon, i.mday, i.hour, i.min, i.sec, i.yday, i.wday}));
    // A wrong value, so the next call has to write the 6 itself.
    f[1] = 99;
    EXPECT_TRUE(t.gmt(nullptr, &f[1], nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(f[1], 6);
}

TEST_F(ZoTimeDST, BasicMeansStandardTimeInSummer) {
    const int32_t noonUtc = 1625140800;  // 2021-07-01 12:00:00 UTC
    // 14:00 at UTC+2 is 12:00 UTC. Local and LocalDST both leave the choice of offset to the
    // zone's rules.
    const ZoTime summerLocal(2021, 7, 1, 14, 0, 0, Local);
    const ZoTime summerDST(2021, 7, 1, 14, 0, 0, LocalDST);
    const ZoTime summerBasic(2021, 7, 1, 14, 0, 0, LocalBasic);
    EXPECT_EQ(summerLocal.tk, noonUtc);
    EXPECT_EQ(summerDST.tk, noonUtc);
    EXPECT_EQ(summerBasic.tk, noonUtc + 3600);  // 14:00 at UTC+1 is 13:00 UTC

    ZoTimeInfo i;
    ASSERT_TRUE(summerLocal.local(&i));
    expectInfo(i, {2021, 7, 1, 14, 0, 0, 182, 5}, LocalDST);
    ASSERT_TRUE(summerBasic.local(&i));
    // The instant is 13:00 UTC, which the summer clock shows as 15:00, so a LocalBasic time does
    // not read back with the hour it was built from.
    expectInfo(i, {2021, 7, 1, 15, 0, 0, 182, 5}, LocalDST);

    // In winter all three agree, and decomposition reports standard time.
    const ZoTime winter(2021, 1, 15, 9, 0, 0, Local);
    EXPECT_EQ(ZoTime(2021, 1, 15, 9, 0, 0, LocalBasic).tk, winter.tk);
    // LocalDST does not force summer time: in January the zone has none, and the result is the
    // same as for Local.
    EXPECT_EQ(ZoTime(2021, 1, 15, 9, 0, 0, LocalDST).tk, winter.tk);
    ASSERT_TRUE(winter.local(&i));
    EXPECT_EQ(i.zone, LocalBasic);
    EXPECT_EQ(winter.tk, 1610697600);  // 08:00 UTC

    // Midnight on 1 January 1970 at UTC+1 came one hour before the UTC epoch.
    EXPECT_EQ(ZoTime::first().tk, -3600);
}

TEST_F(ZoTimeTest, LimitsOfTheCount) {
    const ZoTime last(2038, 1, 19, 3, 14, 7, Local);
    EXPECT_EQ(last.tk, INT32_MAX);
    // One second past the largest 32-bit count, and the result is the "no valid time" value.
    EXPECT_EQ(ZoTime(2038, 1, 19, 3, 14, 8, Local).tk, -1);
    EXPECT_EQ(ZoTime(2100, 1, 1, 0, 0, 0, Local).tk, -1);
    const ZoTime earliest(1901, 12, 13, 20, 45, 52, Local);
    // The smallest 32-bit count is still a valid time; one second earlier is not.
    EXPECT_EQ(earliest.tk, INT32_MIN);
    EXPECT_EQ(ZoTime(1901, 12, 13, 20, 45, 51, Local).tk, -1);
    EXPECT_EQ(ZoTime(1800, 1, 1, 0, 0, 0, Local).tk, -1);

    ZoTimeInfo i;
    ASSERT_TRUE(last.local(&i));
    expectInfo(i, {2038, 1, 19, 3, 14, 7, 19, 3}, LocalBasic);
    ASSERT_TRUE(earliest.gmt(&i));
    expectInfo(i, {1901, 12, 13, 20, 45, 52, 347, 6}, LocalBasic);
    EXPECT_EQ(last.toString(), String("Tue Jan 19 03:14:07 2038"));
    EXPECT_EQ(earliest.toString(), String("Fri Dec 13 20:45:52 1901"));

    // Stepping past either end gives no valid time, never a wrapped one.
    EXPECT_EQ((last + 1).tk, -1);
    EXPECT_EQ((earliest - 1).tk, -1);
    ZoTime t = last;
    t += 1;
    EXPECT_EQ(t.tk, -1);
    t = earliest;
    t -= 1;
    EXPECT_EQ(t.tk, -1);
    // The true sum is -4294967296, which would wrap to 0 in 32 bits, so -1 shows that the limit is
    // really checked.
    EXPECT_EQ((earliest + INT32_MIN).tk, -1);
    // INT32_MIN has no positive 32-bit counterpart, so this subtraction cannot be done by negating
    // and adding.
    EXPECT_EQ((last - INT32_MIN).tk, -1);
    // The full span is 4294967295 seconds. Unlike a time out of range, a difference out of range
    // is clamped, not turned into -1.
    EXPECT_EQ(last - earliest, INT32_MAX);  // the true difference is wider: held at the limit
    EXPECT_EQ(earliest - last, INT32_MIN);
}

TEST_F(ZoTimeTest, ComparisonAndArithmetic) {
    const ZoTime a(2020, 5, 1, 12, 0, 0, Local);
    const ZoTime b = a + 24 * 60 * 60;
    EXPECT_EQ(b - a, 86400);
    EXPECT_EQ(a - b, -86400);
    EXPECT_EQ((a + 60).compare(a), 1);
    EXPECT_EQ(a.compare(a + 60), -1);
    EXPECT_EQ(a.compare(ZoTime(a.tk)), 0);
    EXPECT_TRUE(a < b && a <= b && b > a && b >= a && a != b && a == ZoTime(a.tk));
    EXPECT_FALSE(a > b || a >= b || b < a || b <= a || a == b);
    EXPECT_EQ((b - 86400).tk, a.tk);

    // Both operators must return the object itself. Had += returned a copy, the 40 would be taken
    // from that copy and the check below would find 100.
    ZoTime c = a;
    (c += 100) -= 40;
    EXPECT_EQ(c - a, 60);
    // -1 is an ordinary number to arithmetic and comparison.
    EXPECT_EQ((ZoTime(-1) + 1).tk, 0);
    EXPECT_TRUE(ZoTime(-1) < ZoTime(0));
    EXPECT_EQ(ZoTime(-5).compare(ZoTime(3)), -1);

    EXPECT_EQ(a.tick(), a.tk);
    // tock() gives the seconds passed since the time. The upper limit of 12 leaves room for the
    // clock to move on between the two readings.
    const int32_t age = ZoTime(ZoTick() - 10).tock();
    EXPECT_GE(age, 10);
    EXPECT_LE(age, 12);
}

TEST_F(ZoTimeTest, TextForms) {
    const ZoTime t(1973, 9, 6, 1, 3, 52, Local);
    // A day below 10 is padded with a space, which keeps the text at 24 characters.
    EXPECT_EQ(t.toString(), String("Thu Sep  6 01:03:52 1973"));
    EXPECT_EQ(t.toString().len(), 24);
    EXPECT_EQ(t.format("%Y-%m-%d %H:%M:%S"), String("1973-09-06 01:03:52"));
    // %j counts from 1: 243 days up to the end of August, plus 6.
    EXPECT_EQ(t.format("%A %B %j"), String("Thursday September 249"));
    EXPECT_EQ(t.format(""), String(""));
    EXPECT_EQ(t.format(nullptr), String(""));
    const std::string wide(600, 'x');
    EXPECT_EQ(t.format(wide.c_str()).len(), 600);
    const std::string tooWide(1000, 'x');
    EXPECT_EQ(t.format(tooWide.c_str()), String(""));
    // The limit of 999 characters applies to the result, not the pattern: %Y grows to four
    // characters, so 4 + 995 fits and 4 + 996 gives an empty text.
    EXPECT_EQ(t.format(("%Y" + std::string(995, '.')).c_str()).len(), 999);
    EXPECT_EQ(t.format(("%Y" + std::string(996, '.')).c_str()), String(""));

    // -1 formats the zeroed record.
    EXPECT_EQ(ZoTime(-1).format("%Y %H:%M:%S"), String("1900 00:00:00"));
}

TEST_F(ZoTimeDST, TextFollowsTheLocalZone) {
    const ZoTime t(1625140800);
    EXPECT_EQ(t.toString(), String("Thu Jul  1 14:00:00 2021"));
    // %Z takes the abbreviation from the zone string, here its summer name.
    EXPECT_EQ(t.format("%H:%M %Z"), String("14:00 CEST"));
}

TEST(ZoTimeNames, TablesAndTheirEnds) {
    // Valid indexes start at 1. Index 0, negative ones and those past the end give an empty text,
    // never a null pointer, so the results can be compared as strings.
    struct Case {
        const char* (*name)(int16_t);
        int16_t index;
        const char* want;
    } cases[] = {
        {ZoTime::wDayName, 0, ""},         {ZoTime::wDayName, 1, "Sunday"}, {ZoTime::wDayName, 7, "Saturday"},
        {ZoTime::wDayName, 8, ""},         {ZoTime::wDayShort, 1, "Sun"},   {ZoTime::wDayShort, 4, "Wed"},
        {ZoTime::wDayShort, -3, ""},       {ZoTime::monName, -1, ""},       {ZoTime::monName, 1, "January"},
        {ZoTime::monName, 12, "December"}, {ZoTime::monName, 13, ""},       {ZoTime::monShort, 9, "Sep"},
        {ZoTime::monShort, 13, ""},        {ZoTime::monShort, 12, "Dec"},   {ZoTime::monShort, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.name(c.index), c.want) << c.index;

    const char* three[] = {"a", "b", "c"};
    // The last argument is the number of entries, and an index equal to it is still valid.
    EXPECT_STREQ(ZoTime::getName(three, 3, 3), "c");
    EXPECT_STREQ(ZoTime::getName(three, 4, 3), "");
    EXPECT_STREQ(ZoTime::getName(nullptr, 1, 3), "");
}

TEST(ZoTimeNames, DecomposedFieldsIndexTheTables) {
    const ZoTime t(86400 * 3);  // Sunday 4 January 1970, 00:00 UTC
    ZoTimeInfo i;
    // Uses gmt() because this test sets no zone of its own.
    ASSERT_TRUE(t.gmt(&i));
    // The fields and the name tables both count from 1, so no adjustment is needed between them.
    EXPECT_STREQ(ZoTime::wDayName(i.wday), "Sunday");
    EXPECT_STREQ(ZoTime::monShort(i.mon), "Jan");
}

TEST(ZoTimeFields, MappingBetweenRecords) {
    std::tm t{};
    t.tm_year = 98;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    t.tm_yday = 364;
    t.tm_wday = 4;
    t.tm_isdst = 1;
    ZoTimeInfo i;
    ZoTime::tmToInfo(t, &i);
    // The year gains 1900, and the month, day of the year and day of the week each gain 1; the
    // other fields pass unchanged.
    expectInfo(i, {1998, 12, 31, 23, 59, 58, 365, 5}, LocalDST);
    // A negative tm_isdst means "not known" in C, and it is mapped to LocalDST like a positive
    // one.
    t.tm_isdst = -1;
    ZoTime::tmToInfo(t, &i);
    EXPECT_EQ(i.zone, LocalDST);

    std::tm back;
    std::memset(&back, 0x55, sizeof back);
    // Both tm_wday and tm_yday hold the same junk pattern, so one saved value serves to check that
    // infoToTm writes neither.
    const int untouched = back.tm_wday;
    for (ZoTimeZone z : {Local, LocalBasic, LocalDST}) {
        i.zone = z;
        ZoTime::infoToTm(i, &back);
        // Only LocalBasic fixes the offset; -1 leaves mktime to work out whether summer time
        // applies.
        EXPECT_EQ(back.tm_isdst, z == LocalBasic ? 0 : -1);
    }
    EXPECT_EQ(back.tm_year, 98);
    EXPECT_EQ(back.tm_mon, 11);
    EXPECT_EQ(back.tm_mday, 31);
    EXPECT_EQ(back.tm_sec, 58);
    EXPECT_EQ(back.tm_wday, untouched);
    EXPECT_EQ(back.tm_yday, untouched);

    // Adding 1900 to this does not fit in an int. The call itself is the test; the year it yields
    // is not checked.
    t.tm_year = INT_MAX;  // no overflow, whatever the runtime record holds
    ZoTime::tmToInfo(t, &i);
}

TEST_F(ZoTimeTest, CurrentTimeAndTicks) {
    // Read before the ZoTime is made, so it is a lower bound; the 2 seconds above allow for a slow
    // machine.
    const int32_t before = ZoTick();
    const ZoTime now;
    EXPECT_GE(now.tk, before);
    EXPECT_LE(now.tk, before + 2);
    EXPECT_EQ(ZoTime::first().tk, 0);
    EXPECT_EQ(ZoNow().len(), 24);
    // Positions count from 1, so 20 is the space between the time (12 to 19) and the year (21 to
    // 24).
    EXPECT_EQ(ZoNow().get(20), ' ');

    // Taken as unsigned so that the difference stays right even if the count wraps between the two
    // readings.
    const uint32_t ms1 = static_cast<uint32_t>(ZoMsec());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint32_t ms2 = static_cast<uint32_t>(ZoMsec());
    EXPECT_GE(ms2 - ms1, 20u);
    EXPECT_LT(ms2 - ms1, 5000u);
    const uint32_t sec = ZoSecond();
    // Read after ms2, so it cannot be behind it, and at most one second boundary is expected
    // between the two calls.
    EXPECT_GE(sec, ms2 / 1000);
    EXPECT_LE(sec, ms2 / 1000 + 1);
}

TEST_F(ZoTimeDST, ConcurrentConversionsAgree) {
    const ZoTime summer(1625140800);
    std::vector<std::thread> threads;
    // Failures are counted here and checked once after the joins.
    std::atomic<int> wrong{0};
    for (int n = 0; n < 4; ++n)
        threads.emplace_back([&, n] {
            for (int k = 0; k < 200; ++k) {
                // Each thread has its own range of hours. Threads 0 to 2 stay in summer time, and
                // thread 3 starts on 3 November, in standard time. None reaches the repeated hour
                // of 31 October, where one local time names two instants and the round trip below
                // could fail.
                const ZoTime t = summer + (n * 1000 + k) * 3600;
                ZoTimeInfo i;
                if (!t.local(&i) || ZoTime(i).tk != t.tk || t.toString().len() != 24 || t.format("%H").len() != 2 ||
                    ZoNow().len() != 24)
                    wrong.fetch_add(1);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}
