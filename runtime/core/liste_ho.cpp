// The higher-order list operations over typed lists: map, filter, sort with a comparison
// closure, fold and zip-with, per element type, for class instances and between types.
//
// A closure that raises leaves by longjmp over these frames, so while closures run a frame
// holds nothing with a destructor: the snapshot of the input and the results live in slot
// arrays from the collector, reachable from the frame, and the result list record is made
// (or the list changed in place) only after the last closure call. Result handles go
// straight into a scanned array, so they stay reachable while later calls allocate. A
// snapshot that the result does not take over is returned to the collector after the walk;
// one left behind by a jump is reclaimed as garbage.
#include <cstring>

#include "core/listmap.h"
#include "core/sortierung.h"
#include "tolvo/liste.h"
#include "tolvo/start.h"

namespace {

// ---- Element types ------------------------------------------------------------------------

struct ElGanz {
  using T = int64_t;
  static constexpr uint32_t kind = listElemGanz;
  static T get(uint64_t raw) { return static_cast<int64_t>(raw); }
  static uint64_t put(T v) { return static_cast<uint64_t>(v); }
};
struct ElKomma {
  using T = double;
  static constexpr uint32_t kind = listElemKomma;
  static T get(uint64_t raw) {
    double d;
    std::memcpy(&d, &raw, sizeof d);
    return d;
  }
  static uint64_t put(T v) {
    uint64_t raw;
    std::memcpy(&raw, &v, sizeof raw);
    return raw;
  }
};
// Truth values from a closure are normalised: any non-zero byte is 1.
struct ElBool {
  using T = int8_t;
  static constexpr uint32_t kind = listElemBool;
  static T get(uint64_t raw) { return raw != 0 ? 1 : 0; }
  static uint64_t put(T v) { return v != 0 ? 1 : 0; }
};
// Texts, class instances and other records.
struct ElHandle {
  using T = int64_t;
  static constexpr uint32_t kind = listElemHandle;
  static T get(uint64_t raw) { return static_cast<int64_t>(raw); }
  static uint64_t put(T v) { return static_cast<uint64_t>(v); }
};

constexpr bool scanned(uint32_t kind) { return kind == listElemHandle; }

// ---- Snapshots ----------------------------------------------------------------------------

// The first n slots of the list, copied into `into` when it is given (an array of the same
// scanning), else into a new array of the list's kind; null when out of memory. The walk
// reads this copy, so a closure that changes the list does not change the walk.
uint64_t *hoSnapshot(uintptr_t listH, int64_t n, uint64_t *into) {
  uint64_t *snap = into != nullptr ? into : allocListData(listKind(listH), n);
  if (snap != nullptr) std::memcpy(snap, listObj(listH)->dataPtr, static_cast<size_t>(n) * 8);
  keepReachable(listH);
  return snap;
}

// A new list of the first k slots of `data` (n slots): the array itself when all are kept,
// else a copy of exactly k slots.
uintptr_t hoKeep(uint32_t kind, uint64_t *data, int64_t n, int64_t k) {
  if (k == n) return listAdoptSlots(kind, data, n);
  uint64_t *exact = allocListData(kind, k);
  if (k > 0 && exact == nullptr) return 0;
  if (k > 0) std::memcpy(exact, data, static_cast<size_t>(k) * 8);
  gcFree(data);
  return listAdoptSlots(kind, exact, k);
}

// ---- The five shapes ----------------------------------------------------------------------

// fn(x) for every element into a new list of Out; a list of another kind returns itself.
template <typename In, typename Out, typename Fn>
uintptr_t hoMap(uintptr_t listH, Fn fn) {
  int64_t n = listLen(listH);
  if (n == 0) return listCreate();
  if (listKind(listH) != In::kind) return listH;
  uint64_t *out = allocListData(Out::kind, n);
  if (out == nullptr) return 0;
  uint64_t *snap = hoSnapshot(listH, n, scanned(In::kind) == scanned(Out::kind) ? out : nullptr);
  if (snap == nullptr) return 0;
  // out[i] is written only after snap[i] is read, so the two may be one array.
  for (int64_t i = 0; i < n; ++i) out[i] = Out::put(fn(In::get(snap[i])));
  if (snap != out) gcFree(snap);
  return listAdoptSlots(Out::kind, out, n);
}

// The elements for which pred(x) is non-zero, order kept: a new list, or in place (then 0).
// A list of another kind returns itself (copy) or 0 and stays as it is (in place).
template <typename In, typename Pred>
uintptr_t hoFilter(uintptr_t listH, bool inPlace, Pred pred) {
  int64_t n = listLen(listH);
  if (n > 0 && listKind(listH) != In::kind) return inPlace ? 0 : listH;
  uint64_t *snap = nullptr;
  if (n > 0 && (snap = hoSnapshot(listH, n, nullptr)) == nullptr) return 0;
  int64_t k = 0;
  // Kept elements move down over ones already read.
  for (int64_t i = 0; i < n; ++i) {
    uint64_t raw = snap[i];
    if (pred(In::get(raw)) != 0) snap[k++] = raw;
  }
  if (!inPlace) return n == 0 ? listCreate() : hoKeep(In::kind, snap, n, k);
  if (k == n) {
    listReplaceSlots(listH, In::kind, snap, n);
    return 0;
  }
  uint64_t *exact = allocListData(In::kind, k);
  if (k > 0 && exact == nullptr) return 0;
  if (k > 0) std::memcpy(exact, snap, static_cast<size_t>(k) * 8);
  gcFree(snap);
  listReplaceSlots(listH, In::kind, exact, k);
  return 0;
}

// Stable sort of a copy: x sorts before y when cmp(x, y) < 0, x the element further right.
// Elements of another kind are passed as 0 and keep their own kind.
template <typename In, typename Cmp>
uintptr_t hoSort(uintptr_t listH, bool inPlace, Cmp cmp) {
  int64_t n = listLen(listH);
  uint32_t kind = listKind(listH);
  uint64_t *data = nullptr;
  if (n > 0 && (data = hoSnapshot(listH, n, nullptr)) == nullptr) return 0;
  bool ownKind = kind == In::kind;
  auto less = [&](uint64_t x, uint64_t y) {
    return cmp(ownKind ? In::get(x) : typename In::T{0}, ownKind ? In::get(y) : typename In::T{0}) <
           0;
  };
  listeStableSort(data, n, less);
  if (!inPlace) return listAdoptSlots(kind, data, n);
  listReplaceSlots(listH, kind, data, n);
  return 0;
}

// acc = fn(acc, x) for every element from init; stops at an element of another kind.
template <typename In, typename Acc, typename Fn>
typename Acc::T hoFold(uintptr_t listH, typename Acc::T init, Fn fn) {
  typename Acc::T acc = Acc::get(Acc::put(init));
  int64_t n = listLen(listH);
  if (n == 0 || listKind(listH) != In::kind) return acc;
  uint64_t *snap = hoSnapshot(listH, n, nullptr);
  if (snap == nullptr) return acc;
  for (int64_t i = 0; i < n; ++i) acc = Acc::get(Acc::put(fn(acc, In::get(snap[i]))));
  gcFree(snap);
  return acc;
}

// fn(a_i, b_i) over the common length into a new list of Out; when either list is of
// another kind, the first list itself.
template <typename A, typename B, typename Out, typename Fn>
uintptr_t hoZip(uintptr_t aH, uintptr_t bH, Fn fn) {
  int64_t la = listLen(aH), lb = listLen(bH);
  int64_t n = la < lb ? la : lb;
  if (n == 0) return listCreate();
  if (listKind(aH) != A::kind || listKind(bH) != B::kind) return aH;
  uint64_t *out = allocListData(Out::kind, n);
  if (out == nullptr) return 0;
  uint64_t *snapA = hoSnapshot(aH, n, scanned(A::kind) == scanned(Out::kind) ? out : nullptr);
  uint64_t *snapB = snapA == nullptr ? nullptr : hoSnapshot(bH, n, nullptr);
  if (snapB == nullptr) return 0;
  for (int64_t i = 0; i < n; ++i) out[i] = Out::put(fn(A::get(snapA[i]), B::get(snapB[i])));
  if (snapA != out) gcFree(snapA);
  gcFree(snapB);
  return listAdoptSlots(Out::kind, out, n);
}

inline int64_t clo(uintptr_t fnPtr) { return static_cast<int64_t>(fnPtr); }

}  // namespace

// ---- ganz ---------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_liste_abgebildet_ganz(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElGanz, ElGanz>(listH,
                               [c = clo(fnPtr)](int64_t x) { return tolvo_invoke_env_i64(c, x); });
}
extern "C" uintptr_t tolvo_liste_gefiltert_ganz(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoFilter<ElGanz>(listH, false,
                          [c = clo(fnPtr)](int64_t x) { return tolvo_invoke_env_i8(c, x); });
}
extern "C" uintptr_t tolvo_liste_filtere_ganz(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoFilter<ElGanz>(listH, true,
                          [c = clo(fnPtr)](int64_t x) { return tolvo_invoke_env_i8(c, x); });
}
extern "C" uintptr_t tolvo_liste_sortiert_ganz_cmp(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoSort<ElGanz>(listH, false, [c = clo(fnPtr)](int64_t x, int64_t y) {
    return tolvo_invoke_env_i64_i64(c, x, y);
  });
}
extern "C" uintptr_t tolvo_liste_sortiere_ganz_cmp(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoSort<ElGanz>(listH, true, [c = clo(fnPtr)](int64_t x, int64_t y) {
    return tolvo_invoke_env_i64_i64(c, x, y);
  });
}
extern "C" int64_t tolvo_liste_gesammelt_ganz(uintptr_t listH, int64_t init, uintptr_t fnPtr) {
  rtEnter();
  return hoFold<ElGanz, ElGanz>(listH, init, [c = clo(fnPtr)](int64_t a, int64_t x) {
    return tolvo_invoke_env_i64_i64(c, a, x);
  });
}
extern "C" uintptr_t tolvo_liste_gezippt_mit_ganz(uintptr_t aH, uintptr_t bH, uintptr_t fnPtr) {
  rtEnter();
  return hoZip<ElGanz, ElGanz, ElGanz>(
      aH, bH, [c = clo(fnPtr)](int64_t a, int64_t b) { return tolvo_invoke_env_i64_i64(c, a, b); });
}

// ---- text ---------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_liste_abgebildet_text(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElHandle, ElHandle>(
      listH, [c = clo(fnPtr)](int64_t x) { return tolvo_invoke_env_i64(c, x); });
}
extern "C" uintptr_t tolvo_liste_gefiltert_text(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoFilter<ElHandle>(listH, false,
                            [c = clo(fnPtr)](int64_t x) { return tolvo_invoke_env_i8(c, x); });
}
extern "C" uintptr_t tolvo_liste_filtere_text(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoFilter<ElHandle>(listH, true,
                            [c = clo(fnPtr)](int64_t x) { return tolvo_invoke_env_i8(c, x); });
}
extern "C" uintptr_t tolvo_liste_sortiert_text_cmp(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoSort<ElHandle>(listH, false, [c = clo(fnPtr)](int64_t x, int64_t y) {
    return tolvo_invoke_env_i64_i64(c, x, y);
  });
}
extern "C" uintptr_t tolvo_liste_sortiere_text_cmp(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoSort<ElHandle>(listH, true, [c = clo(fnPtr)](int64_t x, int64_t y) {
    return tolvo_invoke_env_i64_i64(c, x, y);
  });
}
extern "C" uintptr_t tolvo_liste_gesammelt_text(uintptr_t listH, uintptr_t init, uintptr_t fnPtr) {
  rtEnter();
  return static_cast<uintptr_t>(hoFold<ElHandle, ElHandle>(
      listH, static_cast<int64_t>(init),
      [c = clo(fnPtr)](int64_t a, int64_t x) { return tolvo_invoke_env_i64_i64(c, a, x); }));
}
extern "C" uintptr_t tolvo_liste_gezippt_mit_text(uintptr_t aH, uintptr_t bH, uintptr_t fnPtr) {
  rtEnter();
  return hoZip<ElHandle, ElHandle, ElHandle>(
      aH, bH, [c = clo(fnPtr)](int64_t a, int64_t b) { return tolvo_invoke_env_i64_i64(c, a, b); });
}

// ---- komma --------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_liste_abgebildet_komma(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElKomma, ElKomma>(listH,
                                 [c = clo(fnPtr)](double x) { return tolvo_invoke_env_f64(c, x); });
}
extern "C" uintptr_t tolvo_liste_gefiltert_komma(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoFilter<ElKomma>(listH, false,
                           [c = clo(fnPtr)](double x) { return tolvo_invoke_env_f64_to_i8(c, x); });
}
extern "C" uintptr_t tolvo_liste_filtere_komma(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoFilter<ElKomma>(listH, true,
                           [c = clo(fnPtr)](double x) { return tolvo_invoke_env_f64_to_i8(c, x); });
}
extern "C" uintptr_t tolvo_liste_sortiert_komma_cmp(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoSort<ElKomma>(listH, false, [c = clo(fnPtr)](double x, double y) {
    return tolvo_invoke_env_f64_f64_to_i64(c, x, y);
  });
}
extern "C" uintptr_t tolvo_liste_sortiere_komma_cmp(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoSort<ElKomma>(listH, true, [c = clo(fnPtr)](double x, double y) {
    return tolvo_invoke_env_f64_f64_to_i64(c, x, y);
  });
}
extern "C" double tolvo_liste_gesammelt_komma(uintptr_t listH, double init, uintptr_t fnPtr) {
  rtEnter();
  return hoFold<ElKomma, ElKomma>(listH, init, [c = clo(fnPtr)](double a, double x) {
    return tolvo_invoke_env_f64_f64(c, a, x);
  });
}
extern "C" uintptr_t tolvo_liste_gezippt_mit_komma(uintptr_t aH, uintptr_t bH, uintptr_t fnPtr) {
  rtEnter();
  return hoZip<ElKomma, ElKomma, ElKomma>(
      aH, bH, [c = clo(fnPtr)](double a, double b) { return tolvo_invoke_env_f64_f64(c, a, b); });
}

// ---- bool ---------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_liste_abgebildet_bool(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElBool, ElBool>(
      listH, [c = clo(fnPtr)](int8_t x) { return tolvo_invoke_env_i1_to_i8(c, x); });
}
extern "C" uintptr_t tolvo_liste_gefiltert_bool(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoFilter<ElBool>(listH, false,
                          [c = clo(fnPtr)](int8_t x) { return tolvo_invoke_env_i1_to_i8(c, x); });
}
extern "C" uintptr_t tolvo_liste_filtere_bool(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoFilter<ElBool>(listH, true,
                          [c = clo(fnPtr)](int8_t x) { return tolvo_invoke_env_i1_to_i8(c, x); });
}
extern "C" uintptr_t tolvo_liste_sortiert_bool_cmp(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoSort<ElBool>(listH, false, [c = clo(fnPtr)](int8_t x, int8_t y) {
    return tolvo_invoke_env_i1_i1_to_i64(c, x, y);
  });
}
extern "C" uintptr_t tolvo_liste_sortiere_bool_cmp(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoSort<ElBool>(listH, true, [c = clo(fnPtr)](int8_t x, int8_t y) {
    return tolvo_invoke_env_i1_i1_to_i64(c, x, y);
  });
}
extern "C" int8_t tolvo_liste_gesammelt_bool(uintptr_t listH, int8_t init, uintptr_t fnPtr) {
  rtEnter();
  return hoFold<ElBool, ElBool>(listH, init, [c = clo(fnPtr)](int8_t a, int8_t x) {
    return tolvo_invoke_env_i1_i1_to_i8(c, a, x);
  });
}
extern "C" uintptr_t tolvo_liste_gezippt_mit_bool(uintptr_t aH, uintptr_t bH, uintptr_t fnPtr) {
  rtEnter();
  return hoZip<ElBool, ElBool, ElBool>(aH, bH, [c = clo(fnPtr)](int8_t a, int8_t b) {
    return tolvo_invoke_env_i1_i1_to_i8(c, a, b);
  });
}

// ---- Class instances ----------------------------------------------------------------------

extern "C" int64_t tolvo_liste_gesammelt_klasse_ganz(uintptr_t listH, int64_t init,
                                                     uintptr_t fnPtr) {
  rtEnter();
  return hoFold<ElHandle, ElGanz>(listH, init, [c = clo(fnPtr)](int64_t a, int64_t o) {
    return tolvo_invoke_env_i64_i64(c, a, o);
  });
}
extern "C" double tolvo_liste_gesammelt_klasse_komma(uintptr_t listH, double init,
                                                     uintptr_t fnPtr) {
  rtEnter();
  return hoFold<ElHandle, ElKomma>(listH, init, [c = clo(fnPtr)](double a, int64_t o) {
    return tolvo_invoke_env_f64_i64_to_f64(c, a, o);
  });
}
extern "C" uintptr_t tolvo_liste_abgebildet_klasse_ganz(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElHandle, ElGanz>(
      listH, [c = clo(fnPtr)](int64_t o) { return tolvo_invoke_env_i64(c, o); });
}
extern "C" uintptr_t tolvo_liste_abgebildet_klasse_komma(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElHandle, ElKomma>(
      listH, [c = clo(fnPtr)](int64_t o) { return tolvo_invoke_env_i64_to_f64(c, o); });
}
extern "C" uintptr_t tolvo_liste_abgebildet_klasse_bool(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElHandle, ElBool>(listH,
                                 [c = clo(fnPtr)](int64_t o) { return tolvo_invoke_env_i8(c, o); });
}
extern "C" uintptr_t tolvo_liste_abgebildet_klasse_handle(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElHandle, ElHandle>(
      listH, [c = clo(fnPtr)](int64_t o) { return tolvo_invoke_env_i64(c, o); });
}
extern "C" uintptr_t tolvo_liste_gezippt_mit_klasse_ganz(uintptr_t aH, uintptr_t bH,
                                                         uintptr_t fnPtr) {
  rtEnter();
  return hoZip<ElHandle, ElHandle, ElGanz>(
      aH, bH, [c = clo(fnPtr)](int64_t a, int64_t b) { return tolvo_invoke_env_i64_i64(c, a, b); });
}
extern "C" uintptr_t tolvo_liste_gezippt_mit_klasse_komma(uintptr_t aH, uintptr_t bH,
                                                          uintptr_t fnPtr) {
  rtEnter();
  return hoZip<ElHandle, ElHandle, ElKomma>(aH, bH, [c = clo(fnPtr)](int64_t a, int64_t b) {
    return tolvo_invoke_env_i64_i64_to_f64(c, a, b);
  });
}
extern "C" uintptr_t tolvo_liste_gezippt_mit_klasse_bool(uintptr_t aH, uintptr_t bH,
                                                         uintptr_t fnPtr) {
  rtEnter();
  return hoZip<ElHandle, ElHandle, ElBool>(aH, bH, [c = clo(fnPtr)](int64_t a, int64_t b) {
    return tolvo_invoke_env_i64_i64_to_i8(c, a, b);
  });
}

// ---- Maps between element types -----------------------------------------------------------

extern "C" uintptr_t tolvo_liste_abgebildet_ganz_zu_komma(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElGanz, ElKomma>(
      listH, [c = clo(fnPtr)](int64_t x) { return tolvo_invoke_env_i64_to_f64(c, x); });
}
extern "C" uintptr_t tolvo_liste_abgebildet_ganz_zu_text(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElGanz, ElHandle>(
      listH, [c = clo(fnPtr)](int64_t x) { return tolvo_invoke_env_i64(c, x); });
}
extern "C" uintptr_t tolvo_liste_abgebildet_ganz_zu_bool(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElGanz, ElBool>(listH,
                               [c = clo(fnPtr)](int64_t x) { return tolvo_invoke_env_i8(c, x); });
}
extern "C" uintptr_t tolvo_liste_abgebildet_komma_zu_ganz(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElKomma, ElGanz>(
      listH, [c = clo(fnPtr)](double x) { return tolvo_invoke_env_f64_to_i64(c, x); });
}
extern "C" uintptr_t tolvo_liste_abgebildet_komma_zu_text(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElKomma, ElHandle>(
      listH, [c = clo(fnPtr)](double x) { return tolvo_invoke_env_f64_to_i64(c, x); });
}
extern "C" uintptr_t tolvo_liste_abgebildet_komma_zu_bool(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElKomma, ElBool>(
      listH, [c = clo(fnPtr)](double x) { return tolvo_invoke_env_f64_to_i8(c, x); });
}
extern "C" uintptr_t tolvo_liste_abgebildet_text_zu_ganz(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElHandle, ElGanz>(
      listH, [c = clo(fnPtr)](int64_t x) { return tolvo_invoke_env_i64(c, x); });
}
extern "C" uintptr_t tolvo_liste_abgebildet_text_zu_komma(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElHandle, ElKomma>(
      listH, [c = clo(fnPtr)](int64_t x) { return tolvo_invoke_env_i64_to_f64(c, x); });
}
extern "C" uintptr_t tolvo_liste_abgebildet_text_zu_bool(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElHandle, ElBool>(listH,
                                 [c = clo(fnPtr)](int64_t x) { return tolvo_invoke_env_i8(c, x); });
}
extern "C" uintptr_t tolvo_liste_abgebildet_bool_zu_ganz(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElBool, ElGanz>(
      listH, [c = clo(fnPtr)](int8_t x) { return tolvo_invoke_env_i1_to_i64(c, x); });
}
extern "C" uintptr_t tolvo_liste_abgebildet_bool_zu_komma(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElBool, ElKomma>(
      listH, [c = clo(fnPtr)](int8_t x) { return tolvo_invoke_env_i1_to_f64(c, x); });
}
extern "C" uintptr_t tolvo_liste_abgebildet_bool_zu_text(uintptr_t listH, uintptr_t fnPtr) {
  rtEnter();
  return hoMap<ElBool, ElHandle>(
      listH, [c = clo(fnPtr)](int8_t x) { return tolvo_invoke_env_i1_to_i64(c, x); });
}
