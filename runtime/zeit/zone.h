// The process's local zone: the zone TZ names when it is set, else the system default
// (/etc/localtime), read through the zone database on every call so that a changed TZ counts.
#pragma once

#include <cstdint>
#include <string>

// The local zone's offset east of UTC, in seconds, at that instant. *lacking tells that the
// zone could not be loaded for want of memory just now (the offset is then UTC's); the next
// call tries again.
int32_t zeitLocalOffsetAt(int64_t unixSeconds, bool *lacking = nullptr);
// The local zone's name: TZ's zone ("Europe/Berlin", an absolute path), "Local" for the system
// default, "UTC" when TZ is empty or names no loadable zone; its abbreviation now when the
// name would be empty. *lacking as zeitLocalOffsetAt's.
std::string zeitLocalZoneName(bool *lacking = nullptr);
