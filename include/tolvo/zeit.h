/* Tolvo zeit module: time values from the clock, Unix time, components and text; their
 * components, Unix time and text forms; comparisons; the local zone; sleeping.
 *
 * A time value is an instant with nanoseconds and the UTC offset it was made in. Values made
 * here are in UTC, except tolvo_zeit_jetzt_lokal (the local zone's offset then) and
 * tolvo_zeit_geparst_iso (the offset written). Components are read in the value's own offset,
 * proleptic Gregorian; comparisons and Unix time use the instant alone. A null handle reads as
 * 0001-01-01 00:00:00 UTC. Functions that raise return 0.
 *
 * Date patterns (tolvo_zeit_formatiert, tolvo_zeit_geparst), matched case-sensitively, longest
 * token first:
 *   Monatsname  Januar .. Dezember        Mo  Jan .. Dez (short month)
 *   Wochentag   Montag .. Sonntag         Wo  Mo .. So (short weekday)
 *   JJJJ        year, at least 4 digits   MM  month    TT  day
 *   hh          hour 00..23               mm  minute   ss  second
 * A backslash writes (or expects) the next character literally; any other character stands
 * for itself. Reading needs exactly the digits shown (JJJJ: 4) and checks each range and that
 * the day exists in its month; a weekday name is read but not checked against the date; parts
 * not in the pattern are 1970-01-01 00:00:00. */
#ifndef TOLVO_ZEIT_H
#define TOLVO_ZEIT_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Making time values ---- */

/* Now, from the wall clock, in UTC. */
uintptr_t tolvo_zeit_jetzt(void);
/* Now, in the local zone's offset at this instant (the zone of TZ, else /etc/localtime). */
uintptr_t tolvo_zeit_jetzt_lokal(void);
/* Today's UTC date at 00:00:00 UTC. */
uintptr_t tolvo_zeit_heute(void);
/* sec seconds after 1970-01-01 00:00:00 UTC. */
uintptr_t tolvo_zeit_von_unix(int64_t sec);
/* ms milliseconds after 1970-01-01 00:00:00 UTC; -500 is half a second before. */
uintptr_t tolvo_zeit_von_unix_ms(int64_t ms);
/* That date and time of day in UTC. Checked in this order: month 1..12, day within the month
 * of that year, hour 0..23, minute and second 0..59; the year is not checked. argCount is not
 * read (absent parts arrive as 0). Raises "zeit.von_komponenten: Monat muss zwischen 1 und 12
 * sein, bekam M", "...: Tag muss zwischen 1 und D sein für Monat M/Y, bekam T" and the like. */
uintptr_t tolvo_zeit_von_komponenten(int64_t jahr, int64_t monat, int64_t tag, int64_t stunde,
                                     int64_t minute, int64_t sekunde, int8_t argCount, int64_t line,
                                     int64_t col);
/* An RFC 3339 date-time ("2024-03-05T23:30:00.25+02:00"), keeping its offset and fraction;
 * raises "zeit.geparst_iso: Eingabe ist kein gültiges RFC 3339: DETAIL". */
uintptr_t tolvo_zeit_geparst_iso(uintptr_t textH, int64_t line, int64_t col);
/* The input read by a date pattern, in UTC; raises "zeit.geparst: MESSAGE". */
uintptr_t tolvo_zeit_geparst(uintptr_t inputH, uintptr_t patternH, int64_t line, int64_t col);

/* ---- Components (in the value's own offset) ---- */

/* Year, month 1..12, day 1..31, hour 0..23, minute and second 0..59; a null handle gives
 * 1, 1, 1, 0, 0, 0. */
int64_t tolvo_zeit_jahr(uintptr_t h);
int64_t tolvo_zeit_monat(uintptr_t h);
int64_t tolvo_zeit_tag(uintptr_t h);
int64_t tolvo_zeit_stunde(uintptr_t h);
int64_t tolvo_zeit_minute(uintptr_t h);
int64_t tolvo_zeit_sekunde(uintptr_t h);
/* ISO weekday: 1 Monday .. 7 Sunday. */
int64_t tolvo_zeit_wochentag(uintptr_t h);
/* Whole seconds since 1970-01-01 00:00:00 UTC, rounded down. */
int64_t tolvo_zeit_unix(uintptr_t h);
/* Whole milliseconds since then, rounded down. */
int64_t tolvo_zeit_unix_ms(uintptr_t h);

/* ---- Text ---- */

/* RFC 3339 in the value's offset at whole seconds, "Z" for offset 0. */
uintptr_t tolvo_zeit_formatiert_iso(uintptr_t h);
/* The value written by a date pattern; never raises. */
uintptr_t tolvo_zeit_formatiert(uintptr_t h, uintptr_t patternH);

/* ---- Comparing instants (offsets do not count) ---- */

int8_t tolvo_zeit_ist_vor(uintptr_t aH, uintptr_t bH);    /* 1 when a is earlier than b */
int8_t tolvo_zeit_ist_nach(uintptr_t aH, uintptr_t bH);   /* 1 when a is later than b */
int8_t tolvo_zeit_ist_gleich(uintptr_t aH, uintptr_t bH); /* 1 for the same instant */

/* ---- Zone and sleeping ---- */

/* The local zone's name: the zone TZ names (a leading ":" removed), "Local" for the system
 * default, "UTC" when TZ is empty or names no loadable zone. */
uintptr_t tolvo_zeit_system_zone(void);
/* Blocks the calling thread for ms milliseconds; returns 0; a negative ms raises
 * "zeit.schlafe_ms: Dauer darf nicht negativ sein, bekam MS". */
int64_t tolvo_zeit_schlafe_ms(int64_t ms, int64_t line, int64_t col);

#ifdef __cplusplus
}
#endif
#endif
