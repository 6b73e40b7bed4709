// The netz module against local servers started here (127.0.0.1 only, plain and TLS): options
// and their messages, the request forms, headers and query, our redirect loop, the time limit,
// TLS trust, the body bound, masked passwords, and the response records. Servers that answer
// in ways the Python one will not (broken framing, bodies without end) run in a thread here.
// Covers net/netz.cpp and net/netz_anfrage.cpp.
#include <gtest/gtest.h>

#include <gc.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>

#include <fmt/format.h>

#include "core/listmap.h"
#include "core/werte.h"
#include "core/ausgabe.h"
#include "net/netz.h"
#include "local_server.h"
#include "raw_server.h"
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
    std::string cmd =
        "rm -rf '" + dir + "' && mkdir -p '" + dir + "' && cd '" + dir +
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

  static std::string url(const std::string &path) {
    return fmt::format("http://127.0.0.1:{}{}", plain.port, path);
  }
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
      {Opts().set("x", tolvo_wert_ganz(1)).set("zeitlimit_ms", text("a")).m,
       "netz.hole: unbekannte Option \"x\""},
      {Opts().set("zeitlimit_ms", tolvo_wert_ganz(0)).m,
       "netz.hole: zeitlimit_ms muss > 0 sein, bekam 0"},
      {Opts().set("zeitlimit_ms", tolvo_wert_text(text("5"))).m,
       "netz.hole: zeitlimit_ms muss ganz sein, bekam text"},
      {Opts().set("folge_redirects", tolvo_wert_ganz(1)).m,
       "netz.hole: folge_redirects muss wahrheit sein, bekam ganz"},
      {Opts().set("tls_pruefen", tolvo_wert_nichts()).m,
       "netz.hole: tls_pruefen muss wahrheit sein, bekam nichts"},
      {Opts().set("ca_datei", tolvo_wert_komma(1)).m,
       "netz.hole: ca_datei muss text sein, bekam komma"},
      {Opts().set("header", tolvo_wert_ganz(1)).m, "netz.hole: header muss karte sein, bekam ganz"},
      {Opts().set("parameter", tolvo_wert_liste(0)).m,
       "netz.hole: parameter muss karte sein, bekam liste"},
      {Opts().set("header", tolvo_wert_karte(ints)).m,
       "netz.hole: header[\"a\"] hat ungültigen Wert"},
      {Opts().set("parameter", tolvo_wert_karte(mixed)).m,
       "netz.hole: parameter[\"b\"] muss text sein, bekam ganz"},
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
  EXPECT_EQ(
      tolvo_netz_sende_json(text("post"), text("ftp://x/"), tolvo_wert_komma(NAN), 0, 3, 1, 1), 0u);
  EXPECT_EQ(
      takeError(),
      "netz.sende_json: json.erzeugt: NaN kann nicht zu JSON serialisiert werden (JSON kennt nur endliche Zahlen)");
  // A million nested lists (the encoder once ran off the stack near 26,000 levels). The
  // collector-stress build holds the collector off while they are made: it would collect the
  // growing nest before each allocation.
  if (tt::underStress) GC_disable();
  uintptr_t deep = tolvo_list_create();
  for (int i = 0; i < 1000000; ++i) {
    uintptr_t outer = tolvo_list_create();
    tolvo_list_append_text(outer, tolvo_wert_liste(deep));
    deep = outer;
  }
  if (tt::underStress) GC_enable();
  EXPECT_EQ(
      tolvo_netz_sende_json(text("post"), text("ftp://x/"), tolvo_wert_liste(deep), 0, 3, 1, 1),
      0u);
  EXPECT_EQ(takeError(),
            "netz.sende_json: json.erzeugt: Verschachtelung tiefer als 10000 Ebenen kann nicht zu "
            "JSON serialisiert werden");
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
  EXPECT_EQ(str(tolvo_antwort_inhalt(hole(url("/gzip")), 1, 1)).substr(0, 22),
            "hallo gzip hallo gzip ");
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
                       .set("header", textMap({{"user-agent", "mein-agent"},
                                               {"x-eigenes-feld", "1"},
                                               {"X-EIGENES-FELD", "2"}}))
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
  EXPECT_EQ(takeError(),
            "netz.hole: Anfrage konnte nicht gebaut werden: ungültiger Wert für Header \"x\"");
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

  r = tolvo_netz_sende_bytes(text("PUT"), text(url("/echo")), tolvo_bytes_von_text(text("abc")), 0,
                             3, 1, 1);
  EXPECT_EQ(field(r, "method"), "PUT");
  EXPECT_EQ(field(r, "body"), "abc");
  r = tolvo_netz_sende_bytes(text("DELETE"), text(url("/echo")), 0, 0, 3, 1, 1);
  EXPECT_EQ(field(r, "method"), "DELETE");
  EXPECT_EQ(field(r, "has_length"), "false");

  uintptr_t m = tolvo_map_create();
  tolvo_map_set_text(m, text("x"), tolvo_wert_ganz(1));
  r = tolvo_netz_sende_json(text("POST"), text(url("/echo")), tolvo_wert_karte(m), 0, 3, 1, 1);
  EXPECT_EQ(field(r, "body"), "{\"x\":1}");
  EXPECT_NE(field(r, "headers").find("\"Content-Type\":\"application/json; charset=utf-8\""),
            std::string::npos);
  r = tolvo_netz_sende_json(text("PUT"), text(url("/echo")), tolvo_wert_karte(m),
                            Opts().set("header", textMap({{"Content-Type", "text/x-json"}})).m, 4,
                            1, 1);
  EXPECT_NE(field(r, "headers").find("\"Content-Type\":\"text/x-json\""), std::string::npos)
      << field(r, "headers");
  EXPECT_EQ(field(tolvo_netz_sende(text("OPTIONS"), text(url("/echo")), 0, 0, 3, 1, 1), "method"),
            "OPTIONS");
  EXPECT_EQ(takeError(), "");
}

TEST_F(Netz, RedirectLoop) {
  uintptr_t r = hole(url("/redirect/9"));
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_antwort_status(r), 200);
  EXPECT_EQ(field(r, "path"), "/echo");
  EXPECT_EQ(str(tolvo_antwort_url(r)), url("/redirect/9"));

  EXPECT_EQ(hole(url("/redirect/10")), 0u);
  EXPECT_EQ(takeError(), fmt::format("netz.hole: GET \"{}\": zu viele Redirects (>10) ab {}",
                                     url("/echo"), url("/redirect/10")));
  EXPECT_EQ(hole(url("/redirect/11")), 0u);
  EXPECT_NE(takeError().find("zu viele Redirects (>10) ab " + url("/redirect/11")),
            std::string::npos);

  uintptr_t no = hole(url("/redirect/3"), Opts().set("folge_redirects", tolvo_wert_bool(0)).m);
  EXPECT_EQ(tolvo_antwort_status(no), 302);
  EXPECT_EQ(tolvo_antwort_erfolgreich(no), 0);
  EXPECT_EQ(header(no, "location"), "/redirect/2?code=302");

  // 303 goes on as GET without the body; 307 and 308 keep both.
  for (int code : {301, 302, 303}) {
    r = tolvo_netz_sende(text("POST"), text(url(fmt::format("/redirect/1?code={}", code))),
                         text("b"), 0, 3, 1, 1);
    EXPECT_EQ(field(r, "method"), "GET") << code;
    EXPECT_EQ(field(r, "body"), "") << code;
  }
  for (int code : {307, 308}) {
    r = tolvo_netz_sende(text("PUT"), text(url(fmt::format("/redirect/2?code={}", code))),
                         text("b"), 0, 3, 1, 1);
    EXPECT_EQ(field(r, "method"), "PUT") << code;
    EXPECT_EQ(field(r, "body"), "b") << code;
  }
  EXPECT_EQ(tolvo_netz_pinge(text(url("/redirect/2")), 0, 1, 1, 1), 200);

  for (const char *to : {"ftp://127.0.0.1/x", "file:///etc/passwd"}) {
    EXPECT_EQ(hole(url(std::string("/goto?to=") + to)), 0u);
    EXPECT_EQ(
        takeError(),
        fmt::format("netz.hole: GET \"{}\": Weiterleitung nur auf http oder https erlaubt", to));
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

  EXPECT_EQ(
      hole(surl("/echo"), Opts().set("ca_datei", tolvo_wert_text(text(dir + "/fehlt.pem"))).m), 0u);
  EXPECT_EQ(
      takeError(),
      fmt::format("netz.hole: GET \"{}\": ca_datei: open {}/fehlt.pem: no such file or directory",
                  surl("/echo"), dir));
  // A redirect from http to https is followed with the same trust.
  r = hole(url("/goto?to=" + surl("/echo")), Opts().set("ca_datei", tolvo_wert_text(text(ca))).m);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(tolvo_antwort_status(r), 200);
}

// ---- Credentials, the query as built, and what hostile servers send --------------------------

namespace {

std::string lower(std::string s) {
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

int64_t msSince(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t)
      .count();
}

// One GET straight through the exchange, as a child process can make it without the collector.
std::string exchange(const std::string &u, int64_t limitMs) {
  NetzOpts opts;
  opts.zeitlimitMs = limitMs;
  NetzResult r;
  std::string err;
  if (!netzDoRequest("hole", "GET", u, {}, opts, &r, &err)) return err;
  return "status " + std::to_string(r.status) + ", " + std::to_string(r.body.size()) + " bytes";
}

std::string answer(const std::string &headLines, std::string_view body = {}) {
  return "HTTP/1.1 " + headLines + "\r\nConnection: close\r\n\r\n" + std::string(body);
}

}  // namespace

TEST_F(Netz, CredentialsStayWithTheirOrigin) {
  RawServer other([](int fd, const std::string &head) {
    std::string t = RawServer::target(head);
    if (t.rfind("/zurueck?to=", 0) == 0)
      RawServer::sendAll(
          fd, answer("302 Found\r\nLocation: " + t.substr(12) + "\r\nContent-Length: 0"));
    else RawServer::sendAll(fd, answer("200 OK\r\nContent-Length: 2", "ok"));
  });
  ASSERT_GT(other.port(), 0);
  std::string ca = dir + "/cert.pem";
  uintptr_t opts = Opts()
                       .set("header", textMap({{"Authorization", "Bearer geheim"},
                                               {"Proxy-Authorization", "Basic eDp5"},
                                               {"Cookie", "sid=1"},
                                               {"Host", "mein-host"},
                                               {"X-Bleibt", "ja"}}))
                       .set("ca_datei", tolvo_wert_text(text(ca)))
                       .m;
  struct Case {
    std::string start;
    bool kept;
    bool atOther;  // the last request went to the raw server
  } cases[] = {
      {url("/goto?to=/echo"), true, false},
      {url("/goto?to=" + url("/echo")), true, false},
      {url("/redirect/3?code=307"), true, false},
      {url("/goto?to=" + other.url("/anderswo")), false, true},
      {url(fmt::format("/goto?to=http://localhost:{}/echo", plain.port)), false, false},
      // Leaving the origin and coming back does not bring them back.
      {url("/goto?to=" + other.url("/zurueck?to=" + url("/echo"))), false, false},
      {surl("/goto?to=" + url("/echo")), false, false},
      {surl("/goto?to=/echo"), true, false},
  };
  for (const Case &c : cases) {
    size_t before = other.heads().size();
    uintptr_t r = hole(c.start, opts);
    ASSERT_EQ(takeError(), "") << c.start;
    ASSERT_EQ(tolvo_antwort_status(r), 200) << c.start;
    std::string seen;
    if (c.atOther) {
      ASSERT_EQ(other.heads().size(), before + 1) << c.start;
      seen = lower(other.heads().back());
    } else {
      seen = lower(field(r, "headers"));
    }
    for (const char *h : {"authorization", "proxy-authorization", "cookie"}) {
      std::string key = c.atOther ? "\n" + std::string(h) + ":" : "\"" + std::string(h) + "\":";
      EXPECT_EQ(seen.find(key) != std::string::npos, c.kept) << c.start << " " << h << "\n" << seen;
    }
    // A Host of the caller's names the first server: another one is sent its own name.
    EXPECT_EQ(
        seen.find(c.atOther ? "\nhost: mein-host" : "\"host\":\"mein-host\"") != std::string::npos,
        c.kept)
        << c.start << "\n"
        << seen;
    EXPECT_NE(seen.find(c.atOther ? "\nx-bleibt: ja" : "\"x-bleibt\":\"ja\""), std::string::npos)
        << seen;
  }
}

TEST_F(Netz, TheQueryGoesOutByteForByteAsBuilt) {
  RawServer srv([](int fd, const std::string &head) {
    if (RawServer::target(head).rfind("/weiter", 0) == 0)
      RawServer::sendAll(
          fd, answer("302 Found\r\nLocation: /ziel?x=%7e%2A%c3%A4&y=a+b\r\nContent-Length: 0"));
    else RawServer::sendAll(fd, answer("200 OK\r\nContent-Length: 2", "ok"));
  });
  ASSERT_GT(srv.port(), 0);
  auto params = [](std::initializer_list<std::pair<const char *, const char *>> kv) {
    return Opts().set("parameter", textMap(kv)).m;
  };
  struct Case {
    std::string path;
    uintptr_t opts;
    std::vector<std::string> sent;  // the request targets, hop by hop
    std::string url;                // tolvo_antwort_url after the host
  } cases[] = {
      {"/q?b=1",
       params({{"a", "neu wert&=ä~*"}}),
       {"/q?a=neu+wert%26%3D%C3%A4~%2A&b=1"},
       "/q?a=neu+wert%26%3D%C3%A4~%2A&b=1"},
      {"/q?z=%7e&y=%C3%a4&x", 0, {"/q?z=%7e&y=%C3%a4&x"}, "/q?z=%7e&y=%C3%a4&x"},
      {"/q?b=%2a#teil%2A", params({{"c", "*"}}), {"/q?b=%2A&c=%2A"}, "/q?b=%2A&c=%2A#teil%2A"},
      {"/q", params({{"leer", ""}}), {"/q?leer="}, "/q?leer="},
      // A redirect's target is sent with the server's own escapes.
      {"/weiter",
       params({{"p", "ä"}}),
       {"/weiter?p=%C3%A4", "/ziel?x=%7e%2A%c3%A4&y=a+b"},
       "/weiter?p=%C3%A4"},
  };
  for (const Case &c : cases) {
    size_t before = srv.heads().size();
    uintptr_t r = tolvo_netz_hole(text(srv.url(c.path)), c.opts, c.opts != 0 ? 2 : 1, 1, 1);
    ASSERT_EQ(takeError(), "") << c.path;
    EXPECT_EQ(str(tolvo_antwort_url(r)), srv.url(c.url));
    std::vector<std::string> heads = srv.heads();
    ASSERT_EQ(heads.size(), before + c.sent.size()) << c.path;
    for (size_t i = 0; i < c.sent.size(); ++i)
      EXPECT_EQ(heads[before + i].substr(0, heads[before + i].find("\r\n")),
                "GET " + c.sent[i] + " HTTP/1.1");
  }
}

TEST_F(Netz, DeclaredBodyLengthsAreCheckedFromTheHead) {
  RawServer srv([](int fd, const std::string &head) {
    std::string t = RawServer::target(head);
    bool hold = false;
    std::string a;
    if (t == "/genau") a = answer("200 OK\r\nContent-Length: 4096", std::string(4096, 'g'));
    else if (t == "/gross") a = answer("200 OK\r\nContent-Length: 4097"), hold = true;
    else if (t == "/riesig")
      a = answer("200 OK\r\nContent-Length: 99999999999999999999999"), hold = true;
    else if (t == "/doppelt")
      a = answer("200 OK\r\nContent-Length: 5\r\nContent-Length: 7", "1234567");
    else if (t == "/liste") a = answer("200 OK\r\nContent-Length: 7, 5", "1234567");
    else if (t == "/gleich") a = answer("200 OK\r\nContent-Length: 3\r\nContent-Length: 3", "abc");
    else if (t == "/gleichliste") a = answer("200 OK\r\nContent-Length: 3, 3", "abc");
    else if (t == "/umgeleitet")
      a = answer("302 Found\r\nLocation: /genau\r\nContent-Length: 99999"), hold = true;
    RawServer::sendAll(fd, a);
    if (hold) RawServer::waitForClose(fd, 5000);
  });
  ASSERT_GT(srv.port(), 0);
  int64_t saved = netzMaxBodyBytes;
  netzMaxBodyBytes = 4096;
  uintptr_t opts = Opts().set("zeitlimit_ms", tolvo_wert_ganz(3000)).m;
  std::string tooBig = "netz.hole: Antwort zu groß (mehr als 1 GiB)";
  auto conflict = [&](const char *path) {
    return fmt::format("netz.hole: GET \"{}\": widersprüchliche Content-Length in der Antwort",
                       srv.url(path));
  };
  struct Case {
    const char *path;
    std::string msg, body;
  } cases[] = {
      {"/genau", "", std::string(4096, 'g')},
      {"/gross", tooBig, ""},
      {"/riesig", tooBig, ""},
      // A redirect's own body is not the result: its length is not held against the bound.
      {"/umgeleitet", "", std::string(4096, 'g')},
      {"/doppelt", conflict("/doppelt"), ""},
      {"/liste", conflict("/liste"), ""},
      {"/gleich", "", "abc"},
      {"/gleichliste", "", "abc"},
  };
  for (const Case &c : cases) {
    auto start = std::chrono::steady_clock::now();
    uintptr_t r = hole(srv.url(c.path), opts);
    EXPECT_EQ(takeError(), c.msg) << c.path;
    // Refused from the head, not after waiting for a body.
    EXPECT_LT(msSince(start), 2000) << c.path;
    if (c.msg.empty()) {
      EXPECT_EQ(str(tolvo_antwort_bytes(r)), c.body) << c.path;
    }
  }
  // A HEAD answer describes a body it does not send.
  EXPECT_EQ(tolvo_netz_pinge(text(srv.url("/riesig")), opts, 2, 1, 1), 200);
  EXPECT_EQ(takeError(), "");
  netzMaxBodyBytes = saved;

  // The real bound, also from the head alone.
  RawServer huge([](int fd, const std::string &) {
    RawServer::sendAll(fd, answer("200 OK\r\nContent-Length: 1073741825"));
    RawServer::waitForClose(fd, 5000);
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(hole(huge.url("/"), opts), 0u);
  EXPECT_EQ(takeError(), tooBig);
  EXPECT_LT(msSince(start), 2000);
}

TEST_F(Netz, AnEndlessBodyIsRefusedNearTheBound) {
  std::string chunk = fmt::format("4000\r\n{}\r\n", std::string(0x4000, 'e'));
  RawServer srv([&](int fd, const std::string &) {
    if (!RawServer::sendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n")) return;
    while (RawServer::sendAll(fd, chunk)) {
    }
  });
  ASSERT_GT(srv.port(), 0);
  // Room for the bound and a little more: a body that grows by doubling a copy needs far more.
  constexpr size_t bound = size_t{64} << 20;
  std::string got = tt::inCappedChild(bound + (size_t{32} << 20), 10000, [&] {
    netzMaxBodyBytes = bound;
    return exchange(srv.url("/"), 15000);
  });
  EXPECT_EQ(got, "netz.hole: Antwort zu groß (mehr als 1 GiB)");
}

TEST_F(Netz, TheTimeLimitCoversExpandingTheBody) {
  // A gzip stream of zeros without end: after a full flush each megabyte of zeros compresses
  // to the same bytes, so one block repeated is a valid endless stream.
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
  std::string zeros(1 << 20, '\0');
  auto block = [&] {
    std::string out(zeros.size(), '\0');
    z.next_in = reinterpret_cast<Bytef *>(zeros.data());
    z.avail_in = static_cast<uInt>(zeros.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  std::string start = block(), again = block();
  ASSERT_EQ(block(), again);
  deflateEnd(&z);
  std::string burst;
  for (int i = 0; i < 64; ++i) burst += again;
  RawServer srv([&](int fd, const std::string &) {
    if (!RawServer::sendAll(fd, answer("200 OK\r\nContent-Encoding: gzip", start))) return;
    while (RawServer::sendAll(fd, burst)) {
    }
  });
  ASSERT_GT(srv.port(), 0);
  auto begin = std::chrono::steady_clock::now();
  std::string got = tt::inCappedChild((size_t{1} << 30) + (size_t{64} << 20), 10000,
                                      [&] { return exchange(srv.url("/"), 200); });
  EXPECT_LT(msSince(begin), 3000);
  // Normally inside the body; on a machine under load the head may already be late.
  EXPECT_EQ(got.rfind("netz.hole: ", 0), 0u) << got;
  EXPECT_NE(got.find(fmt::format("GET \"{}\": Operation timed out after ", srv.url("/"))),
            std::string::npos)
      << got;
}

TEST_F(Netz, AnyPositiveTimeLimitIsValid) {
  for (int64_t ms :
       {std::numeric_limits<int64_t>::max(), int64_t{10000000000000}, int64_t{1000000000000}}) {
    uintptr_t r = hole(url("/echo"), Opts().set("zeitlimit_ms", tolvo_wert_ganz(ms)).m);
    EXPECT_EQ(takeError(), "") << ms;
    EXPECT_EQ(tolvo_antwort_status(r), 200) << ms;
  }
}

TEST_F(Netz, SecretsInTheUrlAreMasked) {
  struct Case {
    const char *url, *shown;
  } cases[] = {
      {"http://nutzer:geheim@h/x", "http://nutzer:***@h/x"},
      {"http://TOKEN123@h/x?a=b", "http://***@h/x?a=b"},
      {"https://nutzer:@h", "https://nutzer:***@h"},
      {"http://h/x@y", "http://h/x@y"},
      {"http://h/?to=a@b", "http://h/?to=a@b"},
      {"http://h:8080/", "http://h:8080/"},
  };
  for (const Case &c : cases) EXPECT_EQ(netzMaskUrl(c.url), c.shown) << c.url;
  EXPECT_EQ(hole("http://TOKEN123@127.0.0.1:1/x"), 0u);
  std::string err = takeError();
  EXPECT_EQ(err.rfind("netz.hole: GET \"http://***@127.0.0.1:1/x\": ", 0), 0u) << err;
  EXPECT_EQ(err.find("TOKEN123"), std::string::npos) << err;
}

TEST_F(Netz, ANulByteInTheCaFileIsRefused) {
  // Cut at the NUL, the name would be the trusted certificate itself.
  std::string name = dir + "/cert.pem" + std::string(1, '\0') + ".fremd";
  EXPECT_EQ(hole(surl("/echo"), Opts().set("ca_datei", tolvo_wert_text(text(name))).m), 0u);
  EXPECT_EQ(takeError(), fmt::format("netz.hole: GET \"{}\": ca_datei: open {}: invalid argument",
                                     surl("/echo"), name));
}

TEST_F(Netz, HeaderEntriesThatSetTheFramingAreRefused) {
  RawServer srv([](int fd, const std::string &) {
    RawServer::sendAll(fd, answer("200 OK\r\nContent-Length: 2", "ok"));
  });
  ASSERT_GT(srv.port(), 0);
  struct Case {
    const char *name, *value, *shown;
  } cases[] = {
      {"Content-Length", "3", "content-length"},
      {"CONTENT-LENGTH", "", "content-length"},
      {"Transfer-Encoding", "chunked", "transfer-encoding"},
      {"transfer-encoding", "identity", "transfer-encoding"},
  };
  for (const Case &c : cases) {
    uintptr_t opts = Opts().set("header", textMap({{c.name, c.value}})).m;
    auto msg = [&](const char *fn) {
      return fmt::format(
          "netz.{}: Anfrage konnte nicht gebaut werden: Header \"{}\" nicht erlaubt: die Länge "
          "der Nachricht ergibt sich aus dem Body",
          fn, c.shown);
    };
    EXPECT_EQ(tolvo_netz_sende(text("POST"), text(srv.url("/e")), text("abcdef"), opts, 4, 1, 1),
              0u);
    EXPECT_EQ(takeError(), msg("sende")) << c.name;
    EXPECT_EQ(hole(srv.url("/e"), opts), 0u);
    EXPECT_EQ(takeError(), msg("hole")) << c.name;
  }
  EXPECT_TRUE(srv.heads().empty());
}

TEST_F(Netz, AnHttpUrlWithoutAHostIsRefused) {
  RawServer srv([](int fd, const std::string &) {
    RawServer::sendAll(fd, answer("200 OK\r\nContent-Length: 2", "ok"));
  });
  ASSERT_GT(srv.port(), 0);
  std::string p = std::to_string(srv.port());
  for (const std::string &u :
       {"http:///127.0.0.1:" + p + "/e", "http:/127.0.0.1:" + p + "/e",
        "http:127.0.0.1:" + p + "/e", "HTTP:///127.0.0.1:" + p + "/e",
        "https:///127.0.0.1:" + p + "/e", "http:///localhost:" + p + "/e", "http://@:" + p + "/e",
        "http://:" + p + "/e", std::string("http:///localhost/e")}) {
    EXPECT_EQ(hole(u), 0u) << u;
    EXPECT_EQ(takeError(), "netz.hole: ungültige URL " + quoteText(netzMaskUrl(u)));
  }
  EXPECT_TRUE(srv.heads().empty());
}

TEST_F(Netz, ARedirectsOwnBodyIsSkipped) {
  std::string chunk = fmt::format("4000\r\n{}\r\n", std::string(0x4000, 'r'));
  RawServer srv([&](int fd, const std::string &head) {
    std::string t = RawServer::target(head);
    std::string moved = "302 Found\r\nLocation: /ok\r\n";
    if (t == "/kurz") {
      RawServer::sendAll(fd, answer(moved + "Content-Length: 5", "moved"));
    } else if (t == "/riesig") {
      RawServer::sendAll(fd, answer(moved + "Content-Length: 2147483648", "xyz"));
      RawServer::waitForClose(fd, 10000);
    } else if (t == "/zaeh") {
      RawServer::sendAll(fd, answer(moved + "Content-Length: 10", "abc"));
      RawServer::waitForClose(fd, 10000);
    } else if (t == "/endlos") {
      if (!RawServer::sendAll(fd, answer(moved + "Transfer-Encoding: chunked"))) return;
      while (RawServer::sendAll(fd, chunk)) {
      }
    } else {
      RawServer::sendAll(fd, answer("200 OK\r\nContent-Length: 2", "ok"));
    }
  });
  ASSERT_GT(srv.port(), 0);
  for (const char *path : {"/kurz", "/riesig", "/zaeh", "/endlos"}) {
    auto start = std::chrono::steady_clock::now();
    // Bounded: read as a result, an endless body would take a gigabyte.
    std::string got =
        tt::inCappedChild(size_t{256} << 20, 10000, [&] { return exchange(srv.url(path), 8000); });
    EXPECT_EQ(got, "status 200, 2 bytes") << path;
    EXPECT_LT(msSince(start), 3000) << path;
  }
  // With redirects not followed, the redirect is the result, body and all.
  uintptr_t r = hole(srv.url("/kurz"), Opts().set("folge_redirects", tolvo_wert_bool(0)).m);
  EXPECT_EQ(tolvo_antwort_status(r), 302);
  EXPECT_EQ(str(tolvo_antwort_bytes(r)), "moved");
}

TEST_F(Netz, TheBodysHeadersStayBehindWithTheBody) {
  RawServer srv([](int fd, const std::string &head) {
    std::string t = RawServer::target(head);
    if (t.rfind("/um/", 0) == 0)
      RawServer::sendAll(fd,
                         answer(t.substr(4) + " Moved\r\nLocation: /ziel\r\nContent-Length: 0"));
    else RawServer::sendAll(fd, answer("200 OK\r\nContent-Length: 2", "ok"));
  });
  ASSERT_GT(srv.port(), 0);
  uintptr_t m = tolvo_map_create();
  tolvo_map_set_text(m, text("x"), tolvo_wert_ganz(1));
  uintptr_t opts =
      Opts()
          .set("header",
               textMap({{"Content-Encoding", "identity"},
                        {"Content-Language", "de"},
                        {"Content-Location", "/dok"},
                        {"Digest", "sha-256=X48E9qOokqqrvdts8nOJRJN3OWDUoyWxBf7kbu9DBPE="},
                        {"X-Bleibt", "ja"}}))
          .m;
  const char *bodyHeaders[] = {"\ncontent-type:", "\ncontent-encoding:", "\ncontent-language:",
                               "\ncontent-location:", "\ndigest:"};
  for (int code : {301, 302, 303, 307, 308}) {
    size_t before = srv.heads().size();
    uintptr_t r = tolvo_netz_sende_json(text("POST"), text(srv.url(fmt::format("/um/{}", code))),
                                        tolvo_wert_karte(m), opts, 4, 1, 1);
    ASSERT_EQ(takeError(), "") << code;
    EXPECT_EQ(tolvo_antwort_status(r), 200);
    std::vector<std::string> heads = srv.heads();
    ASSERT_EQ(heads.size(), before + 2) << code;
    std::string first = lower(heads[before]), next = lower(heads[before + 1]);
    bool kept = code == 307 || code == 308;
    EXPECT_EQ(next.rfind(kept ? "post " : "get ", 0), 0u) << next;
    for (const char *h : bodyHeaders) {
      EXPECT_NE(first.find(h), std::string::npos) << h << "\n" << first;
      EXPECT_EQ(next.find(h) != std::string::npos, kept) << code << " " << h << "\n" << next;
    }
    EXPECT_NE(next.find("\nx-bleibt: ja"), std::string::npos) << next;
  }
}

TEST_F(Netz, FoldedAndPaddedResponseHeaders) {
  RawServer srv([](int fd, const std::string &) {
    RawServer::sendAll(fd,
                       answer("200 OK\r\nX-F: a\r\n b\r\n\t c \r\nX-S \t: v\r\nX-Leer:\r\n  d\r\n"
                              "X-M: 1\r\nX-M: 2\r\n 3\r\nContent-Length: 2",
                              "ok"));
  });
  ASSERT_GT(srv.port(), 0);
  uintptr_t r = hole(srv.url("/"));
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(header(r, "x-f"), "a b c");
  EXPECT_EQ(header(r, "x-s"), "v");
  EXPECT_EQ(header(r, "x-leer"), "d");
  EXPECT_EQ(header(r, "x-m"), "1, 2 3");
  EXPECT_EQ(header(r, "content-length"), "2");
}

TEST_F(Netz, RawBytesAndBlanksGoOutEscapedAsReported) {
  RawServer srv([](int fd, const std::string &head) {
    std::string t = RawServer::target(head);
    size_t h = lower(head).find("\nhost: ");
    std::string host = head.substr(h + 7, head.find("\r\n", h + 1) - h - 7);
    std::string to;
    if (t == "/roh") to = "/z\xc3\xb6 x?q=\xc3\xa4 b";
    else if (t == "/abs") to = "http://" + host + "/a b/\xc3\xbc?\xc3\xbc=1";
    if (!to.empty())
      RawServer::sendAll(fd, answer("302 Found\r\nLocation: " + to + "\r\nContent-Length: 0"));
    else RawServer::sendAll(fd, answer("200 OK\r\nContent-Length: 2", "ok"));
  });
  ASSERT_GT(srv.port(), 0);
  struct Case {
    std::string path;
    std::vector<std::string> sent;  // the request targets, hop by hop
    std::string url;                // tolvo_antwort_url after the host
  } cases[] = {
      {"/\xc3\xa4/x", {"/%C3%A4/x"}, "/%C3%A4/x"},
      {"/q?\xc3\xa4=\xc3\xb6#\xc3\xbc", {"/q?%C3%A4=%C3%B6"}, "/q?%C3%A4=%C3%B6#%C3%BC"},
      {"/roh", {"/roh", "/z%C3%B6%20x?q=%C3%A4%20b"}, "/roh"},
      {"/abs", {"/abs", "/a%20b/%C3%BC?%C3%BC=1"}, "/abs"},
  };
  for (const Case &c : cases) {
    size_t before = srv.heads().size();
    uintptr_t r = hole(srv.url(c.path));
    ASSERT_EQ(takeError(), "") << c.path;
    EXPECT_EQ(tolvo_antwort_status(r), 200) << c.path;
    EXPECT_EQ(str(tolvo_antwort_url(r)), srv.url(c.url));
    std::vector<std::string> heads = srv.heads();
    ASSERT_EQ(heads.size(), before + c.sent.size()) << c.path;
    for (size_t i = 0; i < c.sent.size(); ++i)
      EXPECT_EQ(heads[before + i].substr(0, heads[before + i].find("\r\n")),
                "GET " + c.sent[i] + " HTTP/1.1");
  }
}

TEST_F(Netz, ALocationThatIsNoValidUrlIsRefused) {
  // Each Location by number; "{}" stands for the server's own host and port.
  static const char *const locations[] = {
      "http://{}/a\x01z",     "http://{}/a\tz", "http://127.0.0.1:99999/x",
      "http://[127.0.0.1]/x", "http:/{}/x",     "http:///{}/x",
      "https:{}/x",           "//:80/x",
  };
  RawServer srv([](int fd, const std::string &head) {
    std::string t = RawServer::target(head);
    size_t h = lower(head).find("\nhost: ");
    std::string host = head.substr(h + 7, head.find("\r\n", h + 1) - h - 7);
    if (t.rfind("/n/", 0) == 0) {
      std::string loc = locations[std::stoi(t.substr(3))];
      size_t at = loc.find("{}");
      if (at != std::string::npos) loc.replace(at, 2, host);
      RawServer::sendAll(fd, answer("302 Found\r\nLocation: " + loc + "\r\nContent-Length: 0"));
    } else {
      RawServer::sendAll(fd, answer("200 OK\r\nContent-Length: 2", "ok"));
    }
  });
  ASSERT_GT(srv.port(), 0);
  std::string host = "127.0.0.1:" + std::to_string(srv.port());
  for (size_t i = 0; i < std::size(locations); ++i) {
    std::string loc = locations[i];
    size_t at = loc.find("{}");
    if (at != std::string::npos) loc.replace(at, 2, host);
    size_t before = srv.heads().size();
    EXPECT_EQ(hole(srv.url(fmt::format("/n/{}", i))), 0u) << loc;
    EXPECT_EQ(takeError(),
              fmt::format("netz.hole: GET {}: Weiterleitung auf ungültige URL", quoteText(loc)));
    EXPECT_EQ(srv.heads().size(), before + 1) << loc;
  }
}

TEST_F(Netz, ACaFileThatIsNoRegularFileIsRefused) {
  std::string fifo = dir + "/ca.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string &path : {fifo, dir, std::string("/dev/null")}) {
    // A pipe without a writer would hold the open up for good: the child is killed after a while.
    std::string got = tt::inCappedChild(size_t{64} << 20, 5000, [&] {
      NetzOpts opts;
      opts.caDatei = path;
      opts.zeitlimitMs = 500;
      NetzResult r;
      std::string err;
      return netzDoRequest("hole", "GET", surl("/echo"), {}, opts, &r, &err) ? "ok" : err;
    });
    EXPECT_EQ(got, fmt::format("netz.hole: GET \"{}\": ca_datei: {} ist keine reguläre Datei",
                               surl("/echo"), quoteText(path)));
  }
  unlink(fifo.c_str());
}

TEST_F(Netz, ATimeOutAfterRedirectsTellsTheWholeCallsTime) {
  RawServer srv([](int fd, const std::string &head) {
    std::string t = RawServer::target(head);
    if (t == "/s1" || t == "/s2") {
      std::this_thread::sleep_for(std::chrono::milliseconds(350));
      RawServer::sendAll(fd, answer(std::string("302 Found\r\nLocation: ") +
                                    (t == "/s1" ? "/s2" : "/s3") + "\r\nContent-Length: 0"));
    } else {
      RawServer::waitForClose(fd, 10000);
    }
  });
  ASSERT_GT(srv.port(), 0);
  EXPECT_EQ(hole(srv.url("/s1"), Opts().set("zeitlimit_ms", tolvo_wert_ganz(1000)).m), 0u);
  std::string err = takeError();
  std::string lead =
      fmt::format("netz.hole: GET \"{}\": Operation timed out after ", srv.url("/s3"));
  ASSERT_EQ(err.rfind(lead, 0), 0u) << err;
  // The last request alone had less than 350 ms.
  EXPECT_GE(std::atoll(err.c_str() + lead.size()), 950) << err;
  EXPECT_NE(err.find(" milliseconds with 0 bytes received"), std::string::npos) << err;
}
