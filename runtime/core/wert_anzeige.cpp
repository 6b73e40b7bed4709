// Display of boxed values, boxed lists and maps, lists of text lists and nested typed lists,
// and the printing exports built on them.
//
// Lists and maps may contain themselves. The containers on the way from the top to the value
// being shown form the path; one met again on its own path shows as "[...]" or "{...}", so a
// cycle ends instead of recursing without end. Display allocates no records.
#include <algorithm>
#include <string>
#include <vector>

#include "core/werte.h"
#include "tolvo/liste.h"
#include "tolvo/wert.h"

namespace {
// Containers currently open on the way down, innermost last. contains scans the whole vector, so
// each check costs time in proportion to the nesting depth, not to the container's size.
struct Path {
  std::vector<uintptr_t> open;
  bool contains(uintptr_t h) const { return std::find(open.begin(), open.end(), h) != open.end(); }
};

// nested, boxedList, boxedMap and typedList call one another as containers nest, so the recursion
// depth follows the nesting of the data.
void nested(std::string &out, uintptr_t h, Path &path);
void boxedList(std::string &out, uintptr_t listH, Path &path);
void boxedMap(std::string &out, uintptr_t mapH, Path &path);
void typedList(std::string &out, uintptr_t h, Path &path);

void appendInt(std::string &out, int64_t v) { fmt::format_to(std::back_inserter(out), "{}", v); }

// Writes the nested form of boxed value h: texts quoted, a dezimal as its stored canonical text,
// lists and maps walked with the same path. A handle that is not a boxed value, or an unknown
// inner kind, gives "?".
void nested(std::string &out, uintptr_t h, Path &path) {
  const boxedValuePayload *b = lookupBoxedValue(h);
  if (b == nullptr) {
    out += "?";
    return;
  }
  switch (b->inner) {
    case IVNichts:
      out += "nichts";
      break;
    case IVGanz:
      appendInt(out, b->ganzVal);
      break;
    case IVKomma:
      out += formatKommaForDisplay(b->kommaVal);
      break;
    case IVDezimal:
      out += lookupString(b->dezimalHandle);
      break;
    case IVBool:
      out += b->boolVal != 0 ? "wahr" : "falsch";
      break;
    case IVText:
      appendQuoted(out, lookupString(b->textHandle));
      break;
    case IVListe:
      boxedList(out, b->listHandle, path);
      break;
    case IVKarte:
      boxedMap(out, b->mapHandle, path);
      break;
    case IVBytes:
      out += formatBytesForDisplay(lookupBytes(b->bytesHandle));
      break;
    default:
      out += "?";
      break;
  }
}

// "[" + each element's form joined by ", " + "]"; a list met again inside itself is "[...]".
template <typename F>
void walkList(std::string &out, uintptr_t h, Path &path, F elem) {
  // Example: list L holds a boxed value whose list is L again. The outer call pushes L and writes
  // "[", then the inner call finds L on the path and writes "[...]", giving "[[...]]".
  if (path.contains(h)) {
    out += "[...]";
    return;
  }
  path.open.push_back(h);
  out += "[";
  const tolvoListObj *l = listObj(h);
  int64_t n = listLen(h);
  for (int64_t i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    elem(TypedItem{l->elemKind, l->dataPtr[i]});
  }
  out += "]";
  // Popping on the way out keeps siblings apart from cycles: a list A=[1] held twice in one list
  // is no longer on the path the second time, so both copies show as "[1]".
  path.open.pop_back();
}

void boxedList(std::string &out, uintptr_t listH, Path &path) {
  walkList(out, listH, path, [&](const TypedItem &item) {
    // Only handle slots that point at boxed values are shown. Raw ints, doubles and bools in a
    // boxed list, or handles of other records, print as "?".
    if (item.kind == listElemHandle && lookupBoxedValue(item.asHandle()) != nullptr)
      nested(out, item.asHandle(), path);
    else out += "?";
  });
}

// How a slot is shown where the two kinds of container differ: a map's values (inside boxed
// values) and the elements of a nested typed list.
struct SlotForm {
  std::string (*komma)(double);
  bool boxed;  // a boxed value is shown; otherwise it is "?"
  // Walker for a nested list handle: map values walk it as a boxed list, typed elements as another
  // typed list.
  void (*list)(std::string &out, uintptr_t h, Path &path);
};
constexpr SlotForm mapValueForm{formatKommaForDisplay, true, boxedList};
constexpr SlotForm typedElemForm{formatKommaElement, false, typedList};

// Raw ganz, komma and bool slots are written directly. A handle slot is classified by the tag of
// the record it points to, and any other slot kind is "?".
void slot(std::string &out, const TypedItem &item, Path &path, const SlotForm &form) {
  switch (item.kind) {
    case listElemGanz:
      appendInt(out, item.asGanz());
      return;
    case listElemKomma:
      out += form.komma(item.asKomma());
      return;
    case listElemBool:
      out += item.asBool() ? "wahr" : "falsch";
      return;
    case listElemHandle:
      break;
    default:
      out += "?";
      return;
  }
  uintptr_t h = item.asHandle();
  uint32_t tag;
  // Null or non-heap handles have no tag and show as "?".
  if (!tagOfHandle(h, &tag)) {
    out += "?";
    return;
  }
  switch (tag) {
    case tolvoTagWert:
      // So a boxed value inside a typed list prints "?", while one inside a map prints its nested
      // form.
      if (form.boxed) nested(out, h, path);
      else out += "?";
      break;
    case tolvoTagText:
      appendQuoted(out, lookupString(h));
      break;
    case tolvoTagBytes:
      out += formatBytesForDisplay(lookupBytes(h));
      break;
    case tolvoTagListe:
      form.list(out, h, path);
      break;
    case tolvoTagKarte:
      // Maps use the same display in both forms; their values then follow mapValueForm, whatever
      // container held the map.
      boxedMap(out, h, path);
      break;
    default:
      out += "?";
      break;
  }
}

void mapValue(std::string &out, const TypedItem &item, Path &path) {
  slot(out, item, path, mapValueForm);
}

void boxedMap(std::string &out, uintptr_t mapH, Path &path) {
  if (path.contains(mapH)) {
    out += "{...}";
    return;
  }
  path.open.push_back(mapH);
  out += "{";
  // Handle 0 shows as "{}" without reading a map object. It is still pushed, so the push and the
  // pop stay paired.
  if (mapH != 0) {
    const tolvoMapObj *m = mapObj(mapH);
    for (int64_t i = 0; i < m->len; ++i) {
      if (i > 0) out += ", ";
      appendQuoted(out, lookupString(m->keys[i]));
      out += ": ";
      mapValue(out, TypedItem{m->elemKind, m->values[i]}, path);
    }
  }
  out += "}";
  path.open.pop_back();
}

// Shows one list of texts with quoted elements and no path. Its elements are never followed into
// other containers, so it cannot cycle.
void listOfText(std::string &out, uintptr_t listH) {
  out += "[";
  const tolvoListObj *l = listObj(listH);
  int64_t n = listLen(listH);
  for (int64_t i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    if (l->elemKind == listElemHandle) appendQuoted(out, lookupString(l->dataPtr[i]));
    else out += "?";
  }
  out += "]";
}

void typedList(std::string &out, uintptr_t h, Path &path) {
  walkList(out, h, path, [&](const TypedItem &item) { slot(out, item, path, typedElemForm); });
}

// Lists of handles, each element shown by `each`; a value slot is "?".
template <typename F>
std::string listOfHandles(uintptr_t listH, F each) {
  std::string out = "[";
  const tolvoListObj *l = listObj(listH);
  int64_t n = listLen(listH);
  for (int64_t i = 0; i < n; ++i) {
    if (i > 0) out += ", ";
    if (l->elemKind == listElemHandle) each(out, static_cast<uintptr_t>(l->dataPtr[i]));
    else out += "?";
  }
  out += "]";
  return out;
}
}  // namespace

// Each display entry starts a fresh Path, so a container shown by an earlier call is not taken for
// a cycle.
std::string displayBoxedNested(uintptr_t h) {
  std::string out;
  Path path;
  nested(out, h, path);
  return out;
}

std::string displayBoxedTop(uintptr_t h) {
  const boxedValuePayload *b = lookupBoxedValue(h);
  // At top level a handle that is not a boxed value reads "nichts" and a text prints unquoted.
  // Nested, the same cases give "?" and a quoted text.
  if (b == nullptr) return "nichts";
  if (b->inner == IVText) return std::string(lookupString(b->textHandle));
  return displayBoxedNested(h);
}

std::string displayBoxedList(uintptr_t listH) {
  std::string out;
  Path path;
  boxedList(out, listH, path);
  return out;
}

std::string displayBoxedMap(uintptr_t mapH) {
  std::string out;
  Path path;
  boxedMap(out, mapH, path);
  return out;
}

std::string displayBoxedMapValue(const TypedItem &item) {
  std::string out;
  Path path;
  mapValue(out, item, path);
  return out;
}

std::string displayListOfText(uintptr_t listH) {
  std::string out;
  listOfText(out, listH);
  return out;
}

std::string displayTypedList(uintptr_t h) {
  std::string out;
  Path path;
  typedList(out, h, path);
  return out;
}

// ---- Exports ------------------------------------------------------------------------------

extern "C" void tolvo_sag_boxed_value(uintptr_t h) {
  rtEnter();
  printLine(displayBoxedTop(h));
}

extern "C" uintptr_t tolvo_text_boxed_value(uintptr_t h) {
  rtEnter();
  // Returns the same form that tolvo_sag_boxed_value prints, registered as a new text record
  // instead of printed.
  return registerString(displayBoxedTop(h));
}

extern "C" void tolvo_sag_list_any(uintptr_t h) {
  rtEnter();
  printLine(displayBoxedList(h));
}

extern "C" void tolvo_sag_map_any(uintptr_t h) {
  rtEnter();
  printLine(displayBoxedMap(h));
}

extern "C" void tolvo_sag_list_list_text(uintptr_t h) {
  rtEnter();
  printLine(listOfHandles(h, [](std::string &out, uintptr_t e) { listOfText(out, e); }));
}

extern "C" void tolvo_sag_list_map_any(uintptr_t h) {
  rtEnter();
  printLine(listOfHandles(h, [](std::string &out, uintptr_t e) {
    // Each map of the list gets its own Path. The outer list is never pushed, so only cycles
    // inside one map are cut.
    Path path;
    boxedMap(out, e, path);
  }));
}

extern "C" void tolvo_sag_list_nested(uintptr_t h) {
  rtEnter();
  printLine(displayTypedList(h));
}
