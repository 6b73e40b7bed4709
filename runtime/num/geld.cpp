// The money module: exact decimal amounts tagged with a currency text. Currencies are never
// converted implicitly: adding, subtracting, dividing or ordering two currencies raises, and
// the message tells the programmer to convert explicitly.
#include <exception>
#include <optional>

#include "core/dezimal_intern.h"
#include "core/listmap.h"
#include "core/werte.h"
#include "core/ausgabe.h"
#include "core/fehler.h"
#include "core/init.h"
#include "core/lazy.h"
#include "tolvo/geld.h"

namespace {
// A Dezimal that clears itself. Nothing in this file calls compiled code, so a destructor
// in the frame is safe. While an exception passes it lets go instead: GMP may have left the
// integer half-changed when its allocation failed (core/dezimal_alloc.cpp).
struct Dez {
  Dezimal d;
  int unwinding = std::uncaught_exceptions();
  Dez() { dezimalInit(&d); }
  ~Dez() {
    if (std::uncaught_exceptions() == unwinding) dezimalClear(&d);
  }
  Dez(const Dez &) = delete;
  Dez &operator=(const Dez &) = delete;
};

struct geldPayload {
  Dez betrag;
  std::string_view waehrung;  // a view of the currency record, valid while it lives
};

// The amount and currency of a money handle; 0 reads as 0 in the empty currency.
void lookupGeld(uintptr_t h, geldPayload *out) {
  if (h == 0) {
    out->waehrung = {};
    return;
  }
  const auto *g = reinterpret_cast<const geldObject *>(h);
  lookupDezimal(g->betragHandle, &out->betrag.d);
  out->waehrung = lookupString(g->waehrungHandle);
}

// The amount of a money handle without GMP, as lookupGeld reads it; false when the amount needs
// more than 128 bits. GMP is asked for all the same, so that a program without it fails in the
// same calls as before.
bool geldKleinLookup(uintptr_t h, DezimalKlein *betrag, std::string_view *waehrung) {
  lazyUse(lazyDezimal);
  if (h == 0) {
    betrag->c = 0;
    betrag->e = 0;
    *waehrung = {};
    return true;
  }
  const auto *g = reinterpret_cast<const geldObject *>(h);
  if (!dezimalKleinLookup(g->betragHandle, betrag)) return false;
  *waehrung = lookupString(g->waehrungHandle);
  return true;
}

// Both amounts without GMP in one currency; false sends the call on to GMP (and a mismatch on
// to its error).
bool geldKleinPair(uintptr_t aH, uintptr_t bH, DezimalKlein *a, DezimalKlein *b,
                   std::string_view *waehrung) {
  std::string_view wb;
  return geldKleinLookup(aH, a, waehrung) && geldKleinLookup(bH, b, &wb) && *waehrung == wb;
}

// A new money record with a new decimal and a new currency text. The record comes first, so
// each part lands at once in a scanned slot of a record the frame holds.
uintptr_t registerGeld(Dezimal *betrag, std::string_view waehrung) {
  auto *g = static_cast<geldObject *>(gcAllocScanned(sizeof(geldObject)));
  if (g == nullptr) return 0;
  g->tag = tolvoTagGeld;
  g->betragHandle = registerDezimal(betrag);
  g->waehrungHandle = registerString(waehrung);
  uintptr_t h = reinterpret_cast<uintptr_t>(g);
  keepReachable(h);
  return h;
}

uintptr_t registerGeldKlein(const DezimalKlein *betrag, std::string_view waehrung) {
  auto *g = static_cast<geldObject *>(gcAllocScanned(sizeof(geldObject)));
  if (g == nullptr) return 0;
  g->tag = tolvoTagGeld;
  g->betragHandle = registerDezimalKlein(betrag);
  g->waehrungHandle = registerString(waehrung);
  uintptr_t h = reinterpret_cast<uintptr_t>(g);
  keepReachable(h);
  return h;
}

const char *geldVerb(const char *op) {
  switch (op[0]) {
    case '+':
      return "addiert";
    case '-':
      return "subtrahiert";
    case '/':
      return "geteilt";
    default:
      return "verglichen";
  }
}

void throwGeldCurrencyMismatch(const char *op, std::string_view left, std::string_view right,
                               int64_t line, int64_t col) {
  raiseErrorf(
      line, col,
      "Geldbeträge in verschiedenen Währungen können nicht direkt {} werden — bekam {} und {}. Nutze "
      "geld.in_währung(geld_betrag, \"{}\", wechselkurs) für eine explizite Konvertierung.",
      geldVerb(op), left, right, left);
}

// Both values read, their currencies checked; false after raising the mismatch.
bool geldSameCurrency(uintptr_t aH, uintptr_t bH, const char *op, geldPayload *a, geldPayload *b,
                      int64_t line, int64_t col) {
  lookupGeld(aH, a);
  lookupGeld(bH, b);
  if (a->waehrung == b->waehrung) return true;
  throwGeldCurrencyMismatch(op, a->waehrung, b->waehrung, line, col);
  return false;
}

// -1, 0 or 1 by amount; 2 after raising the mismatch.
int tolvo_geld_cmp_helper(uintptr_t aH, uintptr_t bH, const char *op, int64_t line, int64_t col) {
  DezimalKlein ka, kb;
  std::string_view w;
  if (geldKleinPair(aH, bH, &ka, &kb, &w)) return dezimalKleinCompare(&ka, &kb);
  geldPayload a, b;
  if (!geldSameCurrency(aH, bH, op, &a, &b, line, col)) return 2;
  return dezimalCompare(&a.betrag.d, &b.betrag.d);
}

// The plain text with at least two fraction digits: "2" → "2.00", "1.5" → "1.50".
std::string geldDisplayBetragBridge(const Dezimal *betrag) {
  std::string s = dezimalFormat(betrag);
  size_t dot = s.find('.');
  if (dot == std::string::npos) s += ".00";
  else if (s.size() - dot == 2) s += "0";
  return s;
}

std::string geldDisplayText(uintptr_t h) {
  DezimalKlein k;
  std::string_view w;
  char buf[dezimalKleinTextMax];
  size_t n;
  if (geldKleinLookup(h, &k, &w) &&
      (n = dezimalKleinFormat(k.c < 0, k.c < 0 ? -static_cast<unsigned __int128>(k.c) : k.c, k.e,
                              buf)) > 0) {
    std::string_view num(buf, n);
    size_t dot = num.find('.');
    const char *pad = dot == std::string_view::npos ? ".00" : (n - dot == 2 ? "0" : "");
    std::string s;
    s.reserve(n + 4 + w.size());
    s.append(num).append(pad).append(1, ' ').append(w);
    return s;
  }
  geldPayload g;
  lookupGeld(h, &g);
  std::string s = geldDisplayBetragBridge(&g.betrag.d);
  s.push_back(' ');
  s.append(g.waehrung);
  return s;
}

// ---- Formatting by options --------------------------------------------------------------------

// Fraction digits beyond this are refused before anything is built: the decimals themselves
// carry no finer fraction.
constexpr int64_t geldMaxNachkommastellen = dezimalMaxExponent;
// A formatted text larger than this (a long separator between many groups) is refused too.
constexpr size_t geldMaxFormatBytes = size_t{1} << 30;

// The option's boxed value, or null when absent (*present false) or not boxable.
const boxedValuePayload *geldOption(uintptr_t optsH, std::string_view key, bool *present) {
  int64_t slot = mapFindSlotBytes(optsH, key);
  *present = slot >= 0;
  if (!*present) return nullptr;
  const tolvoMapObj *m = mapObj(optsH);
  return boxedOfSlot(TypedItem{m->elemKind, m->values[slot]});
}

// A text option; false after raising. Absent leaves *out unset.
bool geldTextOption(uintptr_t optsH, std::string_view key, std::optional<std::string_view> *out,
                    int64_t line, int64_t col) {
  bool present;
  const boxedValuePayload *b = geldOption(optsH, key, &present);
  if (!present) return true;
  if (b == nullptr) {
    raiseErrorf(line, col, "geld.formatiert: Option {} hat ungültigen Wert", quoteText(key));
    return false;
  }
  if (b->inner != IVText) {
    raiseErrorf(line, col, "geld.formatiert: Option \"{}\" muss text sein", key);
    return false;
  }
  *out = lookupString(b->textHandle);
  return true;
}

bool geldPlacesOption(uintptr_t optsH, std::optional<int64_t> *out, int64_t line, int64_t col) {
  bool present;
  const boxedValuePayload *b = geldOption(optsH, "nachkommastellen", &present);
  if (!present) return true;
  if (b == nullptr) {
    raiseError("geld.formatiert: Option \"nachkommastellen\" hat ungültigen Wert", line, col);
    return false;
  }
  if (b->inner != IVGanz) {
    raiseError("geld.formatiert: Option \"nachkommastellen\" muss ganz sein", line, col);
    return false;
  }
  if (b->ganzVal < 0) {
    raiseErrorf(line, col, "geld.formatiert: \"nachkommastellen\" muss ≥ 0 sein, bekam {}",
                b->ganzVal);
    return false;
  }
  if (b->ganzVal > geldMaxNachkommastellen) {
    raiseErrorf(line, col, "geld.formatiert: \"nachkommastellen\" darf höchstens {} sein, bekam {}",
                geldMaxNachkommastellen, b->ganzVal);
    return false;
  }
  *out = b->ganzVal;
  return true;
}

// The amount rounded to n places, ties to even, with exactly n fraction digits.
std::string geldFixed(const Dezimal *betrag, int64_t n) {
  Dez r;
  dezimalRound(&r.d, betrag, static_cast<int32_t>(n), DezimalRundung::halfEven);
  std::string s = dezimalFormat(&r.d);
  size_t dot = s.find('.');
  size_t have = dot == std::string::npos ? 0 : s.size() - dot - 1;
  if (n > 0 && dot == std::string::npos) s.push_back('.');
  s.append(static_cast<size_t>(n) - have, '0');
  return s;
}

// The number text of geldFixed or of the display amount without GMP; false when the amount or
// its text does not fit.
bool geldKleinNumber(uintptr_t gH, std::optional<int64_t> stellen, std::string *number,
                     std::string_view *waehrung) {
  DezimalKlein k;
  if (!geldKleinLookup(gH, &k, waehrung)) return false;
  if (stellen) dezimalKleinRound(&k, &k, static_cast<int32_t>(*stellen), DezimalRundung::halfEven);
  char buf[dezimalKleinTextMax];
  size_t n =
      dezimalKleinFormat(k.c < 0, k.c < 0 ? -static_cast<unsigned __int128>(k.c) : k.c, k.e, buf);
  if (n == 0) return false;
  number->assign(buf, n);
  size_t dot = number->find('.');
  size_t have = dot == std::string::npos ? 0 : n - dot - 1;
  size_t want = stellen ? static_cast<size_t>(*stellen) : (have > 2 ? have : 2);
  if (want > 0 && dot == std::string::npos) number->push_back('.');
  number->append(want - have, '0');
  return true;
}

// The integer part and the fraction, split at the first ".".
void splitDecimalString(std::string_view s, std::string_view *whole, std::string_view *frac) {
  size_t dot = s.find('.');
  *whole = dot == std::string_view::npos ? s : s.substr(0, dot);
  *frac = dot == std::string_view::npos ? std::string_view{} : s.substr(dot + 1);
}

void insertThousandsGeld(std::string_view whole, std::string_view sep, std::string *out) {
  if (!whole.empty() && whole[0] == '-') {
    out->push_back('-');
    whole.remove_prefix(1);
  }
  if (whole.size() < 4) {
    out->append(whole);
    return;
  }
  size_t first = whole.size() % 3 == 0 ? 3 : whole.size() % 3;
  out->append(whole.substr(0, first));
  for (size_t i = first; i < whole.size(); i += 3) {
    out->append(sep);
    out->append(whole.substr(i, 3));
  }
}

struct GeldFormat {
  std::optional<std::string_view> trenner, dezimalZeichen, position, symbol, luecke;
  std::optional<int64_t> stellen;
};

// The six options in their order; the first problem raises and ends the read.
bool geldReadOptions(uintptr_t optsH, GeldFormat *f, int64_t line, int64_t col) {
  if (!geldTextOption(optsH, "trenner", &f->trenner, line, col)) return false;
  if (!geldTextOption(optsH, "dezimal_zeichen", &f->dezimalZeichen, line, col)) return false;
  if (!geldPlacesOption(optsH, &f->stellen, line, col)) return false;
  if (!geldTextOption(optsH, "währung_position", &f->position, line, col)) return false;
  if (f->position && *f->position != "vorne" && *f->position != "hinten") {
    raiseErrorf(
        line, col,
        "geld.formatiert: \"währung_position\" muss \"vorne\" oder \"hinten\" sein, bekam {}",
        quoteText(*f->position));
    return false;
  }
  if (!geldTextOption(optsH, "symbol", &f->symbol, line, col)) return false;
  return geldTextOption(optsH, "währung_lücke", &f->luecke, line, col);
}

// The formatted text; false after raising.
bool geldFormat(uintptr_t gH, uintptr_t optsH, std::string *out, int64_t line, int64_t col) {
  GeldFormat f;
  if (!geldReadOptions(optsH, &f, line, col)) return false;
  std::string number;
  std::string_view waehrung;
  if (!geldKleinNumber(gH, f.stellen, &number, &waehrung)) {
    geldPayload g;
    lookupGeld(gH, &g);
    number = f.stellen ? geldFixed(&g.betrag.d, *f.stellen) : geldDisplayBetragBridge(&g.betrag.d);
    waehrung = g.waehrung;
  }
  std::string_view whole, frac;
  splitDecimalString(number, &whole, &frac);
  std::string_view sep = f.trenner.value_or("");
  std::string_view point = f.dezimalZeichen.value_or(".");
  std::string_view sym = f.symbol.value_or(waehrung);
  std::string_view gap = f.luecke.value_or(" ");
  size_t size =
      number.size() + (whole.size() / 3) * sep.size() + point.size() + sym.size() + gap.size();
  if (size > geldMaxFormatBytes) {
    raiseErrorf(line, col, "geld.formatiert: Ergebnis wäre zu groß ({} Bytes)", size);
    return false;
  }
  std::string num;
  num.reserve(size);
  if (!sep.empty()) insertThousandsGeld(whole, sep, &num);
  else num.append(whole);
  if (!frac.empty()) {
    num.append(point);
    num.append(frac);
  }
  bool vorne = f.position && *f.position == "vorne";
  out->reserve(size);
  if (vorne) {
    out->append(sym);
    out->append(gap);
    out->append(num);
  } else {
    out->append(num);
    out->append(gap);
    out->append(sym);
  }
  return true;
}
}  // namespace

// ---- Making and reading -----------------------------------------------------------------------

extern "C" uintptr_t tolvo_geld_neu(uintptr_t betragH, uintptr_t waehrungH) {
  rtEnter();
  DezimalKlein k;
  if (dezimalKleinLookup(betragH, &k)) return registerGeldKlein(&k, lookupString(waehrungH));
  Dez betrag;
  lookupDezimal(betragH, &betrag.d);
  return registerGeld(&betrag.d, lookupString(waehrungH));
}

extern "C" uintptr_t tolvo_geld_betrag(uintptr_t g) {
  rtEnter();
  {
    DezimalKlein k;
    std::string_view w;
    if (geldKleinLookup(g, &k, &w)) return registerDezimalKlein(&k);
  }
  geldPayload p;
  lookupGeld(g, &p);
  return registerDezimal(&p.betrag.d);
}

extern "C" uintptr_t tolvo_geld_waehrung(uintptr_t g) {
  rtEnter();
  geldPayload p;
  lookupGeld(g, &p);
  return registerString(p.waehrung);
}

extern "C" int8_t tolvo_geld_ist_geld_bv(uintptr_t h) {
  rtEnter();
  (void)h;  // no boxed value holds money
  return 0;
}

// ---- Arithmetic -------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_geld_in_waehrung(uintptr_t gH, uintptr_t zielH, uintptr_t kursH) {
  rtEnter();
  {
    DezimalKlein g, kurs, r;
    std::string_view w;
    if (geldKleinLookup(gH, &g, &w) && dezimalKleinLookup(kursH, &kurs) &&
        dezimalKleinMul(&r, &g, &kurs))
      return registerGeldKlein(&r, lookupString(zielH));
  }
  geldPayload g;
  lookupGeld(gH, &g);
  Dez kurs, r;
  lookupDezimal(kursH, &kurs.d);
  dezimalMul(&r.d, &g.betrag.d, &kurs.d);
  return registerGeld(&r.d, lookupString(zielH));
}

extern "C" uintptr_t tolvo_geld_add(uintptr_t aH, uintptr_t bH, int64_t line, int64_t col) {
  rtEnter();
  {
    DezimalKlein a, b, r;
    std::string_view w;
    if (geldKleinPair(aH, bH, &a, &b, &w) && dezimalKleinAdd(&r, &a, &b))
      return registerGeldKlein(&r, w);
  }
  geldPayload a, b;
  if (!geldSameCurrency(aH, bH, "+", &a, &b, line, col)) return 0;
  Dez r;
  dezimalAdd(&r.d, &a.betrag.d, &b.betrag.d);
  return registerGeld(&r.d, a.waehrung);
}

extern "C" uintptr_t tolvo_geld_sub(uintptr_t aH, uintptr_t bH, int64_t line, int64_t col) {
  rtEnter();
  {
    DezimalKlein a, b, r;
    std::string_view w;
    if (geldKleinPair(aH, bH, &a, &b, &w) && dezimalKleinSub(&r, &a, &b))
      return registerGeldKlein(&r, w);
  }
  geldPayload a, b;
  if (!geldSameCurrency(aH, bH, "-", &a, &b, line, col)) return 0;
  Dez r;
  dezimalSub(&r.d, &a.betrag.d, &b.betrag.d);
  return registerGeld(&r.d, a.waehrung);
}

extern "C" uintptr_t tolvo_geld_mul_scalar(uintptr_t gH, uintptr_t scalarH) {
  rtEnter();
  {
    DezimalKlein g, k, r;
    std::string_view w;
    if (geldKleinLookup(gH, &g, &w) && dezimalKleinLookup(scalarH, &k) &&
        dezimalKleinMul(&r, &g, &k))
      return registerGeldKlein(&r, w);
  }
  geldPayload g;
  lookupGeld(gH, &g);
  Dez s, r;
  lookupDezimal(scalarH, &s.d);
  dezimalMul(&r.d, &g.betrag.d, &s.d);
  return registerGeld(&r.d, g.waehrung);
}

extern "C" uintptr_t tolvo_geld_div_scalar(uintptr_t gH, uintptr_t scalarH, int64_t line,
                                           int64_t col) {
  rtEnter();
  {
    DezimalKlein g, k, r;
    std::string_view w;
    if (geldKleinLookup(gH, &g, &w) && dezimalKleinLookup(scalarH, &k) &&
        dezimalKleinDiv(&r, &g, &k))  // a zero divisor goes on to raise
      return registerGeldKlein(&r, w);
  }
  geldPayload g;
  lookupGeld(gH, &g);
  Dez s, r;
  lookupDezimal(scalarH, &s.d);
  if (!dezimalDiv(&r.d, &g.betrag.d, &s.d)) {
    raiseError("Division durch Null", line, col);
    return 0;
  }
  return registerGeld(&r.d, g.waehrung);
}

extern "C" uintptr_t tolvo_geld_div_geld(uintptr_t aH, uintptr_t bH, int64_t line, int64_t col) {
  rtEnter();
  {
    DezimalKlein a, b, r;
    std::string_view w;
    if (geldKleinPair(aH, bH, &a, &b, &w) && dezimalKleinDiv(&r, &a, &b))
      return registerDezimalKlein(&r);
  }
  geldPayload a, b;
  if (!geldSameCurrency(aH, bH, "/", &a, &b, line, col)) return 0;
  Dez r;
  if (!dezimalDiv(&r.d, &a.betrag.d, &b.betrag.d)) {
    raiseError("Division durch Null", line, col);
    return 0;
  }
  return registerDezimal(&r.d);
}

extern "C" uintptr_t tolvo_geld_neg(uintptr_t gH) {
  rtEnter();
  {
    DezimalKlein g;
    std::string_view w;
    if (geldKleinLookup(gH, &g, &w)) {
      dezimalKleinNeg(&g, &g);
      return registerGeldKlein(&g, w);
    }
  }
  geldPayload g;
  lookupGeld(gH, &g);
  Dez r;
  dezimalNeg(&r.d, &g.betrag.d);
  return registerGeld(&r.d, g.waehrung);
}

extern "C" uintptr_t tolvo_geld_gerundet_auf(uintptr_t gH, uintptr_t schrittH, int64_t line,
                                             int64_t col) {
  rtEnter();
  Dez schritt;
  lookupDezimal(schrittH, &schritt.d);
  if (dezimalSign(&schritt.d) <= 0) {
    raiseErrorf(line, col, "geld.gerundet_auf: Schritt muss > 0 sein, bekam {}",
                dezimalFormat(&schritt.d));
    return 0;
  }
  geldPayload g;
  lookupGeld(gH, &g);
  // Whole steps, ties to even on the step count: 2.5 steps become 2, 3.5 become 4.
  Dez steps, whole, r;
  dezimalDiv(&steps.d, &g.betrag.d, &schritt.d);
  dezimalRound(&whole.d, &steps.d, 0, DezimalRundung::halfEven);
  dezimalMul(&r.d, &whole.d, &schritt.d);
  return registerGeld(&r.d, g.waehrung);
}

// ---- Comparing --------------------------------------------------------------------------------

extern "C" int8_t tolvo_geld_lt(uintptr_t aH, uintptr_t bH, int64_t line, int64_t col) {
  rtEnter();
  return tolvo_geld_cmp_helper(aH, bH, "<", line, col) == -1 ? 1 : 0;
}

extern "C" int8_t tolvo_geld_le(uintptr_t aH, uintptr_t bH, int64_t line, int64_t col) {
  rtEnter();
  int c = tolvo_geld_cmp_helper(aH, bH, "<=", line, col);
  return c == -1 || c == 0 ? 1 : 0;
}

extern "C" int8_t tolvo_geld_gt(uintptr_t aH, uintptr_t bH, int64_t line, int64_t col) {
  rtEnter();
  return tolvo_geld_cmp_helper(aH, bH, ">", line, col) == 1 ? 1 : 0;
}

extern "C" int8_t tolvo_geld_ge(uintptr_t aH, uintptr_t bH, int64_t line, int64_t col) {
  rtEnter();
  int c = tolvo_geld_cmp_helper(aH, bH, ">=", line, col);
  return c == 1 || c == 0 ? 1 : 0;
}

extern "C" int8_t tolvo_geld_eq(uintptr_t aH, uintptr_t bH) {
  rtEnter();
  {
    DezimalKlein a, b;
    std::string_view wa, wb;
    if (geldKleinLookup(aH, &a, &wa) && geldKleinLookup(bH, &b, &wb))
      return wa == wb && dezimalKleinCompare(&a, &b) == 0 ? 1 : 0;
  }
  geldPayload a, b;
  lookupGeld(aH, &a);
  lookupGeld(bH, &b);
  return a.waehrung == b.waehrung && dezimalCompare(&a.betrag.d, &b.betrag.d) == 0 ? 1 : 0;
}

// ---- Text
// -----------------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_geld_formatiert(uintptr_t gH, uintptr_t optsH, int64_t line,
                                           int64_t col) {
  rtEnter();
  std::string out;
  if (!geldFormat(gH, optsH, &out, line, col)) return 0;
  return registerString(out);
}

extern "C" void tolvo_sag_geld(uintptr_t h) {
  rtEnter();
  printLine(geldDisplayText(h));
}

extern "C" uintptr_t tolvo_text_geld(uintptr_t h) {
  rtEnter();
  return registerString(geldDisplayText(h));
}
