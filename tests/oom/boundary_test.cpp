// The library's C boundary: what a call gives when an exception reaches it (a failed allocation,
// a library that cannot be loaded, a fault), and errors raised while the collector has no memory.
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <stdexcept>

#include "core/boundary.h"
#include "core/fehler.h"
#include "core/heap.h"
#include "core/lazy.h"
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

LazyLoadFailure noLibrary(bool lasting) {
  LazyLoadFailure e;
  std::snprintf(e.why, sizeof e.why, "Bibliothek libx.so.1 nicht ladbar: %s",
                lasting ? "x_init fehlt" : "Too many open files");
  e.lasting = lasting;
  return e;
}

TEST(Boundary, AnExceptionBecomesTheCallsFailure) {
  using K = BoundarySite::Kind;
  const BoundarySite neutral{"text.ersetzt", K::neutral, true};
  const BoundarySite raising{"json.geparst", K::raiseOutOfMemory, true};
  const BoundarySite cannotFail{"text.länge", K::neutral, false};
  const BoundarySite raisingWithout{"hash.sha256", K::raiseOutOfMemory, false};
  const std::string lasting = ": Bibliothek libx.so.1 nicht ladbar: x_init fehlt";
  const std::string passing = ": Bibliothek libx.so.1 nicht ladbar: Too many open files";
  struct Row {
    const BoundarySite *site;
    std::string oom, other, unknown, noLibrary, noDescriptors;
  } rows[] = {
      {&neutral, "", "text.ersetzt: interner Fehler (kaputt)", "text.ersetzt: interner Fehler",
       "text.ersetzt" + lasting, "text.ersetzt" + passing},
      {&raising, "json.geparst: Speicher erschöpft", "json.geparst: interner Fehler (kaputt)",
       "json.geparst: interner Fehler", "json.geparst" + lasting, "json.geparst" + passing},
      // A library that may come back: the neutral result, or the error where the module has one.
      {&cannotFail, "", "text.länge: interner Fehler (kaputt)", "text.länge: interner Fehler",
       "(ended)", ""},
      {&raisingWithout, "hash.sha256: Speicher erschöpft", "hash.sha256: interner Fehler (kaputt)",
       "hash.sha256: interner Fehler", "(ended)", "hash.sha256" + passing},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.site->name);
    EXPECT_EQ(failAt(*r.site, std::bad_alloc()), r.oom);
    EXPECT_EQ(failAt(*r.site, std::length_error("zu lang")), r.oom);
    EXPECT_EQ(failAt(*r.site, std::runtime_error("kaputt")), r.other);
    EXPECT_EQ(failAt(*r.site, 42), r.unknown);
    EXPECT_EQ(failAt(*r.site, noLibrary(false)), r.noDescriptors);
    if (r.noLibrary != "(ended)") {
      EXPECT_EQ(failAt(*r.site, noLibrary(true)), r.noLibrary);
    }
  }
}

// A call that cannot fail and meets a library that is gone for good ends the program: nothing
// else would ever say why it does nothing.
TEST(BoundaryDeathTest, ACallThatCannotFailEndsWithALibraryAbsentForGood) {
  const BoundarySite site{"text.länge", BoundarySite::Kind::neutral, false};
  EXPECT_EXIT(failAt(site, noLibrary(true)), testing::ExitedWithCode(1),
              "^tolvo: text.länge: Bibliothek libx.so.1 nicht ladbar: x_init fehlt\n$");
}

// klang.lade warns, whatever the library's failure, and returns 0.
TEST(Boundary, SoundLoadingWarnsOfALibraryItCannotLoad) {
  const BoundarySite site{"klang.lade", BoundarySite::Kind::soundLoad, false};
  for (bool lasting : {false, true}) {
    testing::internal::CaptureStderr();
    tolvo_thrown_clear();
    try {
      throw noLibrary(lasting);
    } catch (...) {
      boundaryFailed(&site, 0, 0, tt::text("tön.wav"));
    }
    std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tt::takeError(), "");
    EXPECT_EQ(warned,
              std::string("tolvo: klang.lade: \"tön.wav\" nicht ladbar (Bibliothek libx.so.1 "
                          "nicht ladbar: ") +
                  (lasting ? "x_init fehlt" : "Too many open files") + ")\n");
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
