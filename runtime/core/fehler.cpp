// The pending error, raising, error instances, the default unwind, and system error texts.
#include <cctype>
#include <new>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/fehler.h"
#include "core/heap.h"
#include "core/init.h"
#include "core/records.h"
#include "tolvo/core.h"

namespace {
std::atomic<uint32_t> tolvoThrownActive{0};
std::atomic<uintptr_t> tolvoThrownHandle{0};

const char *fehlerFallbackText = "<Fehler>";

// An error record and a text of room for a message, made ahead of time, so that an error can be
// raised when the collector has no memory left: the message would otherwise be lost, and the
// program would learn only of an error without a handle. Refilled after each use. Static data
// is a root of the collector.
constexpr size_t fehlerSpareTextRoom = 256;
std::atomic<tolvoFehlerObj *> fehlerSpare{nullptr};
std::atomic<tolvoBytesObj *> fehlerSpareText{nullptr};

// The longest prefix of s of at most n bytes that ends at a character's end.
std::string_view utf8Prefix(std::string_view s, size_t n) {
  if (s.size() <= n) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}
}  // namespace

void fehlerReadySpare() noexcept {
  if (fehlerSpareText.load(std::memory_order_acquire) == nullptr) {
    auto *t = static_cast<tolvoBytesObj *>(gcAllocAtomicOrNull(16 + fehlerSpareTextRoom));
    if (t != nullptr) fehlerSpareText.store(t, std::memory_order_release);
  }
  if (fehlerSpare.load(std::memory_order_acquire) == nullptr) {
    auto *e = static_cast<tolvoFehlerObj *>(gcAllocScannedOrNull(sizeof(tolvoFehlerObj)));
    if (e != nullptr) fehlerSpare.store(e, std::memory_order_release);
  }
}

uintptr_t buildFehlerInstance(std::string_view message, int64_t line, int64_t col) {
  try {
    uintptr_t msg = registerString(message);
    auto *e = static_cast<tolvoFehlerObj *>(gcAllocScanned(sizeof(tolvoFehlerObj)));
    e->tag = tolvoTagFehler;
    e->message = msg;
    e->line = line;
    e->col = col;
    return reinterpret_cast<uintptr_t>(e);
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

void raiseErrorFromSpare(std::string_view message, int64_t line, int64_t col) noexcept {
  fehlerReadySpare();
  tolvoBytesObj *t = fehlerSpareText.exchange(nullptr, std::memory_order_acq_rel);
  tolvoFehlerObj *e = fehlerSpare.exchange(nullptr, std::memory_order_acq_rel);
  if (t == nullptr || e == nullptr) {
    // Nothing in store even now: one try the ordinary way, else the error without a handle.
    if (t != nullptr) fehlerSpareText.store(t, std::memory_order_release);
    if (e != nullptr) fehlerSpare.store(e, std::memory_order_release);
    setThrown(buildFehlerInstance(message, line, col));
    return;
  }
  std::string_view m = utf8Prefix(message, fehlerSpareTextRoom);
  t->tag = tolvoTagText;
  t->len = static_cast<int64_t>(m.size());
  std::memcpy(t->bytes, m.data(), m.size());
  e->tag = tolvoTagFehler;
  e->message = reinterpret_cast<uintptr_t>(t);
  e->line = line;
  e->col = col;
  setThrown(reinterpret_cast<uintptr_t>(e));
  fehlerReadySpare();
}

void setThrown(uintptr_t handle) {
  tolvoThrownHandle.exchange(handle);
  tolvoThrownActive.exchange(1);
}

void raiseError(std::string_view message, int64_t line, int64_t col) {
  uintptr_t h = buildFehlerInstance(message, line, col);
  if (h == 0) {
    raiseErrorFromSpare(message, line, col);
    return;
  }
  setThrown(h);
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

// The report needs no memory: the error may be that memory ran out, and a report that asked for
// some would be lost with it, and the program would end as if it had succeeded.
extern "C" void tolvo_default_unwind(void) {
  rtEnter();
  uintptr_t h = tolvoThrownHandle.load();
  if (h == 0) {
    writeAllFd(2, "Unbekannter Fehler (kein Handle)\n");
  } else if (!gcIsRecordStart(h, sizeof(uint32_t))) {
    writeAllFd(2, "Unbekannter Fehler (ungültiger Handle)\n");
  } else if (recordTag(h) == tolvoTagFehler) {
    auto *e = reinterpret_cast<const tolvoFehlerObj *>(h);
    std::string_view message = lookupString(e->message);
    char line[4096];
    auto tail = fmt::format_to_n(line, 64, " (Zeile {}, Spalte {})\n", e->line, e->col);
    std::string_view position(line, tail.size);
    if (message.size() + position.size() <= sizeof line) {
      // One write, so that the line is not torn by another writer.
      std::memmove(line + message.size(), line, position.size());
      std::memcpy(line, message.data(), message.size());
      writeAllFd(2, {line, message.size() + position.size()});
    } else {
      writeAllFd(2, message);
      writeAllFd(2, position);
    }
  } else if (recordTag(h) >= tolvoTagClassMin) {
    writeAllFd(2, "Unbehandelte Klassen-Instance geworfen\n");
  } else {
    writeAllFd(2, "Unbekannter Fehler (ungültiger Handle)\n");
  }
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
