// The regex module on RE2: testing, finding, groups, replacing with templates, splitting and
// escaping. Positions are byte offsets into the UTF-8 text; patterns come from the cache.
#include <utf8proc.h>

#include <cstring>
#include <vector>

#include "core/listmap.h"
#include "core/werte.h"
#include "text/kodierung.h"
#include "text/regex_cache.h"
#include "tolvo/regex.h"

namespace {
RE2::Options regexOptions(int64_t maxMem) {
  RE2::Options o;
  o.set_log_errors(false);  // failures are raised, not printed
  o.set_max_mem(maxMem);
  return o;
}

// Compiled first with RE2's default room, so that every pattern it takes compiles and a failure
// reads as RE2 words it; a pattern whose program needs less is compiled again with the room it
// needs, which is what it then costs the cache.
std::unique_ptr<RE2> regexCompile(std::string_view pattern) {
  re2::StringPiece p(pattern.data(), pattern.size());
  auto re = std::make_unique<RE2>(p, regexOptions(RE2::Options::kDefaultMaxMem));
  if (!re->ok()) return re;
  int64_t room = regexMaxMemFor(re->ProgramSize());
  if (room >= re->options().max_mem()) return re;
  auto small = std::make_unique<RE2>(p, regexOptions(room));
  return small->ok() ? std::move(small) : std::move(re);
}

// The compiled pattern from the cache, compiled and stored on a miss. An invalid pattern
// raises "regex.<fn>: ungültiges Muster: ..." unless fn is null, and gives an empty reference.
RegexRef regexLookupOrCompile(std::string_view pattern, const char *fn, int64_t line, int64_t col) {
  if (RegexRef hit = regexCacheFind(pattern)) return hit;
  std::unique_ptr<RE2> re = regexCompile(pattern);
  if (!re->ok()) {
    if (fn != nullptr) raiseErrorf(line, col, "regex.{}: ungültiges Muster: {}", fn, re->error());
    return RegexRef();
  }
  return regexCacheStore(pattern, std::move(re));
}

// A text to match: never a null pointer, so every match points into it.
std::string_view regexSubject(uintptr_t h) {
  std::string_view s = lookupString(h);
  return s.data() != nullptr ? s : std::string_view("", 0);
}

// One match: the whole match and the groups asked for, as views into the subject (a group
// that took no part is a null view).
struct RegexMatch {
  std::vector<re2::StringPiece> g;
  size_t start(std::string_view s) const { return static_cast<size_t>(g[0].data() - s.data()); }
  size_t end(std::string_view s) const { return start(s) + g[0].size(); }
  std::string_view group(size_t i) const {
    return i < g.size() ? std::string_view(g[i].data(), g[i].size()) : std::string_view();
  }
};

bool regexMatchFrom(const RE2 &re, std::string_view s, size_t pos, RegexMatch &m) {
  return re.Match(re2::StringPiece(s.data(), s.size()), pos, s.size(), RE2::UNANCHORED, m.g.data(),
                  static_cast<int>(m.g.size()));
}

// Calls onMatch for every successive match: after a non-empty match the search goes on at its
// end, after an empty one a character further, and an empty match where the previous match
// ended is skipped.
template <typename F>
void regexEachMatch(const RE2 &re, std::string_view s, size_t groups, F onMatch) {
  RegexMatch m;
  m.g.resize(groups);
  size_t pos = 0;
  int64_t prevEnd = -1;
  while (pos <= s.size() && regexMatchFrom(re, s, pos, m)) {
    size_t start = m.start(s), end = m.end(s);
    bool skipped = start == end && static_cast<int64_t>(start) == prevEnd;
    pos = start != end ? end
                       : end + (end < s.size() ? static_cast<size_t>(utf8Decode(s, end).len) : 1);
    prevEnd = static_cast<int64_t>(end);
    if (!skipped) onMatch(m);
  }
}

// ---- Templates ------------------------------------------------------------------------------

// A template read once per call: literal pieces and group references in order.
struct RegexTemplate {
  struct Part {
    std::string_view literal;
    int64_t group = -1;  // -1: literal only; -2: a missing group (expands to nothing)
  };
  std::vector<Part> parts;
  size_t groupsNeeded = 1;  // submatches to ask RE2 for, the whole match included
};

bool regexNameChar(std::string_view t, size_t i, size_t *len) {
  Utf8Char c = utf8Decode(t, i);
  *len = static_cast<size_t>(c.len);
  if (!c.valid) return false;
  if (c.cp == '_') return true;
  utf8proc_category_t cat = utf8proc_category(c.cp);
  return (cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO) ||
         cat == UTF8PROC_CATEGORY_ND;
}

// A reference after "$" at t[i]: $name or ${name}. Returns the length taken, 0 when there is
// no valid name.
size_t regexTemplateName(std::string_view t, size_t i, std::string_view *name) {
  bool brace = i < t.size() && t[i] == '{';
  size_t from = brace ? i + 1 : i, k = from, len;
  while (k < t.size() && regexNameChar(t, k, &len)) k += len;
  if (k == from) return 0;
  *name = t.substr(from, k - from);
  if (brace) {
    if (k >= t.size() || t[k] != '}') return 0;
    ++k;
  }
  return k - i;
}

int64_t regexGroupIndex(const RE2 &re, std::string_view name) {
  bool digits = true;
  int64_t num = 0;
  for (char ch : name) {
    if (ch < '0' || ch > '9') {
      digits = false;
      break;
    }
    if (num <= re.NumberOfCapturingGroups()) num = num * 10 + (ch - '0');
  }
  if (digits) return num <= re.NumberOfCapturingGroups() ? num : -2;
  const auto &named = re.NamedCapturingGroups();
  auto it = named.find(std::string(name));
  return it != named.end() ? it->second : -2;
}

RegexTemplate regexParseTemplate(const RE2 &re, std::string_view t) {
  RegexTemplate tpl;
  size_t lit = 0;
  for (size_t i = 0; i < t.size();) {
    if (t[i] != '$') {
      ++i;
      continue;
    }
    if (i + 1 < t.size() && t[i + 1] == '$') {
      tpl.parts.push_back({t.substr(lit, i + 1 - lit)});  // "$$" keeps one "$"
      i += 2;
      lit = i;
      continue;
    }
    std::string_view name;
    size_t taken = regexTemplateName(t, i + 1, &name);
    if (taken == 0) {
      ++i;  // a "$" without a valid name stays in the literal
      continue;
    }
    int64_t g = regexGroupIndex(re, name);
    tpl.parts.push_back({t.substr(lit, i - lit), g});
    if (g >= 0 && static_cast<size_t>(g) + 1 > tpl.groupsNeeded)
      tpl.groupsNeeded = static_cast<size_t>(g) + 1;
    i += 1 + taken;
    lit = i;
  }
  tpl.parts.push_back({t.substr(lit)});
  return tpl;
}

void regexExpand(std::string &out, const RegexTemplate &tpl, const RegexMatch &m) {
  for (const RegexTemplate::Part &p : tpl.parts) {
    out.append(p.literal);
    if (p.group >= 0) out.append(m.group(static_cast<size_t>(p.group)));
  }
}

uintptr_t regexReplace(const char *fn, uintptr_t patternH, uintptr_t textH, uintptr_t neuH,
                       bool all, int64_t line, int64_t col) {
  RegexRef r = regexLookupOrCompile(lookupString(patternH), fn, line, col);
  if (!r) return 0;
  std::string_view s = regexSubject(textH);
  RegexTemplate tpl = regexParseTemplate(r.re(), lookupString(neuH));
  std::string out;
  size_t last = 0;
  auto replace = [&](const RegexMatch &m) {
    out.append(s.substr(last, m.start(s) - last));
    regexExpand(out, tpl, m);
    last = m.end(s);
  };
  if (all) {
    regexEachMatch(r.re(), s, tpl.groupsNeeded, replace);
  } else {
    // The first match, judged in the whole text, replaced where it stands.
    RegexMatch m;
    m.g.resize(tpl.groupsNeeded);
    if (regexMatchFrom(r.re(), s, 0, m)) replace(m);
  }
  out.append(s.substr(last));
  uintptr_t h = registerString(out);
  keepReachable(textH, neuH);
  return h;
}

// A list of new texts, one per group of a match (unmatched groups empty).
uintptr_t regexGroupTexts(const RegexMatch &m) {
  std::vector<std::string_view> views(m.g.size());
  for (size_t i = 0; i < views.size(); ++i) views[i] = m.group(i);
  return textBuildListOfViews(views);
}

size_t regexGroupCount(const RE2 &re) {
  return static_cast<size_t>(re.NumberOfCapturingGroups()) + 1;
}
}  // namespace

// ---- Testing --------------------------------------------------------------------------------

extern "C" int8_t tolvo_regex_passt(uintptr_t patternH, uintptr_t textH, int64_t line,
                                    int64_t col) {
  rtEnter();
  RegexRef r = regexLookupOrCompile(lookupString(patternH), "passt", line, col);
  if (!r) return 0;
  std::string_view s = regexSubject(textH);
  return r.re().Match(re2::StringPiece(s.data(), s.size()), 0, s.size(), RE2::UNANCHORED, nullptr,
                      0)
             ? 1
             : 0;
}

extern "C" int8_t tolvo_regex_gültig(uintptr_t patternH) {
  rtEnter();
  return regexLookupOrCompile(lookupString(patternH), nullptr, 0, 0) ? 1 : 0;
}

// ---- Finding --------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_regex_treffer(uintptr_t patternH, uintptr_t textH, int8_t *outHas,
                                         int64_t line, int64_t col) {
  rtEnter();
  if (outHas != nullptr) *outHas = 0;
  RegexRef r = regexLookupOrCompile(lookupString(patternH), "treffer", line, col);
  if (!r) return 0;
  std::string_view s = regexSubject(textH);
  RegexMatch m;
  m.g.resize(1);
  if (!regexMatchFrom(r.re(), s, 0, m)) return 0;
  uintptr_t h = registerString(m.group(0));
  keepReachable(textH);
  if (outHas != nullptr) *outHas = 1;
  return h;
}

extern "C" uintptr_t tolvo_regex_treffer_alle(uintptr_t patternH, uintptr_t textH, int64_t line,
                                              int64_t col) {
  rtEnter();
  RegexRef r = regexLookupOrCompile(lookupString(patternH), "treffer_alle", line, col);
  if (!r) return 0;
  std::string_view s = regexSubject(textH);
  std::vector<std::string_view> found;
  regexEachMatch(r.re(), s, 1, [&](const RegexMatch &m) { found.push_back(m.group(0)); });
  uintptr_t h = textBuildListOfViews(found);
  keepReachable(textH);
  return h;
}

extern "C" uintptr_t tolvo_regex_gruppen(uintptr_t patternH, uintptr_t textH, int64_t line,
                                         int64_t col) {
  rtEnter();
  RegexRef r = regexLookupOrCompile(lookupString(patternH), "gruppen", line, col);
  if (!r) return 0;
  std::string_view s = regexSubject(textH);
  RegexMatch m;
  m.g.resize(regexGroupCount(r.re()));
  if (!regexMatchFrom(r.re(), s, 0, m)) return nichtsBoxedValue();
  tolvoListObj *l;
  uintptr_t listH = allocTypedList(listElemHandle, static_cast<int64_t>(m.g.size()), &l);
  if (listH == 0) return 0;
  // Each boxed text goes straight into the scanned slots of the list, which this frame holds.
  for (size_t i = 0; i < m.g.size(); ++i) l->dataPtr[i] = boxedText(registerString(m.group(i)));
  uintptr_t h = boxedListe(listH);
  keepReachable(textH, listH);
  return h;
}

extern "C" uintptr_t tolvo_regex_treffer_alle_gruppen(uintptr_t patternH, uintptr_t textH,
                                                      int64_t line, int64_t col) {
  rtEnter();
  RegexRef r = regexLookupOrCompile(lookupString(patternH), "treffer_alle_gruppen", line, col);
  if (!r) return 0;
  std::string_view s = regexSubject(textH);
  size_t groups = regexGroupCount(r.re());
  // Offsets only (plain memory holds no records); the lists are made once the walk is done.
  std::vector<re2::StringPiece> found;
  regexEachMatch(r.re(), s, groups,
                 [&](const RegexMatch &m) { found.insert(found.end(), m.g.begin(), m.g.end()); });
  size_t n = found.size() / groups;
  if (n == 0) return listCreate();
  tolvoListObj *outer;
  uintptr_t h = allocTypedList(listElemHandle, static_cast<int64_t>(n), &outer);
  if (h == 0) return 0;
  RegexMatch m;
  for (size_t k = 0; k < n; ++k) {
    m.g.assign(found.begin() + static_cast<std::ptrdiff_t>(k * groups),
               found.begin() + static_cast<std::ptrdiff_t>((k + 1) * groups));
    outer->dataPtr[k] = regexGroupTexts(m);
  }
  keepReachable(textH, h);
  return h;
}

// ---- Replacing, splitting, escaping ---------------------------------------------------------

extern "C" uintptr_t tolvo_regex_ersetzt(uintptr_t patternH, uintptr_t textH, uintptr_t neuH,
                                         int64_t line, int64_t col) {
  rtEnter();
  return regexReplace("ersetzt", patternH, textH, neuH, true, line, col);
}

extern "C" uintptr_t tolvo_regex_ersetzt_erstes(uintptr_t patternH, uintptr_t textH, uintptr_t neuH,
                                                int64_t line, int64_t col) {
  rtEnter();
  return regexReplace("ersetzt_erstes", patternH, textH, neuH, false, line, col);
}

extern "C" uintptr_t tolvo_regex_zerlegt(uintptr_t patternH, uintptr_t textH, int64_t line,
                                         int64_t col) {
  rtEnter();
  std::string_view pattern = lookupString(patternH);
  if (pattern.empty()) {
    raiseError(
        "regex.zerlegt: Trenner-Muster darf nicht leer sein — nutze text.zeichen für Zeichen-Zerlegung",
        line, col);
    return 0;
  }
  RegexRef r = regexLookupOrCompile(pattern, "zerlegt", line, col);
  if (!r) return 0;
  std::string_view s = regexSubject(textH);
  std::vector<std::string_view> pieces;
  if (s.empty()) {
    pieces.push_back(s);
  } else {
    size_t from = 0, lastStart = 0;
    regexEachMatch(r.re(), s, 1, [&](const RegexMatch &m) {
      if (m.end(s) != 0) pieces.push_back(s.substr(from, m.start(s) - from));
      from = m.end(s);
      lastStart = m.start(s);
    });
    if (lastStart != s.size()) pieces.push_back(s.substr(from));
  }
  uintptr_t h = textBuildListOfViews(pieces);
  keepReachable(textH);
  return h;
}

extern "C" uintptr_t tolvo_regex_maskiert(uintptr_t textH) {
  rtEnter();
  std::string_view s = lookupString(textH);
  auto special = [](char c) { return c != '\0' && std::strchr("\\.+*?()|[]{}^$", c) != nullptr; };
  int64_t extra = 0;
  for (char c : s) extra += special(c);
  char *out;
  uintptr_t h = kodierungAlloc(tolvoTagText, static_cast<int64_t>(s.size()) + extra, &out,
                               "regex.maskiert", 0, 0);
  if (h == 0) return 0;
  for (char c : s) {
    if (special(c)) *out++ = '\\';
    *out++ = c;
  }
  keepReachable(textH);
  return h;
}
