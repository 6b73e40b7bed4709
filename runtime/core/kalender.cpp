// The proleptic Gregorian calendar over 64-bit day counts: the civil date of a day and back,
// month lengths, and the date and time of day of a time value in its own offset.
#include "core/kalender.h"

namespace {
constexpr int64_t zeitEpochDays = zeitUnixEpochSeconds / 86400;  // 0001-01-01 to 1970-01-01

int64_t floorDivDay(int64_t a) {
  int64_t q = a / 86400;
  return a % 86400 < 0 ? q - 1 : q;
}
}  // namespace

void zeitCivilFromDays(int64_t z, int64_t *y, unsigned *m, unsigned *d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yy + (*m <= 2 ? 1 : 0);
}

__int128 zeitDaysFromCivil(int64_t year, unsigned m, unsigned d) {
  __int128 y = static_cast<__int128>(year) - (m <= 2 ? 1 : 0);
  const __int128 era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<__int128>(doe) - 719468;
}

int zeitDaysInMonth(int64_t year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 2 && leap ? 29 : days[month - 1];
}

int64_t zeitSecondsOfCivil(int64_t y, int month, int day, int64_t hour, int64_t minute,
                           int64_t second) {
  __int128 days = zeitDaysFromCivil(y, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                  zeitEpochDays;
  __int128 s = days * 86400 + static_cast<__int128>(hour) * 3600 +
               static_cast<__int128>(minute) * 60 + second;
  return static_cast<int64_t>(static_cast<unsigned __int128>(s));
}

ZeitFelder zeitFelder(const ZeitInstant &t) {
  // Days and seconds of the day first, so that seconds near the 64-bit limits cannot overflow.
  int64_t days = t.seconds / 86400;
  int64_t sod = t.seconds % 86400;
  if (sod < 0) sod += 86400, days -= 1;
  sod += t.utc ? 0 : t.offsetSeconds;
  int64_t shift = floorDivDay(sod);
  days += shift - zeitEpochDays;
  sod -= shift * 86400;
  ZeitFelder f;
  unsigned m, d;
  zeitCivilFromDays(days, &f.year, &m, &d);
  f.month = static_cast<int>(m);
  f.day = static_cast<int>(d);
  f.hour = static_cast<int>(sod / 3600);
  f.minute = static_cast<int>(sod / 60 % 60);
  f.second = static_cast<int>(sod % 60);
  // 1970-01-01 was a Thursday.
  int64_t w = days % 7;
  f.weekday = static_cast<int>((w + 7 + 3) % 7) + 1;
  return f;
}
