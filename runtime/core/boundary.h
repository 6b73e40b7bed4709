// The C boundary of the library: what becomes of a C++ exception that reaches an export.
//
// Every export is a generated wrapper (runtime/gen-boundary) around the module's own definition;
// a failure that escapes the definition ends the call here instead of the process. A failed
// allocation ends it as a failure for want of memory: the neutral result, and in the modules
// whose calls report it, the pending error "<modul>.<fn>: Speicher erschöpft", raised from an
// error record made ahead of time so that reporting needs no memory. Anything else is a fault of
// ours and becomes the internal error "<modul>.<fn>: interner Fehler (…)".
//
// A library that a stub could not load (LazyLoadFailure, core/lazy.h) is the call's failure in
// its module's way: a call that can fail raises "<modul>.<fn>: Bibliothek … nicht ladbar: …",
// klang.lade warns, and a call that cannot fail gives its neutral result, or, when the library
// is absent for good, ends the program with that line, as nothing else could report it.
#pragma once

#include <cstdint>

struct BoundarySite {
  enum class Kind : uint8_t {
    neutral,           // the neutral result and nothing else
    raiseOutOfMemory,  // the module's "…: Speicher erschöpft"
    soundLoad,         // klang.lade's loading warning on stderr, then 0
  };
  const char *name;  // the language's name of the call, "text.ersetzt"
  Kind kind;
  bool positioned;  // takes a source position, so it can fail
};

// Only from the wrapper's catch block, with the exception still active. arg0 is the call's
// first argument where its kind needs it (the path of klang.lade). Never throws, never allocates
// before the report is made.
void boundaryFailed(const BoundarySite *site, int64_t line, int64_t col, uintptr_t arg0) noexcept;
