// The list library's editing operations, each as a copy (new list) and an in-place form
// (same handle, new slot array), and the lists of n equal elements.
//
// Both forms compute the same handle sequence. The copy form stores it in a new list; the
// in-place form hands it to updateList, whose old slot array keeps the elements reachable
// until the new one is attached. A value handle given by the caller is kept alive in the
// frame until the result holds it.
#include <fmt/format.h>

#include "core/init.h"
#include "core/liste_bib.h"
#include "tolvo/liste.h"

namespace {
using Seq = std::vector<uintptr_t>;

// The result of one edit: the sequence, or nothing when the edit raised.
template <typename Edit>
uintptr_t copyForm(uintptr_t h, Edit edit) {
  Seq seq = boxedAnyList(h);
  if (!edit(seq)) return 0;
  uintptr_t r = storeAnyList(seq);
  keepReachable(h);
  return r;
}

template <typename Edit>
void inPlaceForm(uintptr_t h, Edit edit) {
  if (h == 0) return;
  Seq seq = boxedAnyList(h);
  if (!edit(seq)) return;
  updateAnyList(h, seq);
}

bool insertAt(Seq &seq, int64_t idx, uintptr_t valueH, const char *op, int64_t line, int64_t col) {
  int64_t n = static_cast<int64_t>(seq.size());
  int64_t p;
  if (!resolveListIndex(idx, n, true, &p)) {
    throwIndexOOB(op, idx, n, line, col);
    return false;
  }
  seq.insert(seq.begin() + p, valueH);
  return true;
}

bool removeAt(Seq &seq, int64_t idx, const char *op, int64_t line, int64_t col) {
  int64_t n = static_cast<int64_t>(seq.size());
  int64_t p;
  if (!resolveListIndex(idx, n, false, &p)) {
    throwIndexOOB(op, idx, n, line, col);
    return false;
  }
  seq.erase(seq.begin() + p);
  return true;
}

bool removeFirstEqual(Seq &seq, uintptr_t valueH) {
  for (size_t i = 0; i < seq.size(); ++i) {
    if (boxedValuesEqual(seq[i], valueH)) {
      seq.erase(seq.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  return true;
}

bool reverseSeq(Seq &seq) {
  for (size_t i = 0, j = seq.size(); i + 1 < j; ++i, --j) std::swap(seq[i], seq[j - 1]);
  return true;
}

bool uniqueSeq(Seq &seq) {
  Seq kept;
  for (uintptr_t e : seq) {
    bool seen = false;
    for (uintptr_t k : kept) {
      if (boxedValuesEqual(e, k)) {
        seen = true;
        break;
      }
    }
    if (!seen) kept.push_back(e);
  }
  seq.swap(kept);
  return true;
}

// Inner lists are reachable through their boxes, which the input list holds.
bool flattenOneLevel(Seq &seq) {
  Seq flat;
  for (uintptr_t e : seq) {
    const boxedValuePayload *b = lookupBoxedValue(e);
    if (b != nullptr && b->inner == IVListe) {
      Seq inner = boxedAnyList(b->listHandle);
      flat.insert(flat.end(), inner.begin(), inner.end());
    } else {
      flat.push_back(e);
    }
  }
  seq.swap(flat);
  return true;
}

// Programs remove and append entities in every frame. A new array per removal, and another for
// the append after it, is two new collector blocks each time, which cost system calls while
// page protection tracks the writes; so the gap is closed in the list's own array, which then
// takes the appends that follow.
void removeSlotInPlace(tolvoListObj *l, int64_t idx, int64_t line, int64_t col) {
  int64_t p;
  if (!resolveListIndex(idx, l->len, false, &p)) {
    throwIndexOOB("entferne", idx, l->len, line, col);
    return;
  }
  listRemoveSlot(l, p);
}

uintptr_t listeGefüllt(uint32_t kind, int64_t n, uint64_t raw, int64_t line, int64_t col) {
  if (n < 0) {
    throwListe("gefüllt", fmt::format("n muss ≥ 0 sein, bekam {}", n), line, col);
    return 0;
  }
  tolvoListObj *l;
  uintptr_t h = allocTypedList(kind, n, &l);
  if (h == 0) {
    throwListe("gefüllt", "Speicher erschöpft", line, col);
    return 0;
  }
  for (int64_t i = 0; i < n; ++i) l->dataPtr[i] = raw;
  return h;
}
}  // namespace

// ---- Appending and prepending -------------------------------------------------------------

extern "C" uintptr_t tolvo_liste_angehängt(uintptr_t h, uintptr_t valueH) {
  rtEnter();
  uintptr_t r = copyForm(h, [&](Seq &s) { return s.push_back(valueH), true; });
  keepReachable(valueH);
  return r;
}

extern "C" void tolvo_liste_hänge_an(uintptr_t h, uintptr_t valueH) {
  rtEnter();
  if (h == 0) return;
  // Empty and handle lists grow in place; a value list is rebuilt as a handle list.
  if (listTryAppendHandle(h, valueH)) return;
  inPlaceForm(h, [&](Seq &s) { return s.push_back(valueH), true; });
  keepReachable(valueH);
}

extern "C" uintptr_t tolvo_liste_vorangestellt(uintptr_t h, uintptr_t valueH) {
  rtEnter();
  uintptr_t r = copyForm(h, [&](Seq &s) { return s.insert(s.begin(), valueH), true; });
  keepReachable(valueH);
  return r;
}

extern "C" void tolvo_liste_stelle_voran(uintptr_t h, uintptr_t valueH) {
  rtEnter();
  inPlaceForm(h, [&](Seq &s) { return s.insert(s.begin(), valueH), true; });
  keepReachable(valueH);
}

// ---- By position --------------------------------------------------------------------------

extern "C" uintptr_t tolvo_liste_eingefügt(uintptr_t h, int64_t idx, uintptr_t valueH, int64_t line,
                                           int64_t col) {
  rtEnter();
  uintptr_t r =
      copyForm(h, [&](Seq &s) { return insertAt(s, idx, valueH, "eingefügt", line, col); });
  keepReachable(valueH);
  return r;
}

extern "C" void tolvo_liste_füge_ein(uintptr_t h, int64_t idx, uintptr_t valueH, int64_t line,
                                     int64_t col) {
  rtEnter();
  if (h == 0) return;
  inPlaceForm(h, [&](Seq &s) { return insertAt(s, idx, valueH, "füge_ein", line, col); });
  keepReachable(valueH);
}

extern "C" uintptr_t tolvo_liste_entfernt(uintptr_t h, int64_t idx, int64_t line, int64_t col) {
  rtEnter();
  return copyForm(h, [&](Seq &s) { return removeAt(s, idx, "entfernt", line, col); });
}

extern "C" void tolvo_liste_entferne(uintptr_t h, int64_t idx, int64_t line, int64_t col) {
  rtEnter();
  if (h != 0 && listObj(h)->elemKind == listElemHandle) {
    removeSlotInPlace(listObj(h), idx, line, col);
    return;
  }
  inPlaceForm(h, [&](Seq &s) { return removeAt(s, idx, "entferne", line, col); });
}

// ---- By value and whole-list edits --------------------------------------------------------

extern "C" uintptr_t tolvo_liste_entfernt_wert(uintptr_t h, uintptr_t valueH) {
  rtEnter();
  return copyForm(h, [&](Seq &s) { return removeFirstEqual(s, valueH); });
}

extern "C" void tolvo_liste_entferne_wert(uintptr_t h, uintptr_t valueH) {
  rtEnter();
  inPlaceForm(h, [&](Seq &s) { return removeFirstEqual(s, valueH); });
}

extern "C" uintptr_t tolvo_liste_umgekehrt(uintptr_t h) {
  rtEnter();
  return copyForm(h, reverseSeq);
}

extern "C" void tolvo_liste_kehre_um(uintptr_t h) {
  rtEnter();
  inPlaceForm(h, reverseSeq);
}

extern "C" uintptr_t tolvo_liste_einzigartig(uintptr_t h) {
  rtEnter();
  return copyForm(h, uniqueSeq);
}

extern "C" void tolvo_liste_entferne_duplikate(uintptr_t h) {
  rtEnter();
  inPlaceForm(h, uniqueSeq);
}

extern "C" uintptr_t tolvo_liste_geflacht(uintptr_t h) {
  rtEnter();
  return copyForm(h, flattenOneLevel);
}

extern "C" void tolvo_liste_flache(uintptr_t h) {
  rtEnter();
  inPlaceForm(h, flattenOneLevel);
}

// ---- Lists of equal elements --------------------------------------------------------------

extern "C" uintptr_t tolvo_liste_gefüllt_ganz(int64_t n, int64_t v, int64_t line, int64_t col) {
  rtEnter();
  return listeGefüllt(listElemGanz, n, static_cast<uint64_t>(v), line, col);
}
extern "C" uintptr_t tolvo_liste_gefüllt_bool(int64_t n, int8_t v, int64_t line, int64_t col) {
  rtEnter();
  return listeGefüllt(listElemBool, n, v != 0 ? 1 : 0, line, col);
}
extern "C" uintptr_t tolvo_liste_gefüllt_komma(int64_t n, double v, int64_t line, int64_t col) {
  rtEnter();
  return listeGefüllt(listElemKomma, n, TypedItem::komma(v).raw, line, col);
}
extern "C" uintptr_t tolvo_liste_gefüllt_text(int64_t n, uintptr_t strH, int64_t line,
                                              int64_t col) {
  rtEnter();
  uintptr_t h = listeGefüllt(listElemHandle, n, strH, line, col);
  keepReachable(strH);
  return h;
}
