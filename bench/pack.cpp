// pack.gzip of 100 MB of text-like data against zlib called directly at the same level (6, the
// default), each making one gzip stream of the whole input; the counter "ratio" is the size of
// the stream over the input.
#include <benchmark/benchmark.h>

#include <zlib.h>

#include <memory>
#include <string>

#include <gc.h>

#include "support/ratio_reporter.h"
#include "tolvo/bytes.h"
#include "tolvo/core.h"
#include "tolvo/pack.h"

namespace {
constexpr size_t dataSize = 100 * 1000 * 1000;

// Words from a small vocabulary with numbers between them: compresses like ordinary text.
const std::string &data() {
  static const std::string *s = [] {
    static const char *const words[] = {"Ravolin ", "Punkte ",  "Schild ",  "Gegner ",
                                        "Welle ",   "Stern ",   "Treffer ", "Bonus ",
                                        "Leben ",   "Spieler ", "Runde ",   "Zeit "};
    auto *d = new std::string;
    d->reserve(dataSize + 32);
    uint64_t x = 88172645463325252ULL;
    while (d->size() < dataSize) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      *d += words[x % 12];
      if (x % 5 == 0) *d += std::to_string(x % 100000) + "\n";
    }
    d->resize(dataSize);
    return d;
  }();
  return *s;
}

uintptr_t *cell() {
  static auto *c = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(2 * sizeof(uintptr_t)));
  return c;
}

void Gzip(benchmark::State &s) {
  uintptr_t *c = cell();
  c[0] =
      tolvo_bytes_von_text(tolvo_string_create(data().data(), static_cast<int64_t>(data().size())));
  int64_t out = 0;
  for (auto _ : s) {
    c[1] = tolvo_pack_gzip(c[0], 0, 1, 1, 1);
    out = tolvo_bytes_länge(c[1]);
  }
  c[0] = c[1] = 0;
  s.counters["ratio"] = static_cast<double>(out) / dataSize;
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * dataSize));
}

void GzipBaseline(benchmark::State &s) {
  const std::string &d = data();
  size_t out = 0;
  for (auto _ : s) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    size_t cap = deflateBound(&z, d.size());
    std::unique_ptr<char[]> buf(new char[cap]);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(d.data()));
    z.avail_in = static_cast<uInt>(d.size());
    z.next_out = reinterpret_cast<Bytef *>(buf.get());
    z.avail_out = static_cast<uInt>(cap);
    deflate(&z, Z_FINISH);
    out = z.total_out;
    deflateEnd(&z);
    benchmark::DoNotOptimize(buf.get());
  }
  s.counters["ratio"] = static_cast<double>(out) / dataSize;
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * dataSize));
}

BENCHMARK(Gzip)->Name("pack_gzip_100mb")->Unit(benchmark::kMillisecond);
BENCHMARK(GzipBaseline)->Name("pack_gzip_100mb/baseline")->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char **argv) {
  runWithRatios(argc, argv, false);
  return 0;
}
