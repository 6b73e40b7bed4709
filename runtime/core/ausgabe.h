// The shared text forms every module uses in its results and messages, and whole writes to
// the standard streams (core/ausgabe.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Print form of a double ("NaN", "+Inf", "3.0", "1e+20").
std::string formatKommaElement(double x);
// Shortest round-trip form in the style of %g ("2", "1e+06", "-0").
std::string formatKommaShortest(double x);
// Appends the shortest form; returns the number of bytes written (at most 32) into buf.
int formatKommaShortestTo(char *buf, double x);
// The quoted form: double quotes, escapes for quotes, backslashes and non-printables.
std::string quoteText(std::string_view s);
void appendQuoted(std::string &out, std::string_view s);
// Display form inside boxed values: like the print form but the +-9.2e18 bound is included.
std::string formatKommaForDisplay(double x);
// "bytes(00ff)" or "bytes(<16 bytes>… N bytes)".
std::string formatBytesForDisplay(std::string_view b);
// RFC 3339 at whole seconds in the stored zone.
std::string formatZeit(uintptr_t h);

// Writes the whole buffer to a file descriptor (fdWriteAll); errors ignored.
void writeAllFd(int fd, std::string_view s);
// Writes s and a newline to stdout as one write.
void printLine(std::string_view s);
