// regex.passt with a cached pattern over 1,000,000 short texts, against RE2 called directly
// with a precompiled pattern over the same texts.
#include <benchmark/benchmark.h>

#include <re2/re2.h>

#include <string>
#include <vector>

#include <gc.h>

#include "support/ratio_reporter.h"
#include "tolvo/core.h"
#include "tolvo/regex.h"

namespace {
constexpr size_t textCount = 1000 * 1000;
// Anchored at both ends: lowercase letters, a hyphen, 2 to 4 digits and an optional dot with 2 or
// 3 lowercase letters. Because of the anchors, RE2::PartialMatch in the baseline needs the whole
// text to match, just as a full match would.
const char patternText[] = "^[a-z]+-\\d{2,4}(?:\\.[a-z]{2,3})?$";

// Short texts, about a third of which match.
const std::vector<std::string> &plainTexts() {
  // Built once and never freed, so the texts stay valid until exit. The fixed seed gives the same
  // million texts on every run.
  static const auto *v = [] {
    auto *t = new std::vector<std::string>;
    t->reserve(textCount);
    uint64_t x = 12345;
    const char *tails[] = {"", ".de", ".com", "x", ".d"};
    for (size_t i = 0; i < textCount; ++i) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      std::string s;
      for (size_t k = 0; k < 3 + (x >> 60); ++k)
        s.push_back(static_cast<char>('a' + (x >> (8 + 5 * k)) % 26));
      // A third of the texts get "_" and can never match. The number ranges from 0 to 11999, so
      // values below 10 or above 9999 fail \d{2,4}. The tails "x" and ".d" fail too. So about 2/3
      // × 0.83 × 3/5 ≈ 0.33 of the texts match.
      s += (x >> 40) % 3 == 0 ? "_" : "-";
      s += std::to_string((x >> 20) % 12000);
      s += tails[(x >> 50) % 5];
      t->push_back(s);
    }
    return t;
  }();
  return *v;
}

// The same texts as records, in an uncollectable array.
const uintptr_t *textRecords() {
  static const uintptr_t *a = [] {
    // An uncollectable block is scanned by the collector as a root, so the million strings it
    // points to stay alive across all iterations.
    auto *r = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(sizeof(uintptr_t) * textCount));
    for (size_t i = 0; i < textCount; ++i)
      r[i] =
          tolvo_string_create(plainTexts()[i].data(), static_cast<int64_t>(plainTexts()[i].size()));
    return r;
  }();
  return a;
}

void Passt(benchmark::State &s) {
  const uintptr_t *texts = textRecords();
  // The pattern string is kept in an uncollectable cell so that it stays reachable while the loop
  // runs.
  auto *cell = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(sizeof(uintptr_t)));
  *cell = tolvo_string_create(patternText, sizeof patternText - 1);
  int64_t hits = 0;
  for (auto _ : s) {
    // Reset on each pass, so the "hits" counter shows the matches of one pass. It can then be
    // compared with the baseline's count.
    hits = 0;
    for (size_t i = 0; i < textCount; ++i) hits += tolvo_regex_passt(*cell, texts[i], 1, 1);
    benchmark::DoNotOptimize(hits);
  }
  s.counters["hits"] = static_cast<double>(hits);
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * textCount));
}
void PasstBaseline(benchmark::State &s) {
  const std::vector<std::string> &texts = plainTexts();
  RE2 re(patternText);
  int64_t hits = 0;
  for (auto _ : s) {
    hits = 0;
    for (const std::string &t : texts) hits += RE2::PartialMatch(t, re);
    benchmark::DoNotOptimize(hits);
  }
  s.counters["hits"] = static_cast<double>(hits);
  s.SetItemsProcessed(static_cast<int64_t>(s.iterations() * textCount));
}
}  // namespace

BENCHMARK(Passt)->Name("regex_passt_1m_texts")->Unit(benchmark::kMillisecond);
BENCHMARK(PasstBaseline)->Name("regex_passt_1m_texts/baseline")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // The collector is set up, with incremental mode on, before textRecords or any runtime call
  // allocates.
  GC_INIT();
  GC_enable_incremental();
  tolvo_string_create("", 0);  // the runtime starts the collector its own way
  return runWithRatios(argc, argv, false);
}
