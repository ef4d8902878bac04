/*
 * Converts tick counts by way of seconds since 1970 plus a rest in ticks, and from there to
 * calendar fields. DOS words pass through CivilTime, so CivilToFileTime does their range checks.
 * UTC dates are worked out with integer arithmetic alone, while local time comes from the C
 * library. Times before 1970 are negative seconds, so splitting into seconds and days has to round
 * down.
 */
#include "platform/os/FileTime.h"

#include <limits>

namespace platform {

namespace {

constexpr std::int64_t kUnixEpochSeconds = static_cast<std::int64_t>(kFileTimeUnixEpoch / kFileTimeTicksPerSecond);
constexpr std::int64_t kSecondsPerDay = 86400;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (the well-known era/day-of-era method).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day last: January and February belong to
    // the year before.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Days since 1 March: 1 March gives 0, 1 January gives (153 * 10 + 2) / 5 = 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int* y, int* m, int* d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days before dividing: day 1460 is the 29 February ending year 3, and
    // (1460 - 1) / 365 gives 3 where 1460 / 365 would give 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned dd = doy - (153 * mp + 2) / 5 + 1;
    const unsigned mm = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (mm <= 2));
    *m = static_cast<int>(mm);
    *d = static_cast<int>(dd);
}

// 30827 is the last full year below 2^63 ticks, so a date accepted here also converts back through
// FileTimeToCivil.
bool FieldsValid(const CivilTime& ct) {
    return ct.year >= 1601 && ct.year <= 30827 && ct.month >= 1 && ct.month <= 12 && ct.day >= 1 &&
           ct.day <= DaysInMonth(ct.year, ct.month) && ct.hour >= 0 && ct.hour <= 23 && ct.minute >= 0 &&
           ct.minute <= 59 && ct.second >= 0 && ct.second <= 59 && ct.millisecond >= 0 && ct.millisecond <= 999;
}

// Ticks since 1601 split into whole seconds since 1970 (floor) and the rest.
void Split(FileTime ft, std::int64_t* unixSeconds, std::int64_t* restTicks) {
    // Dividing the unsigned count before moving the epoch keeps the rest non-negative: one tick
    // before 1970 gives second -1 and rest 9,999,999.
    auto secondsSince1601 = static_cast<std::int64_t>(ft / kFileTimeTicksPerSecond);
    *unixSeconds = secondsSince1601 - kUnixEpochSeconds;
    *restTicks = static_cast<std::int64_t>(ft % kFileTimeTicksPerSecond);
}

}  // namespace

FileTime TimeTToFileTime(std::int64_t t) {
    if (t < -kUnixEpochSeconds) return 0;
    constexpr std::int64_t kMax = static_cast<std::int64_t>(std::numeric_limits<std::uint64_t>::max() / kFileTimeTicksPerSecond) - kUnixEpochSeconds;
    if (t > kMax) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<FileTime>(t + kUnixEpochSeconds) * kFileTimeTicksPerSecond;
}

timespec FileTimeToTimespec(FileTime ft) {
    std::int64_t s, rest;
    Split(ft, &s, &rest);
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(s);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

FileTime TimespecToFileTime(const timespec& ts) {
    FileTime base = TimeTToFileTime(ts.tv_sec);
    // A base of 0 means either a time before 1601 or the very first second of 1601; only the
    // latter keeps its fraction.
    if (base == 0 && ts.tv_sec != -kUnixEpochSeconds) return 0;
    return base + static_cast<FileTime>(ts.tv_nsec / 100);
}

bool DosDateTimeToFileTime(std::uint16_t dosDate, std::uint16_t dosTime, FileTime* out) {
    CivilTime ct;
    ct.year = 1980 + (dosDate >> 9);
    ct.month = (dosDate >> 5) & 0x0F;
    ct.day = dosDate & 0x1F;
    ct.hour = dosTime >> 11;
    ct.minute = (dosTime >> 5) & 0x3F;
    // Stored in steps of two seconds; 30 and 31 become 60 and 62, which CivilToFileTime refuses.
    ct.second = (dosTime & 0x1F) * 2;
    auto ft = CivilToFileTime(ct);
    if (!ft || !out) return false;
    *out = *ft;
    return true;
}

bool FileTimeToDosDateTime(FileTime ft, std::uint16_t* dosDate, std::uint16_t* dosTime) {
    auto ct = FileTimeToCivil(ft);
    // Seven bits hold the year, so 1980 + 127 = 2107 is the last one. Neither output is written on
    // failure.
    if (!ct || ct->year < 1980 || ct->year > 2107 || !dosDate || !dosTime) return false;
    *dosDate = static_cast<std::uint16_t>(((ct->year - 1980) << 9) | (ct->month << 5) | ct->day);
    *dosTime = static_cast<std::uint16_t>((ct->hour << 11) | (ct->minute << 5) | (ct->second / 2));
    return true;
}

std::optional<CivilTime> FileTimeToCivil(FileTime ft) {
    if (ft >= (std::uint64_t{1} << 63)) return std::nullopt;
    std::int64_t s, rest;
    Split(ft, &s, &rest);
    // Rounds down for negative seconds too: -1 gives day -1, leaving second 86399 of that day.
    std::int64_t days = s >= 0 ? s / kSecondsPerDay : -((-s + kSecondsPerDay - 1) / kSecondsPerDay);
    std::int64_t secOfDay = s - days * kSecondsPerDay;
    CivilTime ct;
    CivilFromDays(days, &ct.year, &ct.month, &ct.day);
    // Adding 11 (4 + 7) keeps the sum positive, as days % 7 can be as low as -6: day -1 gives 10 %
    // 7 = 3, a Wednesday.
    ct.dayOfWeek = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday (4)
    ct.hour = static_cast<int>(secOfDay / 3600);
    ct.minute = static_cast<int>(secOfDay / 60 % 60);
    ct.second = static_cast<int>(secOfDay % 60);
    ct.millisecond = static_cast<int>(rest / 10000);
    return ct;
}

std::optional<FileTime> CivilToFileTime(const CivilTime& ct) {
    if (!FieldsValid(ct)) return std::nullopt;
    std::int64_t days = DaysFromCivil(ct.year, static_cast<unsigned>(ct.month), static_cast<unsigned>(ct.day));
    std::int64_t s = days * kSecondsPerDay + ct.hour * 3600 + ct.minute * 60 + ct.second;
    // The sum is not negative because years start at 1601, so the cast is exact. The weekday field
    // is neither checked nor used.
    return static_cast<FileTime>(s + kUnixEpochSeconds) * kFileTimeTicksPerSecond +
           static_cast<FileTime>(ct.millisecond) * 10000;
}

std::optional<CivilTime> FileTimeToLocal(FileTime ft) {
    if (ft >= (std::uint64_t{1} << 63)) return std::nullopt;
    std::int64_t s, rest;
    Split(ft, &s, &rest);
    time_t t = static_cast<time_t>(s);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return std::nullopt;
    CivilTime ct;
    ct.year = tm.tm_year + 1900;
    ct.month = tm.tm_mon + 1;
    ct.dayOfWeek = tm.tm_wday;
    ct.day = tm.tm_mday;
    ct.hour = tm.tm_hour;
    ct.minute = tm.tm_min;
    // A leap second reported as 60 is held at 59, within the range CivilTime allows.
    ct.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;
    ct.millisecond = static_cast<int>(rest / 10000);
    return ct;
}

FileTime NowFileTime() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return TimespecToFileTime(ts);
}

}  // namespace platform
