// Internal interface of the list library: boxed lists read as handle sequences, value
// equality, the index rule and the library's messages. Shared with sorting, aggregates and
// random choice.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/listmap.h"
#include "core/werte.h"

// The list's slots as handles in order; null reads as empty, slots of value kinds as 0.
std::vector<uintptr_t> boxedAnyList(uintptr_t h);
// A new handle list of the sequence (kind 0 and no slots when empty); 0 when out of memory.
// The caller keeps every handle in it reachable (for example through its input lists).
uintptr_t storeAnyList(const std::vector<uintptr_t> &seq);
// Replaces the list's contents with the sequence (same handle); null is ignored.
void updateAnyList(uintptr_t h, const std::vector<uintptr_t> &seq);

// Equality of list elements: numbers by value across ganz and komma, decimals, texts and byte
// strings by bytes, truth values by value, lists and maps by identity; handles that are not
// boxed values equal each other only.
bool boxedValuesEqual(uintptr_t aH, uintptr_t bH);

// A negative idx counts from the end once; valid up to n (allowEnd) or n - 1.
bool resolveListIndex(int64_t idx, int64_t n, bool allowEnd, int64_t *out);
// "liste.%s: Index %d außerhalb des Bereichs (Länge %d)" with the caller's index.
void throwIndexOOB(std::string_view opName, int64_t idx, int64_t n, int64_t line, int64_t col);
// "liste.%s: %s".
void throwListe(std::string_view opName, std::string_view msg, int64_t line, int64_t col);
