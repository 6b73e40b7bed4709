// What becomes of an exception that reaches an export (see boundary.h).
#include "core/boundary.h"

#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/fehler.h"
#include "core/records.h"

namespace {
// Composes a message in a fixed buffer: reporting must not need the memory that just ran out.
struct MessageBuf {
  char bytes[512];
  size_t n = 0;
  void add(std::string_view s) {
    size_t take = std::min(s.size(), sizeof bytes - n);
    std::memcpy(bytes + n, s.data(), take);
    n += take;
  }
  std::string_view view() const { return {bytes, n}; }
};

// klang.lade reports a sound it cannot load on stderr and returns 0; so it does when memory
// runs out while it loads. The quoted form needs memory of its own: without it, the path goes
// out as it is.
void soundLoadWarning(uintptr_t pathH) noexcept {
  std::string_view path = lookupString(pathH);
  constexpr std::string_view reason = " nicht ladbar (Speicher erschöpft)\n";
  try {
    writeAllFd(2, fmt::format("tolvo: klang.lade: {}{}", quoteText(path), reason));
  } catch (...) {
    writeAllFd(2, "tolvo: klang.lade: \"");
    writeAllFd(2, path);
    writeAllFd(2, "\"");
    writeAllFd(2, reason);
  }
}
}  // namespace

void boundaryFailed(const BoundarySite *site, int64_t line, int64_t col, uintptr_t arg0) noexcept {
  bool outOfMemory = false;
  MessageBuf what;
  try {
    throw;
  } catch (const std::bad_alloc &) {
    outOfMemory = true;
  } catch (const std::length_error &) {
    // A size beyond what any allocation could supply.
    outOfMemory = true;
  } catch (const std::exception &e) {
    what.add(e.what());
  } catch (...) {
  }
  MessageBuf msg;
  msg.add(site->name);
  if (outOfMemory) {
    switch (site->kind) {
      case BoundarySite::Kind::neutral:
        return;
      case BoundarySite::Kind::raiseOutOfMemory:
        msg.add(": Speicher erschöpft");
        raiseErrorFromSpare(msg.view(), line, col);
        return;
      case BoundarySite::Kind::soundLoad:
        soundLoadWarning(arg0);
        return;
    }
  }
  msg.add(": interner Fehler");
  if (what.n > 0) {
    msg.add(" (");
    msg.add(what.view());
    msg.add(")");
  }
  raiseErrorFromSpare(msg.view(), line, col);
}
