// The resolver behind the generated stubs of the libraries loaded on first use (lazy.h).
//
// A stub's slot starts at a thunk that calls tolvoLazyResolve with the symbol's index. It opens
// the symbol's library, fills the slots of all its symbols and returns the function, which the
// thunk then enters with the caller's arguments. Any thread may be first (the sound device and
// timer threads too), and two may race: both open the same library and store the same
// addresses, so no lock of ours is held while the loader runs. The libraries' data needs no
// registration: the collector finds every loaded library's segments itself, and no record is
// ever kept only there.
#include "core/lazy.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include <fmt/format.h>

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
}

LazyGroup lazyGui{"gui"}, lazyGuiFont{"gui.font"};
LazyGroup lazyBildPng{"bild.png"}, lazyBildJpeg{"bild.jpeg"}, lazyBildGif{"bild.gif"},
    lazyBildTiff{"bild.tiff"}, lazyBildWebp{"bild.webp"};
LazyGroup lazyKlangDevice{"klang.device"}, lazyKlangDecode{"klang.decode"};
LazyGroup lazyNetz{"netz"}, lazyDb{"db"}, lazyPack{"pack"}, lazyHash{"hash"}, lazyZeit{"zeit"};
LazyGroup lazyText{"text"}, lazyDezimal{"dezimal"}, lazyRegex{"regex"};

namespace {

constexpr uint32_t maxLibs = 64;
std::atomic<void *> lazyHandles[maxLibs];

// Opens library lib and fills its slots; null with the loader's reason in *why.
void *lazyOpen(uint32_t lib, const char **why) {
  void *h = lazyHandles[lib].load(std::memory_order_acquire);
  if (h != nullptr) return h;
  h = dlopen(tolvoLazyLibNames[lib], RTLD_LAZY | RTLD_GLOBAL);
  if (h == nullptr) {
    const char *e = dlerror();
    *why = e != nullptr ? e : "unbekannter Fehler";
    return nullptr;
  }
  for (uint32_t k = 0; k < tolvoLazySymCount; k++) {
    if (tolvoLazySymLib[k] != lib) continue;
    // A symbol the library lacks keeps its thunk, which reports it when it is called.
    void *p = dlsym(h, tolvoLazySymNames[k]);
    if (p != nullptr) __atomic_store_n(&tolvoLazySlots[k], p, __ATOMIC_RELEASE);
  }
  lazyHandles[lib].store(h, std::memory_order_release);
  return h;
}

[[noreturn]] void lazyDie(std::string_view line) {
  writeAllFd(2, line);
  _exit(1);
}

}  // namespace

// Called by the thunks (hidden, so their direct call needs no PLT).
extern "C" __attribute__((visibility("hidden"))) void *tolvoLazyResolve(uint32_t k) {
  uint32_t lib = tolvoLazySymLib[k];
  const char *why = nullptr;
  void *h = lazyOpen(lib, &why);
  if (h == nullptr) {
    lazyDie(fmt::format("tolvo: Bibliothek {} nicht ladbar: {}\n", tolvoLazyLibNames[lib], why));
  }
  void *p = dlsym(h, tolvoLazySymNames[k]);
  if (p == nullptr) {
    const char *e = dlerror();
    lazyDie(fmt::format("tolvo: Bibliothek {}: {} fehlt: {}\n", tolvoLazyLibNames[lib],
                        tolvoLazySymNames[k], e != nullptr ? e : "?"));
  }
  return p;
}

bool lazyLoadSlow(LazyGroup &g, std::string *why) {
  static_assert(sizeof(lazyHandles) / sizeof(lazyHandles[0]) == maxLibs);
  if (tolvoLazyLibCount > maxLibs) lazyDie("tolvo: zu viele Bibliotheken\n");
  for (uint32_t lib = 0; lib < tolvoLazyLibCount; lib++) {
    if (std::strcmp(tolvoLazyLibGroups[lib], g.name) != 0) continue;
    const char *reason = nullptr;
    if (lazyOpen(lib, &reason) == nullptr) {
      *why = fmt::format("Bibliothek {} nicht ladbar: {}", tolvoLazyLibNames[lib], reason);
      return false;
    }
  }
  g.ready.store(true, std::memory_order_release);
  return true;
}

bool lazyRequireSlow(LazyGroup &g, std::string_view op, int64_t line, int64_t col) {
  std::string why;
  if (lazyLoadSlow(g, &why)) return true;
  raiseErrorf(line, col, "{}: {}", op, why);
  return false;
}

void lazyRequireOrExitSlow(LazyGroup &g, std::string_view op) {
  std::string why;
  if (!lazyLoadSlow(g, &why)) lazyDie(fmt::format("tolvo: {}: {}\n", op, why));
}

void lazyPreloadCore() {
  std::string why;
  for (LazyGroup *g : {&lazyText, &lazyDezimal, &lazyRegex}) (void)lazyLoad(*g, &why);
}
