// Times inside the engine are FILETIME values: 100-nanosecond ticks since
// 1601-01-01 UTC in a std::uint64_t. This module converts them to and from
// time_t, timespec, DOS date/time words and broken-down civil time.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

namespace platform {

using FileTime = std::uint64_t;

// Ticks per second and the distance from 1601-01-01 to 1970-01-01 in ticks.
inline constexpr std::uint64_t kFileTimeTicksPerSecond = 10'000'000;
inline constexpr std::uint64_t kFileTimeUnixEpoch = 116'444'736'000'000'000ull;

// A broken-down time: calendar date, time of day to the millisecond, weekday.
struct CivilTime {
    int year = 0;         // e.g. 2024
    int month = 0;        // 1..12
    int dayOfWeek = 0;    // 0 = Sunday
    int day = 0;          // 1..31
    int hour = 0;         // 0..23
    int minute = 0;       // 0..59
    int second = 0;       // 0..59
    int millisecond = 0;  // 0..999
    bool operator==(const CivilTime&) const = default;
};

// 0 for times before 1601.
FileTime TimeTToFileTime(std::int64_t t);
timespec FileTimeToTimespec(FileTime ft);
// 0 for times before 1601.
FileTime TimespecToFileTime(const timespec& ts);

// DOS date (bits 15-9 year-1980, 8-5 month, 4-0 day) and time (bits 15-11
// hour, 10-5 minute, 4-0 seconds/2) to a FILETIME, with no time-zone shift.
// False, and *out untouched, for a value that is not a real date and time
// (month 0 or 13+, day 0 or past the month's end, hour 24+, minute 60+,
// seconds 60+).
bool DosDateTimeToFileTime(std::uint16_t dosDate, std::uint16_t dosTime, FileTime* out);
// The reverse, also without a shift; seconds are rounded down to even.
// False for times outside 1980-01-01 .. 2107-12-31.
bool FileTimeToDosDateTime(FileTime ft, std::uint16_t* dosDate, std::uint16_t* dosTime);

// FILETIME <-> UTC civil time. FileTimeToCivil fails for values at or above
// 2^63 ticks; CivilToFileTime fails for fields out of range or years before 1601.
std::optional<CivilTime> FileTimeToCivil(FileTime ft);
std::optional<FileTime> CivilToFileTime(const CivilTime& ct);

// FILETIME -> local civil time in the current time zone (TZ).
std::optional<CivilTime> FileTimeToLocal(FileTime ft);

// The current time as a FILETIME.
FileTime NowFileTime();

}  // namespace platform
