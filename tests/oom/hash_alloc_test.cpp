// Covers text/hash.cpp when OpenSSL's own allocations fail: libcrypto's allocator is replaced
// for the whole program before its first allocation, and fails on request. Each run starts in a
// fresh process, so that the failure also meets OpenSSL's once-only set-up; the call then ends
// with its digest or "hash.<fn>: Speicher erschöpft", and the same call right after gives the
// digest.
#include <gtest/gtest.h>

#include <openssl/crypto.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "countdown.h"
#include "testutil.h"

namespace {

FailCountdown cryptoFail;

bool cryptoShouldFail() { return cryptoFail.fails(); }
void *cryptoMalloc(size_t n, const char *, int) {
  return cryptoShouldFail() ? nullptr : std::malloc(n);
}
void *cryptoRealloc(void *p, size_t n, const char *, int) {
  return cryptoShouldFail() ? nullptr : std::realloc(p, n);
}
void cryptoFree(void *p, const char *, int) { std::free(p); }

// Before main, so before anything of OpenSSL's has allocated.
const bool cryptoHooked = CRYPTO_set_mem_functions(cryptoMalloc, cryptoRealloc, cryptoFree) == 1;

struct Call {
  const char *name;
  std::function<uintptr_t()> call;
  const char *want;
};

// What a run with OpenSSL's nth allocation failing (and every one after it, when lasting) gave:
// "ok", "unreached" when the call made fewer allocations, or what went wrong. The same call
// without the failure must give the digest right after.
std::string failRun(const Call &c, int64_t n, bool lasting) {
  cryptoFail.arm(n, lasting);
  uintptr_t h = c.call();
  bool reached = cryptoFail.disarm();
  std::string got = h != 0 ? tt::str(h) : "", err = tt::takeError();
  if (!reached) return got == c.want ? "unreached" : "unreached: " + got;
  if (got != c.want && err != std::string(c.name) + ": Speicher erschöpft")
    return "failed: " + got + " / " + err;
  h = c.call();
  err = tt::takeError();
  got = h != 0 ? tt::str(h) : "";
  if (got != c.want) return "then: " + got + " / " + err;
  return "ok";
}

// The allocations to fail in OpenSSL's first use (thousands: it starts its providers): every one
// in the long sweep, else the first 64 and then about every tenth part further on.
std::vector<int64_t> failingAt(int64_t total) {
  const char *e = std::getenv("TOLVO_TEST_OOM_SWEEP");
  bool every = e != nullptr && std::string(e) == "1";
  std::vector<int64_t> ns;
  for (int64_t n = 1; n <= total + 1; n = every || n < 64 ? n + 1 : n + n / 10) ns.push_back(n);
  return ns;
}

TEST(HashAlloc, AFailedAllocationOfOpenSslEndsOneCall) {
  ASSERT_TRUE(cryptoHooked) << "libcrypto allocated before main";
  const Call calls[] = {
      {"hash.sha256", [] { return tolvo_hash_sha256(tt::text("abc")); },
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"hash.hmac_sha256", [] { return tolvo_hash_hmac_sha256(tt::text("abc"), tt::text("k")); },
       "342e519ce0ad6c03a36b98eeb3f1d130db4813b9df4d1160eda488d712dc78ee"},
  };
  for (const Call &c : calls) {
    SCOPED_TRACE(c.name);
    // Each first use in a fresh process, so that the failure meets OpenSSL's start.
    std::string total = tt::inCappedChild(size_t{1} << 30, 20000, [&c] {
      c.call();
      return std::to_string(cryptoFail.allocations());
    });
    for (bool lasting : {false, true}) {
      for (int64_t n : failingAt(std::stoll(total))) {
        std::string r = tt::inCappedChild(size_t{1} << 30, 20000,
                                          [&c, n, lasting] { return failRun(c, n, lasting); });
        if (r == "unreached") break;
        ASSERT_EQ(r, "ok") << "first use, with OpenSSL's allocation " << n << " failing"
                           << (lasting ? " and every one after it" : "");
      }
    }
    // And once it runs, every allocation of a later call.
    std::string later = tt::inCappedChild(size_t{1} << 30, 20000, [&c] {
      c.call();
      for (bool lasting : {false, true})
        for (int64_t n = 1;; ++n) {
          std::string r = failRun(c, n, lasting);
          if (r == "unreached") break;
          if (r != "ok") return std::to_string(n) + (lasting ? " and later: " : ": ") + r;
        }
      return std::string("ok");
    });
    EXPECT_EQ(later, "ok");
  }
}

}  // namespace
