// The path module: path texts taken apart and put together lexically, with "/" as the only
// separator; only tolvo_pfad_absolut asks the system (for the working folder).
#include <string>
#include <vector>

#include "core/listmap.h"
#include "core/werte.h"
#include "tolvo/pfad.h"

namespace {
std::string_view pfadLastElement(std::string_view p) {
  if (p.empty()) return ".";
  while (p.size() > 0 && p.back() == '/') p.remove_suffix(1);
  if (p.empty()) return "/";
  return pathLastName(p);
}

std::vector<std::string_view> pfadElements(std::string_view cleaned) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < cleaned.size()) {
    size_t j = cleaned.find('/', i);
    if (j == std::string_view::npos) j = cleaned.size();
    if (j > i) out.push_back(cleaned.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// The lexical way from base to target; false with the detail when there is none.
bool pfadRelative(std::string_view baseIn, std::string_view targetIn, std::string *out) {
  // Both sides are cleaned first, so "a/./b" and "a/b" compare equal and give ".".
  std::string base = pathClean(baseIn), target = pathClean(targetIn);
  if (base == target) {
    *out = ".";
    return true;
  }
  // A base of "." is emptied so that it adds no elements and counts as not rooted.
  if (base == ".") base.clear();
  bool baseRooted = !base.empty() && base[0] == '/';
  bool targetRooted = target[0] == '/';
  std::string failure =
      "Rel: can't make " + std::string(targetIn) + " relative to " + std::string(baseIn);
  // A rooted path and an unrooted one have no lexical way between them.
  if (baseRooted != targetRooted) {
    *out = failure;
    return false;
  }
  std::vector<std::string_view> b = pfadElements(base), t = pfadElements(target);
  size_t i = 0;
  while (i < b.size() && i < t.size() && b[i] == t[i]) ++i;
  // A ".." left in the base after the shared prefix names a folder whose name is unknown, so there
  // is no way back down from it.
  if (i < b.size() && b[i] == "..") {
    *out = failure;
    return false;
  }
  out->clear();
  // One ".." for each base element past the shared prefix, then the rest of the target: base
  // "/a/b/c" and target "/a/d" share one element and give "../../d".
  for (size_t k = i; k < b.size(); ++k) {
    if (k > i) out->push_back('/');
    out->append("..");
  }
  for (size_t k = i; k < t.size(); ++k) {
    // The separator goes in only when something is already written, so a target below the base
    // gives "d", not "/d".
    if (!out->empty()) out->push_back('/');
    out->append(t[k]);
  }
  return true;
}

// An element of the joined list: a text, or the text of a boxed text; anything else is empty.
std::string_view pfadListElement(uintptr_t h) {
  if (h == 0) return {};
  if (recordTag(h) == tolvoTagText) return lookupString(h);
  const boxedValuePayload *b = lookupBoxedValue(h);
  if (b != nullptr && b->inner == IVText) return lookupString(b->textHandle);
  return {};
}
}  // namespace

extern "C" uintptr_t tolvo_pfad_dateiname(uintptr_t pathH) {
  rtEnter();
  return registerString(pfadLastElement(lookupString(pathH)));
}

extern "C" uintptr_t tolvo_pfad_ordner(uintptr_t pathH) {
  rtEnter();
  return registerString(pathDir(lookupString(pathH)));
}

extern "C" uintptr_t tolvo_pfad_erweiterung(uintptr_t pathH) {
  rtEnter();
  return registerString(pathExtension(lookupString(pathH)));
}

extern "C" uintptr_t tolvo_pfad_basisname(uintptr_t pathH) {
  rtEnter();
  std::string_view name = pfadLastElement(lookupString(pathH));
  // The extension's length is cut from the end of the last element, which is a view into the
  // path's text.
  name.remove_suffix(pathExtension(name).size());
  return registerString(name);
}

extern "C" uintptr_t tolvo_pfad_zerlegt(uintptr_t pathH) {
  rtEnter();
  std::string p(lookupString(pathH));
  // Unlike the other functions here, backslashes count as separators; a leading "/" is lost in the
  // split.
  for (char &c : p)
    if (c == '\\') c = '/';
  // The views point into p, which must outlive the list built from them.
  std::vector<std::string_view> parts = pfadElements(p);
  return textBuildListOfViews(parts);
}

extern "C" uintptr_t tolvo_pfad_normalisiert(uintptr_t pathH) {
  rtEnter();
  return registerString(pathClean(lookupString(pathH)));
}

extern "C" uintptr_t tolvo_pfad_absolut(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  std::string_view p = lookupString(pathH);
  // An absolute path never asks the system, so it cannot fail.
  if (!p.empty() && p[0] == '/') return registerString(pathClean(p));
  std::string cwd, detail;
  // Without a working folder the error is raised and 0 returned.
  if (!pathWorkingDir(&cwd, &detail)) {
    raiseErrorf(line, col, "pfad.absolut: {}", detail);
    return 0;
  }
  cwd.push_back('/');
  cwd.append(p);
  return registerString(pathClean(cwd));
}

extern "C" uintptr_t tolvo_pfad_relativ(uintptr_t basisH, uintptr_t zielH, int64_t line,
                                        int64_t col) {
  rtEnter();
  std::string out;
  if (!pfadRelative(lookupString(basisH), lookupString(zielH), &out)) {
    raiseErrorf(line, col, "pfad.relativ: {}", out);
    return 0;
  }
  return registerString(out);
}

extern "C" uintptr_t tolvo_pfad_verbunden(uintptr_t listH) {
  rtEnter();
  // A list whose slots are not handles joins to the empty text.
  if (listKind(listH) != listElemHandle) return registerString({});
  const tolvoListObj *l = listObj(listH);
  std::string joined;
  bool started = false;
  for (int64_t i = 0; i < l->len; ++i) {
    std::string_view e = pfadListElement(static_cast<uintptr_t>(l->dataPtr[i]));
    // Leading empty elements are skipped so the result does not start with "/"; empty ones after
    // the first text still add a separator.
    if (!started && e.empty()) continue;
    if (started) joined.push_back('/');
    joined.append(e);
    started = true;
  }
  // When every element is empty the result is the empty text, not ".".
  return registerString(started ? pathClean(joined) : std::string());
}

extern "C" int8_t tolvo_pfad_ist_absolut(uintptr_t pathH) {
  rtEnter();
  std::string_view p = lookupString(pathH);
  return !p.empty() && p[0] == '/' ? 1 : 0;
}

extern "C" int8_t tolvo_pfad_ist_relativ(uintptr_t pathH) {
  rtEnter();
  // The exact complement of tolvo_pfad_ist_absolut, so the empty text counts as relative.
  return tolvo_pfad_ist_absolut(pathH) ? 0 : 1;
}
