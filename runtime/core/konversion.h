// Conversions of numbers that other modules share (core/konversion.cpp).
#pragma once

// strtod in the C locale, whatever locale the process has set; errno as strtod leaves it.
double strtodC(const char *s, char **end = nullptr);
