// The resolver behind the generated stubs of the libraries loaded on first use (lazy.h).
//
// A stub's slot starts at a thunk that calls tolvoLazyResolve with the symbol's index. It opens
// the symbol's library, fills the slots of all its symbols and returns the function, which the
// thunk then enters with the caller's arguments. Any thread may be first (the sound device and
// timer threads too), and two may race: both open the same library and store the same
// addresses, so no lock of ours is held while the loader runs. The libraries' data needs no
// registration: the collector finds every loaded library's segments itself, and no record is
// ever kept only there.
//
// When the library cannot be loaded the resolver throws through the thunk (its unwind table is
// generated with it) into the call that reached the stub. Nothing on that path allocates: the
// reason is composed in fixed buffers, because memory may be what is missing.
#include "core/lazy.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/ausgabe.h"
#include "core/fehler.h"

// Generated tables (lazy-stubs.S in the build folder).
extern "C" {
extern const uint32_t tolvoLazyLibCount;
extern const char *const tolvoLazyLibNames[];
extern const char *const tolvoLazyLibGroups[];
extern const uint32_t tolvoLazySymCount;
extern const char *const tolvoLazySymNames[];
extern const uint16_t tolvoLazySymLib[];
extern void *tolvoLazySlots[];
extern void *const tolvoLazyThunks[];
}

LazyGroup lazyGui{"gui"}, lazyGuiFont{"gui.font"}, lazyGuiSvg{"gui.svg"},
    lazyGuiMarkdown{"gui.markdown"}, lazyGuiNotify{"gui.notify"};
LazyGroup lazyBildPng{"bild.png"}, lazyBildJpeg{"bild.jpeg"}, lazyBildGif{"bild.gif"},
    lazyBildTiff{"bild.tiff"}, lazyBildWebp{"bild.webp"};
LazyGroup lazyKlangDevice{"klang.device"}, lazyKlangDecode{"klang.decode"};
LazyGroup lazyNetz{"netz"}, lazyDb{"db"}, lazyPack{"pack"}, lazyHash{"hash"}, lazyZeit{"zeit"};
LazyGroup lazyText{"text"}, lazyDezimal{"dezimal"}, lazyRegex{"regex"};

namespace {

constexpr uint32_t maxLibs = 64;
std::atomic<void *> lazyHandles[maxLibs];

std::atomic<int64_t> lazyFailOpens{0};
std::atomic<const char *> lazyFailReason{nullptr};

// Why a library could not be opened. A want of memory or of descriptors may pass; anything
// else (absent, unreadable, lacking a function) stays.
enum class Fault { none, lasting, descriptors, memory };

// Whether a mapping larger than any of the libraries can be made now: the loader says only
// that it could not map a segment, for want of address space or for a folder that forbids
// running code alike.
bool addressSpaceLeft() {
  constexpr size_t probe = size_t{64} << 20;
  void *p = mmap(nullptr, probe, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return false;
  munmap(p, probe);
  return true;
}

// The loader's words for a want of memory: its own allocations ("cannot create shared object
// descriptor", "cannot allocate symbol search list", ...), "out of memory" when it could not
// even make its message, ENOMEM from a system call, and a segment it could not map while the
// address space is full.
Fault faultOf(const char *reason) {
  auto has = [reason](const char *s) { return std::strstr(reason, s) != nullptr; };
  if (has("Too many open files")) return Fault::descriptors;  // EMFILE and ENFILE
  if (has("Cannot allocate memory") || has("out of memory") || has("cannot allocate") ||
      has("cannot create") || has("cannot map zero-fill pages"))
    return Fault::memory;
  if (has("failed to map segment") && !addressSpaceLeft()) return Fault::memory;
  return Fault::lasting;
}

// A text in a fixed buffer, cut at its end.
struct Text {
  char *bytes;
  size_t cap, n = 0;
  Text(char *b, size_t c) : bytes(b), cap(c) { bytes[0] = '\0'; }
  Text &add(const char *s) {
    size_t take = std::min(std::strlen(s), cap - 1 - n);
    std::memcpy(bytes + n, s, take);
    n += take;
    bytes[n] = '\0';
    return *this;
  }
};

[[noreturn]] void lazyDie(std::initializer_list<std::string_view> parts) {
  for (std::string_view s : parts) writeAllFd(2, s);
  _exit(1);
}

// Opens library lib and fills its slots; on failure the reason in *reason.
Fault lazyOpen(uint32_t lib, Text *reason) {
  if (tolvoLazyLibCount > maxLibs) lazyDie({"tolvo: zu viele Bibliotheken\n"});
  if (lazyHandles[lib].load(std::memory_order_acquire) != nullptr) return Fault::none;
  if (lazyFailOpens.load(std::memory_order_relaxed) > 0 &&
      lazyFailOpens.fetch_sub(1, std::memory_order_relaxed) > 0) {
    const char *r = lazyFailReason.load(std::memory_order_relaxed);
    reason->add(r);
    return faultOf(r);
  }
  void *h = dlopen(tolvoLazyLibNames[lib], RTLD_LAZY | RTLD_GLOBAL);
  if (h == nullptr) {
    const char *e = dlerror();
    if (e == nullptr) e = "unbekannter Fehler";
    reason->add(e);
    return faultOf(e);
  }
  // A library that lacks a function (an older version) is refused whole, as an absent one is,
  // so that its module can say so where it asks for it instead of a stub ending the program.
  for (uint32_t k = 0; k < tolvoLazySymCount; k++) {
    if (tolvoLazySymLib[k] == lib && dlsym(h, tolvoLazySymNames[k]) == nullptr) {
      reason->add(tolvoLazySymNames[k]).add(" fehlt");
      return Fault::lasting;
    }
  }
  for (uint32_t k = 0; k < tolvoLazySymCount; k++) {
    if (tolvoLazySymLib[k] == lib)
      __atomic_store_n(&tolvoLazySlots[k], dlsym(h, tolvoLazySymNames[k]), __ATOMIC_RELEASE);
  }
  lazyHandles[lib].store(h, std::memory_order_release);
  return Fault::none;
}

void failureOf(uint32_t lib, const char *reason, Fault f, LazyLoadFailure *out) {
  Text why(out->why, sizeof out->why);
  why.add("Bibliothek ").add(tolvoLazyLibNames[lib]).add(" nicht ladbar: ").add(reason);
  out->lasting = f == Fault::lasting;
}

// Opens every library of the group; on failure the first that failed, in *out.
Fault lazyLoadGroup(LazyGroup &g, LazyLoadFailure *out) {
  for (uint32_t lib = 0; lib < tolvoLazyLibCount; lib++) {
    if (std::strcmp(tolvoLazyLibGroups[lib], g.name) != 0) continue;
    char buf[sizeof out->why];
    Text reason(buf, sizeof buf);
    Fault f = lazyOpen(lib, &reason);
    if (f != Fault::none) {
      failureOf(lib, buf, f, out);
      return f;
    }
  }
  g.ready.store(true, std::memory_order_release);
  return Fault::none;
}

}  // namespace

// Called by the thunks (hidden, so their direct call needs no PLT).
extern "C" __attribute__((visibility("hidden"))) void *tolvoLazyResolve(uint32_t k) {
  uint32_t lib = tolvoLazySymLib[k];
  char buf[sizeof LazyLoadFailure::why];
  Text reason(buf, sizeof buf);
  Fault f = lazyOpen(lib, &reason);
  if (f == Fault::memory) throw std::bad_alloc();
  if (f != Fault::none) {
    LazyLoadFailure e;
    failureOf(lib, buf, f, &e);
    throw e;
  }
  return __atomic_load_n(&tolvoLazySlots[k], __ATOMIC_ACQUIRE);
}

bool lazyLoadSlow(LazyGroup &g, std::string *why, bool *lasting) {
  LazyLoadFailure e;
  Fault f = lazyLoadGroup(g, &e);
  if (f == Fault::none) return true;
  if (f == Fault::memory) throw std::bad_alloc();
  *why = e.why;
  if (lasting != nullptr) *lasting = e.lasting;
  return false;
}

bool lazyRequireSlow(LazyGroup &g, std::string_view op, int64_t line, int64_t col) {
  std::string why;
  if (lazyLoadSlow(g, &why, nullptr)) return true;
  raiseErrorf(line, col, "{}: {}", op, why);
  return false;
}

void lazyUseSlow(LazyGroup &g) {
  LazyLoadFailure e;
  Fault f = lazyLoadGroup(g, &e);
  if (f == Fault::memory) throw std::bad_alloc();
  if (f != Fault::none) throw e;
}

void lazyRequireOrExitSlow(LazyGroup &g, std::string_view op) {
  LazyLoadFailure e;
  if (lazyLoadGroup(g, &e) != Fault::none) lazyDie({"tolvo: ", op, ": ", e.why, "\n"});
}

void lazyPreloadCore() noexcept {
  LazyLoadFailure e;
  for (LazyGroup *g : {&lazyText, &lazyDezimal, &lazyRegex}) (void)lazyLoadGroup(*g, &e);
}

void lazyTestFailOpens(int64_t n, const char *reason) {
  lazyFailReason.store(reason, std::memory_order_relaxed);
  lazyFailOpens.store(n, std::memory_order_relaxed);
}

void lazyTestForget() {
  for (LazyGroup *g :
       {&lazyGui,         &lazyGuiFont,     &lazyGuiSvg,  &lazyGuiMarkdown, &lazyGuiNotify,
        &lazyBildPng,     &lazyBildJpeg,    &lazyBildGif, &lazyBildTiff,    &lazyBildWebp,
        &lazyKlangDevice, &lazyKlangDecode, &lazyNetz,    &lazyDb,          &lazyPack,
        &lazyHash,        &lazyZeit,        &lazyText,    &lazyDezimal,     &lazyRegex})
    g->ready.store(false);
  for (auto &h : lazyHandles) h.store(nullptr);
  for (uint32_t k = 0; k < tolvoLazySymCount; k++)
    __atomic_store_n(&tolvoLazySlots[k], tolvoLazyThunks[k], __ATOMIC_RELEASE);
}
