// The netz module against local servers started here (127.0.0.1 only, plain and TLS): options
// and their messages, the request forms, headers and query, our redirect loop, the time limit,
// TLS trust, the body bound, masked passwords, and the response records.
#include <gtest/gtest.h>

#include <gc.h>

#include <cmath>
#include <cstdio>

#include "core/containers.h"
#include "core/werte.h"
#include "net/netz.h"
#include "local_server.h"
#include "testutil.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {

// An options map of boxed values.
struct Opts {
  uintptr_t m = tolvo_map_create();
  Opts &set(const char *key, uintptr_t boxed) {
    tolvo_map_set_text(m, text(key), boxed);
    return *this;
  }
};

uintptr_t textMap(std::initializer_list<std::pair<const char *, const char *>> kv) {
  uintptr_t m = tolvo_map_create();
  for (const auto &p : kv) tolvo_map_set_text(m, text(p.first), text(p.second));
  return tolvo_wert_karte(m);
}

// A field of the echo server's JSON answer, as compact JSON.
std::string field(uintptr_t resp, const char *name) {
  uintptr_t v = tolvo_json_geparst(tolvo_antwort_inhalt(resp, 1, 1), 1, 1);
  const boxedValuePayload *b = lookupBoxedValue(v);
  if (b == nullptr || b->inner != IVKarte) return "?";
  int64_t i = mapFindSlotBytes(b->mapHandle, name);
  if (i < 0) return "absent";
  uintptr_t f = mapObj(b->mapHandle)->values[i];
  const boxedValuePayload *fb = lookupBoxedValue(f);
  if (fb != nullptr && fb->inner == IVText) return str(fb->textHandle);
  return str(tolvo_json_erzeugt(f, 1, 1));
}

std::string header(uintptr_t resp, const char *name) {
  int64_t i = mapFindSlotBytes(tolvo_antwort_header(resp), name);
  return i < 0 ? "absent" : str(mapObj(tolvo_antwort_header(resp))->values[i]);
}

class Netz : public ::testing::Test {
 protected:
  static LocalServer plain, tls;
  static std::string dir;

  static void SetUpTestSuite() {
    // One folder per process: CTest runs the tests of this suite side by side.
    dir = std::string(TOLVO_TEST_BINARY_DIR) + "/netz_tls." + std::to_string(getpid());
    std::string cmd = "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && cd '" + dir +
                      "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                      "-keyout key.pem -out cert.pem -days 2 -subj /CN=127.0.0.1 "
                      "-addext subjectAltName=IP:127.0.0.1 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string script = std::string(TOLVO_TEST_SOURCE_DIR) + "/net/server.py";
    plain = startLocalServer(script);
    tls = startLocalServer(script, {dir + "/cert.pem", dir + "/key.pem"});
  }
  static void TearDownTestSuite() {
    stopLocalServer(plain);
    stopLocalServer(tls);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  void SetUp() override {
    ASSERT_GT(plain.port, 0);
    ASSERT_GT(tls.port, 0);
  }

  static std::string url(const std::string &path) { return fmt::format("http://127.0.0.1:{}{}", plain.port, path); }
  static std::string surl(const std::string &path) {
    return fmt::format("https://127.0.0.1:{}{}", tls.port, path);
  }
  static uintptr_t hole(const std::string &u, uintptr_t opts = 0) {
    return tolvo_netz_hole(text(u), opts, opts ? 2 : 1, 1, 1);
  }
};
LocalServer Netz::plain, Netz::tls;
std::string Netz::dir;

}  // namespace

TEST_F(Netz, OptionMessages) {
  uintptr_t ints = tolvo_map_create();
  tolvo_map_set_ganz(ints, text("a"), 1);
  uintptr_t mixed = tolvo_map_create();
  tolvo_map_set_text(mixed, text("ok"), text("v"));
  tolvo_map_set_text(mixed, text("b"), tolvo_wert_ganz(2));
  uintptr_t raw = tolvo_map_create();
  tolvo_map_set_text(raw, text("header"), tolvo_bytes_von_text(text("x")));
  struct Case {
    uintptr_t opts;
    const char *msg;
  } cases[] = {
      {text("keine Karte"), "netz.hole: optionen-Karte-Handle ungültig"},
      {Opts().set("zeit", tolvo_wert_ganz(1)).m, "netz.hole: unbekannte Option \"zeit\""},
      {Opts().set("x", tolvo_wert_ganz(1)).set("zeitlimit_ms", text("a")).m, "netz.hole: unbekannte Option \"x\""},
      {Opts().set("zeitlimit_ms", tolvo_wert_ganz(0)).m, "netz.hole: zeitlimit_ms muss > 0 sein, bekam 0"},
      {Opts().set("zeitlimit_ms", tolvo_wert_text(text("5"))).m, "netz.hole: zeitlimit_ms muss ganz sein, bekam text"},
      {Opts().set("folge_redirects", tolvo_wert_ganz(1)).m, "netz.hole: folge_redirects muss wahrheit sein, bekam ganz"},
      {Opts().set("tls_pruefen", tolvo_wert_nichts()).m, "netz.hole: tls_pruefen muss wahrheit sein, bekam nichts"},
      {Opts().set("ca_datei", tolvo_wert_komma(1)).m, "netz.hole: ca_datei muss text sein, bekam komma"},
      {Opts().set("header", tolvo_wert_ganz(1)).m, "netz.hole: header muss karte sein, bekam ganz"},
      {Opts().set("parameter", tolvo_wert_liste(0)).m, "netz.hole: parameter muss karte sein, bekam liste"},
      {Opts().set("header", tolvo_wert_karte(ints)).m, "netz.hole: header[\"a\"] hat ungültigen Wert"},
      {Opts().set("parameter", tolvo_wert_karte(mixed)).m, "netz.hole: parameter[\"b\"] muss text sein, bekam ganz"},
      {Opts().set("header", tolvo_wert_karte(0)).m, "netz.hole: header ist keine gültige Karte"},
      {raw, "netz.hole: Option \"header\" hat ungültigen Wert"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_netz_hole(text(url("/echo")), c.opts, 2, 3, 4), 0u);
    EXPECT_EQ(tolvo_fehler_zeile(tolvo_thrown_handle_load()), 3);
    EXPECT_EQ(takeError(), c.msg);
  }
  // Not read when the program passed no options, or passed 0.
  uintptr_t r = tolvo_netz_hole(text(url("/echo")), text("keine Karte"), 1, 1, 1);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_antwort_status(r), 200);
  EXPECT_EQ(tolvo_antwort_status(tolvo_netz_hole(text(url("/echo")), 0, 2, 1, 1)), 200);
  EXPECT_EQ(tolvo_netz_sende(text("POST"), text(url("/echo")), 0, text("x"), 3, 1, 1) != 0, true);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_netz_sende(text("POST"), text(url("/echo")), 0, text("x"), 4, 1, 1), 0u);
  EXPECT_EQ(takeError(), "netz.sende: optionen-Karte-Handle ungültig");
}

TEST_F(Netz, MethodUrlAndJsonMessages) {
  uintptr_t opts = Opts().set("zeit", tolvo_wert_ganz(1)).m;
  // Options come before the method, the method before the body and the URL.
  EXPECT_EQ(tolvo_netz_sende(text("TRACE"), text("ftp://x/"), 0, opts, 4, 1, 1), 0u);
  EXPECT_EQ(takeError(), "netz.sende: unbekannte Option \"zeit\"");
  EXPECT_EQ(tolvo_netz_sende(text("TRACE"), text("ftp://x/"), 0, 0, 3, 1, 1), 0u);
  EXPECT_EQ(takeError(), "netz.sende: unbekannte HTTP-Methode \"TRACE\"");
  EXPECT_EQ(tolvo_netz_sende_json(text("post"), text("ftp://x/"), tolvo_wert_komma(NAN), 0, 3, 1, 1), 0u);
  EXPECT_EQ(takeError(),
            "netz.sende_json: json.erzeugt: NaN kann nicht zu JSON serialisiert werden (JSON kennt nur endliche Zahlen)");
  struct Case {
    const char *url, *msg;
  } cases[] = {
      {"ftp://x/", "netz.hole: ungültige URL \"ftp://x/\""},
      {"", "netz.hole: ungültige URL \"\""},
      {"127.0.0.1/echo", "netz.hole: ungültige URL \"127.0.0.1/echo\""},
      {"file:///etc/passwd", "netz.hole: ungültige URL \"file:///etc/passwd\""},
      {"http://user:secret@exa mple/", "netz.hole: ungültige URL \"http://user:***@exa mple/\""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(hole(c.url), 0u);
    EXPECT_EQ(takeError(), c.msg);
  }
  EXPECT_EQ(tolvo_netz_pinge(text("gopher://x"), 0, 1, 1, 1), 0);
  EXPECT_EQ(takeError(), "netz.pinge: ungültige URL \"gopher://x\"");
  // The scheme in capitals is accepted.
  EXPECT_EQ(tolvo_antwort_status(hole(fmt::format("HTTP://127.0.0.1:{}/echo", plain.port))), 200);
  EXPECT_EQ(takeError(), "");
}

TEST_F(Netz, GetAndTheResponseRecord) {
  uintptr_t r = hole(url("/echo?x=1"));
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(recordTag(r), static_cast<uint32_t>(tolvoTagAntwort));
  GC_gcollect();
  EXPECT_EQ(tolvo_antwort_status(r), 200);
  EXPECT_EQ(tolvo_antwort_erfolgreich(r), 1);
  EXPECT_GE(tolvo_antwort_dauer_ms(r), 0);
  EXPECT_LT(tolvo_antwort_dauer_ms(r), 10000);
  EXPECT_EQ(str(tolvo_antwort_url(r)), url("/echo?x=1"));
  EXPECT_EQ(header(r, "content-type"), "application/json");
  EXPECT_EQ(recordTag(tolvo_antwort_bytes(r)), static_cast<uint32_t>(tolvoTagBytes));
  EXPECT_EQ(field(r, "method"), "GET");
  EXPECT_EQ(field(r, "path"), "/echo");
  EXPECT_EQ(field(r, "query"), "x=1");
  EXPECT_EQ(field(r, "has_length"), "false");
  std::string hdrs = field(r, "headers");
  EXPECT_NE(hdrs.find("\"User-Agent\":\"tolvo-netz/0.3\""), std::string::npos) << hdrs;
  EXPECT_EQ(hdrs.find("Accept\""), std::string::npos) << hdrs;
  // The body text is made once.
  uintptr_t t = tolvo_antwort_inhalt(r, 1, 1);
  EXPECT_EQ(tolvo_antwort_inhalt(r, 1, 1), t);
  EXPECT_EQ(str(t), str(tolvo_antwort_bytes(r)));

  uintptr_t multi = hole(url("/multi"));
  EXPECT_EQ(header(multi, "x-multi"), "a, b");
  EXPECT_EQ(mapObj(tolvo_antwort_header(multi))->elemKind, static_cast<uint32_t>(listElemHandle));
  EXPECT_EQ(str(tolvo_antwort_inhalt(hole(url("/gzip")), 1, 1)).substr(0, 22), "hallo gzip hallo gzip ");
  EXPECT_EQ(tolvo_bytes_länge(tolvo_antwort_bytes(hole(url("/gzip")))), 1100);

  uintptr_t empty = hole(url("/empty"));
  uintptr_t e = tolvo_antwort_inhalt(empty, 1, 1);
  ASSERT_NE(e, 0u);
  EXPECT_EQ(str(e), "");
  EXPECT_EQ(tolvo_antwort_inhalt(empty, 1, 1), e);
  EXPECT_NE(tolvo_antwort_bytes(empty), 0u);

  uintptr_t bin = hole(url("/binary"));
  EXPECT_EQ(tolvo_antwort_inhalt(bin, 7, 8), 0u);
  EXPECT_EQ(takeError(), "antwort.inhalt: Body ist kein gültiges UTF-8 (länge=4 bytes)");
  EXPECT_EQ(lookupAntwort(bin)->inhaltCache, 0u);

  for (uintptr_t h : {uintptr_t{0}, text("kein Record")}) {
    EXPECT_EQ(tolvo_antwort_status(h), 0);
    EXPECT_EQ(tolvo_antwort_bytes(h), 0u);
    EXPECT_EQ(tolvo_antwort_header(h), 0u);
    EXPECT_EQ(tolvo_antwort_dauer_ms(h), 0);
    EXPECT_EQ(tolvo_antwort_url(h), 0u);
    EXPECT_EQ(tolvo_antwort_erfolgreich(h), 0);
    EXPECT_EQ(tolvo_antwort_inhalt(h, 1, 1), 0u);
  }
  EXPECT_EQ(takeError(), "");
}

TEST_F(Netz, StatusResultsAndHoleText) {
  uintptr_t r = hole(url("/status/404"));
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_antwort_status(r), 404);
  EXPECT_EQ(tolvo_antwort_erfolgreich(r), 0);
  EXPECT_EQ(tolvo_netz_pinge(text(url("/status/404")), 0, 1, 1, 1), 404);
  EXPECT_EQ(tolvo_netz_pinge(text(url("/echo")), 0, 1, 1, 1), 200);
  EXPECT_EQ(takeError(), "");

  EXPECT_EQ(str(tolvo_netz_hole_text(text(url("/multi")), 0, 1, 1, 1)), "m");
  EXPECT_EQ(tolvo_netz_hole_text(text(url("/status/500?len=200")), 0, 1, 5, 6), 0u);
  EXPECT_EQ(takeError(), "netz.hole_text: Status 500 — \"" + std::string(80, 'x') + "…\"");
  EXPECT_EQ(tolvo_netz_hole_text(text(url("/status/503")), 0, 1, 5, 6), 0u);
  EXPECT_EQ(takeError(), "netz.hole_text: Status 503 — \"\"");
  EXPECT_EQ(tolvo_netz_hole_text(text(url("/binary")), 0, 1, 5, 6), 0u);
  EXPECT_EQ(takeError(), "netz.hole_text: Body ist kein gültiges UTF-8 (länge=4 bytes)");
}

TEST_F(Netz, HeadersAndQuery) {
  uintptr_t opts = Opts()
                       .set("header", textMap({{"user-agent", "mein-agent"}, {"x-eigenes-feld", "1"}, {"X-EIGENES-FELD", "2"}}))
                       .set("parameter", textMap({{"Seite", "2"}, {"a", "neu wert&"}}))
                       .m;
  uintptr_t r = hole(url("/echo?b=1&a=2&a=3"), opts);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(field(r, "query"), "Seite=2&a=neu+wert%26&b=1");
  EXPECT_EQ(str(tolvo_antwort_url(r)), url("/echo?Seite=2&a=neu+wert%26&b=1"));
  std::string hdrs = field(r, "headers");
  EXPECT_NE(hdrs.find("\"User-Agent\":\"mein-agent\""), std::string::npos) << hdrs;
  EXPECT_EQ(hdrs.find("tolvo-netz"), std::string::npos) << hdrs;
  EXPECT_NE(hdrs.find("\"X-Eigenes-Feld\":\"2\""), std::string::npos) << hdrs;

  // Without parameters the query stays exactly as written.
  EXPECT_EQ(field(hole(url("/echo?z=1&a=%7e")), "query"), "z=1&a=%7e");
  // A header that would split the request is refused before anything is sent.
  EXPECT_EQ(hole(url("/echo"), Opts().set("header", textMap({{"x", "a\r\nInjected: 1"}})).m), 0u);
  EXPECT_EQ(takeError(), "netz.hole: Anfrage konnte nicht gebaut werden: ungültiger Wert für Header \"x\"");
}

TEST_F(Netz, RequestForms) {
  uintptr_t r = tolvo_netz_sende(text("patch"), text(url("/echo")), text("grüße"), 0, 3, 1, 1);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(field(r, "method"), "PATCH");
  EXPECT_EQ(field(r, "body"), "grüße");
  EXPECT_EQ(field(r, "has_length"), "true");
  EXPECT_EQ(field(r, "headers").find("Content-Type"), std::string::npos);

  r = tolvo_netz_sende(text("POST"), text(url("/echo")), text(""), 0, 3, 1, 1);
  EXPECT_EQ(field(r, "has_length"), "true");
  EXPECT_EQ(field(r, "body"), "");

  r = tolvo_netz_sende_bytes(text("PUT"), text(url("/echo")), tolvo_bytes_von_text(text("abc")), 0, 3, 1, 1);
  EXPECT_EQ(field(r, "method"), "PUT");
  EXPECT_EQ(field(r, "body"), "abc");
  r = tolvo_netz_sende_bytes(text("DELETE"), text(url("/echo")), 0, 0, 3, 1, 1);
  EXPECT_EQ(field(r, "method"), "DELETE");
  EXPECT_EQ(field(r, "has_length"), "false");

  uintptr_t m = tolvo_map_create();
  tolvo_map_set_text(m, text("x"), tolvo_wert_ganz(1));
  r = tolvo_netz_sende_json(text("POST"), text(url("/echo")), tolvo_wert_karte(m), 0, 3, 1, 1);
  EXPECT_EQ(field(r, "body"), "{\"x\":1}");
  EXPECT_NE(field(r, "headers").find("\"Content-Type\":\"application/json; charset=utf-8\""), std::string::npos);
  r = tolvo_netz_sende_json(text("PUT"), text(url("/echo")), tolvo_wert_karte(m),
                            Opts().set("header", textMap({{"Content-Type", "text/x-json"}})).m, 4, 1, 1);
  EXPECT_NE(field(r, "headers").find("\"Content-Type\":\"text/x-json\""), std::string::npos) << field(r, "headers");
  EXPECT_EQ(field(tolvo_netz_sende(text("OPTIONS"), text(url("/echo")), 0, 0, 3, 1, 1), "method"), "OPTIONS");
  EXPECT_EQ(takeError(), "");
}

TEST_F(Netz, RedirectLoop) {
  uintptr_t r = hole(url("/redirect/9"));
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_antwort_status(r), 200);
  EXPECT_EQ(field(r, "path"), "/echo");
  EXPECT_EQ(str(tolvo_antwort_url(r)), url("/redirect/9"));

  EXPECT_EQ(hole(url("/redirect/10")), 0u);
  EXPECT_EQ(takeError(), fmt::format("netz.hole: GET \"{}\": zu viele Redirects (>10) ab {}", url("/echo"),
                                     url("/redirect/10")));
  EXPECT_EQ(hole(url("/redirect/11")), 0u);
  EXPECT_NE(takeError().find("zu viele Redirects (>10) ab " + url("/redirect/11")), std::string::npos);

  uintptr_t no = hole(url("/redirect/3"), Opts().set("folge_redirects", tolvo_wert_bool(0)).m);
  EXPECT_EQ(tolvo_antwort_status(no), 302);
  EXPECT_EQ(tolvo_antwort_erfolgreich(no), 0);
  EXPECT_EQ(header(no, "location"), "/redirect/2?code=302");

  // 303 goes on as GET without the body; 307 and 308 keep both.
  for (int code : {301, 302, 303}) {
    r = tolvo_netz_sende(text("POST"), text(url(fmt::format("/redirect/1?code={}", code))), text("b"), 0, 3, 1, 1);
    EXPECT_EQ(field(r, "method"), "GET") << code;
    EXPECT_EQ(field(r, "body"), "") << code;
  }
  for (int code : {307, 308}) {
    r = tolvo_netz_sende(text("PUT"), text(url(fmt::format("/redirect/2?code={}", code))), text("b"), 0, 3, 1, 1);
    EXPECT_EQ(field(r, "method"), "PUT") << code;
    EXPECT_EQ(field(r, "body"), "b") << code;
  }
  EXPECT_EQ(tolvo_netz_pinge(text(url("/redirect/2")), 0, 1, 1, 1), 200);

  for (const char *to : {"ftp://127.0.0.1/x", "file:///etc/passwd"}) {
    EXPECT_EQ(hole(url(std::string("/goto?to=") + to)), 0u);
    EXPECT_EQ(takeError(), fmt::format("netz.hole: GET \"{}\": Weiterleitung nur auf http oder https erlaubt", to));
  }
  EXPECT_EQ(takeError(), "");
}

TEST_F(Netz, TimeLimitCoversTheWholeExchange) {
  uintptr_t r = hole(url("/slow?ms=3000"), Opts().set("zeitlimit_ms", tolvo_wert_ganz(300)).m);
  EXPECT_EQ(r, 0u);
  std::string err = takeError();
  EXPECT_EQ(err.rfind(fmt::format("netz.hole: GET \"{}\": ", url("/slow?ms=3000")), 0), 0u) << err;
  EXPECT_NE(err.find("timed out"), std::string::npos) << err;
  r = hole(url("/slow?ms=50"), Opts().set("zeitlimit_ms", tolvo_wert_ganz(60000)).m);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_antwort_status(r), 200);
  EXPECT_GE(tolvo_antwort_dauer_ms(r), 50) << tolvo_antwort_dauer_ms(r);
}

TEST_F(Netz, FailedExchangesMaskPasswords) {
  // A port nothing listens on: bind one and close it again.
  std::string u = "http://nutzer:geheim@127.0.0.1:1/x";
  EXPECT_EQ(hole(u), 0u);
  std::string err = takeError();
  EXPECT_EQ(err.rfind("netz.hole: GET \"http://nutzer:***@127.0.0.1:1/x\": ", 0), 0u) << err;
  EXPECT_EQ(err.find("geheim"), std::string::npos);
}

TEST_F(Netz, NoProxyFromTheEnvironment) {
  setenv("http_proxy", "http://127.0.0.1:1", 1);
  setenv("ALL_PROXY", "http://127.0.0.1:1", 1);
  uintptr_t r = hole(url("/echo"));
  unsetenv("http_proxy");
  unsetenv("ALL_PROXY");
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_antwort_status(r), 200);
}

TEST_F(Netz, BodiesBeyondTheBoundAreRefused) {
  int64_t saved = netzMaxBodyBytes;
  netzMaxBodyBytes = 4096;
  uintptr_t ok = hole(url("/big?n=4096"));
  uintptr_t big = hole(url("/big?n=4097"));
  netzMaxBodyBytes = saved;
  EXPECT_EQ(tolvo_bytes_länge(tolvo_antwort_bytes(ok)), 4096);
  EXPECT_EQ(big, 0u);
  EXPECT_EQ(takeError(), "netz.hole: Antwort zu groß (mehr als 1 GiB)");
}

TEST_F(Netz, TlsIsAlwaysVerified) {
  std::string ca = dir + "/cert.pem";
  EXPECT_EQ(hole(surl("/echo")), 0u);
  std::string err = takeError();
  EXPECT_EQ(err.rfind(fmt::format("netz.hole: GET \"{}\": ", surl("/echo")), 0), 0u) << err;
  // Asking not to check changes nothing.
  EXPECT_EQ(hole(surl("/echo"), Opts().set("tls_pruefen", tolvo_wert_bool(0)).m), 0u);
  EXPECT_NE(takeError(), "");

  uintptr_t r = hole(surl("/echo"), Opts().set("ca_datei", tolvo_wert_text(text(ca))).m);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_antwort_status(r), 200);
  EXPECT_EQ(field(r, "method"), "GET");

  EXPECT_EQ(hole(surl("/echo"), Opts().set("ca_datei", tolvo_wert_text(text(dir + "/fehlt.pem"))).m), 0u);
  EXPECT_EQ(takeError(), fmt::format("netz.hole: GET \"{}\": ca_datei: open {}/fehlt.pem: no such file or directory",
                                     surl("/echo"), dir));
  // A redirect from http to https is followed with the same trust.
  r = hole(url("/goto?to=" + surl("/echo")), Opts().set("ca_datei", tolvo_wert_text(text(ca))).m);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_antwort_status(r), 200);
}
