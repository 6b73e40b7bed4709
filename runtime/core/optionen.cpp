// The options-map protocol and the text-map converter (see optionen.h).
#include "core/optionen.h"

#include "core/listmap.h"
#include "core/rt.h"

bool optionenParse(const OptionenModul &m, const char *fn, uintptr_t optsH, int64_t argCount,
                   int64_t position, void *opts, OptionenKeyCheck check, std::string *err) {
  // The options map is optional: when fewer arguments than its position were passed (position 3,
  // argCount 2), or the handle is 0, nothing is read and opts stays as the caller set it.
  if (argCount < position || optsH == 0) return true;
  uint32_t tag;
  if (!tagOfHandle(optsH, &tag) || tag != tolvoTagKarte) {
    *err = fmt::format("{}.{}: optionen-Karte-Handle ungültig", m.modul, fn);
    return false;
  }
  const tolvoMapObj *map = mapObj(optsH);
  for (int64_t i = 0; i < map->len; ++i) {
    std::string_view key = lookupString(map->keys[i]);
    bool allowed = false;
    // A key is allowed only when its bytes equal one of the module's keys exactly, with no case
    // folding.
    for (const char *k : m.keys) allowed = allowed || key == k;
    if (!allowed) {
      *err =
          fmt::format("{}.{}: unbekannte Option {}{}", m.modul, fn, quoteText(key), m.unknownTail);
      return false;
    }
    // The slot is boxed together with the map's element kind; null means it cannot be read as a
    // value at all, which ends the reading before check sees it.
    const boxedValuePayload *v = boxedOfSlot(TypedItem{map->elemKind, map->values[i]});
    if (v == nullptr) {
      *err = fmt::format("{}.{}: Option {} hat ungültigen Wert", m.modul, fn, quoteText(key));
      return false;
    }
    *err = check(opts, fn, key, v);
    // Keeps the boxed value alive through check, which may allocate while holding only the raw
    // pointer.
    keepReachable(reinterpret_cast<uintptr_t>(v));
    if (!err->empty()) return false;
  }
  // map is a raw view derived from optsH, so the handle must stay reachable until every key has
  // been read.
  keepReachable(optsH);
  return true;
}

std::string optionenKeyList(std::initializer_list<const char *> keys) {
  std::string s = "[";
  for (const char *k : keys) {
    // A blank goes before every key but the first, since "[" alone has size 1: {"a","b"} gives "[a
    // b]" and no keys give "[]".
    if (s.size() > 1) s += ' ';
    s += k;
  }
  return s + "]";
}

bool boxedKarteAsTextMap(const char *modul, const char *fn, const char *optName,
                         const boxedValuePayload *value, bool lowerKeys, TextPairs *out,
                         std::string *err) {
  // On a later failure, the pairs read before it stay in *out.
  out->clear();
  uintptr_t mapH = value->mapHandle;
  uint32_t tag;
  if (!tagOfHandle(mapH, &tag) || tag != tolvoTagKarte) {
    *err = fmt::format("{}.{}: {} ist keine gültige Karte", modul, fn, optName);
    return false;
  }
  const tolvoMapObj *map = mapObj(mapH);
  for (int64_t i = 0; i < map->len; ++i) {
    std::string_view key = lookupString(map->keys[i]);
    auto invalid = [&] {
      *err = fmt::format("{}.{}: {}[{}] hat ungültigen Wert", modul, fn, optName, quoteText(key));
      return false;
    };
    // Only handle values can be texts, so any other element kind fails at the first key; an empty
    // map never reaches this test and succeeds.
    if (map->elemKind != listElemHandle) return invalid();
    uintptr_t h = static_cast<uintptr_t>(map->values[i]);
    std::string_view text;
    // A 0 handle leaves text empty, so the name maps to "".
    if (h != 0) {
      if (!tagOfHandle(h, &tag)) return invalid();
      if (tag == tolvoTagWert) {
        const boxedValuePayload *b = reinterpret_cast<const boxedValuePayload *>(h);
        if (b->inner != IVText) {
          *err = fmt::format("{}.{}: {}[{}] muss text sein, bekam {}", modul, fn, optName,
                             quoteText(key), innerTagName(b->inner));
          return false;
        }
        text = lookupString(b->textHandle);
      } else if (tag == tolvoTagText) {
        text = lookupString(h);
      } else {
        return invalid();
      }
    }
    // With lowerKeys, "Accept" and "ACCEPT" both become "accept", and the later value replaces the
    // earlier one at the first one's place.
    std::string name = lowerKeys ? utf8MapCase(key, false) : std::string(key);
    bool replaced = false;
    // A linear search per key, so n keys cost up to n²/2 compares.
    for (auto &p : *out) {
      if (p.first == name) {
        p.second = std::string(text);
        replaced = true;
        break;
      }
    }
    if (!replaced) out->emplace_back(std::move(name), std::string(text));
  }
  return true;
}

// Names are unique in pairs built by boxedKarteAsTextMap, so the first match is the only one.
const std::string *textPairsFind(const TextPairs &pairs, std::string_view name) {
  for (const auto &p : pairs)
    if (p.first == name) return &p.second;
  return nullptr;
}
