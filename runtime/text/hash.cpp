// The hash module: digests and HMAC codes through OpenSSL's EVP interface as lowercase
// hexadecimal texts, and base64 and hexadecimal encoding of texts.
#include <openssl/core_names.h>
#include <openssl/evp.h>

#include <atomic>
#include <mutex>
#include <new>

#include "core/fehler.h"
#include "core/init.h"
#include "core/lazy.h"
#include "core/records.h"
#include "text/graphem.h"
#include "text/kodierung.h"
#include "tolvo/hash.h"

namespace {
enum HashAlgo { hashMd5, hashSha1, hashSha256, hashSha512 };

const char *hashMdName(HashAlgo a) {
  static const char *const names[] = {"MD5", "SHA1", "SHA256", "SHA512"};
  return names[a];
}

// OpenSSL's algorithms, fetched together on first need and kept: an implicit fetch on every
// call would cost more than hashing a short text. They live in a library context of our own,
// made again when a fetch fails: OpenSSL remembers a failed start of its default context for
// good (and then reads a lock it never made), and a failed provider start in a context, so that
// one allocation failing there would fail every later digest.
struct HashAlgos {
  OSSL_LIB_CTX *ctx;
  EVP_MD *mds[4];
  EVP_MAC *hmac;
};
std::atomic<HashAlgos *> hashAlgosMade{nullptr};
std::mutex hashAlgosMu;

void hashAlgosFree(HashAlgos *a) {
  for (EVP_MD *md : a->mds) EVP_MD_free(md);
  EVP_MAC_free(a->hmac);
  OSSL_LIB_CTX_free(a->ctx);
  delete a;
}

// Null when OpenSSL had not the memory for them; the next call tries again.
const HashAlgos *hashAlgos() {
  if (HashAlgos *a = hashAlgosMade.load(std::memory_order_acquire)) return a;
  std::lock_guard<std::mutex> l(hashAlgosMu);
  if (HashAlgos *a = hashAlgosMade.load(std::memory_order_acquire)) return a;
  auto *a = new (std::nothrow) HashAlgos{};
  if (a == nullptr) return nullptr;
  a->ctx = OSSL_LIB_CTX_new();
  bool ok = a->ctx != nullptr;
  for (int k = 0; ok && k < 4; ++k)
    ok = (a->mds[k] = EVP_MD_fetch(a->ctx, hashMdName(static_cast<HashAlgo>(k)), nullptr));
  ok = ok && (a->hmac = EVP_MAC_fetch(a->ctx, "HMAC", nullptr)) != nullptr;
  if (!ok) {
    hashAlgosFree(a);
    return nullptr;
  }
  hashAlgosMade.store(a, std::memory_order_release);
  return a;
}

// OpenSSL reads no bytes for a length of 0 but wants a pointer all the same.
const unsigned char *hashData(std::string_view s) {
  static const unsigned char none = 0;
  return s.empty() ? &none : reinterpret_cast<const unsigned char *>(s.data());
}

// The code as a new text of lowercase hexadecimal digits; ok false means OpenSSL could not
// get the memory it needed.
uintptr_t hashHexText(const unsigned char *code, size_t n, bool ok, const char *fn) {
  char *out;
  uintptr_t h = ok ? kodierungAlloc(tolvoTagText, static_cast<int64_t>(n) * 2, &out, fn, 0, 0) : 0;
  if (h == 0) {
    if (!ok) raiseErrorf(0, 0, "{}: Speicher erschöpft", fn);
    return 0;
  }
  hexEncode({reinterpret_cast<const char *>(code), n}, out);
  return h;
}

uintptr_t hashDigest(HashAlgo a, uintptr_t h, const char *fn) {
  // libcrypto is opened here, not inside the digest table's once-only set-up.
  lazyUse(lazyHash);
  std::string_view in = lookupBytes(h);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  const HashAlgos *algos = hashAlgos();
  bool ok =
      algos != nullptr && EVP_Digest(hashData(in), in.size(), md, &n, algos->mds[a], nullptr) == 1;
  return hashHexText(md, n, ok, fn);
}

uintptr_t hashHmac(HashAlgo a, uintptr_t msgH, uintptr_t keyH, const char *fn) {
  lazyUse(lazyHash);
  std::string_view msg = lookupBytes(msgH), key = lookupString(keyH);
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char *>(hashMdName(a)), 0),
      OSSL_PARAM_construct_end()};
  unsigned char code[EVP_MAX_MD_SIZE];
  size_t n = 0;
  const HashAlgos *algos = hashAlgos();
  EVP_MAC_CTX *ctx = algos != nullptr ? EVP_MAC_CTX_new(algos->hmac) : nullptr;
  // A null key would mean "keep the previous key"; the empty key is a real, empty one.
  bool ok = ctx != nullptr && EVP_MAC_init(ctx, hashData(key), key.size(), params) == 1 &&
            EVP_MAC_update(ctx, hashData(msg), msg.size()) == 1 &&
            EVP_MAC_final(ctx, code, &n, sizeof code) == 1;
  EVP_MAC_CTX_free(ctx);
  return hashHexText(code, n, ok, fn);
}

// A decoded text stands only when its bytes are valid UTF-8 (0 passes a failure on).
uintptr_t hashCheckedText(uintptr_t h, const char *fn, int64_t line, int64_t col) {
  if (h == 0 || textValidUtf8(lookupString(h))) return h;
  raiseErrorf(
      line, col,
      "{}: dekodierte Bytes sind kein gültiges UTF-8 — für rohe Bytes warte auf bytes-Modul", fn);
  return 0;
}
}  // namespace

// ---- Digests --------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_hash_md5(uintptr_t s) {
  rtEnter();
  return hashDigest(hashMd5, s, "hash.md5");
}
extern "C" uintptr_t tolvo_hash_sha1(uintptr_t s) {
  rtEnter();
  return hashDigest(hashSha1, s, "hash.sha1");
}
extern "C" uintptr_t tolvo_hash_sha256(uintptr_t s) {
  rtEnter();
  return hashDigest(hashSha256, s, "hash.sha256");
}
extern "C" uintptr_t tolvo_hash_sha512(uintptr_t s) {
  rtEnter();
  return hashDigest(hashSha512, s, "hash.sha512");
}
extern "C" uintptr_t tolvo_hash_md5_bytes(uintptr_t b) {
  rtEnter();
  return hashDigest(hashMd5, b, "hash.md5_bytes");
}
extern "C" uintptr_t tolvo_hash_sha1_bytes(uintptr_t b) {
  rtEnter();
  return hashDigest(hashSha1, b, "hash.sha1_bytes");
}
extern "C" uintptr_t tolvo_hash_sha256_bytes(uintptr_t b) {
  rtEnter();
  return hashDigest(hashSha256, b, "hash.sha256_bytes");
}
extern "C" uintptr_t tolvo_hash_sha512_bytes(uintptr_t b) {
  rtEnter();
  return hashDigest(hashSha512, b, "hash.sha512_bytes");
}

// ---- HMAC -----------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_hash_hmac_sha256(uintptr_t msg, uintptr_t key) {
  rtEnter();
  return hashHmac(hashSha256, msg, key, "hash.hmac_sha256");
}
extern "C" uintptr_t tolvo_hash_hmac_sha512(uintptr_t msg, uintptr_t key) {
  rtEnter();
  return hashHmac(hashSha512, msg, key, "hash.hmac_sha512");
}
extern "C" uintptr_t tolvo_hash_hmac_sha256_bytes(uintptr_t b, uintptr_t key) {
  rtEnter();
  return hashHmac(hashSha256, b, key, "hash.hmac_sha256_bytes");
}
extern "C" uintptr_t tolvo_hash_hmac_sha512_bytes(uintptr_t b, uintptr_t key) {
  rtEnter();
  return hashHmac(hashSha512, b, key, "hash.hmac_sha512_bytes");
}

// ---- Encodings of texts ---------------------------------------------------------------------

extern "C" uintptr_t tolvo_hash_base64_kodiert(uintptr_t s) {
  rtEnter();
  return kodierungAlsBase64(s, "hash.base64_kodiert");
}

extern "C" uintptr_t tolvo_hash_base64_dekodiert(uintptr_t s, int64_t line, int64_t col) {
  rtEnter();
  return hashCheckedText(kodierungAusBase64(tolvoTagText, s, "hash.base64_dekodiert", line, col),
                         "hash.base64_dekodiert", line, col);
}

extern "C" uintptr_t tolvo_hash_hex_kodiert(uintptr_t s) {
  rtEnter();
  return kodierungAlsHex(s, "hash.hex_kodiert");
}

extern "C" uintptr_t tolvo_hash_hex_dekodiert(uintptr_t s, int64_t line, int64_t col) {
  rtEnter();
  return hashCheckedText(kodierungAusHex(tolvoTagText, s, "hash.hex_dekodiert", line, col),
                         "hash.hex_dekodiert", line, col);
}
