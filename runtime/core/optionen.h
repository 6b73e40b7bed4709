// The options-map protocol shared by the modules whose functions take a trailing map of named
// options (netz, prozess, csv), and the converter of a map option into name/text pairs.
//
// A module describes itself once (its name, allowed keys and the tail of its unknown-key
// message); a call hands each allowed key with its value, boxed, to the module's own kind
// check. The first problem ends the reading, and its message names the module, the operation
// and, where it applies, the key and the kind found.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/werte.h"

struct OptionenModul {
  const char *modul;                         // "netz": the messages' prefix
  std::initializer_list<const char *> keys;  // the allowed keys
  std::string unknownTail;                   // after "unbekannte Option %q" ("" for netz)
};

// Checks one allowed key's value; returns "" or the whole message.
using OptionenKeyCheck = std::string (*)(void *opts, const char *fn, std::string_view key,
                                         const boxedValuePayload *value);

// Reads the options map when argCount reaches its position and the handle is not 0; each
// allowed key is passed to check with `opts`. False with *err set at the first problem.
bool optionenParse(const OptionenModul &m, const char *fn, uintptr_t optsH, int64_t argCount,
                   int64_t position, void *opts, OptionenKeyCheck check, std::string *err);

// "[a b c]" of the module's keys, for unknown-key messages that list them.
std::string optionenKeyList(std::initializer_list<const char *> keys);

// Name/text pairs in insertion order; a name occurring again replaces the earlier value in place.
using TextPairs = std::vector<std::pair<std::string, std::string>>;

// The map of a boxed karte option whose values are texts (raw text handles or boxed texts; 0
// reads as ""). lowerKeys turns every name to lower case first (Unicode), so names differing
// only in case are one. False with *err set: "<modul>.<fn>: <opt> ist keine gültige Karte",
// "... <opt>[%q] hat ungültigen Wert", "... <opt>[%q] muss text sein, bekam <kind>".
bool boxedKarteAsTextMap(const char *modul, const char *fn, const char *optName,
                         const boxedValuePayload *value, bool lowerKeys, TextPairs *out,
                         std::string *err);

// The value of the name in the pairs, or null.
const std::string *textPairsFind(const TextPairs &pairs, std::string_view name);
