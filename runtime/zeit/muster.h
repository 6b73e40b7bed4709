// The date pattern language: German tokens (TT, MM, JJJJ, hh, mm, ss, Monatsname, Mo,
// Wochentag, Wo) in which times are written as text and read back. Backslash escapes the next
// code point. Pure functions over plain values; safe on any thread.
#pragma once

#include <string>
#include <string_view>

#include "core/kalender.h"

// Room zeitFormatPattern needs at most for a pattern of n bytes: no token or character grows
// more than five times ("JJJJ" can be a 20-character year, an invalid byte becomes U+FFFD).
constexpr size_t zeitFormatCapacity(size_t n) { return 5 * n; }
// Writes t by the pattern, every part in t's own offset, into out (zeitFormatCapacity bytes);
// returns the length. Never fails.
size_t zeitFormatPattern(const ZeitInstant &t, std::string_view pattern, char *out);

// Reads input strictly by the pattern into an instant in UTC; false with the message of the
// first failure in *err.
bool zeitParsePattern(std::string_view input, std::string_view pattern, ZeitInstant *out,
                      std::string *err);
