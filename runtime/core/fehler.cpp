// The pending error, raising, error instances, the default unwind, and system error texts.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/rt.h"
#include "tolvo/core.h"

namespace {
std::atomic<uint32_t> tolvoThrownActive{0};
std::atomic<uintptr_t> tolvoThrownHandle{0};

const char *fehlerFallbackText = "<Fehler>";
}  // namespace

uintptr_t buildFehlerInstance(std::string_view message, int64_t line, int64_t col) {
  uintptr_t msg = registerString(message);
  auto *e = static_cast<tolvoFehlerObj *>(gcAllocScanned(sizeof(tolvoFehlerObj)));
  if (e == nullptr) return 0;
  e->tag = tolvoTagFehler;
  e->message = msg;
  e->line = line;
  e->col = col;
  return reinterpret_cast<uintptr_t>(e);
}

void setThrown(uintptr_t handle) {
  tolvoThrownHandle.exchange(handle);
  tolvoThrownActive.exchange(1);
}

void raiseError(std::string_view message, int64_t line, int64_t col) {
  setThrown(buildFehlerInstance(message, line, col));
}

bool isFehlerInstance(uintptr_t h) {
  return gcIsRecordStart(h, sizeof(tolvoFehlerObj)) && recordTag(h) == tolvoTagFehler;
}

std::string systemReason(int err) {
  const char *d = strerrordesc_np(err);
  std::string r = d != nullptr ? d : fmt::format("error {}", err);
  if (!r.empty()) r[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(r[0])));
  return r;
}

std::string systemErrorText(std::string_view op, std::string_view path, int err) {
  return fmt::format("{} {}: {}", op, path, systemReason(err));
}

extern "C" int8_t tolvo_thrown_active_load(void) {
  rtEnter();
  return static_cast<int8_t>(tolvoThrownActive.load() & 0xFF);
}

extern "C" uintptr_t tolvo_thrown_handle_load(void) {
  rtEnter();
  return tolvoThrownHandle.load();
}

extern "C" void tolvo_thrown_clear(void) {
  rtEnter();
  tolvoThrownActive.exchange(0);
  tolvoThrownHandle.exchange(0);
}

extern "C" void tolvo_throw(uintptr_t handle) {
  rtEnter();
  setThrown(handle);
}

extern "C" void tolvo_throw_overflow(const char *op, int64_t line, int64_t col) {
  rtEnter();
  raiseErrorf(line, col, "Überlauf in Ganz-Arithmetik bei {}", op != nullptr ? op : "");
}

extern "C" void tolvo_throw_division_by_zero(int64_t line, int64_t col) {
  rtEnter();
  raiseError("Division durch Null bei /", line, col);
}

extern "C" void tolvo_throw_modulo_by_zero(int64_t line, int64_t col) {
  rtEnter();
  raiseError("Modulo durch Null", line, col);
}

extern "C" void tolvo_default_unwind(void) {
  rtEnter();
  uintptr_t h = tolvoThrownHandle.load();
  std::string report;
  if (h == 0) {
    report = "Unbekannter Fehler (kein Handle)\n";
  } else if (!gcIsRecordStart(h, sizeof(uint32_t))) {
    report = "Unbekannter Fehler (ungültiger Handle)\n";
  } else if (recordTag(h) == tolvoTagFehler) {
    auto *e = reinterpret_cast<const tolvoFehlerObj *>(h);
    report = fmt::format("{} (Zeile {}, Spalte {})\n", lookupString(e->message), e->line, e->col);
  } else if (recordTag(h) >= tolvoTagClassMin) {
    report = "Unbehandelte Klassen-Instance geworfen\n";
  } else {
    report = "Unbekannter Fehler (ungültiger Handle)\n";
  }
  writeAllFd(2, report);
  emitGcStatsIfEnabled();
  std::exit(1);
}

extern "C" void tolvo_sag_fehler(uintptr_t h) {
  rtEnter();
  if (isFehlerInstance(h)) {
    printLine(lookupString(reinterpret_cast<const tolvoFehlerObj *>(h)->message));
  } else {
    printLine(fehlerFallbackText);
  }
}

extern "C" uintptr_t tolvo_fehler_nachricht(uintptr_t h) {
  rtEnter();
  if (isFehlerInstance(h)) return reinterpret_cast<const tolvoFehlerObj *>(h)->message;
  return registerString(fehlerFallbackText);
}

extern "C" uintptr_t tolvo_text_fehler(uintptr_t h) { return tolvo_fehler_nachricht(h); }

extern "C" int64_t tolvo_fehler_zeile(uintptr_t h) {
  rtEnter();
  return isFehlerInstance(h) ? reinterpret_cast<const tolvoFehlerObj *>(h)->line : 0;
}

extern "C" int64_t tolvo_fehler_spalte(uintptr_t h) {
  rtEnter();
  return isFehlerInstance(h) ? reinterpret_cast<const tolvoFehlerObj *>(h)->col : 0;
}
