// One HTTP exchange on libcurl: the URL and its query, the request headers, our own redirect
// loop, the overall time limit, and the final response read into plain memory.
//
// libcurl follows no redirect itself: the loop here reads each Location, decides the method
// of every hop, allows only http and https, counts the requests, and keeps the caller's
// credentials from every other origin. It never uses a proxy (not even one named in the
// environment) and always verifies TLS; "ca_datei" adds certificates to the trusted set.
#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/fdio.h"
#include "core/fehler.h"
#include "core/lazy.h"
#include "core/utf8.h"
#include "net/netz.h"
#include "os/datei_sys.h"
#include "text/graphem.h"

int64_t netzMaxBodyBytes = int64_t{1} << 30;

namespace {

// Far beyond any set of certificates; the TLS library takes a length that fits an int.
constexpr size_t netzMaxTrustedBytes = size_t{64} << 20;

using Clock = std::chrono::steady_clock;

void netzGlobalInit() {
  static const bool done = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)done;
}

// ---- URLs -----------------------------------------------------------------------------------

// libcurl's URL calls answer a failed allocation like a missing part or a bad URL; read so, it
// would drop a query or refuse a good URL. It ends the call for want of memory instead.
CURLUcode urlOk(CURLUcode rc) {
  if (rc == CURLUE_OUT_OF_MEMORY) throw std::bad_alloc();
  return rc;
}

struct UrlHandle {
  CURLU *u = curl_url();
  UrlHandle() {
    if (u == nullptr) throw std::bad_alloc();
  }
  ~UrlHandle() { curl_url_cleanup(u); }
  UrlHandle(const UrlHandle &) = delete;
  UrlHandle &operator=(const UrlHandle &) = delete;
  std::string get(CURLUPart part) const {
    char *s = nullptr;
    if (urlOk(curl_url_get(u, part, &s, 0)) != CURLUE_OK || s == nullptr) return {};
    std::string r(s);
    curl_free(s);
    return r;
  }
};

bool schemeAllowed(const std::string &scheme) {
  std::string s = utf8MapCase(scheme, false);
  return s == "http" || s == "https";
}

// The scheme of a URI reference (RFC 3986 3.1); empty for a relative reference.
std::string_view uriScheme(std::string_view ref) {
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (ref.empty() || !alpha(ref[0])) return {};
  for (size_t i = 1; i < ref.size(); ++i) {
    char c = ref[i];
    if (c == ':') return ref.substr(0, i);
    if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  return {};
}

// Where the part after the authority begins, or npos when the reference has no authority.
size_t uriAuthorityEnd(std::string_view ref) {
  std::string_view scheme = uriScheme(ref);
  size_t at = scheme.empty() ? 0 : scheme.size() + 1;
  if (ref.substr(at, 2) != "//") return std::string_view::npos;
  size_t end = ref.find_first_of("/?#", at + 2);
  return end == std::string_view::npos ? ref.size() : end;
}

// Whether the reference has an authority naming a host. An http or https URL needs one: the
// URL parser of libcurl would read a host out of "http:///h" or "http:/h" instead.
bool uriHasHost(std::string_view ref) {
  size_t end = uriAuthorityEnd(ref);
  if (end == std::string_view::npos) return false;
  std::string_view scheme = uriScheme(ref);
  size_t start = (scheme.empty() ? 0 : scheme.size() + 1) + 2;
  std::string_view authority = ref.substr(start, end - start);
  size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (!authority.empty() && authority.front() == '[') return authority.find(']') > 1;
  return !authority.empty() && authority.front() != ':';
}

bool hasControlByte(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// The reference with its bytes beyond ASCII after the authority (and its blanks, when asked)
// escaped with upper-case hex digits (RFC 3986 2.1), so that the URL handed to libcurl is the
// one it sends: it would escape them itself, in lower case. A host name stays as written.
std::string uriEscapeBytes(std::string_view ref, bool blanks) {
  static const char hex[] = "0123456789ABCDEF";
  size_t from = uriAuthorityEnd(ref);
  if (from == std::string_view::npos) {
    std::string_view scheme = uriScheme(ref);
    from = scheme.empty() ? 0 : scheme.size() + 1;
  }
  std::string out(ref.substr(0, from));
  for (unsigned char c : ref.substr(from)) {
    if (c >= 0x80 || (blanks && c == ' ')) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Scheme, host and port (the scheme's own when the URL names none): what a server is.
struct Origin {
  std::string scheme, host, port;
  bool operator==(const Origin &) const = default;
};

Origin originOf(const UrlHandle &url) {
  Origin o{utf8MapCase(url.get(CURLUPART_SCHEME), false),
           utf8MapCase(url.get(CURLUPART_HOST), false),
           {}};
  char *s = nullptr;
  if (urlOk(curl_url_get(url.u, CURLUPART_PORT, &s, CURLU_DEFAULT_PORT)) == CURLUE_OK &&
      s != nullptr)
    o.port = s;
  curl_free(s);
  return o;
}

// The URL text with its query replaced. Written here, because setting the query through
// libcurl's URL interface turns its upper-case escapes into lower-case ones.
std::string urlWithQuery(const UrlHandle &url, const std::string &query) {
  char *frag = nullptr;
  bool hasFragment =
      urlOk(curl_url_get(url.u, CURLUPART_FRAGMENT, &frag, 0)) == CURLUE_OK && frag != nullptr;
  std::string fragment = hasFragment ? frag : "";
  curl_free(frag);
  urlOk(curl_url_set(url.u, CURLUPART_QUERY, nullptr, 0));
  urlOk(curl_url_set(url.u, CURLUPART_FRAGMENT, nullptr, 0));
  std::string s = url.get(CURLUPART_URL);
  if (!query.empty()) s += "?" + query;
  if (hasFragment) s += "#" + fragment;
  return s;
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string formDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size() && hexDigit(s[i + 1]) >= 0 &&
               hexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(hexDigit(s[i + 1]) * 16 + hexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

void formEncodeTo(std::string &out, std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

// The query with each parameter's values replaced by its one value, sorted by name.
std::string mergeQuery(std::string_view query, const TextPairs &parameter) {
  std::vector<std::pair<std::string, std::vector<std::string>>> names;
  auto slot = [&](const std::string &name) -> std::vector<std::string> & {
    for (auto &n : names)
      if (n.first == name) return n.second;
    names.emplace_back(name, std::vector<std::string>{});
    return names.back().second;
  };
  size_t at = 0;
  while (at <= query.size() && !query.empty()) {
    size_t amp = query.find('&', at);
    std::string_view piece =
        query.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at);
    if (!piece.empty()) {
      size_t eq = piece.find('=');
      std::string name = formDecode(piece.substr(0, eq));
      std::string value =
          eq == std::string_view::npos ? std::string() : formDecode(piece.substr(eq + 1));
      slot(name).push_back(std::move(value));
    }
    if (amp == std::string_view::npos) break;
    at = amp + 1;
  }
  for (const auto &p : parameter) slot(p.first) = {p.second};
  std::stable_sort(names.begin(), names.end(),
                   [](const auto &a, const auto &b) { return a.first < b.first; });
  std::string out;
  for (const auto &n : names) {
    for (const auto &v : n.second) {
      if (!out.empty()) out += '&';
      formEncodeTo(out, n.first);
      out += '=';
      formEncodeTo(out, v);
    }
  }
  return out;
}

// ---- Request headers ------------------------------------------------------------------------

std::string canonicalHeaderName(std::string_view name) {
  std::string s(name);
  bool up = true;
  for (char &c : s) {
    if (c >= 'a' && c <= 'z' && up) c = static_cast<char>(c - 32);
    else if (c >= 'A' && c <= 'Z' && !up) c = static_cast<char>(c + 32);
    up = c == '-';
  }
  return s;
}

bool headerNameValid(std::string_view n) {
  if (n.empty()) return false;
  for (unsigned char c : n)
    if (c <= 0x20 || c >= 0x7F || c == ':' || std::strchr("\"(),/;<=>?@[\\]{}", c) != nullptr)
      return false;
  return true;
}
bool headerValueValid(std::string_view v) {
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  return true;
}

struct HeaderList {
  curl_slist *list = nullptr;
  ~HeaderList() { clear(); }
  void clear() {
    curl_slist_free_all(list);
    list = nullptr;
  }
  bool add(const std::string &line) {
    curl_slist *n = curl_slist_append(list, line.c_str());
    if (n == nullptr) return false;
    list = n;
    return true;
  }
};

// What is meant for the first server alone (lower case): the caller's credentials, and a Host
// that names it; never sent to another one.
bool isFirstOriginHeader(std::string_view name) {
  return name == "authorization" || name == "proxy-authorization" || name == "cookie" ||
         name == "host";
}

// The message framing is the body's own: a length of the caller's would let the server read
// the rest of the body as a request of its own.
bool isFramingHeader(std::string_view name) {
  return name == "content-length" || name == "transfer-encoding";
}

// What describes a body, left out once a redirect has turned the request into a GET without
// one (RFC 9110 15.4).
bool isBodyHeader(std::string_view name) {
  return name == "content-type" || name == "content-encoding" || name == "content-language" ||
         name == "content-location" || name == "digest";
}

// What one request of the chain is sent of the caller's headers.
struct HeaderScope {
  bool withBody = false;    // libcurl's own content type has to be suppressed
  bool firstOrigin = true;  // the chain has not left the first request's origin
  bool bodyKept = true;     // no redirect has dropped the body
};

// The request's header lines for the scope; false with the cause when a name or value cannot
// be sent.
bool buildHeaders(const NetzOpts &opts, const HeaderScope &scope, HeaderList *h,
                  std::string *cause) {
  TextPairs lines{{"User-Agent", "tolvo-netz/0.3"}};
  for (const auto &p : opts.header) {
    if (!headerNameValid(p.first)) {
      *cause = fmt::format("ungültiger Header-Name {}", quoteText(p.first));
      return false;
    }
    if (!headerValueValid(p.second)) {
      *cause = fmt::format("ungültiger Wert für Header {}", quoteText(p.first));
      return false;
    }
    if (isFramingHeader(p.first)) {
      *cause =
          fmt::format("Header {} nicht erlaubt: die Länge der Nachricht ergibt sich aus dem Body",
                      quoteText(p.first));
      return false;
    }
    if (!scope.firstOrigin && isFirstOriginHeader(p.first)) continue;
    if (!scope.bodyKept && isBodyHeader(p.first)) continue;
    std::string name = canonicalHeaderName(p.first);
    bool replaced = false;
    for (auto &l : lines)
      if (l.first == name) l.second = p.second, replaced = true;
    if (!replaced) lines.emplace_back(std::move(name), p.second);
  }
  // libcurl's own defaults, which the program did not ask for.
  const char *drop[] = {"Accept", "Expect", scope.withBody ? "Content-Type" : nullptr};
  h->clear();
  for (const char *d : drop)
    if (d != nullptr && textPairsFind(lines, d) == nullptr) h->add(std::string(d) + ":");
  for (const auto &l : lines)
    if (!h->add(l.second.empty() ? l.first + ";" : l.first + ": " + l.second)) {
      *cause = "Speicher erschöpft";
      return false;
    }
  return true;
}

// ---- The transfer ---------------------------------------------------------------------------

// Of a redirect that is followed this much of its body is read, so that a short one leaves
// the connection ready for the next request; a longer one, or one that is slow to come, is
// cut off: it is not the result.
constexpr size_t netzRedirectBodyBytes = 16 * 1024;
constexpr auto netzRedirectBodyWait = std::chrono::milliseconds(200);

bool isRedirect(int64_t s) { return s == 301 || s == 302 || s == 303 || s == 307 || s == 308; }

struct Transfer {
  NetzBytes body;
  TextPairs headers;
  std::string location;  // the first Location of the response, as received
  bool hasLocation = false;
  size_t lastHeader = SIZE_MAX;  // the entry a folded line continues
  bool lastIsLocation = false;
  int64_t status = 0;
  bool expectBody = true;    // false for HEAD: its Content-Length describes a body not sent
  bool follow = false;       // redirects are followed
  bool redirecting = false;  // the head is that of a redirect to follow: its body is skipped
  bool redirectCut = false;  // ... and was cut off, which ends the response as well
  size_t redirectBytes = 0;
  bool headDone = false;
  bool tooBig = false;
  bool badLength = false;
  bool timedOut = false;
  bool noMemory = false;
  std::string requestLine;  // the first line libcurl sent, "GET /pfad?frage HTTP/1.1"
  bool requestSeen = false;
  Clock::time_point deadline, headAt;
  // What a callback threw: caught there, so that it never passes through libcurl's frames, and
  // thrown again once curl_easy_perform has returned.
  std::exception_ptr fault;
};

// Runs a libcurl callback's body; a throw ends the transfer (0 is a write error to libcurl).
template <typename F>
size_t netzCallback(Transfer *t, F body) noexcept {
  try {
    return body();
  } catch (...) {
    t->fault = std::current_exception();
    return 0;
  }
}

// The body length the head declares: true with *len (saturated at the largest int64) when
// every Content-Length value (repeated headers are joined with ", ") names the same number;
// false otherwise, with *conflict set when two values differ.
bool declaredLength(std::string_view joined, int64_t *len, bool *conflict) {
  bool any = false, numeric = true, differ = false;
  int64_t first = 0;
  std::string_view firstText;
  while (true) {
    size_t comma = joined.find(',');
    std::string_view v = joined.substr(0, comma);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    int64_t n = 0;
    bool digits = !v.empty();
    for (char c : v) {
      if (c < '0' || c > '9') {
        digits = false;
        break;
      }
      n = n > (std::numeric_limits<int64_t>::max() - (c - '0')) / 10
              ? std::numeric_limits<int64_t>::max()
              : n * 10 + (c - '0');
    }
    if (!any) first = n, firstText = v;
    else if (digits && numeric ? n != first : v != firstText) differ = true;
    numeric = numeric && digits;
    any = true;
    if (comma == std::string_view::npos) break;
    joined.remove_prefix(comma + 1);
  }
  *conflict = differ;
  *len = first;
  return numeric && !differ;
}

// At the end of a final response's head, what it declares about its body: a length beyond
// the bound is refused before any of it is read, and so are differing lengths (RFC 9112
// 6.3), which leave the end of the body in doubt.
bool headAcceptable(Transfer *t) {
  if (!t->expectBody || t->status == 204 || t->status == 304) return true;
  if (textPairsFind(t->headers, "transfer-encoding") != nullptr) return true;
  const std::string *cl = textPairsFind(t->headers, "content-length");
  if (cl == nullptr) return true;
  int64_t len = 0;
  bool conflict = false;
  if (declaredLength(*cl, &len, &conflict)) {
    if (len > netzMaxBodyBytes) t->tooBig = true;
  } else if (conflict) {
    t->badLength = true;
  }
  return !t->tooBig && !t->badLength;
}

// Blanks and tabs off both ends.
std::string_view trimBlanks(std::string_view v) {
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// At the end of a head: a redirect that is followed has its body skipped, and one declaring
// more than we read of it is cut off at once; any other head is checked for its body.
bool headEnded(Transfer *t) {
  t->redirecting = t->follow && isRedirect(t->status) && t->hasLocation && !t->location.empty();
  if (!t->redirecting) return headAcceptable(t);
  const std::string *cl = textPairsFind(t->headers, "content-length");
  int64_t len = 0;
  bool conflict = false;
  if (textPairsFind(t->headers, "transfer-encoding") == nullptr && cl != nullptr &&
      (!declaredLength(*cl, &len, &conflict) || len > int64_t{netzRedirectBodyBytes})) {
    t->redirectCut = true;
    return false;
  }
  return true;
}

size_t headerLine(Transfer *t, char *data, size_t size, size_t n) {
  std::string_view line(data, size * n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.substr(0, 5) == "HTTP/") {
    // A new response (after an interim 1xx one): only the last counts.
    t->headers.clear();
    t->body.clear();
    t->location.clear();
    t->hasLocation = t->lastIsLocation = false;
    t->lastHeader = SIZE_MAX;
    t->headDone = false;
    size_t sp = line.find(' ');
    t->status =
        sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
  } else if (line.empty()) {
    if (t->status >= 200) {
      t->headDone = true;
      t->headAt = Clock::now();
      if (!headEnded(t)) return 0;
    }
  } else if (line.front() == ' ' || line.front() == '\t') {
    // A folded line goes on with the value before it, the fold read as one blank (RFC 9112 5.2).
    std::string_view more = trimBlanks(line);
    if (t->lastHeader < t->headers.size() && !more.empty()) {
      for (std::string *v :
           {&t->headers[t->lastHeader].second, t->lastIsLocation ? &t->location : nullptr}) {
        if (v == nullptr) continue;
        if (!v->empty() && v->back() != ' ') *v += ' ';
        *v += more;
      }
    }
  } else {
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
      std::string name = utf8MapCase(trimBlanks(line.substr(0, colon)), false);
      std::string_view value = trimBlanks(line.substr(colon + 1));
      t->lastIsLocation = name == "location" && !t->hasLocation;
      if (t->lastIsLocation) {
        t->location = value;
        t->hasLocation = true;
      }
      t->lastHeader = t->headers.size();
      for (size_t i = 0; i < t->headers.size(); ++i) {
        if (t->headers[i].first == name) {
          t->headers[i].second += ", ";
          t->headers[i].second += value;
          t->lastHeader = i;
          break;
        }
      }
      if (t->lastHeader == t->headers.size())
        t->headers.emplace_back(std::move(name), std::string(value));
    }
  }
  return size * n;
}

size_t onHeader(char *data, size_t size, size_t n, void *user) {
  auto *t = static_cast<Transfer *>(user);
  return netzCallback(t, [&] { return headerLine(t, data, size, n); });
}

// Also watches the time limit: a compressed body is expanded inside libcurl, between its own
// looks at the clock, and a small one can keep it busy for many seconds.
size_t bodyPiece(Transfer *t, char *data, size_t size, size_t n) {
  size_t len = size * n;
  if (Clock::now() >= t->deadline) {
    t->timedOut = true;
    return 0;
  }
  if (t->redirecting) {
    t->redirectBytes += len;
    if (t->redirectBytes <= netzRedirectBodyBytes) return len;
    t->redirectCut = true;
    return 0;
  }
  if (static_cast<int64_t>(t->body.size() + len) > netzMaxBodyBytes) {
    t->tooBig = true;
    return 0;
  }
  if (!t->body.append(data, len, static_cast<size_t>(netzMaxBodyBytes))) {
    t->noMemory = true;
    return 0;
  }
  return len;
}

size_t onBody(char *data, size_t size, size_t n, void *user) {
  auto *t = static_cast<Transfer *>(user);
  return netzCallback(t, [&] { return bodyPiece(t, data, size, n); });
}

// Keeps the request line libcurl sends.
int onDebug(CURL *, curl_infotype type, char *data, size_t n, void *user) {
  auto *t = static_cast<Transfer *>(user);
  if (type != CURLINFO_HEADER_OUT || t->requestSeen) return 0;
  std::string_view head(data, n);
  netzCallback(t, [&] {
    t->requestLine = head.substr(0, head.find("\r\n"));
    t->requestSeen = true;
    return size_t{0};
  });
  return 0;
}

// Whether the request line asks for the URL's path and query. libcurl answers a failed
// allocation while it takes the URL apart by sending the request without its query, and reports
// success; such a request counts as failed for want of memory.
bool sentWhatWasAsked(const std::string &requestLine, std::string_view url) {
  size_t from = url.find("://");
  size_t path = url.find('/', from == std::string_view::npos ? 0 : from + 3);
  std::string_view want = path == std::string_view::npos ? "/" : url.substr(path);
  want = want.substr(0, want.find('#'));
  size_t a = requestLine.find(' ');
  size_t b = a == std::string::npos ? a : requestLine.find(' ', a + 1);
  return b != std::string::npos && std::string_view(requestLine).substr(a + 1, b - a - 1) == want;
}

// A redirect's body that is slow to come is not waited for.
int onProgress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto *t = static_cast<Transfer *>(user);
  if (!t->redirecting || Clock::now() - t->headAt < netzRedirectBodyWait) return 0;
  t->redirectCut = true;
  return 1;
}

// Adds the certificates and revocation lists of the "ca_datei" text to the connection's trusted
// set. The file was read once before the first request, so what is trusted is what was checked.
CURLcode addTrustedPem(CURL *, void *sslctx, void *pem) {
  const std::string &text = *static_cast<const std::string *>(pem);
  X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslctx));
  BIO *bio = BIO_new_mem_buf(text.data(), static_cast<int>(text.size()));
  STACK_OF(X509_INFO) *infos =
      bio != nullptr ? PEM_X509_INFO_read_bio(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  bool ok = infos != nullptr;
  int count = 0;
  for (int i = 0; ok && i < sk_X509_INFO_num(infos); ++i) {
    X509_INFO *info = sk_X509_INFO_value(infos, i);
    if (info->x509 != nullptr) ok = X509_STORE_add_cert(store, info->x509) == 1, ++count;
    if (ok && info->crl != nullptr) ok = X509_STORE_add_crl(store, info->crl) == 1, ++count;
  }
  sk_X509_INFO_pop_free(infos, X509_INFO_free);
  return ok && count > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

struct Easy {
  CURL *c = curl_easy_init();
  ~Easy() { curl_easy_cleanup(c); }
};

// Start plus the limit, or the clock's last moment when the sum lies beyond it.
Clock::time_point deadlineAfter(Clock::time_point start, int64_t ms) {
  int64_t room =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - start)
          .count();
  return ms >= room ? Clock::time_point::max() : start + std::chrono::milliseconds(ms);
}

// ---- The exchange ---------------------------------------------------------------------------

// What one call keeps from hop to hop.
struct Exchange {
  const char *fn = nullptr;
  const NetzOpts *opts = nullptr;
  std::string first;    // the first request's URL as sent
  Origin origin;        // its origin, the only one that is sent the caller's credentials
  std::string trusted;  // the text of "ca_datei"
  Easy easy;
  HeaderScope scope;
  HeaderList headers;  // of the scope
  Clock::time_point start, deadline;
  char errbuf[CURL_ERROR_SIZE];
};

// One request of the chain.
struct Hop {
  std::string url, method;
  NetzBody body;
};

enum class HopNext { result, follow, refused };

// The URL checks and the query merge: the first request's URL as it is sent, and its origin.
bool netzFirstUrl(Exchange *x, std::string_view urlText, std::string *err) {
  UrlHandle url;
  std::string urlStr = uriEscapeBytes(urlText, false);
  if (url.u == nullptr || urlStr.find('\0') != std::string::npos ||
      !schemeAllowed(std::string(uriScheme(urlText))) || !uriHasHost(urlText) ||
      urlOk(curl_url_set(url.u, CURLUPART_URL, urlStr.c_str(), CURLU_NON_SUPPORT_SCHEME)) !=
          CURLUE_OK ||
      !schemeAllowed(url.get(CURLUPART_SCHEME))) {
    *err = fmt::format("netz.{}: ungültige URL {}", x->fn, quoteText(netzMaskUrl(urlText)));
    return false;
  }
  x->origin = originOf(url);
  const TextPairs &parameter = x->opts->parameter;
  x->first = parameter.empty() ? url.get(CURLUPART_URL)
                               : urlWithQuery(url, mergeQuery(url.get(CURLUPART_QUERY), parameter));
  return true;
}

// The "ca_datei" text, read once: opened without waiting (a pipe without a writer would hold
// the open up past any time limit), and only a regular file. "" or the cause.
std::string netzReadTrusted(const std::string &path, std::string *text) {
  int fd = dateiOpen(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return systemErrorText("open", path, errno);
  struct stat st;
  std::string cause;
  if (::fstat(fd, &st) != 0) cause = systemErrorText("stat", path, errno);
  else if (!S_ISREG(st.st_mode))
    cause = fmt::format("{} ist keine reguläre Datei", quoteText(path));
  char buf[16384];
  while (cause.empty()) {
    ssize_t n = fdRead(fd, buf, sizeof buf);
    if (n < 0) cause = systemErrorText("read", path, errno);
    if (n <= 0) break;
    if (text->size() + static_cast<size_t>(n) > netzMaxTrustedBytes)
      cause = fmt::format("{} ist zu groß", quoteText(path));
    else text->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return cause;
}

// What every hop shares: the client, the request headers and the trusted certificates.
bool netzPrepare(Exchange *x, const std::string &method, bool withBody, std::string *err) {
  std::string cause;
  x->scope.withBody = withBody;
  if (x->easy.c == nullptr) cause = "Speicher erschöpft";
  else buildHeaders(*x->opts, x->scope, &x->headers, &cause);
  if (!cause.empty()) {
    *err = fmt::format("netz.{}: Anfrage konnte nicht gebaut werden: {}", x->fn, cause);
    return false;
  }
  const std::string &ca = x->opts->caDatei;
  if (!ca.empty()) {
    cause = netzReadTrusted(ca, &x->trusted);
    if (!cause.empty()) {
      *err = fmt::format("netz.{}: {} {}: ca_datei: {}", x->fn, method,
                         quoteText(netzMaskUrl(x->first)), cause);
      return false;
    }
  }
  return true;
}

// Sets the client up for one hop and makes its request with what is left of the time limit.
CURLcode netzRunHop(Exchange *x, const Hop &hop, Transfer *t) {
  CURL *c = x->easy.c;
  const NetzOpts &opts = *x->opts;
  curl_easy_reset(c);
  x->errbuf[0] = 0;
  // Rounded up: libcurl is not to give up before the deadline.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(x->deadline - Clock::now()).count();
  curl_easy_setopt(c, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, x->errbuf);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(left > 0 ? left : 1));
  curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!opts.caDatei.empty()) {
    curl_easy_setopt(c, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, addTrustedPem);
    curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, &x->trusted);
  }
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, x->headers.list);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, t);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, t);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, onDebug);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, t);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  if (hop.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (hop.method == "GET" && !hop.body.present) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    if (hop.body.present) {
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, hop.body.bytes.data());
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(hop.body.bytes.size()));
    }
  }
  *t = Transfer{};
  t->expectBody = hop.method != "HEAD";
  t->follow = opts.folgeRedirects;
  t->deadline = x->deadline;
  if (left <= 0) return CURLE_OPERATION_TIMEDOUT;
  CURLcode rc = curl_easy_perform(c);
  if (t->fault) std::rethrow_exception(std::exchange(t->fault, nullptr));
  if (t->requestSeen && !sentWhatWasAsked(t->requestLine, hop.url)) {
    t->noMemory = true;
    return CURLE_OUT_OF_MEMORY;
  }
  return rc;
}

// True when the hop ended with a whole response (or a redirect's head); otherwise false with
// the message.
bool netzHopEnded(const Exchange &x, const Hop &hop, const Transfer &t, CURLcode rc,
                  std::string *err) {
  const char *fn = x.fn;
  std::string shown = quoteText(netzMaskUrl(hop.url));
  if (t.redirectCut && !t.noMemory) return true;
  if (t.tooBig) {
    *err = fmt::format("netz.{}: Antwort zu groß (mehr als 1 GiB)", fn);
  } else if (t.noMemory || rc == CURLE_OUT_OF_MEMORY) {
    *err = fmt::format("netz.{}: Speicher erschöpft", fn);
  } else if (t.badLength) {
    *err = fmt::format("netz.{}: {} {}: widersprüchliche Content-Length in der Antwort", fn,
                       hop.method, shown);
  } else if (t.timedOut || rc != CURLE_OK) {
    std::string why;
    if (t.timedOut || rc == CURLE_OPERATION_TIMEDOUT) {
      // libcurl counts the time of this request alone; the limit is the whole call's.
      auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - x.start).count();
      why = fmt::format("Operation timed out after {} milliseconds with {} bytes received", ms,
                        t.body.size());
    } else {
      why = x.errbuf[0] != 0 ? std::string(x.errbuf) : std::string(curl_easy_strerror(rc));
    }
    if (t.headDone)
      *err = fmt::format("netz.{}: Body-Read-Fehler: {} {}: {}", fn, hop.method, shown, why);
    else *err = fmt::format("netz.{}: {} {}: {}", fn, hop.method, shown, why);
  } else {
    return true;
  }
  return false;
}

// The URL a Location leads to from base, or the cause why it is not followed. An absolute
// one is read as RFC 3986 says, a relative one is resolved against base; blanks and bytes
// beyond ASCII are escaped first, as browsers do.
std::string netzResolveLocation(const std::string &base, std::string_view location,
                                std::string *next) {
  const char *invalid = "Weiterleitung auf ungültige URL";
  if (hasControlByte(location)) return invalid;
  std::string_view scheme = uriScheme(location);
  if (!scheme.empty() && !schemeAllowed(std::string(scheme)))
    return "Weiterleitung nur auf http oder https erlaubt";
  if ((!scheme.empty() || location.substr(0, 2) == "//") && !uriHasHost(location)) return invalid;
  std::string escaped = uriEscapeBytes(location, true);
  UrlHandle nu;
  if (nu.u == nullptr ||
      (scheme.empty() && urlOk(curl_url_set(nu.u, CURLUPART_URL, base.c_str(), 0)) != CURLUE_OK) ||
      urlOk(curl_url_set(nu.u, CURLUPART_URL, escaped.c_str(), 0)) != CURLUE_OK)
    return invalid;
  *next = nu.get(CURLUPART_URL);
  if (!schemeAllowed(nu.get(CURLUPART_SCHEME)))
    return "Weiterleitung nur auf http oder https erlaubt";
  return {};
}

// The redirect decision for the response of the hops-th request: follow it (with *hop now the
// next request), take the response as the result, or refuse the redirect with the message.
HopNext netzRedirect(Exchange *x, const Transfer &t, int hops, Hop *hop, std::string *err) {
  const char *fn = x->fn;
  if (!t.redirecting) return HopNext::result;
  std::string target;
  std::string cause = netzResolveLocation(hop->url, t.location, &target);
  std::string shown = quoteText(netzMaskUrl(cause.empty() ? target : t.location));
  if (hops >= netzDefaultMaxHops) {
    *err = fmt::format("netz.{}: {} {}: zu viele Redirects (>{}) ab {}", fn, hop->method, shown,
                       netzDefaultMaxHops, netzMaskUrl(x->first));
    return HopNext::refused;
  }
  if (!cause.empty()) {
    *err = fmt::format("netz.{}: {} {}: {}", fn, hop->method, shown, cause);
    return HopNext::refused;
  }
  HeaderScope scope = x->scope;
  if (t.status != 307 && t.status != 308 && hop->method != "HEAD") {
    if (hop->method != "GET" || hop->body.present) scope.bodyKept = false;
    hop->method = "GET";
    hop->body = {};
    scope.withBody = false;
  }
  // Once the chain has left the first origin, the credentials stay behind, even on the way back.
  UrlHandle nu;
  if (urlOk(curl_url_set(nu.u, CURLUPART_URL, target.c_str(), 0)) != CURLUE_OK ||
      originOf(nu) != x->origin)
    scope.firstOrigin = false;
  if (scope.withBody != x->scope.withBody || scope.firstOrigin != x->scope.firstOrigin ||
      scope.bodyKept != x->scope.bodyKept) {
    std::string why;
    x->scope = scope;
    if (!buildHeaders(*x->opts, x->scope, &x->headers, &why)) {
      *err = fmt::format("netz.{}: Anfrage konnte nicht gebaut werden: {}", fn, why);
      return HopNext::refused;
    }
  }
  hop->url = target;
  return HopNext::follow;
}

}  // namespace

bool NetzBytes::append(const char *p, size_t n, size_t limit) {
  if (n == 0) return true;
  if (size_ + n > capacity_) {
    size_t want = std::max(std::min(std::max(capacity_ * 2, size_t{16384}), limit), size_ + n);
    char *grown = static_cast<char *>(std::realloc(data_, want));
    if (grown == nullptr) return false;
    data_ = grown;
    capacity_ = want;
  }
  std::memcpy(data_ + size_, p, n);
  size_ += n;
  return true;
}

std::string netzMaskUrl(std::string_view url) {
  size_t scheme = url.find("://");
  if (scheme == std::string_view::npos) return std::string(url);
  size_t start = scheme + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string_view authority =
      url.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  size_t colon = authority.substr(0, at).find(':');
  // A user name standing alone is as secret as a password: tokens are given that way.
  size_t secret = colon == std::string_view::npos ? 0 : colon + 1;
  std::string out(url.substr(0, start + secret));
  out += "***";
  out += url.substr(start + at);
  return out;
}

bool netzDoRequest(const char *fn, const std::string &method, std::string_view urlText,
                   const NetzBody &body, const NetzOpts &opts, NetzResult *out, std::string *err) {
  std::string why;
  if (!lazyLoad(lazyNetz, &why)) {
    *err = fmt::format("netz.{}: {}", fn, why);
    return false;
  }
  netzGlobalInit();
  Exchange x;
  x.fn = fn;
  x.opts = &opts;
  if (!netzFirstUrl(&x, urlText, err)) return false;
  out->url = x.first;
  if (!netzPrepare(&x, method, body.present, err)) return false;

  Hop hop{x.first, method, method == "HEAD" ? NetzBody{} : body};
  Transfer t;
  x.start = Clock::now();
  x.deadline = deadlineAfter(x.start, opts.zeitlimitMs);
  for (int hops = 1;; ++hops) {
    CURLcode rc = netzRunHop(&x, hop, &t);
    if (!netzHopEnded(x, hop, t, rc, err)) return false;
    long code = 0;
    curl_easy_getinfo(x.easy.c, CURLINFO_RESPONSE_CODE, &code);
    t.status = code;
    HopNext next = netzRedirect(&x, t, hops, &hop, err);
    if (next == HopNext::refused) return false;
    if (next == HopNext::result) break;
  }
  Clock::time_point head = t.headDone ? t.headAt : Clock::now();
  out->status = t.status;
  out->dauerMs = std::chrono::duration_cast<std::chrono::milliseconds>(head - x.start).count();
  out->body = std::move(t.body);
  out->headers = std::move(t.headers);
  return true;
}
