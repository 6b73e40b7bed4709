// The prozess module's exports: the argument list, the options, one run of the child
// (os/prozess_lauf.cpp) and the results made from its outputs.
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/fehler.h"
#include "core/init.h"
#include "core/optionen.h"
#include "core/utf8.h"
#include "core/werte.h"
#include "os/prozess_lauf.h"
#include "tolvo/prozess.h"
#include "tolvo/wert.h"

namespace {

const OptionenModul prozessModul{
    "prozess",
    {"arbeitsverzeichnis", "umgebung", "eingabe", "zeitlimit_ms", "stderr_zu_stdout"},
    " — erlaubt: arbeitsverzeichnis, umgebung, eingabe, zeitlimit_ms, stderr_zu_stdout"};

// A variable the child could not be given as written: "A=B" would arrive as A with the value
// "B=...", a NUL byte would cut the entry short.
std::string checkUmgebung(const char *fn, const TextPairs &vars) {
  for (const auto &[name, value] : vars) {
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos)
      return fmt::format("prozess.{}: umgebung[{}] ist kein gültiger Variablenname", fn,
                         quoteText(name));
    if (value.find('\0') != std::string::npos)
      return fmt::format("prozess.{}: umgebung[{}] enthält ein NUL-Byte", fn, quoteText(name));
  }
  return {};
}

std::string prozessKey(void *o, const char *fn, std::string_view key, const boxedValuePayload *v) {
  auto *opts = static_cast<ProzessOpts *>(o);
  const char *kind = innerTagName(v->inner);
  if (key == "arbeitsverzeichnis") {
    if (v->inner != IVText)
      return fmt::format("prozess.{}: arbeitsverzeichnis muss text sein, bekam {}", fn, kind);
    opts->arbeitsverzeichnis = std::string(lookupString(v->textHandle));
    opts->hasArbeitsverz = true;
    return {};
  }
  if (key == "umgebung") {
    if (v->inner != IVKarte)
      return fmt::format("prozess.{}: umgebung muss karte sein, bekam {}", fn, kind);
    std::string err;
    // Names keep their case: PATH and Path are two variables to a child.
    if (!boxedKarteAsTextMap("prozess", fn, "umgebung", v, false, &opts->umgebung, &err))
      return err;
    opts->hasUmgebung = true;
    return checkUmgebung(fn, opts->umgebung);
  }
  if (key == "eingabe") {
    if (v->inner == IVText) opts->eingabe = lookupString(v->textHandle);
    else if (v->inner == IVBytes) opts->eingabe = lookupBytes(v->bytesHandle);
    else return fmt::format("prozess.{}: eingabe muss text oder bytes sein, bekam {}", fn, kind);
    opts->hasEingabe = true;
    return {};
  }
  if (key == "zeitlimit_ms") {
    if (v->inner != IVGanz)
      return fmt::format("prozess.{}: zeitlimit_ms muss ganz sein, bekam {}", fn, kind);
    if (v->ganzVal <= 0)
      return fmt::format("prozess.{}: zeitlimit_ms muss positiv sein, bekam {}", fn, v->ganzVal);
    opts->zeitlimitMs = v->ganzVal;
    return {};
  }
  // stderr_zu_stdout
  if (v->inner != IVBool)
    return fmt::format("prozess.{}: stderr_zu_stdout muss wahrheit sein, bekam {}", fn, kind);
  opts->stderrZuStdout = v->boolVal != 0;
  return {};
}

// The argument texts; false when raised. Only text records count as arguments: a boxed value
// or a slot of another kind is refused rather than guessed at.
bool readArgvList(uintptr_t listH, const char *fn, std::vector<std::string> *argv, int64_t line,
                  int64_t col) {
  uint32_t tag;
  if (!tagOfHandle(listH, &tag) || tag != tolvoTagListe || listObj(listH)->len == 0) {
    raiseErrorf(line, col, "prozess.{}: args braucht mindestens 1 Argument (Programm-Name)", fn);
    return false;
  }
  const tolvoListObj *l = listObj(listH);
  for (int64_t i = 0; i < l->len; ++i) {
    if (l->elemKind != listElemHandle) {
      raiseErrorf(line, col, "prozess.{}: args[{}] muss text sein, bekam Non-Handle {}", fn, i,
                  rawSlotTypeName(l->elemKind));
      return false;
    }
    uintptr_t h = static_cast<uintptr_t>(l->dataPtr[i]);
    if (h != 0 && (!tagOfHandle(h, &tag) || tag != tolvoTagText)) {
      std::string found =
          tag == tolvoTagWert ? fmt::format("Wert vom Typ {}", innerTagNameOf(h)) : "?";
      raiseErrorf(line, col, "prozess.{}: args[{}] muss text sein, bekam {}", fn, i, found);
      return false;
    }
    std::string_view a = lookupString(h);
    // execve takes C strings: the argument would arrive cut short.
    if (a.find('\0') != std::string_view::npos) {
      raiseErrorf(line, col, "prozess.{}: args[{}] enthält ein NUL-Byte", fn, i);
      return false;
    }
    argv->emplace_back(a);
  }
  return true;
}

// The shared course of every export: arguments, options, run. False when raised.
bool prozessCall(const char *fn, uintptr_t listH, uintptr_t optsH, int8_t argCount,
                 std::vector<std::string> *argv, ProzessErgebnis *r, int64_t line, int64_t col) {
  if (!readArgvList(listH, fn, argv, line, col)) return false;
  ProzessOpts opts;
  std::string err;
  if (!optionenParse(prozessModul, fn, optsH, argCount, 2, &opts, prozessKey, &err)) {
    raiseError(err, line, col);
    return false;
  }
  bool ok = prozessRun(*argv, opts, r, &err);
  keepReachable(listH, optsH);  // the standard input is read from the options' record
  if (!ok) raiseErrorf(line, col, "prozess.{}: {}", fn, err);
  return ok;
}

std::string argvForm(const std::vector<std::string> &argv) {
  std::string s = "[";
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) s += ' ';
    s += argv[i];
  }
  return s + "]";
}

// A text or byte string of the output; 0 with the message raised when it cannot be made.
uintptr_t outputRecord(const char *fn, std::string_view b, bool bytes, int64_t line, int64_t col) {
  uintptr_t h = static_cast<int64_t>(b.size()) < maxRecordBytes()
                    ? (bytes ? registerBytes(b) : registerString(b))
                    : 0;
  if (h == 0) raiseErrorf(line, col, "prozess.{}: Speicher erschöpft", fn);
  return h;
}

// "stdout", "stderr" (boxed texts or byte strings) and "exit_code" (boxed ganz), in that order.
uintptr_t buildAusgeführtMap(const char *fn, const ProzessErgebnis &r, bool bytes, int64_t line,
                             int64_t col) {
  uintptr_t m = registerMap({{"stdout", TypedItem::handle(0)},
                             {"stderr", TypedItem::handle(0)},
                             {"exit_code", TypedItem::handle(0)}});
  if (m == 0) {
    raiseErrorf(line, col, "prozess.{}: Speicher erschöpft", fn);
    return 0;
  }
  // Each value goes straight into the scanned value slots of the map this frame holds.
  const DateiBuffer *outputs[] = {&r.out, &r.err};
  for (int i = 0; i < 2; ++i) {
    uintptr_t t = outputRecord(fn, outputs[i]->view(), bytes, line, col);
    if (t == 0) return 0;
    mapObj(m)->values[i] = bytes ? tolvo_wert_bytes(t) : tolvo_wert_text(t);
    keepReachable(t);
  }
  mapObj(m)->values[2] = tolvo_wert_ganz(r.exitCode);
  keepReachable(m);
  return m;
}

uintptr_t prozessAusgeführt(const char *fn, bool bytes, uintptr_t listH, uintptr_t optsH,
                            int8_t argCount, int64_t line, int64_t col) {
  std::vector<std::string> argv;
  ProzessErgebnis r;
  if (!prozessCall(fn, listH, optsH, argCount, &argv, &r, line, col)) return 0;
  return buildAusgeführtMap(fn, r, bytes, line, col);
}

bool prozessExitCode(const char *fn, uintptr_t listH, uintptr_t optsH, int8_t argCount,
                     int64_t *code, int64_t line, int64_t col) {
  std::vector<std::string> argv;
  ProzessErgebnis r;
  if (!prozessCall(fn, listH, optsH, argCount, &argv, &r, line, col)) return false;
  *code = r.exitCode;
  return true;
}

}  // namespace

extern "C" uintptr_t tolvo_prozess_ausgabe(uintptr_t listH, uintptr_t optsH, int8_t argCount,
                                           int64_t line, int64_t col) {
  rtEnter();
  std::vector<std::string> argv;
  ProzessErgebnis r;
  if (!prozessCall("ausgabe", listH, optsH, argCount, &argv, &r, line, col)) return 0;
  if (r.exitCode != 0) {
    std::string_view detail = r.err.len > 0 ? r.err.view() : r.out.view();
    raiseErrorf(line, col, "prozess.ausgabe: Befehl {} mit exit-code {} fehlgeschlagen: {}",
                argvForm(argv), r.exitCode, asciiTrim(detail));
    return 0;
  }
  return outputRecord("ausgabe", r.out.view(), false, line, col);
}

extern "C" int64_t tolvo_prozess_exit_code(uintptr_t listH, uintptr_t optsH, int8_t argCount,
                                           int64_t line, int64_t col) {
  rtEnter();
  int64_t code = 0;
  prozessExitCode("exit_code", listH, optsH, argCount, &code, line, col);
  return code;
}

extern "C" int8_t tolvo_prozess_erfolgreich(uintptr_t listH, uintptr_t optsH, int8_t argCount,
                                            int64_t line, int64_t col) {
  rtEnter();
  int64_t code = 0;
  return prozessExitCode("erfolgreich", listH, optsH, argCount, &code, line, col) && code == 0 ? 1
                                                                                               : 0;
}

extern "C" uintptr_t tolvo_prozess_ausgeführt(uintptr_t listH, uintptr_t optsH, int8_t argCount,
                                              int64_t line, int64_t col) {
  rtEnter();
  return prozessAusgeführt("ausgeführt", false, listH, optsH, argCount, line, col);
}

extern "C" uintptr_t tolvo_prozess_ausgeführt_bytes(uintptr_t listH, uintptr_t optsH,
                                                    int8_t argCount, int64_t line, int64_t col) {
  rtEnter();
  return prozessAusgeführt("ausgeführt_bytes", true, listH, optsH, argCount, line, col);
}
