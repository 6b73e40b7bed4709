// The local zone by our own rules for TZ, over abseil's zone database. Loading reads the zone
// files (and TZDIR) inside the environment lock; abseil keeps every loaded zone, so a name is
// read from disk once.
#include "zeit/zone.h"

#include <ctime>

#include <absl/time/time.h>

#include "core/env.h"
#include "core/lazy.h"

namespace {
struct LocalZone {
  absl::TimeZone tz;
  std::string name;
};

bool zoneLoad(const std::string &name, absl::TimeZone *tz) {
  // abseil is opened before the environment lock is taken.
  lazyUse(lazyZeit);
  EnvReadLock lock;
  return absl::LoadTimeZone(name, tz);
}

LocalZone localZone() {
  LocalZone z;
  std::string tzv;
  bool useDefault = !envGet("TZ", &tzv);
  if (!useDefault) {
    if (!tzv.empty() && tzv[0] == ':') tzv.erase(0, 1);
    // abseil reads the name "localtime" as its own idea of the local zone; ours is the file.
    if (tzv == "/etc/localtime" || tzv == "localtime") {
      useDefault = true;
    } else if (tzv.empty() || !zoneLoad(tzv, &z.tz)) {
      z.tz = absl::UTCTimeZone();
      z.name = "UTC";
      return z;
    } else {
      z.name = tzv;
      return z;
    }
  }
  if (zoneLoad("/etc/localtime", &z.tz)) {
    z.name = "Local";
  } else {
    z.tz = absl::UTCTimeZone();
    z.name = "UTC";
  }
  return z;
}
}  // namespace

int32_t zeitLocalOffsetAt(int64_t unixSeconds) {
  return localZone().tz.At(absl::FromUnixSeconds(unixSeconds)).offset;
}

std::string zeitLocalZoneName() {
  LocalZone z = localZone();
  if (!z.name.empty()) return z.name;
  return z.tz.At(absl::FromUnixSeconds(static_cast<int64_t>(std::time(nullptr)))).zone_abbr;
}
