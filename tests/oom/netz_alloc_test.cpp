// Covers net/netz_anfrage.cpp when libcurl's own allocations fail: its allocator is replaced
// before its start, and fails on request. A request ends with its response
// (the server saw the whole URL, query and all) or with "netz.<fn>: Speicher erschöpft", and
// the same request right after succeeds.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../net/local_server.h"
#include "countdown.h"
#include "testutil.h"

namespace {

FailCountdown curlFail;

bool curlShouldFail() { return curlFail.fails(); }
void *curlMalloc(size_t n) { return curlShouldFail() ? nullptr : std::malloc(n); }
void curlFree(void *p) { std::free(p); }
void *curlRealloc(void *p, size_t n) { return curlShouldFail() ? nullptr : std::realloc(p, n); }
char *curlStrdup(const char *s) {
  if (curlShouldFail()) return nullptr;
  size_t n = std::strlen(s) + 1;
  auto *d = static_cast<char *>(std::malloc(n));
  if (d != nullptr) std::memcpy(d, s, n);
  return d;
}
void *curlCalloc(size_t k, size_t n) { return curlShouldFail() ? nullptr : std::calloc(k, n); }

TEST(NetzAlloc, AFailedAllocationOfLibcurlEndsOneRequest) {
  // Before the runtime starts libcurl (which then keeps these); not before main, where it would
  // start OpenSSL before the digest tests replace its allocator.
  ASSERT_EQ(curl_global_init_mem(CURL_GLOBAL_DEFAULT, curlMalloc, curlFree, curlRealloc, curlStrdup,
                                 curlCalloc),
            CURLE_OK);
  LocalServer server = startLocalServer(TOLVO_TEST_SOURCE_DIR "/net/server.py");
  ASSERT_NE(server.port, 0);
  const uintptr_t url =
      tt::text("http://127.0.0.1:" + std::to_string(server.port) + "/echo?a=1&b=zwei");
  auto body = [url]() -> std::string {
    uintptr_t r = tolvo_netz_hole(url, 0, 1, 1, 2);
    return r != 0 ? tt::str(tolvo_antwort_bytes(r)) : "";
  };
  const std::string query = "\"query\": \"a=1&b=zwei\"";
  ASSERT_NE(body().find(query), std::string::npos);
  ASSERT_EQ(tt::takeError(), "");
  ASSERT_GT(curlFail.allocations(), 0) << "libcurl was started before the test";
  for (bool lasting : {false, true}) {
    for (int64_t n = 1;; ++n) {
      ASSERT_LT(n, 20000);
      std::string where = "libcurl's allocation " + std::to_string(n) + " failing" +
                          (lasting ? " and every one after it" : "");
      curlFail.arm(n, lasting);
      std::string got = body();
      bool reached = curlFail.disarm();
      std::string err = tt::takeError();
      if (err.empty()) EXPECT_NE(got.find(query), std::string::npos) << where << ": " << got;
      else EXPECT_TRUE(err.starts_with("netz.hole: ")) << where << ": " << err;
      EXPECT_NE(body().find(query), std::string::npos) << where << ", then";
      EXPECT_EQ(tt::takeError(), "") << where << ", then";
      if (!reached || HasFailure()) break;
    }
    if (HasFailure()) break;
  }
  stopLocalServer(server);
}

}  // namespace
