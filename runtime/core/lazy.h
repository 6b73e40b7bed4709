// Libraries loaded on first use. The GUI toolkit, the image and sound codecs, HTTP, SQLite, the
// archive libraries, utf8proc, GMP and RE2 are not named by libtolvo.so: every function the runtime
// takes from them is a generated stub (runtime/lazy/gen-stubs) that opens its library on the first
// call. A program that never calls into such a module never maps its libraries.
//
// Reaching a stub with a library that cannot be loaded stops the program with a "tolvo: " line.
// So a module asks for its group first, at its entry, where a missing library can be reported
// in the module's own way.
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

extern LazyGroup lazyGui, lazyGuiFont;
extern LazyGroup lazyBildPng, lazyBildJpeg, lazyBildGif, lazyBildTiff, lazyBildWebp;
extern LazyGroup lazyKlangDevice, lazyKlangDecode;
extern LazyGroup lazyNetz, lazyDb, lazyPack, lazyHash, lazyZeit;
// Unicode data, GMP and RE2: every program may come to need them, so they are loaded once a
// program has made its first tens of megabytes of records (lazyPreloadCore), while loading
// them still finds memory; a program that prints a line never maps them.
extern LazyGroup lazyText, lazyDezimal, lazyRegex;
void lazyPreloadCore();

bool lazyLoadSlow(LazyGroup &g, std::string *why);
// Loads every library of the group (once; nothing is ever unloaded). False, with why set to
// "Bibliothek NAME nicht ladbar: REASON", when one cannot be loaded.
inline bool lazyLoad(LazyGroup &g, std::string *why) {
  return g.ready.load(std::memory_order_acquire) || lazyLoadSlow(g, why);
}
// True for a why that lazyLoad gave.
inline bool lazyIsLoadError(std::string_view why) { return why.starts_with("Bibliothek "); }
// The same, raising "op: Bibliothek NAME nicht ladbar: REASON" at the position.
bool lazyRequireSlow(LazyGroup &g, std::string_view op, int64_t line, int64_t col);
inline bool lazyRequire(LazyGroup &g, std::string_view op, int64_t line, int64_t col) {
  return g.ready.load(std::memory_order_acquire) || lazyRequireSlow(g, op, line, col);
}
// For operations that cannot fail (the GUI's): writes "tolvo: op: Bibliothek ..." and ends the
// program with status 1.
void lazyRequireOrExitSlow(LazyGroup &g, std::string_view op);
inline void lazyRequireOrExit(LazyGroup &g, std::string_view op) {
  if (!g.ready.load(std::memory_order_acquire)) lazyRequireOrExitSlow(g, op);
}
