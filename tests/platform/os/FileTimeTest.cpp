/*
 * Checks the conversions between FILETIME values, which count 100 ns units from 1601, and DOS date
 * and time words, local time, civil fields, time_t and timespec. Expected values come from the C
 * library's timegm and gmtime_r or stand written out in the case tables. The PinnedZone tests run
 * under a fixed zone with daylight saving, so a DOS conversion that applied the local offset would
 * show up as a wrong hour.
 */
#include "platform/os/FileTime.h"

#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace platform;

namespace {

// The FILETIME of a UTC date, worked out through the C library's timegm as an
// independent reference.
FileTime ReferenceFileTime(int y, int mo, int d, int h, int mi, int s) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // 11644473600 is the number of seconds from 1601 to 1970, and a second has 10000000 units of
    // 100 ns. For 1970-01-01 00:00:00 timegm gives 0 and the result is 116444736000000000, the
    // value the epoch table further down uses.
    return static_cast<FileTime>(timegm(&tm) + 11644473600LL) * 10000000ULL;
}

// Years since 1980 go in the top seven bits, the month in bits 5 to 8, the day in the low five.
// Nothing is range-checked, so a test can pack a month 13: DosDate(2001, 13, 10) is 10752 + 416 +
// 10 = 11178.
std::uint16_t DosDate(int y, int mo, int d) { return static_cast<std::uint16_t>(((y - 1980) << 9) | (mo << 5) | d); }
// Seconds are packed in units of two: 29 stands for second 58, and 30 gives the impossible second
// 60.
std::uint16_t DosTime(int h, int mi, int twoSeconds) {
    return static_cast<std::uint16_t>((h << 11) | (mi << 5) | twoSeconds);
}

// Pins the time zone to one with daylight saving time (US Eastern, as a POSIX
// rule so no zone database is needed) for the test's lifetime.
class PinnedZone : public ::testing::Test {
protected:
    // The member tz_ is built before SetUp runs, so TZ already holds the pinned rule when tzset
    // makes the C library read it.
    void SetUp() override { tzset(); }
    void TearDown() override { tzset(); }
    // Five hours behind UTC, with summer time from the second Sunday of March to the first Sunday
    // of November.
    qvtest::ScopedEnv tz_{"TZ", std::string("EST5EDT,M3.2.0,M11.1.0")};
};

}  // namespace

TEST_F(PinnedZone, DosDateTimeConvertsWithoutZoneShiftAndBack) {
    struct Case {
        int y, mo, d, h, mi, twoSec;
    };
    const Case cases[] = {
        {1980, 1, 1, 0, 0, 0},       // the first DOS date
        {2000, 2, 29, 23, 59, 29},   // leap day, last second a DOS time can hold
        {2024, 7, 15, 12, 30, 22},   // summer time locally: still no shift
        {2024, 1, 15, 12, 30, 22},   // winter time locally
        {2107, 12, 31, 23, 59, 29},  // the last DOS date
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.y << "-" << c.mo << "-" << c.d);
        FileTime ft = 0;
        ASSERT_TRUE(DosDateTimeToFileTime(DosDate(c.y, c.mo, c.d), DosTime(c.h, c.mi, c.twoSec), &ft));
        // The reference takes plain seconds, so the two-second units of the table are doubled: 22
        // is compared as second 44.
        EXPECT_EQ(ft, ReferenceFileTime(c.y, c.mo, c.d, c.h, c.mi, c.twoSec * 2));
        std::uint16_t date = 0, time = 0;
        ASSERT_TRUE(FileTimeToDosDateTime(ft, &date, &time));
        EXPECT_EQ(date, DosDate(c.y, c.mo, c.d));
        EXPECT_EQ(time, DosTime(c.h, c.mi, c.twoSec));
    }
}

TEST_F(PinnedZone, DosValuesThatAreNoRealTimeAreRefused) {
    struct Case {
        std::uint16_t date, time;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, "all zero: month 0, day 0"},
        {DosDate(2001, 0, 10), 0, "month 0"},
        {DosDate(2001, 13, 10), 0, "month 13"},
        {DosDate(2001, 5, 0), 0, "day 0"},
        {DosDate(2001, 2, 29), 0, "29 February of a common year"},
        {DosDate(2100, 2, 29), 0, "2100 is no leap year"},
        {DosDate(2001, 4, 31), 0, "31 April"},
        {DosDate(2001, 5, 5), DosTime(24, 0, 0), "hour 24"},
        {DosDate(2001, 5, 5), DosTime(23, 60, 0), "minute 60"},
        {DosDate(2001, 5, 5), DosTime(23, 59, 30), "second 60"},
    };
    for (const auto& c : cases) {
        // A preset value shows that a refused conversion leaves the output untouched.
        FileTime ft = 12345;
        EXPECT_FALSE(DosDateTimeToFileTime(c.date, c.time, &ft)) << c.why;
        EXPECT_EQ(ft, 12345u) << c.why;
    }
}

TEST_F(PinnedZone, FileTimeOutsideDosRangeOrWithOddSeconds) {
    std::uint16_t date = 0, time = 0;
    // The last second before the first DOS date, then the first moment after the last one: 2108 -
    // 1980 is 128, which no longer fits in seven bits.
    EXPECT_FALSE(FileTimeToDosDateTime(ReferenceFileTime(1979, 12, 31, 23, 59, 59), &date, &time));
    EXPECT_FALSE(FileTimeToDosDateTime(ReferenceFileTime(2108, 1, 1, 0, 0, 0), &date, &time));
    // 12:00:03.5 keeps two-second resolution: 12:00:02.
    ASSERT_TRUE(FileTimeToDosDateTime(ReferenceFileTime(2010, 6, 1, 12, 0, 3) + 5000000, &date, &time));
    EXPECT_EQ(time, DosTime(12, 0, 1));
}

TEST_F(PinnedZone, LocalTimeFollowsTheZoneAndItsDaylightSaving) {
    struct Case {
        FileTime utc;
        int localHour;
        int localDay;
    };
    const Case cases[] = {
        {ReferenceFileTime(2024, 1, 15, 12, 0, 0), 7, 15},   // EST, UTC-5
        {ReferenceFileTime(2024, 7, 15, 12, 0, 0), 8, 15},   // EDT, UTC-4
        {ReferenceFileTime(2024, 7, 15, 2, 0, 0), 22, 14},   // previous local day
    };
    for (const auto& c : cases) {
        // 1234 * 10000 units are 1234 ms, which is one whole second and the 234 ms expected below.
        // That is too little to move the hour or the day.
        auto local = FileTimeToLocal(c.utc + 1234 * 10000);
        ASSERT_TRUE(local);
        EXPECT_EQ(local->hour, c.localHour);
        EXPECT_EQ(local->day, c.localDay);
        EXPECT_EQ(local->millisecond, 234);
    }
    // With the top bit set the value is more than a signed 64-bit number can hold, and the result
    // comes back empty.
    EXPECT_FALSE(FileTimeToLocal(0x8000000000000000ULL));
}

TEST(FileTimeConversion, TimeTAndTimespecAreExactAcrossTheEpochs) {
    struct Case {
        FileTime ft;
        std::int64_t seconds;
        long nanoseconds;
    };
    // Seconds round down and nanoseconds stay positive, also before 1970: 100 ns before the epoch
    // is second -1 plus 999999900 ns.
    const Case cases[] = {
        {0, -11644473600LL, 0},                                    // 1601-01-01
        {116444736000000000ULL, 0, 0},                             // 1970-01-01
        {116444736000000000ULL - 1, -1, 999999900},                // 100 ns before 1970
        {116444736000000000ULL + 12345678, 1, 234567800},
        {ReferenceFileTime(2038, 1, 19, 3, 14, 8), 2147483648LL, 0},  // past 32-bit time_t
    };
    for (const auto& c : cases) {
        timespec ts = FileTimeToTimespec(c.ft);
        EXPECT_EQ(ts.tv_sec, c.seconds);
        EXPECT_EQ(ts.tv_nsec, c.nanoseconds);
        EXPECT_EQ(TimespecToFileTime(ts), c.ft);
        // Whole seconds lose the fraction, so it is taken off the expected value too. For the case
        // 100 ns before 1970 the remainder is 9999999, and both sides are 116444735990000000.
        EXPECT_EQ(TimeTToFileTime(c.seconds), c.ft - c.ft % 10000000);
    }
    // One second before 1601 has no unsigned FILETIME. It becomes 0 and does not wrap round to a
    // huge value.
    EXPECT_EQ(TimeTToFileTime(-11644473601LL), 0u);
}

TEST(FileTimeConversion, CivilFieldsMatchTheCLibrary) {
    // Among the samples are the start of 1601, the last second before 1970 and the last second of
    // 28 February 2000, a leap year.
    const std::int64_t samples[] = {-11644473600LL, -1, 0, 951782399, 1700000000, 4102444800LL};
    for (std::int64_t t : samples) {
        time_t tt = static_cast<time_t>(t);
        std::tm ref{};
        ASSERT_TRUE(gmtime_r(&tt, &ref));
        auto ct = FileTimeToCivil(TimeTToFileTime(t));
        ASSERT_TRUE(ct);
        // The C library counts years from 1900 and months from 0, the civil fields from 0 and 1.
        EXPECT_EQ(ct->year, ref.tm_year + 1900) << t;
        EXPECT_EQ(ct->month, ref.tm_mon + 1) << t;
        EXPECT_EQ(ct->day, ref.tm_mday) << t;
        EXPECT_EQ(ct->dayOfWeek, ref.tm_wday) << t;
        EXPECT_EQ(ct->hour, ref.tm_hour) << t;
        EXPECT_EQ(ct->second, ref.tm_sec) << t;
        EXPECT_EQ(CivilToFileTime(*ct), TimeTToFileTime(t)) << t;
    }
}
