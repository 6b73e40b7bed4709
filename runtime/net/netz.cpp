// The netz module's exports: options, methods, the request forms and the response records.
#include "net/netz.h"

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/listmap.h"
#include "core/fehler.h"
#include "core/init.h"
#include "core/utf8.h"
#include "data/json.h"
#include "text/graphem.h"
#include "tolvo/netz.h"

namespace {

// The option keys the netz exports accept, each value checked by netzKey.
const OptionenModul netzModul{
    "netz",
    {"header", "parameter", "zeitlimit_ms", "folge_redirects", "ca_datei", "tls_pruefen"},
    ""};

// The only methods accepted after netzParseMethod maps the given text with utf8MapCase.
const char *const netzAllowedMethods[] = {"GET",   "POST", "PUT",    "DELETE",
                                          "PATCH", "HEAD", "OPTIONS"};

// Returns an empty string when the value is accepted, otherwise the message to raise. For header
// and parameter, the message comes from boxedKarteAsTextMap through err. Keys not matched above
// reach the boolean branch; with netzModul's list, those are folge_redirects and tls_pruefen.
std::string netzKey(void *o, const char *fn, std::string_view key, const boxedValuePayload *v) {
  auto *opts = static_cast<NetzOpts *>(o);
  const char *kind = innerTagName(v->inner);
  std::string err;
  if (key == "header" || key == "parameter") {
    bool header = key == "header";
    if (v->inner != IVKarte)
      return fmt::format("netz.{}: {} muss karte sein, bekam {}", fn, key, kind);
    boxedKarteAsTextMap("netz", fn, header ? "header" : "parameter", v, header,
                        header ? &opts->header : &opts->parameter, &err);
    return err;
  }
  if (key == "zeitlimit_ms") {
    if (v->inner != IVGanz)
      return fmt::format("netz.{}: zeitlimit_ms muss ganz sein, bekam {}", fn, kind);
    // The limit must be positive, so 0 and negative values are rejected.
    if (v->ganzVal <= 0)
      return fmt::format("netz.{}: zeitlimit_ms muss > 0 sein, bekam {}", fn, v->ganzVal);
    opts->zeitlimitMs = v->ganzVal;
    return {};
  }
  if (key == "ca_datei") {
    if (v->inner != IVText)
      return fmt::format("netz.{}: ca_datei muss text sein, bekam {}", fn, kind);
    opts->caDatei = std::string(lookupString(v->textHandle));
    return {};
  }
  // folge_redirects, tls_pruefen
  if (v->inner != IVBool)
    return fmt::format("netz.{}: {} muss wahrheit sein, bekam {}", fn, key, kind);
  if (key == "folge_redirects") opts->folgeRedirects = v->boolVal != 0;
  else opts->tlsPruefen = v->boolVal != 0;
  return {};
}

bool netzParseMethod(const char *fn, uintptr_t rawH, std::string *method, std::string *err) {
  std::string_view raw = lookupString(rawH);
  *method = utf8MapCase(raw, true);
  for (const char *m : netzAllowedMethods)
    if (*method == m) return true;
  *err = fmt::format("netz.{}: unbekannte HTTP-Methode {}", fn, quoteText(raw));
  return false;
}

// The header map of the response: raw text values under lower-case names.
uintptr_t buildResponseHeaderHandle(const TextPairs &headers) {
  if (headers.empty()) return mapCreate();
  std::vector<std::pair<std::string, TypedItem>> entries;
  entries.reserve(headers.size());
  for (const auto &h : headers) entries.emplace_back(h.first, TypedItem::handle(0));
  uintptr_t m = registerMap(entries);
  if (m == 0) return 0;
  // Each value goes straight into the scanned value slots of the map this frame holds.
  for (size_t i = 0; i < headers.size(); ++i) {
    uintptr_t v = registerString(headers[i].second);
    if (v == 0) return 0;
    mapObj(m)->values[i] = v;
  }
  return m;
}

// The registered response record of the result; 0 (with the message raised) when out of memory.
uintptr_t netzAntwort(const char *fn, const NetzResult &r, int64_t line, int64_t col) {
  antwortPayload p{};
  p.status = r.status;
  p.dauerMs = r.dauerMs;
  // Only statuses 200 through 299 count as successful.
  p.erfolgreich = r.status >= 200 && r.status <= 299 ? 1 : 0;
  // The payload lives in this frame, so the collector sees each handle as it is made.
  char *dst;
  // Each handle is made only when the one before succeeded, so one failure leaves every later
  // handle 0. Example: a body of maxRecordBytes or more gives no bytes handle. Header, url and
  // record are then skipped, and the memory error is raised.
  p.bytesHandle = static_cast<int64_t>(r.body.size()) < maxRecordBytes()
                      ? registerBytesUninit(static_cast<int64_t>(r.body.size()), &dst)
                      : 0;
  // For an empty body nothing is copied.
  if (p.bytesHandle != 0 && !r.body.empty()) std::memcpy(dst, r.body.data(), r.body.size());
  if (p.bytesHandle != 0) p.headerH = buildResponseHeaderHandle(r.headers);
  if (p.headerH != 0) p.urlHandle = registerString(r.url);
  uintptr_t h = p.urlHandle != 0 ? registerAntwort(p) : 0;
  // This comes after registerAntwort, so the parts stay reachable until the record holds them.
  keepReachable(p.bytesHandle, p.headerH, p.urlHandle);
  if (h == 0) raiseErrorf(line, col, "netz.{}: Speicher erschöpft", fn);
  return h;
}

// The shared course of every export: options, method, body, exchange. False when raised.
bool netzRun(const char *fn, uintptr_t methodH, bool withMethod, uintptr_t urlH,
             const NetzBody &body, uintptr_t optsH, int64_t argCount, int64_t position,
             NetzOpts *opts, NetzResult *r, int64_t line, int64_t col,
             std::string *jsonBody = nullptr, uintptr_t datenH = 0) {
  std::string err, method = "GET";
  if (!optionenParse(netzModul, fn, optsH, argCount, position, opts, netzKey, &err) ||
      (withMethod && !netzParseMethod(fn, methodH, &method, &err))) {
    raiseError(err, line, col);
    return false;
  }
  // pinge always sends HEAD; it passes withMethod false, so it would otherwise send GET.
  if (std::strcmp(fn, "pinge") == 0) method = "HEAD";
  // A copy, so the JSON case can swap in the encoded text. That text lives in the caller's
  // jsonBody, so it stays alive through netzDoRequest.
  NetzBody b = body;
  if (jsonBody != nullptr) {
    if (!encodeBoxedJSON(datenH, false, {}, jsonBody, &err)) {
      raiseError("netz.sende_json: " + err, line, col);
      return false;
    }
    b = {true, *jsonBody};
    // A content-type the caller already gave is kept.
    if (textPairsFind(opts->header, "content-type") == nullptr)
      opts->header.emplace_back("content-type", "application/json; charset=utf-8");
  }
  bool ok = netzDoRequest(fn, method, lookupString(urlH), b, *opts, r, &err);
  // This comes after netzDoRequest, so the url and method texts it read stay alive for the whole
  // request.
  keepReachable(urlH, methodH);
  if (!ok) raiseError(err, line, col);
  return ok;
}

}  // namespace

// ---- Requests -------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_netz_hole(uintptr_t urlH, uintptr_t optsH, int8_t argCount, int64_t line,
                                     int64_t col) {
  rtEnter();
  NetzOpts opts;
  NetzResult r;
  if (!netzRun("hole", 0, false, urlH, {}, optsH, argCount, 2, &opts, &r, line, col)) return 0;
  return netzAntwort("hole", r, line, col);
}

extern "C" uintptr_t tolvo_netz_hole_text(uintptr_t urlH, uintptr_t optsH, int8_t argCount,
                                          int64_t line, int64_t col) {
  rtEnter();
  NetzOpts opts;
  NetzResult r;
  if (!netzRun("hole_text", 0, false, urlH, {}, optsH, argCount, 2, &opts, &r, line, col)) return 0;
  // On a status outside 200 to 299, the error shows the trimmed body cut to its first 80 bytes.
  // Example: a 200-byte body shows 80 bytes followed by "…".
  if (r.status < 200 || r.status > 299) {
    std::string_view snip = utf8TrimWhiteSpace(r.body, true, true);
    std::string s(snip.substr(0, 80));
    if (snip.size() > 80) s += "…";
    raiseErrorf(line, col, "netz.hole_text: Status {} — {}", r.status, quoteText(s));
    return 0;
  }
  if (!textValidUtf8(r.body)) {
    raiseErrorf(line, col, "netz.hole_text: Body ist kein gültiges UTF-8 (länge={} bytes)",
                r.body.size());
    return 0;
  }
  uintptr_t t = registerString(r.body);
  if (t == 0) raiseError("netz.hole_text: Speicher erschöpft", line, col);
  return t;
}

extern "C" int64_t tolvo_netz_pinge(uintptr_t urlH, uintptr_t optsH, int8_t argCount, int64_t line,
                                    int64_t col) {
  rtEnter();
  NetzOpts opts;
  NetzResult r;
  if (!netzRun("pinge", 0, false, urlH, {}, optsH, argCount, 2, &opts, &r, line, col)) return 0;
  // Returns the status of a HEAD request, or 0 when an error was raised.
  return r.status;
}

extern "C" uintptr_t tolvo_netz_sende(uintptr_t methodH, uintptr_t urlH, uintptr_t bodyH,
                                      uintptr_t optsH, int8_t argCount, int64_t line, int64_t col) {
  rtEnter();
  NetzOpts opts;
  NetzResult r;
  bool ok = netzRun("sende", methodH, true, urlH, {true, lookupString(bodyH)}, optsH, argCount, 4,
                    &opts, &r, line, col);
  // The body text came from lookupString, so its handle is kept reachable until the request is
  // done.
  keepReachable(bodyH);
  return ok ? netzAntwort("sende", r, line, col) : 0;
}

extern "C" uintptr_t tolvo_netz_sende_bytes(uintptr_t methodH, uintptr_t urlH, uintptr_t bodyH,
                                            uintptr_t optsH, int8_t argCount, int64_t line,
                                            int64_t col) {
  rtEnter();
  NetzOpts opts;
  NetzResult r;
  std::string_view b = lookupBytes(bodyH);
  // An empty byte string is sent with the flag cleared, while sende always sets it.
  bool ok = netzRun("sende_bytes", methodH, true, urlH, {!b.empty(), b}, optsH, argCount, 4, &opts,
                    &r, line, col);
  keepReachable(bodyH);
  return ok ? netzAntwort("sende_bytes", r, line, col) : 0;
}

extern "C" uintptr_t tolvo_netz_sende_json(uintptr_t methodH, uintptr_t urlH, uintptr_t datenH,
                                           uintptr_t optsH, int8_t argCount, int64_t line,
                                           int64_t col) {
  rtEnter();
  NetzOpts opts;
  NetzResult r;
  std::string json;
  // The encoded JSON is written into json here, which outlives the request inside netzRun.
  bool ok = netzRun("sende_json", methodH, true, urlH, {}, optsH, argCount, 4, &opts, &r, line, col,
                    &json, datenH);
  keepReachable(datenH);
  return ok ? netzAntwort("sende_json", r, line, col) : 0;
}

// ---- Response records -----------------------------------------------------------------------

namespace {
// The record when h is a response record; 0 and anything else read as no response.
const antwortPayload *antwortOf(uintptr_t h) {
  uint32_t tag;
  // The tag is checked before the lookup, so any other handle reads as no response.
  if (!tagOfHandle(h, &tag) || tag != tolvoTagAntwort) return nullptr;
  return lookupAntwort(h);
}
}  // namespace

extern "C" int64_t tolvo_antwort_status(uintptr_t h) {
  rtEnter();
  const antwortPayload *a = antwortOf(h);
  // Each accessor reads a handle that is not a response as 0.
  return a ? a->status : 0;
}
extern "C" uintptr_t tolvo_antwort_bytes(uintptr_t h) {
  rtEnter();
  const antwortPayload *a = antwortOf(h);
  return a ? a->bytesHandle : 0;
}
extern "C" uintptr_t tolvo_antwort_header(uintptr_t h) {
  rtEnter();
  const antwortPayload *a = antwortOf(h);
  return a ? a->headerH : 0;
}
extern "C" int64_t tolvo_antwort_dauer_ms(uintptr_t h) {
  rtEnter();
  const antwortPayload *a = antwortOf(h);
  return a ? a->dauerMs : 0;
}
extern "C" uintptr_t tolvo_antwort_url(uintptr_t h) {
  rtEnter();
  const antwortPayload *a = antwortOf(h);
  return a ? a->urlHandle : 0;
}
extern "C" int8_t tolvo_antwort_erfolgreich(uintptr_t h) {
  rtEnter();
  const antwortPayload *a = antwortOf(h);
  return a && a->erfolgreich != 0 ? 1 : 0;
}

// Validates and registers the body text once and caches the handle in the record, so later calls
// return it without checking again. The const_cast exists only to write that cache. A body that is
// not valid UTF-8 is never cached and raises on every call.
extern "C" uintptr_t tolvo_antwort_inhalt(uintptr_t h, int64_t line, int64_t col) {
  rtEnter();
  antwortPayload *a = const_cast<antwortPayload *>(antwortOf(h));
  if (a == nullptr) return 0;
  if (a->inhaltCache != 0) return a->inhaltCache;
  std::string_view b = lookupBytes(a->bytesHandle);
  if (!textValidUtf8(b)) {
    raiseErrorf(line, col, "antwort.inhalt: Body ist kein gültiges UTF-8 (länge={} bytes)",
                b.size());
    return 0;
  }
  uintptr_t t = registerString(b);
  if (t == 0) {
    raiseError("antwort.inhalt: Speicher erschöpft", line, col);
    return 0;
  }
  a->inhaltCache = t;
  return t;
}
