// The csv module's exports and the options they take, one key set per direction.
#include "data/csv.h"

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/fehler.h"
#include "core/init.h"
#include "core/optionen.h"
#include "core/utf8.h"
#include "core/werte.h"
#include "tolvo/csv.h"

namespace {

// Filled once at load, read only afterwards.
const OptionenModul *csvReadAllowedKeys = nullptr;
// Both pointers are set by csvInit to the function-local statics there, which live for the rest of
// the process.
const OptionenModul *csvWriteAllowedKeys = nullptr;

TOLVO_LOAD_INIT(csvInit) {
  static OptionenModul lesen{"csv", {"trenner", "kommentar", "behalte_leere_zeilen"}, {}};
  static OptionenModul schreiben{"csv", {"trenner", "crlf_zeilenumbrüche"}, {}};
  // Each key set builds its unknownTail from its own keys, so the reading tail names only the
  // three reading keys.
  for (OptionenModul *m : {&lesen, &schreiben})
    m->unknownTail = " — erlaubt: " + optionenKeyList(m->keys);
  csvReadAllowedKeys = &lesen;
  csvWriteAllowedKeys = &schreiben;
}

// The one character of a text option. An invalid UTF-8 byte counts as one character (U+FFFD),
// which reading and writing then refuse as a delimiter.
bool boxedAsCSVRune(const char *fn, std::string_view key, const boxedValuePayload *v, int32_t *out,
                    std::string *err) {
  // Only a boxed text is accepted; the message names the kind received, e.g. ganz.
  if (v->inner != IVText) {
    *err = fmt::format("csv.{}: {} muss text sein, bekam {}", fn, key, innerTagName(v->inner));
    return false;
  }
  std::string_view s = lookupString(v->textHandle);
  if (s.empty()) {
    *err = fmt::format("csv.{}: {} darf nicht leer sein", fn, key);
    return false;
  }
  Utf8Char c = utf8Decode(s, 0);
  // The first character's byte length must cover the whole text: ";" decodes one byte of one and
  // passes, "ab" decodes one byte of two and fails, "é" decodes two bytes of two and passes.
  if (static_cast<size_t>(c.len) != s.size()) {
    *err = fmt::format("csv.{}: {} muss genau ein Zeichen sein, bekam {}", fn, key, quoteText(s));
    return false;
  }
  *out = c.cp;
  return true;
}

// Sets one option of the CsvOpts at o from boxed value v. Returns an empty string on success,
// otherwise the message.
std::string csvKey(void *o, const char *fn, std::string_view key, const boxedValuePayload *v) {
  auto *opts = static_cast<CsvOpts *>(o);
  std::string err;
  if (key == "trenner") {
    int32_t c;
    if (!boxedAsCSVRune(fn, key, v, &c, &err)) return err;
    // Only the quote is refused here; CR, LF, U+FFFD and other unusable characters pass and are
    // left to csvValidDelim.
    if (c == '"') return fmt::format("csv.{}: Trenner darf nicht das Quote-Zeichen sein", fn);
    opts->trenner = c;
    return {};
  }
  if (key == "kommentar") {
    // nichts turns comment lines off by storing 0, the CsvOpts value for no comment character.
    if (v->inner == IVNichts) {
      opts->kommentar = 0;
      return {};
    }
    // err stays empty when the character is accepted, so returning it reports success.
    boxedAsCSVRune(fn, key, v, &opts->kommentar, &err);
    return err;
  }
  // behalte_leere_zeilen, crlf_zeilenumbrüche
  if (v->inner != IVBool)
    return fmt::format("csv.{}: {} muss wahrheit sein, bekam {}", fn, key, innerTagName(v->inner));
  // Every key other than trenner, kommentar and behalte_leere_zeilen lands here and sets
  // crlfZeilenumbrüche.
  if (key == "behalte_leere_zeilen") opts->behalteLeereZeilen = v->boolVal != 0;
  else opts->crlfZeilenumbrüche = v->boolVal != 0;
  return {};
}

bool parseCSVOptionsFromBoxed(const char *fn, uintptr_t optsH, int64_t argCount,
                              const OptionenModul &allowed, CsvOpts *opts, int64_t line,
                              int64_t col) {
  std::string err;
  // On failure err holds the message, which is raised with the call's line and column.
  if (optionenParse(allowed, fn, optsH, argCount, 2, opts, csvKey, &err)) return true;
  raiseError(err, line, col);
  return false;
}

// The reader or writer of an export, on its input.
using CsvStep = bool (*)(uintptr_t in, const CsvOpts &opts, uintptr_t *out, std::string *err);

bool readRows(uintptr_t tH, const CsvOpts &opts, uintptr_t *out, std::string *err) {
  return csvReadRows(lookupString(tH), opts, out, err);
}
bool readMaps(uintptr_t tH, const CsvOpts &opts, uintptr_t *out, std::string *err) {
  return csvReadMaps(lookupString(tH), opts, out, err);
}

// The course of every export: the options of its direction, then its step.
uintptr_t csvRun(const char *fn, bool write, CsvStep step, uintptr_t in, uintptr_t optsH,
                 int64_t argCount, int64_t line, int64_t col) {
  CsvOpts opts;
  // Writers check against the writer key set and readers against the reader key set, so trenner
  // works in both directions but kommentar only when reading.
  const OptionenModul &allowed = write ? *csvWriteAllowedKeys : *csvReadAllowedKeys;
  // After an option error is raised, the export returns 0 without running the step.
  if (!parseCSVOptionsFromBoxed(fn, optsH, argCount, allowed, &opts, line, col)) return 0;
  uintptr_t out = 0;
  std::string err;
  bool ok = step(in, opts, &out, &err);
  // The input is kept reachable until after the step, since the readers work on views into its
  // text.
  keepReachable(in);
  if (!ok) {
    // Step messages get the operation prefix, e.g. a reader's detail becomes "csv.zeilen: "
    // followed by it.
    raiseErrorf(line, col, "csv.{}: {}", fn, err);
    return 0;
  }
  return out;
}

}  // namespace

// Examples: ';' and tab are valid. 0 and negative values, surrogates such as 0xD800, values above
// 0x10FFFF, the quote, CR, LF and U+FFFD are not.
bool csvValidDelim(int32_t c) {
  return c > 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF) && c != '"' && c != '\r' &&
         c != '\n' && c != 0xFFFD;
}

// ---- Exports --------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_csv_zeilen(uintptr_t tH, uintptr_t optsH, int8_t argCount, int64_t line,
                                      int64_t col) {
  // Each export enters the runtime first, then passes csvRun its name for messages, its direction
  // and its step.
  rtEnter();
  return csvRun("zeilen", false, readRows, tH, optsH, argCount, line, col);
}

extern "C" uintptr_t tolvo_csv_karten(uintptr_t tH, uintptr_t optsH, int8_t argCount, int64_t line,
                                      int64_t col) {
  rtEnter();
  return csvRun("karten", false, readMaps, tH, optsH, argCount, line, col);
}

extern "C" uintptr_t tolvo_csv_erzeugt(uintptr_t vH, uintptr_t optsH, int8_t argCount, int64_t line,
                                       int64_t col) {
  rtEnter();
  return csvRun("erzeugt", true, csvWriteRows, vH, optsH, argCount, line, col);
}

extern "C" uintptr_t tolvo_csv_erzeugt_aus_karten(uintptr_t vH, uintptr_t optsH, int8_t argCount,
                                                  int64_t line, int64_t col) {
  rtEnter();
  return csvRun("erzeugt_aus_karten", true, csvWriteMaps, vH, optsH, argCount, line, col);
}
