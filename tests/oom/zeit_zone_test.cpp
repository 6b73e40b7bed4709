// Covers zeit/zone.cpp when the local zone cannot be loaded for a moment: the calls give their
// neutral result instead of passing UTC off as the local zone, and the zone loads once the
// lack is over (abseil itself keeps a failed zone as UTC for good). The lack here is of file
// descriptors, which the zone file's open needs as it needs memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>

#include "testutil.h"

namespace {

// "neutral", or the ISO form's zone part and the zone's name.
std::string localNow() {
  uintptr_t now = tolvo_zeit_jetzt_lokal();
  uintptr_t zone = tolvo_zeit_system_zone();
  std::string iso = now != 0 ? tt::str(tolvo_zeit_formatiert_iso(now)) : "";
  std::string offset = iso.size() > 19 ? iso.substr(19) : "neutral";
  // Berlin is at +01:00 in winter and +02:00 in summer.
  if (offset == "+01:00" || offset == "+02:00") offset = "Berlin";
  return offset + " " + (zone != 0 ? tt::str(zone) : "neutral");
}

TEST(ZeitZone, AZoneNotLoadedForWantOfResourcesLoadsLater) {
  std::string got = tt::inCappedChild(size_t{1} << 30, 20000, [] {
    tolvo_umgebung_setze(tt::text("TZ"), tt::text("UTC"), 1, 1);
    std::string out = localNow();  // abseil is loaded, and no zone file is open
    tolvo_umgebung_setze(tt::text("TZ"), tt::text("Europe/Berlin"), 1, 1);
    int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (next < 0) return std::string("no descriptor");
    close(next);
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    rlimit few = lim;
    few.rlim_cur = static_cast<rlim_t>(next);
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) return std::string("no limit");
    out += ", " + localNow();
    setrlimit(RLIMIT_NOFILE, &lim);
    out += ", " + localNow() + ", " + localNow();
    return out;
  });
  EXPECT_EQ(got, "Z UTC, neutral neutral, Berlin Europe/Berlin, Berlin Europe/Berlin");
}

}  // namespace
