// Libraries loaded on first use. The GUI toolkit, the image and sound codecs, HTTP, SQLite, the
// archive libraries, utf8proc, GMP and RE2 are not named by libtolvo.so: every function the runtime
// takes from them is a generated stub (runtime/lazy/gen-stubs) that opens its library on the first
// call. A program that never calls into such a module never maps its libraries.
//
// A library is loaded whole or not at all: one that lacks a function the runtime takes from it
// is refused as if it were absent. No failure is kept: a later call tries again, so a failure for
// want of descriptors passes once they are back. A failure for want of memory is std::bad_alloc,
// wherever it is met, so that the call fails as any call does without memory.
//
// A stub reached before its library is loaded loads it, and throws LazyLoadFailure when it cannot
// (the boundary makes that the call's failure, core/boundary.h). So a module whose failure has a
// form of its own asks for its group first, at its entry, before it takes any lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

// A group of libraries as deps.cmake names them (gui, bild.png, netz, ...).
struct LazyGroup {
  const char *name;
  std::atomic<bool> ready{false};
};

extern LazyGroup lazyGui, lazyGuiFont, lazyGuiSvg, lazyGuiMarkdown, lazyGuiNotify;
extern LazyGroup lazyBildPng, lazyBildJpeg, lazyBildGif, lazyBildTiff, lazyBildWebp;
extern LazyGroup lazyKlangDevice, lazyKlangDecode;
extern LazyGroup lazyNetz, lazyDb, lazyPack, lazyHash, lazyZeit;
// Unicode data, GMP and RE2: every program may come to need them, so they are loaded once a
// program has made its first tens of megabytes of records (lazyPreloadCore), while loading
// them still finds memory; a program that prints a line never maps them.
extern LazyGroup lazyText, lazyDezimal, lazyRegex;
// Never throws; a library it cannot load is left to the first call that needs it.
void lazyPreloadCore() noexcept;

// "Bibliothek NAME nicht ladbar: REASON", with the loader's reason or "FUNCTION fehlt". The text
// lives in the object, so that throwing it needs no memory. Not a std::exception: a type with a
// vtable is checked by the sanitizer's means, which need a descriptor of their own.
struct LazyLoadFailure {
  char why[400];
  bool lasting;  // absent or incomplete; false for a want of descriptors, which may pass
};

bool lazyLoadSlow(LazyGroup &g, std::string *why, bool *lasting);
// Loads every library of the group. False, with why set to "Bibliothek NAME nicht ladbar:
// REASON" and *lasting (when given) to whether the failure will stay, when one cannot be loaded.
inline bool lazyLoad(LazyGroup &g, std::string *why, bool *lasting = nullptr) {
  return g.ready.load(std::memory_order_acquire) || lazyLoadSlow(g, why, lasting);
}
// True for a why that lazyLoad gave.
inline bool lazyIsLoadError(std::string_view why) { return why.starts_with("Bibliothek "); }
// The same, raising "op: Bibliothek NAME nicht ladbar: REASON" at the position.
bool lazyRequireSlow(LazyGroup &g, std::string_view op, int64_t line, int64_t col);
inline bool lazyRequire(LazyGroup &g, std::string_view op, int64_t line, int64_t col) {
  return g.ready.load(std::memory_order_acquire) || lazyRequireSlow(g, op, line, col);
}
// For code that reaches the group's functions from anywhere in a call, as the stubs do: throws
// LazyLoadFailure (std::bad_alloc without memory) when it cannot be loaded. Before a function
// the group's header declares noexcept (GMP's mpz_init), through which nothing may be thrown.
void lazyUseSlow(LazyGroup &g);
inline void lazyUse(LazyGroup &g) {
  if (!g.ready.load(std::memory_order_acquire)) lazyUseSlow(g);
}
// For the GUI, which cannot go on without its libraries: writes "tolvo: op: Bibliothek ..." and
// ends the program with status 1.
void lazyRequireOrExitSlow(LazyGroup &g, std::string_view op);
inline void lazyRequireOrExit(LazyGroup &g, std::string_view op) {
  if (!g.ready.load(std::memory_order_acquire)) lazyRequireOrExitSlow(g, op);
}

// Tests only: the next n library opens (0 ends it) fail with the loader's reason given, as
// dlerror would word it; reason must outlive the failing.
void lazyTestFailOpens(int64_t n, const char *reason);
// Tests only: every library counts as not loaded again (its stubs resolve anew on their next
// call); the libraries stay mapped. Only while no other thread calls into them.
void lazyTestForget();
