// CSV texts with random options: "CHOICE TRENNER\0KOMMENTAR\0TEXT". Any text gives rows or an
// error, and rows written and read back are the same rows: the written text is a fixed point of
// reading and writing, for rows and for header-keyed maps.
#include <string>

#include "core/listmap.h"
#include "core/werte.h"
#include "fuzz.h"
#include "tolvo/csv.h"
#include "tolvo/liste.h"
#include "tolvo/wert.h"

namespace {

uintptr_t options(uint8_t choice, std::string_view trenner, std::string_view kommentar,
                  bool reading) {
  uintptr_t m = tolvo_map_create();
  if (choice & 1)
    tolvo_map_set_text(m, fuzz::text("trenner"), tolvo_wert_text(fuzz::text(trenner)));
  if (reading && (choice & 2))
    tolvo_map_set_text(m, fuzz::text("kommentar"), tolvo_wert_text(fuzz::text(kommentar)));
  if (reading && (choice & 4))
    tolvo_map_set_text(m, fuzz::text("behalte_leere_zeilen"), tolvo_wert_bool(1));
  if (!reading && (choice & 8))
    tolvo_map_set_text(m, fuzz::text("crlf_zeilenumbrüche"), tolvo_wert_bool(1));
  return m;
}

// Written text -> rows -> written text again.
uintptr_t rewrite(uintptr_t written, uintptr_t readOpts, uintptr_t writeOpts, bool maps) {
  uintptr_t again = maps ? tolvo_csv_karten(written, readOpts, 2, 1, 1)
                         : tolvo_csv_zeilen(written, readOpts, 2, 1, 1);
  fuzz::check(!fuzz::raised(), "written CSV reads back", fuzz::view(written));
  uintptr_t twice = maps ? tolvo_csv_erzeugt_aus_karten(again, writeOpts, 2, 1, 1)
                         : tolvo_csv_erzeugt(again, writeOpts, 2, 1, 1);
  fuzz::check(!fuzz::raised(), "rows read back can be written", fuzz::view(written));
  return twice;
}

// The text with one CR taken from every run of CRs before an LF, as reading does everywhere;
// with `keepOne`, a run of one CR stays, as the writer puts a lone LF back as CR LF.
std::string lessOneCrBeforeLf(std::string_view s, bool keepOne) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t run = s.find_first_not_of('\r', i);
    if (run == i) {
      out += s[i++];
      continue;
    }
    if (run == std::string_view::npos) run = s.size();
    size_t k = run - i;
    if (run < s.size() && s[run] == '\n' && !(keepOne && k == 1)) --k;
    out.append(k, '\r');
    i = run;
  }
  return out;
}

// One case is left that no writer can help: a field's CR directly before an LF is written as
// it is, and reading removes it, so each round takes one CR from such a run ("\r\r\n" reads as
// "\r\n", then "\n"). With LF line ends every CR LF in the text is inside a field; with CRLF
// line ends every LF has a CR before it, and a field's lone LF is written as CR LF again.
void fixedPoint(uintptr_t written, uintptr_t readOpts, uintptr_t writeOpts, bool maps, bool crlf) {
  uintptr_t twice = rewrite(written, readOpts, writeOpts, maps);
  uintptr_t thrice = rewrite(twice, readOpts, writeOpts, maps);
  fuzz::check(lessOneCrBeforeLf(fuzz::view(twice), crlf) == fuzz::view(thrice),
              "CSV written and read back is equal", fuzz::view(twice), fuzz::view(thrice));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 65536) return 0;
  fuzz::Input in(data, size);
  uint8_t choice = in.byte();
  std::string_view trenner = in.part();
  std::string_view kommentar = in.part();
  uintptr_t t = fuzz::text(in.rest());
  bool maps = choice & 16;

  uintptr_t readOpts = options(choice, trenner, kommentar, true);
  uintptr_t rows =
      maps ? tolvo_csv_karten(t, readOpts, 2, 1, 1) : tolvo_csv_zeilen(t, readOpts, 2, 1, 1);
  if (fuzz::raised()) return 0;
  uintptr_t writeOpts = options(choice, trenner, kommentar, false);
  uintptr_t written = maps ? tolvo_csv_erzeugt_aus_karten(rows, writeOpts, 2, 1, 1)
                           : tolvo_csv_erzeugt(rows, writeOpts, 2, 1, 1);
  fuzz::check(!fuzz::raised(), "rows read from CSV can be written", fuzz::view(t));
  // Maps without a row write nothing, not even their header: there is nothing to read back.
  if (maps && fuzz::view(written).empty()) return 0;
  // Written text is read back with the separator alone: the writer does not quote a field for
  // beginning with a comment character, so a comment option would skip such a row.
  uintptr_t backOpts = options(choice & 1, trenner, kommentar, true);
  fixedPoint(written, backOpts, writeOpts, maps, choice & 8);
  return 0;
}
