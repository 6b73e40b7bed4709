// Typed lists: creation, appends, checked reads, length and printing.
#include "core/listmap.h"
#include "core/werte.h"
#include "tolvo/liste.h"

namespace {
// The append of compiled code: a store when there is room, else the general path.
inline void listeAppend(uintptr_t h, uint32_t kind, uint64_t raw) {
  // The direct store happens only when the list exists, has the same element kind and has spare
  // capacity; any other case goes to listAppendSlot.
  tolvoListObj *l = listObj(h);
  if (l != nullptr && l->elemKind == kind && l->len < l->cap) {
    l->dataPtr[l->len++] = raw;
    return;
  }
  listAppendSlot(h, kind, raw);
}

// When boundsCheck fails, out is left untouched and the caller returns its own zero value.
inline bool listeSlot(uintptr_t h, int64_t idx, int64_t line, int64_t col, uint64_t *out) {
  if (!boundsCheck(idx, listLen(h), line, col)) return false;
  *out = listObj(h)->dataPtr[idx];
  return true;
}
}  // namespace

// The form comes from the typed print call, not from the slot: ganz reads the 64 bits as signed,
// wahr treats any nonzero value as true, and komma reads them as a double's bits.
void appendSlotForm(std::string &out, SlotForm form, uint32_t listKind, uint64_t raw) {
  switch (form) {
    case SlotForm::ganz:
      fmt::format_to(std::back_inserter(out), "{}", static_cast<int64_t>(raw));
      break;
    case SlotForm::wahr:
      out += raw != 0 ? "wahr" : "falsch";
      break;
    case SlotForm::komma:
      out += formatKommaElement(TypedItem{listElemKomma, raw}.asKomma());
      break;
    case SlotForm::text:
      // Only a handle slot can hold a text; the bits of a value slot are not an address.
      if (listKind == listElemHandle) appendQuoted(out, lookupString(static_cast<uintptr_t>(raw)));
      else out += "?";
      break;
  }
}

namespace {
// Prints e.g. "[1, 2, 3]", or "[]" for a list without items; each item passes its own kind as
// listKind.
void sagListWith(uintptr_t h, SlotForm form) {
  std::string s = "[";
  std::vector<TypedItem> items = lookupList(h);
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) s += ", ";
    appendSlotForm(s, form, items[i].kind, items[i].raw);
  }
  s += "]";
  printLine(s);
}
}  // namespace

extern "C" uintptr_t tolvo_list_create(void) {
  rtEnter();
  return listCreate();
}

extern "C" void tolvo_list_append_ganz(uintptr_t h, int64_t v) {
  rtEnter();
  listeAppend(h, listElemGanz, static_cast<uint64_t>(v));
}
extern "C" void tolvo_list_append_bool(uintptr_t h, int8_t v) {
  rtEnter();
  // Any nonzero byte is stored as 1, so a read and a print see only 0 or 1.
  listeAppend(h, listElemBool, v != 0 ? 1 : 0);
}
extern "C" void tolvo_list_append_komma(uintptr_t h, double v) {
  rtEnter();
  // The double is stored as its raw bits and read back through asKomma.
  listeAppend(h, listElemKomma, TypedItem::komma(v).raw);
}
extern "C" void tolvo_list_append_text(uintptr_t h, uintptr_t strHandle) {
  rtEnter();
  listeAppend(h, listElemHandle, strHandle);
}

extern "C" int64_t tolvo_list_get_ganz(uintptr_t h, int64_t idx, int64_t line, int64_t col) {
  rtEnter();
  uint64_t raw;
  // After a failed bounds check the result is 0, as it is in the other getters.
  return listeSlot(h, idx, line, col, &raw) ? static_cast<int64_t>(raw) : 0;
}
extern "C" int8_t tolvo_list_get_bool(uintptr_t h, int64_t idx, int64_t line, int64_t col) {
  rtEnter();
  uint64_t raw;
  return listeSlot(h, idx, line, col, &raw) && raw != 0 ? 1 : 0;
}
extern "C" double tolvo_list_get_komma(uintptr_t h, int64_t idx, int64_t line, int64_t col) {
  rtEnter();
  uint64_t raw;
  return listeSlot(h, idx, line, col, &raw) ? TypedItem{listElemKomma, raw}.asKomma() : 0.0;
}
extern "C" uintptr_t tolvo_list_get_text(uintptr_t h, int64_t idx, int64_t line, int64_t col) {
  rtEnter();
  uint64_t raw;
  // A failed bounds check gives handle 0.
  return listeSlot(h, idx, line, col, &raw) ? static_cast<uintptr_t>(raw) : 0;
}

extern "C" int64_t tolvo_list_länge(uintptr_t h) {
  rtEnter();
  return listLen(h);
}

extern "C" void tolvo_sag_list_ganz(uintptr_t h) {
  rtEnter();
  sagListWith(h, SlotForm::ganz);
}
extern "C" void tolvo_sag_list_bool(uintptr_t h) {
  rtEnter();
  sagListWith(h, SlotForm::wahr);
}
extern "C" void tolvo_sag_list_komma(uintptr_t h) {
  rtEnter();
  sagListWith(h, SlotForm::komma);
}
extern "C" void tolvo_sag_list_text(uintptr_t h) {
  rtEnter();
  sagListWith(h, SlotForm::text);
}
