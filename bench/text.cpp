// Texts by grapheme and case, against utf8proc called directly, and a 100 MB file read and
// split into lines, against plain C++ (ifstream and getline into strings).
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gc.h>
#include <utf8proc.h>

#include "support/ratio_reporter.h"
#include "tolvo/core.h"
#include "tolvo/datei.h"
#include "tolvo/text.h"

namespace {
// The last piece, the tab and CRLF line, is used only in the 10 MB text. The file lines exclude
// it, so they hold no line breaks of their own.
const char *const pieces[] = {
    "The quick brown fox jumps over the lazy dog. ",
    "Grüße aus Köln, Straße — ",
    "Привет, мир! ",
    "こんにちは世界。",
    "नमस्ते दुनिया ",
    "안녕하세요 ",
    "Ελληνικά γράμματα ",
    "e\xCC\x81t\xC3\xA9 ",
    "🇩🇪🇫🇷 👩‍👩‍👧 👍🏽 ",
    "مرحبا بالعالم ",
    "\tZeile\r\n",
};

const std::string &mixedText() {
  // Pieces are taken at index (i*7) % 11. Since 7 and 11 share no factor, every piece appears once
  // in each run of 11 steps. The loop stops at the first size of at least 10 MB, so the text ends
  // slightly over that.
  static const std::string *s = [] {
    auto *t = new std::string;
    for (size_t i = 0; t->size() < 10 * 1000 * 1000; ++i)
      t->append(pieces[(i * 7) % std::size(pieces)]);
    return t;
  }();
  return *s;
}

uintptr_t mixedHandle() {
  // The handle is created on the first call and kept in an uncollectable cell, so the string
  // survives collections for every benchmark that uses it.
  static uintptr_t *cell = [] {
    auto *c = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(sizeof(uintptr_t)));
    *c = tolvo_string_create(mixedText().data(), static_cast<int64_t>(mixedText().size()));
    return c;
  }();
  return *cell;
}

void GraphemeCount(benchmark::State &s) {
  uintptr_t h = mixedHandle();
  for (auto _ : s) benchmark::DoNotOptimize(tolvo_text_länge(h));
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * mixedText().size()));
}
void GraphemeCountBaseline(benchmark::State &s) {
  const std::string &t = mixedText();
  for (auto _ : s) {
    const auto *p = reinterpret_cast<const utf8proc_uint8_t *>(t.data());
    utf8proc_ssize_t n = static_cast<utf8proc_ssize_t>(t.size()), i = 0;
    utf8proc_int32_t state = 0, prev = -1;
    int64_t count = 0;
    while (i < n) {
      utf8proc_int32_t cp;
      utf8proc_ssize_t len = utf8proc_iterate(p + i, n - i, &cp);
      // An invalid sequence counts as U+FFFD of one byte, so the loop always advances.
      if (len < 0) cp = 0xFFFD, len = 1;
      // The first code point always opens a cluster. After that, the stateful break check between
      // prev and cp decides. state carries context across calls, which sequences such as joined
      // emoji need. A letter followed by a combining accent gives no break, so the count stays the
      // same.
      if (prev < 0 || utf8proc_grapheme_break_stateful(prev, cp, &state)) ++count;
      prev = cp;
      i += len;
    }
    benchmark::DoNotOptimize(count);
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * t.size()));
}

void UpperCase(benchmark::State &s) {
  uintptr_t h = mixedHandle();
  for (auto _ : s) benchmark::DoNotOptimize(tolvo_text_großgeschrieben(h));
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * mixedText().size()));
}
void LowerCase(benchmark::State &s) {
  uintptr_t h = mixedHandle();
  for (auto _ : s) benchmark::DoNotOptimize(tolvo_text_kleingeschrieben(h));
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * mixedText().size()));
}
// Maps one code point at a time with utf8proc's simple case mapping, so one code point never
// becomes several. The output is reserved at the input's size.
void caseBaseline(benchmark::State &s, bool upper) {
  const std::string &t = mixedText();
  for (auto _ : s) {
    std::string out;
    out.reserve(t.size());
    const auto *p = reinterpret_cast<const utf8proc_uint8_t *>(t.data());
    utf8proc_ssize_t n = static_cast<utf8proc_ssize_t>(t.size()), i = 0;
    while (i < n) {
      utf8proc_int32_t cp;
      utf8proc_ssize_t len = utf8proc_iterate(p + i, n - i, &cp);
      if (len < 0) cp = 0xFFFD, len = 1;
      utf8proc_uint8_t b[4];
      // The mapped code point is encoded into b. k is its length of 1 to 4 bytes.
      utf8proc_ssize_t k =
          utf8proc_encode_char(upper ? utf8proc_toupper(cp) : utf8proc_tolower(cp), b);
      out.append(reinterpret_cast<const char *>(b), static_cast<size_t>(k));
      i += len;
    }
    benchmark::DoNotOptimize(out.data());
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations() * t.size()));
}
void UpperCaseBaseline(benchmark::State &s) { caseBaseline(s, true); }
void LowerCaseBaseline(benchmark::State &s) { caseBaseline(s, false); }

// A 100 MB file of lines of 10 to 130 bytes of mixed scripts, made once in a temp folder.
const std::string &bigFile() {
  // mkdtemp makes a new directory. main later derives that directory from the path to remove it.
  static const std::string *path = [] {
    char tmpl[] = "/tmp/tolvo-bench-XXXXXX";
    auto *p = new std::string(mkdtemp(tmpl));
    *p += "/zeilen.txt";
    std::ofstream out(*p, std::ios::binary);
    std::string line;
    uint64_t x = 12345;
    size_t written = 0;
    while (written < 100 * 1000 * 1000) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      line.clear();
      // The target length is 10 to 129 bytes before the newline.
      size_t want = 10 + (x >> 33) % 120;
      for (size_t k = 0; line.size() < want; ++k)
        line += pieces[((x >> 20) + k) % (std::size(pieces) - 1)];
      // Cutting to the target length can split a multi-byte character. The next two loops first
      // drop trailing continuation bytes, then a trailing lead byte. So the line's last multi-byte
      // character is removed whether it was cut or not, and no truncated sequence remains.
      line.resize(want);
      while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
        line.pop_back();
      while (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0) line.pop_back();
      line += '\n';
      out << line;
      // The count includes the newline. Writing stops at the first total of at least 100 MB, while
      // the bytes-processed figures use exactly 100 MB.
      written += line.size();
    }
    return p;
  }();
  return *path;
}

void FileLines(benchmark::State &s) {
  uintptr_t path = tolvo_string_create(bigFile().data(), static_cast<int64_t>(bigFile().size()));
  for (auto _ : s) {
    uintptr_t l = tolvo_datei_zeilen(path, 1, 1);
    // A zero result is treated as failure. The run is marked with the error instead of being
    // reported as a time.
    if (l == 0) s.SkipWithError("datei.zeilen failed");
    benchmark::DoNotOptimize(l);
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * 100 * 1000 * 1000);
}
void FileLinesBaseline(benchmark::State &s) {
  for (auto _ : s) {
    // The file is opened and read in full on each iteration. getline drops the '\n', and every
    // line is copied into the vector.
    std::ifstream in(bigFile(), std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    benchmark::DoNotOptimize(lines.data());
  }
  s.SetBytesProcessed(static_cast<int64_t>(s.iterations()) * 100 * 1000 * 1000);
}
}  // namespace

BENCHMARK(GraphemeCount)->Name("grapheme_count_10mb")->Unit(benchmark::kMillisecond);
BENCHMARK(GraphemeCountBaseline)
    ->Name("grapheme_count_10mb/baseline")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(UpperCase)->Name("upper_case_10mb")->Unit(benchmark::kMillisecond);
BENCHMARK(UpperCaseBaseline)->Name("upper_case_10mb/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(LowerCase)->Name("lower_case_10mb")->Unit(benchmark::kMillisecond);
BENCHMARK(LowerCaseBaseline)->Name("lower_case_10mb/baseline")->Unit(benchmark::kMillisecond);
BENCHMARK(FileLines)->Name("file_lines_100mb")->Unit(benchmark::kMillisecond);
BENCHMARK(FileLinesBaseline)->Name("file_lines_100mb/baseline")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv) {
  // The collector is set up, with incremental mode on, before mixedHandle or any runtime call
  // allocates.
  GC_INIT();
  GC_enable_incremental();
  tolvo_string_create("", 0);  // the runtime starts the collector its own way
  int rc = runWithRatios(argc, argv, false);
  // The directory is everything before the path's last '/'. The file is unlinked first because
  // rmdir removes only an empty directory.
  std::string dir = bigFile().substr(0, bigFile().rfind('/'));
  unlink(bigFile().c_str());
  rmdir(dir.c_str());
  return rc;
}
