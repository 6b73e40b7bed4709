// Time values: making them from the clock, Unix time, components and RFC 3339 text; reading
// components in the value's offset; Unix conversions rounding down; comparisons; the local zone
// through TZ (two zones with daylight saving); sleeping.
// Covers zeit/zeit.cpp, zeit/zone.cpp and core/kalender.cpp.
#include <gtest/gtest.h>

#include <ctime>

#include <chrono>
#include <cstdlib>

#include "core/rt.h"
#include "testutil.h"
#include "tolvo/zeit.h"
#include "zeit/zone.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
// Whole seconds from the C clock, used to bracket tolvo_zeit_jetzt from both sides.
int64_t unixNow() { return static_cast<int64_t>(std::time(nullptr)); }

// Seven components compared as one value, so a failing check prints all of them. In wd, 1970-01-01
// gives 4 and 2023-12-31 gives 7, so weekdays run from Monday = 1 to Sunday = 7.
struct Parts {
  int64_t y, mo, d, h, mi, s, wd;
  bool operator==(const Parts &) const = default;
};
// Reads every component through the public getters, so the results are in the value's own offset
// rather than in UTC.
Parts parts(uintptr_t t) {
  return {tolvo_zeit_jahr(t),   tolvo_zeit_monat(t),   tolvo_zeit_tag(t),      tolvo_zeit_stunde(t),
          tolvo_zeit_minute(t), tolvo_zeit_sekunde(t), tolvo_zeit_wochentag(t)};
}
// Lets gtest print a Parts value in failure messages.
std::ostream &operator<<(std::ostream &o, const Parts &p) {
  return o << p.y << "-" << p.mo << "-" << p.d << " " << p.h << ":" << p.mi << ":" << p.s << " wd"
           << p.wd;
}

// Sets TZ for the test's duration and puts the old value back.
class WithTZ {
 public:
  // getenv's pointer may be invalidated by a later setenv, so the old value is copied into old_
  // before TZ is changed. A null value unsets TZ, which differs from an empty TZ: SystemZoneNames
  // expects "Local" for the first and "UTC" for the second.
  explicit WithTZ(const char *value) {
    const char *old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) setenv("TZ", value, 1);
    else unsetenv("TZ");
  }
  // had_ keeps "unset" apart from "set to empty", so the destructor puts back exactly the state it
  // found.
  ~WithTZ() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
  }

 private:
  bool had_ = false;
  std::string old_;
};

// Offset in seconds east of UTC, taken from the value's record; +02:00 gives 7200.
int32_t offsetOf(uintptr_t t) { return lookupZeit(t).offsetSeconds; }
}  // namespace

TEST(Zeit, FromUnixTime) {
  uintptr_t t = tolvo_zeit_von_unix(0);
  EXPECT_EQ(parts(t), (Parts{1970, 1, 1, 0, 0, 0, 4}));  // a Thursday
  EXPECT_EQ(tolvo_zeit_unix(t), 0);
  EXPECT_EQ(tolvo_zeit_unix_ms(t), 0);
  EXPECT_TRUE(lookupZeit(t).utc);
  EXPECT_EQ(str(tolvo_zeit_formatiert_iso(t)), "1970-01-01T00:00:00Z");

  // -500 ms rounds down to second -1, not toward zero to 0, so the components land on 1969-12-31
  // 23:59:59.
  uintptr_t before = tolvo_zeit_von_unix_ms(-500);
  EXPECT_EQ(tolvo_zeit_unix(before), -1);
  EXPECT_EQ(tolvo_zeit_unix_ms(before), -500);
  EXPECT_EQ(parts(before), (Parts{1969, 12, 31, 23, 59, 59, 3}));
  // Floor division cases: -1000 ms is exactly -1 s, while -1001 gives floor(-1.001) = -2. Every
  // value must also come back unchanged through tolvo_zeit_unix_ms.
  struct Case {
    int64_t ms, secs;
  } cases[] = {{-1, -1}, {-1000, -1}, {-1001, -2},
               {999, 0}, {1000, 1},   {1709632800123, 1709632800}};
  for (Case c : cases) {
    uintptr_t v = tolvo_zeit_von_unix_ms(c.ms);
    EXPECT_EQ(tolvo_zeit_unix(v), c.secs) << c.ms;
    EXPECT_EQ(tolvo_zeit_unix_ms(v), c.ms) << c.ms;
  }
  // -62135596800 is 0001-01-01T00:00:00Z, the same instant that the null handle reads as in the
  // next test.
  EXPECT_EQ(tolvo_zeit_unix(tolvo_zeit_von_unix(-62135596800)), -62135596800);
  EXPECT_EQ(parts(tolvo_zeit_von_unix(-62135596800)), (Parts{1, 1, 1, 0, 0, 0, 1}));
}

TEST(Zeit, NullHandleIsTheFirstInstant) {
  EXPECT_EQ(parts(0), (Parts{1, 1, 1, 0, 0, 0, 1}));
  EXPECT_EQ(tolvo_zeit_unix(0), -62135596800);
  EXPECT_EQ(str(tolvo_zeit_formatiert_iso(0)), "0001-01-01T00:00:00Z");
}

TEST(Zeit, FromComponents) {
  // 2024 is a leap year, so February 29 is accepted. The weekday 4 is read in UTC.
  uintptr_t leap = tolvo_zeit_von_komponenten(2024, 2, 29, 13, 14, 15, 6, 1, 1);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(parts(leap), (Parts{2024, 2, 29, 13, 14, 15, 4}));
  EXPECT_TRUE(lookupZeit(leap).utc);
  // Absent time parts arrive as 0.
  EXPECT_EQ(
      str(tolvo_zeit_formatiert_iso(tolvo_zeit_von_komponenten(2000, 1, 1, 0, 0, 0, 3, 1, 1))),
      "2000-01-01T00:00:00Z");
  // The year is not checked.
  EXPECT_EQ(tolvo_zeit_jahr(tolvo_zeit_von_komponenten(-44, 3, 15, 0, 0, 0, 3, 1, 1)), -44);
  EXPECT_EQ(takeError(), "");

  // From these messages, the month is checked before the day (month 0 with day 99 and hour 99
  // reports the month). The upper day bound follows month and leap year: 1900 is divisible by 100
  // but not by 400, so it has 28. The minute is checked before the second.
  struct Bad {
    int64_t y, mo, d, h, mi, s;
    const char *message;
  } bad[] = {
      {2023, 2, 29, 0, 0, 0,
       "zeit.von_komponenten: Tag muss zwischen 1 und 28 sein für Monat 2/2023, bekam 29"},
      {1900, 2, 29, 0, 0, 0,
       "zeit.von_komponenten: Tag muss zwischen 1 und 28 sein für Monat 2/1900, bekam 29"},
      {2024, 4, 31, 0, 0, 0,
       "zeit.von_komponenten: Tag muss zwischen 1 und 30 sein für Monat 4/2024, bekam 31"},
      {2024, 1, 0, 0, 0, 0,
       "zeit.von_komponenten: Tag muss zwischen 1 und 31 sein für Monat 1/2024, bekam 0"},
      {2024, 0, 99, 99, 0, 0, "zeit.von_komponenten: Monat muss zwischen 1 und 12 sein, bekam 0"},
      {2024, 13, 1, 0, 0, 0, "zeit.von_komponenten: Monat muss zwischen 1 und 12 sein, bekam 13"},
      {2024, 1, 1, -1, 0, 0, "zeit.von_komponenten: Stunde muss zwischen 0 und 23 sein, bekam -1"},
      {2024, 1, 1, 24, 0, 0, "zeit.von_komponenten: Stunde muss zwischen 0 und 23 sein, bekam 24"},
      {2024, 1, 1, 0, 60, -1, "zeit.von_komponenten: Minute muss zwischen 0 und 59 sein, bekam 60"},
      {2024, 1, 1, 0, 0, -1, "zeit.von_komponenten: Sekunde muss zwischen 0 und 59 sein, bekam -1"},
      {2024, 1, 1, 0, 0, 60, "zeit.von_komponenten: Sekunde muss zwischen 0 und 59 sein, bekam 60"},
  };
  // Every rejected input gives handle 0. Its message is read with takeError before the next case,
  // so messages do not pile up.
  for (const Bad &c : bad) {
    EXPECT_EQ(tolvo_zeit_von_komponenten(c.y, c.mo, c.d, c.h, c.mi, c.s, 6, 7, 8), 0u);
    EXPECT_EQ(takeError(), c.message);
  }
}

TEST(Zeit, ParsesRfc3339KeepingTheOffset) {
  // At +02:00, 23:30 is 21:30 UTC. The components stay local (day 5, hour 23), while the
  // comparisons use the instant, so the value equals the UTC one built below.
  uintptr_t t = tolvo_zeit_geparst_iso(text("2024-03-05T23:30:00+02:00"), 1, 1);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_zeit_tag(t), 5);
  EXPECT_EQ(tolvo_zeit_stunde(t), 23);
  EXPECT_EQ(offsetOf(t), 7200);
  EXPECT_EQ(str(tolvo_zeit_formatiert_iso(t)), "2024-03-05T23:30:00+02:00");
  uintptr_t utc = tolvo_zeit_von_komponenten(2024, 3, 5, 21, 30, 0, 6, 1, 1);
  EXPECT_EQ(tolvo_zeit_ist_gleich(t, utc), 1);
  EXPECT_EQ(tolvo_zeit_ist_vor(t, utc), 0);
  EXPECT_EQ(tolvo_zeit_ist_nach(t, utc), 0);

  // The .25 fraction shows up in unix_ms as 250 ms, and ist_nach compares below the second. The
  // ISO text shown here has no fraction.
  uintptr_t frac = tolvo_zeit_geparst_iso(text("2024-03-05T21:30:00.25Z"), 1, 1);
  EXPECT_EQ(tolvo_zeit_unix_ms(frac), 1709674200250);
  EXPECT_EQ(str(tolvo_zeit_formatiert_iso(frac)), "2024-03-05T21:30:00Z");
  EXPECT_EQ(tolvo_zeit_ist_nach(frac, utc), 1);
  EXPECT_EQ(lookupZeit(frac).nanos, 250000000);
  // Fraction digits beyond nine are accepted, and the record keeps nanosecond resolution.
  EXPECT_EQ(lookupZeit(tolvo_zeit_geparst_iso(text("2024-03-05T21:30:00.1234567891Z"), 1, 1)).nanos,
            123456789);

  // At -05:30, 20:00 local is 01:30 UTC on 2000-01-01: 946684800 + 5400 = 946690200. The weekday 5
  // (Friday) follows the local date, 1999-12-31.
  uintptr_t west = tolvo_zeit_geparst_iso(text("1999-12-31T20:00:00-05:30"), 1, 1);
  EXPECT_EQ(str(tolvo_zeit_formatiert_iso(west)), "1999-12-31T20:00:00-05:30");
  EXPECT_EQ(tolvo_zeit_unix(west), 946690200);
  EXPECT_EQ(tolvo_zeit_wochentag(west), 5);
  EXPECT_EQ(takeError(), "");
}

TEST(Zeit, RejectsWhatIsNotRfc3339) {
  // Each string breaks one rule: no time, no offset, space or lowercase separator, one-digit month
  // or two-digit year, out-of-range fields, a dot without digits, an offset without a colon or of
  // 24 hours, trailing text, or empty input.
  const char *bad[] = {"2024-03-05",
                       "2024-03-05T23:30:00",
                       "2024-03-05 23:30:00Z",
                       "2024-3-05T23:30:00Z",
                       "2024-13-05T23:30:00Z",
                       "2023-02-29T00:00:00Z",
                       "2024-03-05T24:00:00Z",
                       "2024-03-05T23:60:00Z",
                       "2024-03-05T23:30:60Z",
                       "2024-03-05T23:30:00.Z",
                       "2024-03-05T23:30:00+0200",
                       "2024-03-05T23:30:00+24:00",
                       "2024-03-05T23:30:00Zx",
                       "2024-03-05t23:30:00Z",
                       "",
                       "24-03-05T23:30:00Z"};
  // rfind with position 0 matches only at the start, so this tests that the message begins with
  // the fixed prefix.
  for (const char *s : bad) {
    EXPECT_EQ(tolvo_zeit_geparst_iso(text(s), 2, 3), 0u) << s;
    std::string err = takeError();
    EXPECT_EQ(err.rfind("zeit.geparst_iso: Eingabe ist kein gültiges RFC 3339: ", 0), 0u)
        << s << ": " << err;
  }
  // Position 10 is zero-based: it is the index just past the ten characters of "2024-03-05", where
  // "T" is missing.
  tolvo_zeit_geparst_iso(text("2024-03-05"), 2, 3);
  EXPECT_EQ(
      takeError(),
      "zeit.geparst_iso: Eingabe ist kein gültiges RFC 3339: \"T\" erwartet bei Position 10 in "
      "\"2024-03-05\"");
}

TEST(Zeit, ComponentsFollowTheValuesOffset) {
  // Just after midnight at +14:00 is the previous day in UTC; components stay local to it.
  uintptr_t t = tolvo_zeit_geparst_iso(text("2024-01-01T00:30:45+14:00"), 1, 1);
  EXPECT_EQ(parts(t), (Parts{2024, 1, 1, 0, 30, 45, 1}));
  // 2024-01-01T00:00Z is 1704067200. Subtracting 14 h (50400 s) and adding 30:45 (1845 s) gives
  // 1704018645.
  EXPECT_EQ(tolvo_zeit_unix(t), 1704018645);
  // Going through Unix seconds drops the offset, so this value reads in UTC: 10:30:45 on Sunday
  // the 31st.
  uintptr_t utc = tolvo_zeit_von_unix(tolvo_zeit_unix(t));
  EXPECT_EQ(parts(utc), (Parts{2023, 12, 31, 10, 30, 45, 7}));
}

TEST(Zeit, ComparesInstants) {
  uintptr_t a = tolvo_zeit_von_unix_ms(1000), b = tolvo_zeit_von_unix_ms(1001);
  EXPECT_EQ(tolvo_zeit_ist_vor(a, b), 1);
  EXPECT_EQ(tolvo_zeit_ist_nach(b, a), 1);
  EXPECT_EQ(tolvo_zeit_ist_gleich(a, a), 1);
  EXPECT_EQ(tolvo_zeit_ist_gleich(a, b), 0);
  // Handle 0 is year 1, so it comes before any instant since 1970.
  EXPECT_EQ(tolvo_zeit_ist_vor(0, a), 1);
  EXPECT_EQ(tolvo_zeit_ist_gleich(0, 0), 1);
}

TEST(Zeit, NowTodayAndTheLocalNow) {
  // Both bounds are whole seconds, and the floored seconds of now must fall between them.
  int64_t before = unixNow();
  uintptr_t now = tolvo_zeit_jetzt();
  int64_t after = unixNow();
  EXPECT_GE(tolvo_zeit_unix(now), before);
  EXPECT_LE(tolvo_zeit_unix(now), after);
  EXPECT_TRUE(lookupZeit(now).utc);

  // "Today" is midnight UTC of the current day. It is a multiple of 86400, no later than now, and
  // less than a day before the first clock reading.
  uintptr_t today = tolvo_zeit_heute();
  EXPECT_EQ(tolvo_zeit_unix(today) % 86400, 0);
  EXPECT_LE(tolvo_zeit_unix(today), tolvo_zeit_unix(now));
  EXPECT_GT(tolvo_zeit_unix(today) + 86400, before);
  EXPECT_EQ(str(tolvo_zeit_formatiert_iso(today)).substr(10), "T00:00:00Z");

  WithTZ tz("UTC");
  uintptr_t local = tolvo_zeit_jetzt_lokal();
  EXPECT_EQ(offsetOf(local), 0);
  EXPECT_GE(tolvo_zeit_unix(local), before);
}

TEST(Zeit, LocalZonesWithDaylightSaving) {
  // Berlin: +01:00 in winter, +02:00 in summer; New York: -05:00 and -04:00. Both through TZ
  // of this process, read afresh by every call.
  struct Zone {
    const char *tz;
    int32_t winter, summer;
  } zones[] = {{"Europe/Berlin", 3600, 7200}, {":America/New_York", -5 * 3600, -4 * 3600}};
  for (const Zone &z : zones) {
    WithTZ tz(z.tz);
    EXPECT_EQ(str(tolvo_zeit_system_zone()), z.tz[0] == ':' ? z.tz + 1 : z.tz);
    uintptr_t local = tolvo_zeit_jetzt_lokal();
    int32_t off = offsetOf(local);
    // Which offset applies depends on the date the test runs, so both are accepted.
    EXPECT_TRUE(off == z.winter || off == z.summer) << z.tz << " " << off;
    EXPECT_FALSE(lookupZeit(local).utc);
    // The offset in force at that instant: the local wall clock equals UTC plus the offset.
    uintptr_t utc = tolvo_zeit_von_unix(tolvo_zeit_unix(local) + off);
    EXPECT_EQ(parts(local), parts(utc));
  }
  // The offsets themselves, at a winter and a summer instant.
  struct At {
    const char *tz;
    int64_t secs;
    int32_t offset;
  } ats[] = {
      {"Europe/Berlin", 1704067200, 3600},  // 2024-01-01
      {"Europe/Berlin", 1719792000, 7200},  // 2024-07-01
      {"America/New_York", 1704067200, -18000}, {"America/New_York", 1719792000, -14400},
      {"Europe/Berlin", 1711846799, 3600},  // 2024-03-31 00:59:59 UTC, just before the change
      {"Europe/Berlin", 1711846800, 7200}};
  for (const At &a : ats) {
    WithTZ tz(a.tz);
    // TZ is read at call time, so each WithTZ scope takes effect immediately.
    EXPECT_EQ(zeitLocalOffsetAt(a.secs), a.offset) << a.tz << " " << a.secs;
  }
}

// An unset TZ and /etc/localtime are reported as "Local". An empty or unknown name falls back to
// UTC with offset 0. A full zoneinfo path is reported verbatim and gives Tokyo's +09:00.
TEST(Zeit, SystemZoneNames) {
  {
    WithTZ tz(nullptr);
    EXPECT_EQ(str(tolvo_zeit_system_zone()), "Local");
  }
  {
    WithTZ tz("/etc/localtime");
    EXPECT_EQ(str(tolvo_zeit_system_zone()), "Local");
  }
  {
    WithTZ tz("");
    EXPECT_EQ(str(tolvo_zeit_system_zone()), "UTC");
    EXPECT_EQ(offsetOf(tolvo_zeit_jetzt_lokal()), 0);
  }
  {
    WithTZ tz("Nirgendwo/Stadt");
    EXPECT_EQ(str(tolvo_zeit_system_zone()), "UTC");
    EXPECT_EQ(offsetOf(tolvo_zeit_jetzt_lokal()), 0);
  }
  {
    WithTZ tz("/usr/share/zoneinfo/Asia/Tokyo");
    EXPECT_EQ(str(tolvo_zeit_system_zone()), "/usr/share/zoneinfo/Asia/Tokyo");
    EXPECT_EQ(offsetOf(tolvo_zeit_jetzt_lokal()), 9 * 3600);
  }
}

TEST(Zeit, Sleeps) {
  // A steady clock cannot jump with wall-clock changes, so the 30 ms lower bound holds.
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(tolvo_zeit_schlafe_ms(0, 1, 1), 0);
  EXPECT_EQ(tolvo_zeit_schlafe_ms(30, 1, 1), 0);
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  EXPECT_GE(ms, 30);
  EXPECT_EQ(takeError(), "");
  // A negative duration still returns 0, but it leaves an error message.
  EXPECT_EQ(tolvo_zeit_schlafe_ms(-1, 4, 5), 0);
  EXPECT_EQ(takeError(), "zeit.schlafe_ms: Dauer darf nicht negativ sein, bekam -1");
}

TEST(Zeit, FarInstantsDoNotTrap) {
  // Outside the record's range the result is not defined, but nothing may overflow or trap.
  for (int64_t v : {INT64_MAX, INT64_MIN, INT64_MAX / 1000, INT64_MIN / 1000 - 1}) {
    uintptr_t t = tolvo_zeit_von_unix(v);
    (void)parts(t);
    (void)tolvo_zeit_unix_ms(t);
    (void)str(tolvo_zeit_formatiert(t, text("JJJJ Monatsname Wochentag")));
    (void)str(tolvo_zeit_formatiert_iso(tolvo_zeit_von_unix_ms(v)));
  }
  (void)tolvo_zeit_von_komponenten(INT64_MAX, 12, 31, 23, 59, 59, 6, 1, 1);
  (void)tolvo_zeit_von_komponenten(INT64_MIN, 1, 1, 0, 0, 0, 6, 1, 1);
  EXPECT_EQ(takeError(), "");
}
