// Making and reading text, byte-string, time and response records (core/records.cpp).
#pragma once

#include <cstdint>
#include <string_view>

#include "tolvo/records.h"

inline uint32_t recordTag(uintptr_t h) { return *reinterpret_cast<const uint32_t *>(h); }

uintptr_t registerString(std::string_view bytes);
uintptr_t registerBytes(std::string_view bytes);
// A text record of n bytes whose content the caller fills at once (no other allocation first).
uintptr_t registerStringUninit(int64_t n, char **out);
uintptr_t registerBytesUninit(int64_t n, char **out);
// Largest record we try to make: the machine's memory. Beyond it an allocation would either
// fail without a message or be overcommitted and fault later.
int64_t maxRecordBytes();

// View of a text or byte string; 0 reads as empty. Valid while the record lives.
inline std::string_view lookupString(uintptr_t h) {
  if (h == 0) return {};
  auto *r = reinterpret_cast<const tolvoBytesObj *>(h);
  return {reinterpret_cast<const char *>(r->bytes), static_cast<size_t>(r->len)};
}
inline std::string_view lookupBytes(uintptr_t h) { return lookupString(h); }

inline antwortPayload *lookupAntwort(uintptr_t h) { return reinterpret_cast<antwortPayload *>(h); }
uintptr_t registerAntwort(const antwortPayload &payload);

// Time records hold a ZeitInstant (core/kalender.h).
struct ZeitInstant;
uintptr_t registerZeit(const ZeitInstant &t);
ZeitInstant lookupZeit(uintptr_t h);
