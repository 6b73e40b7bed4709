// Time values as the runtime computes with them: the instant a time record holds, and the
// proleptic Gregorian calendar (core/kalender.cpp).
#pragma once

#include <cstdint>

// An instant: seconds since 0001-01-01 00:00:00 UTC, nanoseconds, and the zone.
struct ZeitInstant {
  int64_t seconds = 0;
  int32_t nanos = 0;
  int32_t offsetSeconds = 0;  // east of UTC
  bool utc = true;            // stored with the UTC marker
};
// Seconds between 0001-01-01 and 1970-01-01.
constexpr int64_t zeitUnixEpochSeconds = 62135596800LL;

// The calendar (proleptic Gregorian) in 64-bit day counts: std::chrono's year ends at 32767,
// and time records reach far beyond.
// Date and time of day of an instant in its own offset; weekday 1 (Monday) to 7 (Sunday).
struct ZeitFelder {
  int64_t year;
  int month, day, hour, minute, second, weekday;
};
ZeitFelder zeitFelder(const ZeitInstant &t);
// Days since 1970-01-01 to the civil date and back.
void zeitCivilFromDays(int64_t days, int64_t *y, unsigned *m, unsigned *d);
__int128 zeitDaysFromCivil(int64_t y, unsigned m, unsigned d);
int zeitDaysInMonth(int64_t year, int month);
// Seconds since 0001-01-01 of a civil date and time in UTC; wraps (no defined result) when
// the year is too far out for a 64-bit count.
int64_t zeitSecondsOfCivil(int64_t y, int month, int day, int64_t hour, int64_t minute,
                           int64_t second);
