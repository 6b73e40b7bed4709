// The library's C boundary: what a call gives when an exception reaches it, and errors raised
// while the collector has no memory.
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "core/boundary.h"
#include "core/fehler.h"
#include "core/heap.h"
#include "testutil.h"

namespace {

template <typename E>
std::string failAt(const BoundarySite &site, E e) {
  tolvo_thrown_clear();
  try {
    throw e;
  } catch (...) {
    boundaryFailed(&site, 3, 4, 0);
  }
  if (!tolvo_thrown_active_load()) return "";
  uintptr_t h = tolvo_thrown_handle_load();
  EXPECT_EQ(tolvo_fehler_zeile(h), 3);
  EXPECT_EQ(tolvo_fehler_spalte(h), 4);
  return tt::takeError();
}

TEST(Boundary, AnExceptionBecomesTheCallsFailure) {
  using K = BoundarySite::Kind;
  const BoundarySite neutral{"text.ersetzt", K::neutral};
  const BoundarySite raising{"json.geparst", K::raiseOutOfMemory};
  struct Row {
    const BoundarySite *site;
    std::string oom, other, unknown;
  } rows[] = {
      {&neutral, "", "text.ersetzt: interner Fehler (kaputt)", "text.ersetzt: interner Fehler"},
      {&raising, "json.geparst: Speicher erschöpft", "json.geparst: interner Fehler (kaputt)",
       "json.geparst: interner Fehler"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.site->name);
    EXPECT_EQ(failAt(*r.site, std::bad_alloc()), r.oom);
    EXPECT_EQ(failAt(*r.site, std::length_error("zu lang")), r.oom);
    EXPECT_EQ(failAt(*r.site, std::runtime_error("kaputt")), r.other);
    EXPECT_EQ(failAt(*r.site, 42), r.unknown);
  }
}

TEST(Boundary, ErrorsAreRaisedWithTheirMessageWhenTheCollectorHasNoMemory) {
  (void)tt::text("");  // the collector runs
  tolvo_thrown_clear();
  // Every allocation fails, from the next one on: the error comes from the record made ahead.
  gcTestFailAllocation(1, true);
  tolvo_throw_division_by_zero(7, 8);
  uintptr_t first = tolvo_thrown_handle_load();
  tolvo_thrown_clear();
  // The record is made again at once (from what the collector keeps for it), so the next one
  // has its own.
  tolvo_throw_division_by_zero(9, 10);
  uintptr_t second = tolvo_thrown_handle_load();
  gcTestFailAllocation(0);
  ASSERT_NE(first, 0u);
  EXPECT_EQ(tt::str(tolvo_fehler_nachricht(first)), "Division durch Null bei /");
  EXPECT_EQ(tolvo_fehler_zeile(first), 7);
  EXPECT_EQ(tolvo_fehler_spalte(first), 8);
  ASSERT_NE(second, 0u);
  EXPECT_NE(second, first);
  EXPECT_EQ(tolvo_fehler_zeile(second), 9);
  EXPECT_EQ(tt::takeError(), "Division durch Null bei /");

  // Memory back: the record is made again, and the next failure has one too.
  tolvo_throw_modulo_by_zero(1, 1);
  tolvo_thrown_clear();
  gcTestFailAllocation(1, true);
  tolvo_throw_modulo_by_zero(11, 12);
  gcTestFailAllocation(0);
  uintptr_t third = tolvo_thrown_handle_load();
  ASSERT_NE(third, 0u);
  EXPECT_NE(third, first);
  EXPECT_EQ(tt::takeError(), "Modulo durch Null");
}

TEST(Boundary, ALongMessageIsCutAtACharactersEnd) {
  (void)tt::text("");
  tolvo_thrown_clear();
  std::string msg(251, 'a');
  msg += "äöü";  // the room of 256 bytes ends in the middle of ü
  msg += "ende";
  gcTestFailAllocation(1, true);
  raiseError(msg, 1, 1);
  gcTestFailAllocation(0);
  EXPECT_EQ(tt::takeError(), std::string(251, 'a') + "äö");
}

}  // namespace
