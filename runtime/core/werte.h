// Internal interface of boxed values: the record, the boxing rule for typed slots, the shared
// nichts value, kind names and the display forms that printing and messages use.
#pragma once

#include <cstdint>
#include <string>

#include "core/listmap.h"
#include "core/heap.h"
#include "core/records.h"

// The kind of a boxed value (offset 4 of the record).
enum InnerTag : uint8_t {
  IVNichts = 0,
  IVGanz = 1,
  IVKomma = 2,
  IVDezimal = 3,
  IVBool = 4,
  IVText = 5,
  IVListe = 6,
  IVKarte = 7,
  IVBytes = 8
};

// Boxed value record: tag 8, scanned, 72 bytes. Only the field of `inner` is meaningful; the
// others are 0. A boxed dezimal holds a text record of the decimal's canonical text.
struct boxedValuePayload {
  uint32_t tag;
  uint8_t inner;
  uint8_t pad0[3];
  int64_t ganzVal;
  double kommaVal;
  uint8_t boolVal;
  uint8_t pad1[7];
  uintptr_t textHandle;
  uintptr_t listHandle;
  uintptr_t mapHandle;
  uintptr_t bytesHandle;
  uintptr_t dezimalHandle;
};
static_assert(sizeof(boxedValuePayload) == 72, "boxed value layout");

// A new boxed value with the payload's fields and tag 8; 0 when out of memory.
uintptr_t registerBoxedValue(const boxedValuePayload &payload);
// The record when h is a boxed value in the collected heap (tag 8), else null.
inline const boxedValuePayload *lookupBoxedValue(uintptr_t h) {
  if (!gcIsRecordStart(h, sizeof(boxedValuePayload)) || recordTag(h) != tolvoTagWert)
    return nullptr;
  return reinterpret_cast<const boxedValuePayload *>(h);
}

uintptr_t boxedGanz(int64_t v);
uintptr_t boxedKomma(double v);
uintptr_t boxedBool(bool v);
uintptr_t boxedText(uintptr_t t);
uintptr_t boxedListe(uintptr_t l);
uintptr_t boxedKarte(uintptr_t m);
// t: the TEXT record of the decimal's text form.
uintptr_t boxedDezimal(uintptr_t t);
uintptr_t boxedBytes(uintptr_t b);

// The one shared boxed nichts, made on first need and kept for the process.
uintptr_t nichtsBoxedValue();

// The tag of a non-null handle inside the collected heap; false otherwise.
bool tagOfHandle(uintptr_t h, uint32_t *tag);
inline bool boehmTag(uintptr_t h, uint32_t *tag) { return tagOfHandle(h, tag); }

// Boxing of a typed slot: integers, truth values and doubles get a new boxed value; handles of
// texts, lists and maps a new boxed value holding them; a boxed value is returned as it is.
// Anything else (null, foreign pointers, byte strings, other records, nothing) cannot be boxed.
bool boxSlotValueOk(const TypedItem &item, uintptr_t *out);
// The boxed handle, or the shared nichts value when the item cannot be boxed.
uintptr_t boxSlotValue(const TypedItem &item);
const boxedValuePayload *boxedOfSlot(const TypedItem &item);
// A raw map slot of the element kind, boxed (kind 0 cannot be boxed).
uintptr_t boxMapSlot(uint64_t raw, uint32_t elemKind);

// "nichts", "ganz", ... for the kinds, "?" for anything else.
const char *innerTagName(unsigned tag);
// The kind name of h for messages: its kind's name, or "?" when h is not a boxed value.
const char *innerTagNameOf(uintptr_t h);
// What %T prints of a raw slot that holds no handle: "int64", "float64" or "bool".
const char *rawSlotTypeName(uint32_t elemKind);

// The element forms of typed lists and maps: the decimal integer, "wahr"/"falsch", the print
// form of a double, the quoted text ("?" for a text form of a value slot).
enum class SlotForm { ganz, wahr, komma, text };
void appendSlotForm(std::string &out, SlotForm form, uint32_t slotKind, uint64_t raw);

// Display forms. A list or map met again inside itself shows as "[...]" or "{...}".
std::string displayBoxedTop(uintptr_t h);
std::string displayBoxedNested(uintptr_t h);
std::string displayBoxedList(uintptr_t listH);
std::string displayBoxedMap(uintptr_t mapH);
std::string displayTypedList(uintptr_t h);
