// The local zone by our own rules for TZ, over abseil's zone database. Loading reads the zone
// files (and TZDIR) inside the environment lock; abseil keeps every loaded zone, so a name is
// read from disk once.
#include "zeit/zone.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

#include <absl/time/time.h>

#include "core/env.h"
#include "core/lazy.h"

namespace {
struct LocalZone {
  absl::TimeZone tz;
  std::string name;
  bool lacking = false;  // not loaded for want of memory (or descriptors) just now
};

enum class ZoneFile { zone, none, unknown };

// Whether the name stands for a zone file, found as abseil finds it (an absolute name is the
// path, any other lies in TZDIR or /usr/share/zoneinfo); unknown when that cannot be told now.
// Under the environment lock.
ZoneFile zoneFileOf(const std::string &name) {
  std::string path;
  if (name.empty() || name[0] != '/') {
    const char *dir = std::getenv("TZDIR");
    path = dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo";
    path += '/';
  }
  path += name;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return errno == ENOMEM || errno == EMFILE || errno == ENFILE ? ZoneFile::unknown
                                                                 : ZoneFile::none;
  char magic[4];
  ssize_t n = ::read(fd, magic, sizeof magic);
  ::close(fd);
  return n == 4 && std::memcmp(magic, "TZif", 4) == 0 ? ZoneFile::zone : ZoneFile::none;
}

// abseil keeps a zone it could not load as UTC under the name for good, also when only memory
// (or a descriptor) was lacking then. So a zone whose file is there is loaded again under
// another spelling of the same path ("./" more at its head), and the spelling that worked is
// kept; a few dozen at most, for a file that abseil refuses whatever the memory.
std::mutex zoneSpellingsMu;
std::map<std::string, std::string> *zoneSpellings = nullptr;
constexpr size_t zoneMaxSpellings = 32;

std::string zoneSpelling(const std::string &name) {
  std::lock_guard<std::mutex> l(zoneSpellingsMu);
  if (zoneSpellings == nullptr) return name;
  auto it = zoneSpellings->find(name);
  return it == zoneSpellings->end() ? name : it->second;
}

std::string zoneRespelt(const std::string &spelling) {
  std::string next = spelling;
  next.insert(spelling[0] == '/' ? 1 : 0, "./");
  return next;
}

enum class ZoneLoad { loaded, failed, lacking };

ZoneLoad zoneLoad(const std::string &name, absl::TimeZone *tz) {
  // abseil is opened before the environment lock is taken.
  lazyUse(lazyZeit);
  EnvReadLock lock;
  std::string spelling = zoneSpelling(name);
  if (absl::LoadTimeZone(spelling, tz)) return ZoneLoad::loaded;
  switch (zoneFileOf(name)) {
    case ZoneFile::none:
      return ZoneLoad::failed;
    case ZoneFile::unknown:
      return ZoneLoad::lacking;
    case ZoneFile::zone:
      break;
  }
  if (name.empty() || spelling.size() >= name.size() + 2 * zoneMaxSpellings)
    return ZoneLoad::failed;
  std::string next = zoneRespelt(spelling);
  {
    std::lock_guard<std::mutex> l(zoneSpellingsMu);
    if (zoneSpellings == nullptr) zoneSpellings = new std::map<std::string, std::string>;
    (*zoneSpellings)[name] = next;
  }
  return absl::LoadTimeZone(next, tz) ? ZoneLoad::loaded : ZoneLoad::lacking;
}

LocalZone localZone() {
  LocalZone z;
  std::string tzv;
  bool useDefault = !envGet("TZ", &tzv);
  ZoneLoad got = ZoneLoad::failed;
  if (!useDefault) {
    if (!tzv.empty() && tzv[0] == ':') tzv.erase(0, 1);
    // abseil reads the name "localtime" as its own idea of the local zone; ours is the file.
    if (tzv == "/etc/localtime" || tzv == "localtime") {
      useDefault = true;
    } else if (!tzv.empty() && (got = zoneLoad(tzv, &z.tz)) == ZoneLoad::loaded) {
      z.name = tzv;
      return z;
    }
  }
  if (useDefault && (got = zoneLoad("/etc/localtime", &z.tz)) == ZoneLoad::loaded) {
    z.name = "Local";
    return z;
  }
  z.tz = absl::UTCTimeZone();
  z.name = "UTC";
  z.lacking = got == ZoneLoad::lacking;
  return z;
}
}  // namespace

int32_t zeitLocalOffsetAt(int64_t unixSeconds, bool *lacking) {
  LocalZone z = localZone();
  if (lacking != nullptr) *lacking = z.lacking;
  return z.tz.At(absl::FromUnixSeconds(unixSeconds)).offset;
}

std::string zeitLocalZoneName(bool *lacking) {
  LocalZone z = localZone();
  if (lacking != nullptr) *lacking = z.lacking;
  if (!z.name.empty()) return z.name;
  return z.tz.At(absl::FromUnixSeconds(static_cast<int64_t>(std::time(nullptr)))).zone_abbr;
}
