// SHA-256 of 100 MB against EVP_Digest called directly, and base64 encoding and decoding of
// 100 MB against a plain C++ table loop.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>

#include <string>

#include <gc.h>

#include "support/ratio_reporter.h"
#include "tolvo/bytes.h"
#include "tolvo/core.h"
#include "tolvo/hash.h"

namespace {
// 100,000,000 bytes, in decimal megabytes; this is also the byte count every benchmark reports per
// iteration.
constexpr size_t dataSize = 100 * 1000 * 1000;
const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

const std::string &data() {
  // Built once and never freed; each byte is bits 32 to 39 of a xorshift step.
  static const std::string *s = [] {
    auto *d = new std::string(dataSize, '\0');
    uint64_t x = 88172645463325252ULL;
    for (char &c : *d) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      c = static_cast<char>(x >> 32);
    }
    return d;
  }();
  return *s;
}

// The runtime's records, kept in uncollectable cells for the whole run.
uintptr_t keptRecord(uintptr_t (*make)()) {
  // The handle is stored in uncollectable memory, which the collector scans, so the record it
  // points to is never reclaimed; the cell itself is never freed.
  auto *cell = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(sizeof(uintptr_t)));
  *cell = make();
  return *cell;
}
uintptr_t dataBytes() {
  static uintptr_t h = keptRecord([] {
    return tolvo_bytes_von_text(
        tolvo_string_create(data().data(), static_cast<int64_t>(data().size())));
  });
  return h;
}
uintptr_t codedText() {
  // Base64 of the data, made once for the decode benchmarks: 100,000,000 bytes give 33,333,334
  // groups, or 133,333,336 characters.
  static uintptr_t h = keptRecord([] { return tolvo_bytes_als_base64(dataBytes()); });
  return h;
}

void Sha256(benchmark::State &s) {
  uintptr_t b = dataBytes();
  for (auto _ : s) benchmark::DoNotOptimize(tolvo_hash_sha256_bytes(b));
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * dataSize));
}
void Sha256Baseline(benchmark::State &s) {
  const std::string &d = data();
  for (auto _ : s) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n;
    // A one-shot digest straight over the string's bytes, with no runtime records involved.
    EVP_Digest(d.data(), d.size(), md, &n, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(md);
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * dataSize));
}

void Base64Encode(benchmark::State &s) {
  uintptr_t b = dataBytes();
  for (auto _ : s) benchmark::DoNotOptimize(tolvo_bytes_als_base64(b));
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * dataSize));
}
void Base64EncodeBaseline(benchmark::State &s) {
  const std::string &d = data();
  for (auto _ : s) {
    // The output starts as all '=', so the padding needs no writes. Here one byte is left after
    // the loop; its group writes two characters and keeps two '='.
    std::string out((d.size() + 2) / 3 * 4, '=');
    const auto *p = reinterpret_cast<const unsigned char *>(d.data());
    size_t i = 0, o = 0;
    // Each full group of 3 bytes becomes 4 six-bit indices into the alphabet.
    for (; i + 3 <= d.size(); i += 3, o += 4) {
      out[o] = alphabet[p[i] >> 2];
      out[o + 1] = alphabet[((p[i] & 3) << 4) | (p[i + 1] >> 4)];
      out[o + 2] = alphabet[((p[i + 1] & 15) << 2) | (p[i + 2] >> 6)];
      out[o + 3] = alphabet[p[i + 2] & 63];
    }
    if (i < d.size()) {
      out[o] = alphabet[p[i] >> 2];
      // A missing second byte counts as zero bits in the last partial group.
      out[o + 1] = alphabet[((p[i] & 3) << 4) | (i + 1 < d.size() ? p[i + 1] >> 4 : 0)];
      if (i + 1 < d.size()) out[o + 2] = alphabet[(p[i + 1] & 15) << 2];
    }
    benchmark::DoNotOptimize(out.data());
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * dataSize));
}

void Base64Decode(benchmark::State &s) {
  uintptr_t t = codedText();
  for (auto _ : s) benchmark::DoNotOptimize(tolvo_bytes_aus_base64(t, 1, 1));
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * dataSize));
}
void Base64DecodeBaseline(benchmark::State &s) {
  // The encoded text is copied into a std::string once, outside the timed loop.
  static const std::string coded = [] {
    const auto *r = reinterpret_cast<const tolvoBytesObj *>(codedText());
    return std::string(reinterpret_cast<const char *>(r->bytes), static_cast<size_t>(r->len));
  }();
  // The table is zero-filled, so '=' and any other byte outside the alphabet decode as 0; the loop
  // then sets the 64 alphabet entries.
  unsigned char table[256] = {};
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<unsigned char>(i);
  for (auto _ : s) {
    // Counts up to two trailing '=' to size the output: 133,333,336 / 4 * 3 = 100,000,002, less 2
    // pads, gives 100,000,000.
    size_t pads = coded.size() >= 2 ? (coded.end()[-1] == '=') + (coded.end()[-2] == '=') : 0;
    std::string out(coded.size() / 4 * 3 - pads, '\0');
    const auto *p = reinterpret_cast<const unsigned char *>(coded.data());
    size_t o = 0;
    for (size_t i = 0; i < coded.size(); i += 4) {
      uint32_t v =
          table[p[i]] << 18 | table[p[i + 1]] << 12 | table[p[i + 2]] << 6 | table[p[i + 3]];
      // The o < out.size() checks drop the bytes that the final padded group yields beyond the
      // real length.
      if (o < out.size()) out[o++] = static_cast<char>(v >> 16);
      if (o < out.size()) out[o++] = static_cast<char>(v >> 8);
      if (o < out.size()) out[o++] = static_cast<char>(v);
    }
    benchmark::DoNotOptimize(out.data());
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * dataSize));
}
}  // namespace

BENCHMARK(Sha256)->Name("sha256_100mb")->Unit(benchmark::kMillisecond);
BENCHMARK(Sha256Baseline)->Name("sha256_100mb/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Encode)->Name("base64_encode_100mb")->Unit(benchmark::kMillisecond);
BENCHMARK(Base64EncodeBaseline)
    ->Name("base64_encode_100mb/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Base64Decode)->Name("base64_decode_100mb")->Unit(benchmark::kMillisecond);
BENCHMARK(Base64DecodeBaseline)
    ->Name("base64_decode_100mb/baseline")
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  GC_INIT();
  GC_enable_incremental();
  tolvo_string_create("", 0);  // the runtime starts the collector its own way
  return runWithRatios(argc, argv, false);
}
