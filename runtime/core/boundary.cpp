// What becomes of an exception that reaches an export (see boundary.h).
#include "core/boundary.h"

#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/fehler.h"
#include "core/lazy.h"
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
// runs out while it loads, or a library it needs cannot be loaded. The quoted form needs memory
// of its own (and the Unicode data): without them, the path goes out as it is.
void soundLoadWarning(uintptr_t pathH, std::string_view why) noexcept {
  std::string_view path = lookupString(pathH);
  try {
    writeAllFd(2, fmt::format("tolvo: klang.lade: {} nicht ladbar ({})\n", quoteText(path), why));
  } catch (...) {
    writeAllFd(2, "tolvo: klang.lade: \"");
    writeAllFd(2, path);
    writeAllFd(2, "\" nicht ladbar (");
    writeAllFd(2, why);
    writeAllFd(2, ")\n");
  }
}

// A call that can fail raises; one that cannot gives its neutral result, unless the library is
// gone for good: then nothing would ever say why the call does nothing.
void libraryFailed(const BoundarySite *site, std::string_view why, bool lasting, int64_t line,
                   int64_t col, uintptr_t arg0) noexcept {
  if (site->kind == BoundarySite::Kind::soundLoad) {
    soundLoadWarning(arg0, why);
    return;
  }
  MessageBuf msg;
  msg.add(site->name);
  msg.add(": ");
  msg.add(why);
  if (site->positioned || (!lasting && site->kind == BoundarySite::Kind::raiseOutOfMemory)) {
    raiseErrorFromSpare(msg.view(), line, col);
    return;
  }
  if (!lasting) return;
  writeAllFd(2, "tolvo: ");
  writeAllFd(2, msg.view());
  writeAllFd(2, "\n");
  _exit(1);
}
}  // namespace

void boundaryFailed(const BoundarySite *site, int64_t line, int64_t col, uintptr_t arg0) noexcept {
  bool outOfMemory = false, noLibrary = false, lasting = false;
  MessageBuf what;
  try {
    throw;
  } catch (const std::bad_alloc &) {
    outOfMemory = true;
  } catch (const std::length_error &) {
    // A size beyond what any allocation could supply.
    outOfMemory = true;
  } catch (const LazyLoadFailure &e) {
    noLibrary = true;
    lasting = e.lasting;
    what.add(e.why);
  } catch (const std::exception &e) {
    what.add(e.what());
  } catch (...) {
  }
  if (noLibrary) {
    libraryFailed(site, what.view(), lasting, line, col, arg0);
    return;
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
        soundLoadWarning(arg0, "Speicher erschöpft");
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
