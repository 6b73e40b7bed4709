// Covers core/gc_pause.cpp and the build's end in core/heap.cpp: a result built inside a
// collector pause that meets a failed allocation ends the call with its failure; ending the
// pause while the failure unwinds allocates nothing (a throw from there ends the process).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "failing_new.h"
#include "testutil.h"

namespace {

struct Call {
  const char *name;
  std::function<uintptr_t()> call;
};

// The call with every operator new failing from the nth on, in a fresh process (the pause's
// helpers are made on first need, so the first pause ends with none made), then again unfailed.
std::string failInChild(const Call &c, int n) {
  return tt::inCappedChild(size_t{1} << 30, 20000, [&c, n]() -> std::string {
    oomFailNew(n, true);
    (void)c.call();
    oomFailNewEnd();
    std::string err = tt::takeError();
    if (!err.empty() && err != std::string(c.name) + ": Speicher erschöpft") return err;
    if (c.call() == 0) return "then: " + tt::takeError();
    return "ok";
  });
}

TEST(BuildPause, AFailedAllocationInsideAPauseEndsTheCall) {
  const uintptr_t json = tt::text(R"({"a": [1, 2.5, "drei"], "b": {"c": null}})");
  const uintptr_t csv = tt::text("name,zahl\nAnna,1\nBert,2\n");
  const int64_t db = tolvo_db_öffne_speicher(1, 1);
  tolvo_db_ausführe(db, tt::text("CREATE TABLE t(a INTEGER, b TEXT)"), 0, 2, 1, 1);
  tolvo_db_ausführe(db, tt::text("INSERT INTO t VALUES (1, 'x'), (2, 'y')"), 0, 2, 1, 1);
  const uintptr_t sql = tt::text("SELECT a, b FROM t ORDER BY a");
  ASSERT_EQ(tt::takeError(), "");
  const Call calls[] = {
      {"json.geparst", [json] { return tolvo_json_geparst(json, 1, 2); }},
      {"csv.zeilen", [csv] { return tolvo_csv_zeilen(csv, 0, 1, 1, 2); }},
      {"db.abfrage", [db, sql] { return tolvo_db_abfrage(db, sql, 0, 2, 1, 2); }},
  };
  for (const Call &c : calls)
    for (int n = 1; n <= 30; ++n)
      EXPECT_EQ(failInChild(c, n), "ok") << c.name << " failing from " << n;
}

}  // namespace
