// The time module: time values from the clock, from Unix time, from components and from text;
// their components, Unix time and text forms; comparisons; the local zone's name; sleeping.
// Values carry the offset they were made in; components are read in that offset.
#include <ctime>

#include <cerrno>

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/fehler.h"
#include "core/init.h"
#include "core/kalender.h"
#include "core/records.h"
#include "tolvo/zeit.h"
#include "zeit/muster.h"
#include "zeit/zone.h"

namespace {
// Unsigned arithmetic: instants too far out for the record wrap instead of overflowing.
int64_t wrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// Unix seconds are shifted by zeitUnixEpochSeconds into the record's count. A UTC value stores
// offset 0 whatever offset is passed.
uintptr_t zeitFromUnix(int64_t sec, int32_t nanos, int32_t offset, bool utc) {
  ZeitInstant t;
  t.seconds = wrapAdd(sec, zeitUnixEpochSeconds);
  t.nanos = nanos;
  t.offsetSeconds = utc ? 0 : offset;
  t.utc = utc;
  return registerZeit(t);
}

void zeitNow(int64_t *sec, int32_t *nanos) {
  // Wall-clock time as whole seconds and nanoseconds since the Unix epoch.
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  *sec = static_cast<int64_t>(ts.tv_sec);
  *nanos = static_cast<int32_t>(ts.tv_nsec);
}

// The inverse of the shift in zeitFromUnix.
int64_t zeitUnixOf(const ZeitInstant &t) { return wrapAdd(t.seconds, -zeitUnixEpochSeconds); }

int zeitCompare(uintptr_t a, uintptr_t b) {
  // Only seconds and nanoseconds are compared, not the offset or the UTC flag, so one moment
  // written as 01:00 at +01:00 and as 00:00 Z compares equal.
  ZeitInstant x = lookupZeit(a), y = lookupZeit(b);
  if (x.seconds != y.seconds) return x.seconds < y.seconds ? -1 : 1;
  if (x.nanos != y.nanos) return x.nanos < y.nanos ? -1 : 1;
  return 0;
}

// ---- RFC 3339 -----------------------------------------------------------------------------------

struct IsoReader {
  // The text being read; pos is the byte cursor and detail holds the message of the first failure.
  std::string_view s;
  size_t pos = 0;
  std::string detail;

  // Returns false so that a failed step ends an && chain; the message carries pos as it is at that
  // moment.
  bool fail(std::string_view what) {
    detail = fmt::format("{} bei Position {} in {}", what, pos, quoteText(s));
    return false;
  }
  bool digits(size_t n, const char *what, int64_t *v) {
    *v = 0;
    for (size_t k = 0; k < n; ++k) {
      // On a missing or non-digit byte pos is moved onto it, so the message points at the bad byte
      // rather than at the field start.
      if (pos + k >= s.size() || s[pos + k] < '0' || s[pos + k] > '9') {
        pos += k;
        return fail(fmt::format("{} ({} Ziffern) erwartet", what, n));
      }
      *v = *v * 10 + (s[pos + k] - '0');
    }
    pos += n;
    return true;
  }
  bool literal(char c) {
    if (pos < s.size() && s[pos] == c) {
      ++pos;
      return true;
    }
    return fail(fmt::format("\"{}\" erwartet", c));
  }
  // A field out of range moves pos back to at, the byte where the field began, before the message
  // is written.
  bool range(int64_t v, int64_t lo, int64_t hi, size_t at, const char *what) {
    if (v >= lo && v <= hi) return true;
    pos = at;
    return fail(fmt::format("{} außerhalb des Bereichs", what));
  }
};

// Date, "T", time, an optional fraction, then "Z" or +hh:mm / -hh:mm.
bool zeitParseIso(std::string_view s, ZeitInstant *out, std::string *detail) {
  IsoReader r{s, 0, {}};
  int64_t y, mo, d, h, mi, se;
  // The && chain stops at the first failure. The positions 5, 8, 11, 14 and 17 are the fixed byte
  // offsets of month, day, hour, minute and second in "JJJJ-MM-TTThh:mm:ss". The day limit uses
  // the year and month just read, so February's limit follows the year.
  bool ok = r.digits(4, "Jahr", &y) && r.literal('-') && r.digits(2, "Monat", &mo) &&
            r.range(mo, 1, 12, 5, "Monat") && r.literal('-') && r.digits(2, "Tag", &d) &&
            r.range(d, 1, zeitDaysInMonth(y, static_cast<int>(mo)), 8, "Tag") && r.literal('T') &&
            r.digits(2, "Stunde", &h) && r.range(h, 0, 23, 11, "Stunde") && r.literal(':') &&
            r.digits(2, "Minute", &mi) && r.range(mi, 0, 59, 14, "Minute") && r.literal(':') &&
            r.digits(2, "Sekunde", &se) && r.range(se, 0, 59, 17, "Sekunde");
  int32_t nanos = 0;
  // At most nine fraction digits are kept, and fewer are scaled up to nanoseconds. Example: ".5"
  // reads 5, then eight more factors of ten give 500000000. A "." without digits is an error.
  if (ok && r.pos < s.size() && s[r.pos] == '.') {
    ++r.pos;
    size_t start = r.pos;
    while (r.pos < s.size() && s[r.pos] >= '0' && s[r.pos] <= '9') {
      // Digits past the nanoseconds are read and dropped.
      if (r.pos - start < 9) nanos = nanos * 10 + (s[r.pos] - '0');
      ++r.pos;
    }
    if (r.pos == start) ok = r.fail("Ziffern des Sekundenbruchteils erwartet");
    for (size_t k = r.pos - start; ok && k < 9; ++k) nanos *= 10;
  }
  bool utc = false;
  int64_t offset = 0;
  if (ok) {
    // A zone is required: "Z" makes a UTC value, a sign starts an offset, anything else fails.
    if (r.pos < s.size() && s[r.pos] == 'Z') {
      ++r.pos;
      utc = true;
    } else if (r.pos < s.size() && (s[r.pos] == '+' || s[r.pos] == '-')) {
      int64_t sign = s[r.pos] == '-' ? -1 : 1, oh, om;
      size_t at = ++r.pos;
      // at is the first hour digit of the offset and at + 3 the first minute digit after the
      // colon. Example: "-05:30" gives -(5*3600 + 30*60) = -19800 seconds.
      ok = r.digits(2, "Stunden des Versatzes", &oh) && r.range(oh, 0, 23, at, "Versatz") &&
           r.literal(':') && r.digits(2, "Minuten des Versatzes", &om) &&
           r.range(om, 0, 59, at + 3, "Versatz");
      offset = sign * (oh * 3600 + om * 60);
    } else {
      ok = r.fail("\"Z\" oder Versatz erwartet");
    }
  }
  // Anything after the zone is an error.
  if (ok && r.pos != s.size()) ok = r.fail("überflüssige Zeichen");
  if (!ok) {
    *detail = r.detail;
    return false;
  }
  ZeitInstant t;
  // The civil time is read in the given offset, so the offset is subtracted to reach the stored
  // moment: 01:00 at +01:00 becomes 00:00 UTC. A value that is not UTC keeps its offset so its
  // components read back as written; "+00:00" stores offset 0 without the UTC flag.
  t.seconds =
      wrapAdd(zeitSecondsOfCivil(y, static_cast<int>(mo), static_cast<int>(d), h, mi, se), -offset);
  t.nanos = nanos;
  t.utc = utc;
  t.offsetSeconds = utc ? 0 : static_cast<int32_t>(offset);
  *out = t;
  return true;
}
}  // namespace

// ---- Making time values -----------------------------------------------------------------------

extern "C" uintptr_t tolvo_zeit_jetzt(void) {
  rtEnter();
  int64_t sec;
  int32_t nanos;
  zeitNow(&sec, &nanos);
  // The current moment as a UTC value.
  return zeitFromUnix(sec, nanos, 0, true);
}

extern "C" uintptr_t tolvo_zeit_jetzt_lokal(void) {
  rtEnter();
  int64_t sec;
  int32_t nanos;
  zeitNow(&sec, &nanos);
  // Without memory for the zone, the neutral result rather than a UTC offset as if it were
  // the local one.
  bool lacking = false;
  // The offset is taken for this very second.
  int32_t offset = zeitLocalOffsetAt(sec, &lacking);
  if (lacking) return 0;
  return zeitFromUnix(sec, nanos, offset, false);
}

extern "C" uintptr_t tolvo_zeit_heute(void) {
  rtEnter();
  int64_t sec;
  int32_t nanos;
  zeitNow(&sec, &nanos);
  // Floor division: a negative sec rounds down to the earlier day, so -1 gives day -1 and thus
  // -86400, not 0. The result is midnight UTC of that day.
  int64_t day = sec / 86400 - (sec % 86400 < 0 ? 1 : 0);
  return zeitFromUnix(day * 86400, 0, 0, true);
}

extern "C" uintptr_t tolvo_zeit_von_unix(int64_t sec) {
  rtEnter();
  return zeitFromUnix(sec, 0, 0, true);
}

extern "C" uintptr_t tolvo_zeit_von_unix_ms(int64_t ms) {
  rtEnter();
  // Example: 1500 ms gives second 1 and 500000000 nanoseconds.
  int64_t sec = ms / 1000, rest = ms % 1000;
  if (rest < 0) rest += 1000, sec -= 1;  // -500 ms is 0.5 s into second -1
  return zeitFromUnix(sec, static_cast<int32_t>(rest * 1000000), 0, true);
}

extern "C" uintptr_t tolvo_zeit_von_komponenten(int64_t jahr, int64_t monat, int64_t tag,
                                                int64_t stunde, int64_t minute, int64_t sekunde,
                                                int8_t argCount, int64_t line, int64_t col) {
  rtEnter();
  (void)argCount;  // absent hour, minute and second arrive as 0
  // The month is checked first because the day limit depends on it and on the year.
  if (monat < 1 || monat > 12) {
    raiseErrorf(line, col, "zeit.von_komponenten: Monat muss zwischen 1 und 12 sein, bekam {}",
                monat);
    return 0;
  }
  int days = zeitDaysInMonth(jahr, static_cast<int>(monat));
  if (tag < 1 || tag > days) {
    raiseErrorf(line, col,
                "zeit.von_komponenten: Tag muss zwischen 1 und {} sein für Monat {}/{}, bekam {}",
                days, monat, jahr, tag);
    return 0;
  }
  if (stunde < 0 || stunde > 23) {
    raiseErrorf(line, col, "zeit.von_komponenten: Stunde muss zwischen 0 und 23 sein, bekam {}",
                stunde);
    return 0;
  }
  if (minute < 0 || minute > 59) {
    raiseErrorf(line, col, "zeit.von_komponenten: Minute muss zwischen 0 und 59 sein, bekam {}",
                minute);
    return 0;
  }
  if (sekunde < 0 || sekunde > 59) {
    raiseErrorf(line, col, "zeit.von_komponenten: Sekunde muss zwischen 0 und 59 sein, bekam {}",
                sekunde);
    return 0;
  }
  ZeitInstant t;
  // No offset is subtracted from the fields here, unlike zeitParseIso.
  t.seconds = zeitSecondsOfCivil(jahr, static_cast<int>(monat), static_cast<int>(tag), stunde,
                                 minute, sekunde);
  return registerZeit(t);
}

extern "C" uintptr_t tolvo_zeit_geparst_iso(uintptr_t textH, int64_t line, int64_t col) {
  rtEnter();
  ZeitInstant t;
  std::string detail;
  // The reader's detail, with the byte position of the failure, is appended to the message.
  if (!zeitParseIso(lookupString(textH), &t, &detail)) {
    raiseErrorf(line, col, "zeit.geparst_iso: Eingabe ist kein gültiges RFC 3339: {}", detail);
    return 0;
  }
  return registerZeit(t);
}

extern "C" uintptr_t tolvo_zeit_geparst(uintptr_t inputH, uintptr_t patternH, int64_t line,
                                        int64_t col) {
  rtEnter();
  ZeitInstant t;
  std::string err;
  if (!zeitParsePattern(lookupString(inputH), lookupString(patternH), &t, &err)) {
    raiseErrorf(line, col, "zeit.geparst: {}", err);
    return 0;
  }
  return registerZeit(t);
}

// ---- Components -------------------------------------------------------------------------------

extern "C" int64_t tolvo_zeit_jahr(uintptr_t h) {
  rtEnter();
  return zeitFelder(lookupZeit(h)).year;
}

extern "C" int64_t tolvo_zeit_monat(uintptr_t h) {
  rtEnter();
  return zeitFelder(lookupZeit(h)).month;
}

extern "C" int64_t tolvo_zeit_tag(uintptr_t h) {
  rtEnter();
  return zeitFelder(lookupZeit(h)).day;
}

extern "C" int64_t tolvo_zeit_stunde(uintptr_t h) {
  rtEnter();
  return zeitFelder(lookupZeit(h)).hour;
}

extern "C" int64_t tolvo_zeit_minute(uintptr_t h) {
  rtEnter();
  return zeitFelder(lookupZeit(h)).minute;
}

extern "C" int64_t tolvo_zeit_sekunde(uintptr_t h) {
  rtEnter();
  return zeitFelder(lookupZeit(h)).second;
}

extern "C" int64_t tolvo_zeit_wochentag(uintptr_t h) {
  rtEnter();
  return zeitFelder(lookupZeit(h)).weekday;
}

extern "C" int64_t tolvo_zeit_unix(uintptr_t h) {
  rtEnter();
  return zeitUnixOf(lookupZeit(h));
}

extern "C" int64_t tolvo_zeit_unix_ms(uintptr_t h) {
  rtEnter();
  ZeitInstant t = lookupZeit(h);
  // Seconds are whole seconds down, and the nanoseconds count forward from there, so the sum
  // rounds down before 1970 too.
  uint64_t ms =
      static_cast<uint64_t>(zeitUnixOf(t)) * 1000u + static_cast<uint64_t>(t.nanos / 1000000);
  // Example: half a second before 1970 has Unix second -1 and 500000000 ns, giving -1000 + 500 =
  // -500 ms. The unsigned arithmetic wraps instead of overflowing for far instants.
  return static_cast<int64_t>(ms);
}

// ---- Text
// -----------------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_zeit_formatiert_iso(uintptr_t h) {
  rtEnter();
  return registerString(formatZeit(h));
}

extern "C" uintptr_t tolvo_zeit_formatiert(uintptr_t h, uintptr_t patternH) {
  rtEnter();
  std::string_view pattern = lookupString(patternH);
  // The pattern grows at most fivefold, so the 256-byte stack buffer serves patterns up to 51
  // bytes and longer ones use a heap string.
  size_t cap = zeitFormatCapacity(pattern.size());
  char small[256];
  std::string big;
  char *buf = small;
  if (cap > sizeof small) {
    big.resize(cap);
    buf = big.data();
  }
  size_t n = zeitFormatPattern(lookupZeit(h), pattern, buf);
  return registerString({buf, n});
}

// ---- Comparing --------------------------------------------------------------------------------

extern "C" int8_t tolvo_zeit_ist_vor(uintptr_t aH, uintptr_t bH) {
  rtEnter();
  // Equal moments in different offsets are neither before nor after each other, since zeitCompare
  // ignores offsets.
  return zeitCompare(aH, bH) < 0 ? 1 : 0;
}

extern "C" int8_t tolvo_zeit_ist_nach(uintptr_t aH, uintptr_t bH) {
  rtEnter();
  return zeitCompare(aH, bH) > 0 ? 1 : 0;
}

extern "C" int8_t tolvo_zeit_ist_gleich(uintptr_t aH, uintptr_t bH) {
  rtEnter();
  return zeitCompare(aH, bH) == 0 ? 1 : 0;
}

// ---- Zone and sleeping ------------------------------------------------------------------------

extern "C" uintptr_t tolvo_zeit_system_zone(void) {
  rtEnter();
  bool lacking = false;
  // A lack of memory for the zone gives the null handle rather than a name.
  std::string name = zeitLocalZoneName(&lacking);
  if (lacking) return 0;
  return registerString(name);
}

extern "C" int64_t tolvo_zeit_schlafe_ms(int64_t ms, int64_t line, int64_t col) {
  rtEnter();
  if (ms < 0) {
    raiseErrorf(line, col, "zeit.schlafe_ms: Dauer darf nicht negativ sein, bekam {}", ms);
    return 0;
  }
  // Example: 1500 ms becomes 1 second and 500000000 nanoseconds. nanosleep writes the time still
  // to sleep back into left, so each retry sleeps only the rest.
  struct timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // A signal cuts the sleep short; the rest is slept after it.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
  // Any failure other than an interruption ends the sleep early; the result is 0 on both paths.
  return 0;
}
