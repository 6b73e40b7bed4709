// Covers core/lazy.cpp, the stubs runtime/lazy/gen-stubs writes and the boundary's handling of a
// library that cannot be loaded: a table of calls, each the first to need its library, runs in a
// child with every library open failing for want of memory (as the loader words it), also with
// the Nth operator new failing besides, and for want of descriptors. Each must end in its
// module's way (the neutral result, the module's error, klang.lade's warning), never by an
// abort or an exit, and the same call must work once the libraries can be opened again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include <gc.h>

#include "core/lazy.h"
#include "failing_new.h"
#include "testutil.h"

namespace {
using tt::str;
using tt::text;

const char *const noMemory = "libx.so.1: cannot create shared object descriptor";
const char *const noDescriptors = "libx.so.1: cannot open shared object file: Too many open files";

struct Values {
  uintptr_t words, pattern, swap, sentence, dez1, dez2, sql, gz, bytes, png, wav, freshWav, rows;
};

std::string fixtureDir() {
  static const std::string dir = [] {
    std::string d =
        std::filesystem::temp_directory_path() / ("tolvo-lazy-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

std::string writeWav(const std::string &path) {
  tt::writeToneWav(path, 100);
  return path;
}

Values *values() {
  static Values *v = [] {
    auto *x = static_cast<Values *>(GC_MALLOC_UNCOLLECTABLE(sizeof(Values)));
    x->words = text("Straße und Öl");
    x->pattern = text("(\\w+) (\\w+)");
    x->swap = text("$2-$1");
    x->sentence = text("eins zwei drei");
    x->rows = tolvo_csv_zeilen(text("name,wert\nÄrger,\"a, b\"\n"), 0, 1, 1, 1);
    x->dez1 = tolvo_dezimal_from_text(text("12.5"), 1, 1);
    x->dez2 = tolvo_dezimal_from_text(text("-4"), 1, 1);
    tolvo_db_schließe(tolvo_db_öffne_speicher(1, 1), 1, 1);
    x->sql = text("SELECT 6 * 7");
    x->bytes = tolvo_bytes_von_text(x->sentence);
    x->gz = tolvo_pack_gzip(x->bytes, 0, 1, 1, 1);
    x->png = text(fixtureDir() + "/bild.png");
    tolvo_bild_schreibe_png(tolvo_bild_neu(3, 2, 1, 1), x->png, 1, 1);
    x->wav = text(writeWav(fixtureDir() + "/ton.wav"));
    // Loaded only in the children, each the first to load it.
    x->freshWav = text(writeWav(fixtureDir() + "/neu.wav"));
    EXPECT_EQ(tt::takeError(), "");
    return x;
  }();
  return v;
}

std::string shown(uintptr_t h) { return h == 0 ? "null" : "\"" + str(h) + "\""; }

struct Case {
  const char *name;
  std::function<uint64_t()> call;
  std::function<std::string(uint64_t)> show;  // after the failing, with the libraries there
  // What the first call ends with, "result|error|warning", for each want; "*" in an error
  // stands for the library named and the loader's reason.
  std::string noMemory, noDescriptors;
};

std::vector<Case> table() {
  Values *v = values();
  auto handle = [](uint64_t h) { return shown(h); };
  auto number = [](uint64_t n) { return std::to_string(static_cast<int64_t>(n)); };
  auto dezimal = [](uint64_t h) { return h == 0 ? "null" : shown(tolvo_text_dezimal(h)); };
  auto boxed = [](uint64_t h) { return h == 0 ? "null" : shown(tolvo_text_boxed_value(h)); };
  const std::string warn = "tolvo: klang.lade: \"" + str(v->freshWav) + "\" nicht ladbar (";
  return {
      // Reached through a stub, in calls that cannot fail.
      {"text.großgeschrieben", [v] { return tolvo_text_großgeschrieben(v->words); }, handle,
       "null||", "null||"},
      {"string.länge", [v] { return static_cast<uint64_t>(tolvo_string_länge(v->words)); }, number,
       "0||", "0||"},
      {"dezimal.mul", [v] { return tolvo_dezimal_mul(v->dez1, v->dez2); }, dezimal, "null||",
       "null||"},
      // Through a stub, in calls that can fail.
      {"regex.ersetzt", [v] { return tolvo_regex_ersetzt(v->pattern, v->sentence, v->swap, 1, 2); },
       handle, "null||", "null|regex.ersetzt: *|"},
      {"dezimal.div", [v] { return tolvo_dezimal_div(v->dez1, v->dez2, 1, 2); }, dezimal,
       "null|dezimal.div: Speicher erschöpft|", "null|dezimal.div: *|"},
      {"csv.erzeugt", [v] { return tolvo_csv_erzeugt(v->rows, 0, 1, 1, 2); }, handle,
       "null|csv.erzeugt: Speicher erschöpft|", "null|csv.erzeugt: *|"},
      // Asked for at the module's entry.
      {"db.öffne_speicher",
       [v] {
         int64_t db = tolvo_db_öffne_speicher(1, 2);
         return db == 0 ? 0 : tolvo_db_ein_wert(db, v->sql, 0, 2, 1, 2);
       },
       boxed, "null|db.öffne_speicher: Speicher erschöpft|", "null|db.öffne_speicher: *|"},
      {"pack.entgzip", [v] { return tolvo_pack_entgzip(v->gz, 1, 2); }, handle,
       "null|pack.entgzip: Speicher erschöpft|", "null|pack.entgzip: *|"},
      {"hash.sha256", [v] { return tolvo_hash_sha256(v->sentence); }, handle,
       "null|hash.sha256: Speicher erschöpft|", "null|hash.sha256: *|"},
      {"bild.lade", [v] { return static_cast<uint64_t>(tolvo_bild_lade(v->png, 1, 2) != 0); },
       number, "0|bild.lade: Speicher erschöpft|", "0|bild.lade: *|"},
      // Not remembered: the same path loads once the library can be opened.
      {"klang.lade", [v] { return static_cast<uint64_t>(tolvo_klang_lade(v->freshWav) != 0); },
       number, "0||" + warn + "Speicher erschöpft)\n", "0||" + warn + "*)\n"},
  };
}

// True when got matches want, whose "*" stands for "Bibliothek NAME nicht ladbar: " and the
// reason given.
bool matches(const std::string &got, const std::string &want, const char *reason) {
  size_t star = want.find('*');
  if (star == std::string::npos) return got == want;
  std::string head = want.substr(0, star) + "Bibliothek lib", tail = want.substr(star + 1);
  std::string end = std::string(" nicht ladbar: ") + reason + tail;
  return got.size() > head.size() + end.size() && got.starts_with(head) && got.ends_with(end);
}

// Between the parts of a child's account; the warnings hold line feeds.
constexpr char sep = '\x1e';

// In a child: the call with every library open failing for the reason (and the nth operator
// new besides, when nth > 0), then again without: the first, the second and "reached".
std::string runFailing(const Case &c, const char *reason, int64_t nth) {
  return tt::inCappedChild(size_t{1} << 30, 60000, [&] {
    lazyTestForget();
    tolvo_thrown_clear();
    testing::internal::CaptureStderr();
    lazyTestFailOpens(int64_t{1} << 40, reason);
    if (nth > 0) oomFailNew(nth, false);
    uint64_t got = c.call();
    bool reached = nth > 0 && oomFailNewEnd();
    lazyTestFailOpens(0, nullptr);
    std::string warned = testing::internal::GetCapturedStderr();
    std::string first = c.show(got) + "|" + tt::takeError() + "|" + warned;
    std::string again = c.show(c.call());
    again += "|" + tt::takeError();
    return first + sep + again + sep + (reached ? "reached" : "");
  });
}

class LazyLoading : public testing::Test {
 protected:
  void SetUp() override {
    // klang.lade's own sound is loaded only in the children.
    for (const Case &c : table())
      want.push_back(
          c.name == std::string("klang.lade") ? "1|" : c.show(c.call()) + "|" + tt::takeError());
  }
  std::vector<std::string> want;
};

TEST_F(LazyLoading, AWantOfMemoryIsTheCallsFailureAndPasses) {
  std::vector<Case> cases = table();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::string out = runFailing(cases[i], noMemory, 0);
    size_t nl = out.find(sep);
    ASSERT_NE(nl, std::string::npos) << out;
    EXPECT_TRUE(matches(out.substr(0, nl), cases[i].noMemory, noMemory)) << out;
    EXPECT_EQ(out.substr(nl + 1, out.find(sep, nl + 1) - nl - 1), want[i]);
  }
}

TEST_F(LazyLoading, AWantOfDescriptorsIsTheCallsFailureAndPasses) {
  std::vector<Case> cases = table();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    std::string out = runFailing(cases[i], noDescriptors, 0);
    size_t nl = out.find(sep);
    ASSERT_NE(nl, std::string::npos) << out;
    EXPECT_TRUE(matches(out.substr(0, nl), cases[i].noDescriptors, noDescriptors)) << out;
    EXPECT_EQ(out.substr(nl + 1, out.find(sep, nl + 1) - nl - 1), want[i]);
  }
}

// The failed load and the Nth operator new together, for every N the call reaches: reporting
// the library's failure allocates nothing that could throw through the stub.
TEST_F(LazyLoading, NothingThrowsThroughAStubWhileMemoryRunsOut) {
  std::vector<Case> cases = table();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    for (int64_t n = 1;; ++n) {
      ASSERT_LT(n, 2000) << "never got past the failing operator new";
      std::string out = runFailing(cases[i], noMemory, n);
      size_t nl = out.find(sep), nl2 = out.find(sep, nl + 1);
      ASSERT_NE(nl2, std::string::npos) << "with operator new " << n << " failing: " << out;
      std::string first = out.substr(0, nl);
      // Where the failing allocation came first, the call failed for want of memory all the same.
      EXPECT_TRUE(matches(first, cases[i].noMemory, noMemory))
          << "with operator new " << n << " failing: " << first;
      EXPECT_EQ(out.substr(nl + 1, nl2 - nl - 1), want[i]) << "with operator new " << n;
      if (HasFailure() || out.substr(nl2 + 1) != "reached") break;
    }
  }
}

}  // namespace
