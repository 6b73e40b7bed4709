// Display of boxed values, boxed lists and maps, lists of text lists and nested typed lists,
// and the printing exports built on them.
//
// Lists and maps may contain themselves. The containers on the way from the top to the value
// being shown form the path; one met again on its own path shows as "[...]" or "{...}", so a
// cycle ends instead of recursing without end. Nesting of any depth is shown whole: the walk
// keeps its path in its own memory, not on the machine stack. Display allocates no records.
#include <string>

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/init.h"
#include "core/walk.h"
#include "core/werte.h"
#include "tolvo/liste.h"
#include "tolvo/wert.h"

namespace {
// How the entries of a walked list are shown: as boxed values, or as the elements of a nested
// typed list. A map's values are always shown as inside boxed values.
enum ListForm : uint8_t { boxedListForm, typedListForm };

void appendInt(std::string &out, int64_t v) { fmt::format_to(std::back_inserter(out), "{}", v); }

WalkStep intoList(uintptr_t h, ListForm form, WalkInto *into) {
  *into = WalkInto{h, false, form};
  return WalkStep::into;
}
WalkStep intoMap(uintptr_t h, WalkInto *into) {
  *into = WalkInto{h, true, 0};
  return WalkStep::into;
}

// A boxed value's nested display: written whole, or the list or map to walk into.
WalkStep nested(std::string &out, uintptr_t h, WalkInto *into) {
  const boxedValuePayload *b = lookupBoxedValue(h);
  if (b == nullptr) {
    out += "?";
    return WalkStep::leaf;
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
      return intoList(b->listHandle, boxedListForm, into);
    case IVKarte:
      return intoMap(b->mapHandle, into);
    case IVBytes:
      out += formatBytesForDisplay(lookupBytes(b->bytesHandle));
      break;
    default:
      out += "?";
      break;
  }
  return WalkStep::leaf;
}

// How a slot is shown where the two kinds of container differ: a map's values (inside boxed
// values) and the elements of a nested typed list.
struct SlotForm {
  std::string (*komma)(double);
  bool boxed;  // a boxed value is shown; otherwise it is "?"
  ListForm list;
};
constexpr SlotForm mapValueForm{formatKommaForDisplay, true, boxedListForm};
constexpr SlotForm typedElemForm{formatKommaElement, false, typedListForm};

WalkStep slot(std::string &out, const TypedItem &item, const SlotForm &form, WalkInto *into) {
  switch (item.kind) {
    case listElemGanz:
      appendInt(out, item.asGanz());
      return WalkStep::leaf;
    case listElemKomma:
      out += form.komma(item.asKomma());
      return WalkStep::leaf;
    case listElemBool:
      out += item.asBool() ? "wahr" : "falsch";
      return WalkStep::leaf;
    case listElemHandle:
      break;
    default:
      out += "?";
      return WalkStep::leaf;
  }
  uintptr_t h = item.asHandle();
  uint32_t tag;
  if (!tagOfHandle(h, &tag)) {
    out += "?";
    return WalkStep::leaf;
  }
  switch (tag) {
    case tolvoTagWert:
      if (form.boxed) return nested(out, h, into);
      out += "?";
      break;
    case tolvoTagText:
      appendQuoted(out, lookupString(h));
      break;
    case tolvoTagBytes:
      out += formatBytesForDisplay(lookupBytes(h));
      break;
    case tolvoTagListe:
      return intoList(h, form.list, into);
    case tolvoTagKarte:
      return intoMap(h, into);
    default:
      out += "?";
      break;
  }
  return WalkStep::leaf;
}

// Lists and maps: "[" + each element's form joined by ", " + "]", "{" + quoted key ": " value
// pairs joined by ", " + "}"; a container met again on its own path is "[...]" or "{...}".
struct Display {
  std::string &out;

  WalkOpen open(const WalkInto &c, int64_t, bool onPath, size_t) {
    if (onPath) {
      out += c.isMap ? "{...}" : "[...]";
      return WalkOpen::done;
    }
    out += c.isMap ? '{' : '[';
    return WalkOpen::enter;
  }
  WalkStep entry(const WalkFrame &f, int64_t i, const TypedItem &item, WalkInto *into) {
    if (i > 0) out += ", ";
    if (f.isMap) {
      appendQuoted(out, lookupString(mapObj(f.h)->keys[i]));
      out += ": ";
      return slot(out, item, mapValueForm, into);
    }
    if (f.form == typedListForm) return slot(out, item, typedElemForm, into);
    if (item.kind == listElemHandle && lookupBoxedValue(item.asHandle()) != nullptr)
      return nested(out, item.asHandle(), into);
    out += "?";
    return WalkStep::leaf;
  }
  void close(const WalkFrame &f) { out += f.isMap ? '}' : ']'; }
};

// Shows what `step` left to walk, if anything.
void finish(std::string &out, WalkStep step, const WalkInto &into) {
  if (step != WalkStep::into) return;
  Display d{out};
  walkContainer(d, into);
}

void boxedMap(std::string &out, uintptr_t mapH) { finish(out, WalkStep::into, {mapH, true, 0}); }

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

std::string displayBoxedNested(uintptr_t h) {
  std::string out;
  WalkInto into;
  finish(out, nested(out, h, &into), into);
  return out;
}

std::string displayBoxedTop(uintptr_t h) {
  const boxedValuePayload *b = lookupBoxedValue(h);
  if (b == nullptr) return "nichts";
  if (b->inner == IVText) return std::string(lookupString(b->textHandle));
  return displayBoxedNested(h);
}

std::string displayBoxedList(uintptr_t listH) {
  std::string out;
  finish(out, WalkStep::into, {listH, false, boxedListForm});
  return out;
}

std::string displayBoxedMap(uintptr_t mapH) {
  std::string out;
  boxedMap(out, mapH);
  return out;
}

std::string displayTypedList(uintptr_t h) {
  std::string out;
  finish(out, WalkStep::into, {h, false, typedListForm});
  return out;
}

// ---- Exports ------------------------------------------------------------------------------

extern "C" void tolvo_sag_boxed_value(uintptr_t h) {
  rtEnter();
  printLine(displayBoxedTop(h));
}

extern "C" uintptr_t tolvo_text_boxed_value(uintptr_t h) {
  rtEnter();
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
  printLine(listOfHandles(h, [](std::string &out, uintptr_t e) { boxedMap(out, e); }));
}

extern "C" void tolvo_sag_list_nested(uintptr_t h) {
  rtEnter();
  printLine(displayTypedList(h));
}
