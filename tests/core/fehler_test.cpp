// The pending error, error instances and the raising helpers.
#include <gtest/gtest.h>

#include "core/rt.h"
#include "testutil.h"

using tt::str;
using tt::takeError;
using tt::text;

TEST(Errors, InstanceLayoutAndAccessors) {
  // Raises an instance with tag 100 that carries the line and column passed and a message built
  // from the operator name.
  tolvo_throw_overflow("div", 12, 34);
  ASSERT_EQ(tolvo_thrown_active_load(), 1);
  uintptr_t e = tolvo_thrown_handle_load();
  auto *f = reinterpret_cast<const tolvoFehlerObj *>(e);
  EXPECT_EQ(f->tag, 100u);
  EXPECT_EQ(f->line, 12);
  EXPECT_EQ(f->col, 34);
  EXPECT_EQ(tolvo_fehler_nachricht(e), f->message);  // the stored handle, not a copy
  EXPECT_EQ(tolvo_text_fehler(e), f->message);
  EXPECT_EQ(str(f->message), "Überlauf in Ganz-Arithmetik bei div");
  tolvo_thrown_clear();
  EXPECT_EQ(tolvo_thrown_active_load(), 0);
  EXPECT_EQ(tolvo_thrown_handle_load(), 0u);
}

TEST(Errors, NonInstancesReadAsFallback) {
  uintptr_t t = text("kein Fehler");
  // Handle 0, a text and the address 0x1000 are all read as non-instances: line and column 0, and
  // text <Fehler>.
  for (uintptr_t h : {uintptr_t{0}, t, uintptr_t{0x1000}}) {
    EXPECT_EQ(tolvo_fehler_zeile(h), 0);
    EXPECT_EQ(tolvo_fehler_spalte(h), 0);
    EXPECT_EQ(str(tolvo_text_fehler(h)), "<Fehler>");
  }
  testing::internal::CaptureStdout();
  tolvo_sag_fehler(0);
  tolvo_sag_fehler(t);
  // Only a real instance prints its own message.
  tolvo_sag_fehler(buildFehlerInstance("kaputt", 1, 2));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "<Fehler>\n<Fehler>\nkaputt\n");
}

TEST(Errors, RaiseMessagesAndReplacement) {
  tolvo_throw_division_by_zero(1, 1);
  EXPECT_EQ(takeError(), "Division durch Null bei /");
  tolvo_throw_modulo_by_zero(1, 1);
  EXPECT_EQ(takeError(), "Modulo durch Null");
  // Raising again while an error is pending replaces the handle.
  tolvo_throw_modulo_by_zero(1, 1);
  tolvo_throw_overflow("+", 1, 1);
  EXPECT_EQ(takeError(), "Überlauf in Ganz-Arithmetik bei +");
  // tolvo_throw raises any handle unchanged.
  uintptr_t t = text("x");
  tolvo_throw(t);
  EXPECT_EQ(tolvo_thrown_handle_load(), t);
  tolvo_thrown_clear();
}

TEST(Errors, SystemErrorText) {
  // The text joins the operation, the path and the error's description in lowercase.
  EXPECT_EQ(systemErrorText("open", "/nix/da", ENOENT), "open /nix/da: no such file or directory");
  EXPECT_EQ(systemErrorText("mkdir", "x", EACCES), "mkdir x: permission denied");
}
