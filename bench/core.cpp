// Texts and printing against plain C++ doing the same work (one malloc per text, memcpy,
// std::to_chars, write), and against the collector's own cost for one allocation.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <gc.h>

#include "support/ratio_reporter.h"
#include "tolvo/core.h"

namespace {
// 40 characters are used; the array's 41st byte is the terminator, which no benchmark copies.
const char text40[] = "0123456789abcdefghij0123456789abcdefghij";

void TextCreate40(benchmark::State &s) {
  for (auto _ : s) benchmark::DoNotOptimize(tolvo_string_create(text40, 40));
}
// The collector's own cost: one pointer-free allocation of 56 bytes, the 16 + 40 the baseline
// allocates.
void TextCreate40Gc(benchmark::State &s) {
  for (auto _ : s) benchmark::DoNotOptimize(GC_MALLOC_ATOMIC(56));
}
void TextCreate40Baseline(benchmark::State &s) {
  for (auto _ : s) {
    // The text sits at offset 16, after a 16-byte space, and the block is freed each pass so
    // malloc can reuse it.
    char *p = static_cast<char *>(std::malloc(56));
    std::memcpy(p + 16, text40, 40);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

void TextConcat40(benchmark::State &s) {
  uintptr_t a = tolvo_string_create(text40, 40), b = tolvo_string_create(text40, 40);
  for (auto _ : s) benchmark::DoNotOptimize(tolvo_string_concat(a, b));
}
void TextConcat40Gc(benchmark::State &s) {
  // 96 = 16 + 40 + 40, the size of the concatenated result in the baseline.
  for (auto _ : s) benchmark::DoNotOptimize(GC_MALLOC_ATOMIC(96));
}
void TextConcat40Baseline(benchmark::State &s) {
  for (auto _ : s) {
    char *p = static_cast<char *>(std::malloc(96));
    // The two copies lie back to back, at offsets 16 and 56.
    std::memcpy(p + 16, text40, 40);
    std::memcpy(p + 56, text40, 40);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

void PrintInt(benchmark::State &s) {
  int64_t i = 1234567;
  // i++ makes each call print a different number.
  for (auto _ : s) tolvo_sag_int(i++);
}
void PrintIntBaseline(benchmark::State &s) {
  int64_t i = 1234567;
  for (auto _ : s) {
    char buf[24];
    // to_chars is limited to 23 of the 24 bytes, so one byte always remains for the newline; an
    // int64 needs at most 20. The (void)! discards write's result.
    char *e = std::to_chars(buf, buf + 23, i++).ptr;
    *e++ = '\n';
    (void)!write(1, buf, static_cast<size_t>(e - buf));
  }
}

void PrintKomma(benchmark::State &s) {
  double x = 0.1;
  // x grows by 1.37 each pass (0.1, 1.47, 2.84, …), so the printed digits keep changing.
  for (auto _ : s) tolvo_sag_komma(x += 1.37);
}
void PrintKommaBaseline(benchmark::State &s) {
  double x = 0.1;
  for (auto _ : s) {
    char buf[40];
    // Same as the integer baseline: 39 of 40 bytes, leaving room for the newline.
    char *e = std::to_chars(buf, buf + 39, x += 1.37).ptr;
    *e++ = '\n';
    (void)!write(1, buf, static_cast<size_t>(e - buf));
  }
}
}  // namespace

// Each "/gc" and "/baseline" entry shares its partner's name prefix.
BENCHMARK(TextCreate40)->Name("text_create_40");
BENCHMARK(TextCreate40Gc)->Name("text_create_40/gc");
BENCHMARK(TextCreate40Baseline)->Name("text_create_40/baseline");
BENCHMARK(TextConcat40)->Name("text_concat_40+40");
BENCHMARK(TextConcat40Gc)->Name("text_concat_40+40/gc");
BENCHMARK(TextConcat40Baseline)->Name("text_concat_40+40/baseline");
BENCHMARK(PrintInt)->Name("print_int");
BENCHMARK(PrintIntBaseline)->Name("print_int/baseline");
BENCHMARK(PrintKomma)->Name("print_komma");
BENCHMARK(PrintKommaBaseline)->Name("print_komma/baseline");

int main(int argc, char **argv) {
  // The collector is set up, and switched to incremental mode, before anything allocates.
  GC_INIT();
  GC_enable_incremental();
  tolvo_string_create("", 0);  // the runtime starts the collector its own way
  return runWithRatios(argc, argv, true);
}
