// The path module: the lexical rules for parts, cleaning, joining and relative paths, and the
// absolute path against the working folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <gc.h>

#include "core/listmap.h"
#include "core/werte.h"
#include "testutil.h"
#include "tolvo/pfad.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
using Strs = std::vector<std::string>;

// Builds a list of handle slots, one text per string, in input order, as input for
// tolvo_pfad_verbunden.
uintptr_t textList(const Strs &items) {
  uintptr_t l = listCreate();
  for (const std::string &s : items) listAppendSlot(l, listElemHandle, text(s));
  return l;
}

struct Case {
  const char *in, *want;
};
}  // namespace

// tolvo_pfad_dateiname drops trailing slashes before taking the last part, so "a//" gives "a". A
// path of only slashes gives "/", and an empty path gives ".".
TEST(Pfad, LastElementFolderExtensionBaseName) {
  for (Case c : std::initializer_list<Case>{{"a/b/", "b"},
                                            {"", "."},
                                            {"///", "/"},
                                            {"/a/b.txt", "b.txt"},
                                            {"a", "a"},
                                            {"/", "/"},
                                            {"a//", "a"}})
    EXPECT_EQ(str(tolvo_pfad_dateiname(text(c.in))), c.want) << c.in;
  // tolvo_pfad_ordner returns a cleaned folder: "a//b/./c" gives "a/b", and ".." above the root
  // vanishes, so "/..//x/y" gives "/x". A bare name has "." as its folder.
  for (Case c : std::initializer_list<Case>{{"a/b/", "a/b"},
                                            {"datei.txt", "."},
                                            {"a", "."},
                                            {"/a", "/"},
                                            {"", "."},
                                            {"a//b/./c", "a/b"},
                                            {"/..//x/y", "/x"},
                                            {"///", "/"}})
    EXPECT_EQ(str(tolvo_pfad_ordner(text(c.in))), c.want) << c.in;
  // tolvo_pfad_erweiterung runs from the last dot of the last part, dot included. A name that is
  // only a dot-prefix counts as all extension (".bashrc"). A trailing slash means no extension.
  for (Case c : std::initializer_list<Case>{{"a/b.tar.gz", ".gz"},
                                            {"a.b/c", ""},
                                            {"x.", "."},
                                            {".bashrc", ".bashrc"},
                                            {"", ""},
                                            {"a/b.c/", ""}})
    EXPECT_EQ(str(tolvo_pfad_erweiterung(text(c.in))), c.want) << c.in;
  // tolvo_pfad_basisname is the last part minus its extension, so ".bashrc" gives "" and
  // "archiv.tar.gz" keeps "archiv.tar".
  for (Case c : std::initializer_list<Case>{{"a.b/c.d", "c"},
                                            {".bashrc", ""},
                                            {"archiv.tar.gz", "archiv.tar"},
                                            {"/", "/"},
                                            {"", ""},
                                            {"x/y/", "y"},
                                            {"a.b/c", "c"}})
    EXPECT_EQ(str(tolvo_pfad_basisname(text(c.in))), c.want) << c.in;
}

TEST(Pfad, Cleaning) {
  // A ".." that climbs above the root is dropped, but one that climbs above the start of a
  // relative path is kept: "a/b/../../../c" steps back past a and b and keeps one "..", giving
  // "../c".
  for (Case c : std::initializer_list<Case>{{"a//b/./c/..", "a/b"},
                                            {"/../x", "/x"},
                                            {"", "."},
                                            {"../../a", "../../a"},
                                            {"a/../..", ".."},
                                            {"/..", "/"},
                                            {"./", "."},
                                            {"a/b/../../../c", "../c"},
                                            {"//a//", "/a"},
                                            {"a/./b/", "a/b"}})
    EXPECT_EQ(str(tolvo_pfad_normalisiert(text(c.in))), c.want) << c.in;
  // A null handle is read as the empty text, so it cleans to ".".
  EXPECT_EQ(str(tolvo_pfad_normalisiert(0)), ".");
}

// Empty parts are skipped, "." and ".." are kept as they are, and a backslash separates like a
// slash.
TEST(Pfad, SplitsAtSlashesAndBackslashes) {
  EXPECT_EQ(tt::textsOf(tolvo_pfad_zerlegt(text("/usr//lib/"))), (Strs{"usr", "lib"}));
  EXPECT_EQ(tt::textsOf(tolvo_pfad_zerlegt(text("/usr/lib\\x"))), (Strs{"usr", "lib", "x"}));
  EXPECT_EQ(tt::textsOf(tolvo_pfad_zerlegt(text("./a/../b"))), (Strs{".", "a", "..", "b"}));
  // An empty path gives a list of length 0 whose kind is listElemEmpty. A list with at least one
  // part has handle kind.
  uintptr_t empty = tolvo_pfad_zerlegt(text(""));
  EXPECT_EQ(listLen(empty), 0);
  EXPECT_EQ(listKind(empty), uint32_t{listElemEmpty});
  EXPECT_EQ(listKind(tolvo_pfad_zerlegt(text("a"))), uint32_t{listElemHandle});
}

TEST(Pfad, Joining) {
  struct J {
    Strs items;
    const char *want;
  } cases[] = {{{"", "a", "", "b/"}, "a/b"},
               {{}, ""},
               {{"/", "x"}, "/x"},
               {{"", ""}, ""},
               {{"a", "..", "..", "b"}, "../b"},
               {{"a", "/b"}, "a/b"},
               {{"a/", "./c"}, "a/c"}};
  // Empty elements are skipped and the join is cleaned. Unlike tolvo_pfad_normalisiert, an empty
  // result stays "" rather than ".". A later element starting with "/" does not reset the path:
  // {"a", "/b"} gives "a/b".
  for (const J &c : cases) EXPECT_EQ(str(tolvo_pfad_verbunden(textList(c.items))), c.want);
  // A null element is an empty one; value lists have no texts to join.
  uintptr_t l = listCreate();
  listAppendSlot(l, listElemHandle, 0);
  listAppendSlot(l, listElemHandle, text("x"));
  listAppendSlot(l, listElemHandle, 0);
  listAppendSlot(l, listElemHandle, text("y"));
  EXPECT_EQ(str(tolvo_pfad_verbunden(l)), "x/y");
  // A list of listElemGanz slots holds no texts, so it joins to "".
  uintptr_t ints = listCreate();
  listAppendSlot(ints, listElemGanz, 7);
  EXPECT_EQ(str(tolvo_pfad_verbunden(ints)), "");
  EXPECT_EQ(str(tolvo_pfad_verbunden(0)), "");
  // Boxed texts (a promoted list) join like texts; other boxed values count as empty.
  uintptr_t boxed = listCreate();
  listAppendSlot(boxed, listElemHandle, boxedText(text("p")));
  listAppendSlot(boxed, listElemHandle, boxedGanz(3));
  listAppendSlot(boxed, listElemHandle, boxedText(text("q")));
  EXPECT_EQ(str(tolvo_pfad_verbunden(boxed)), "p/q");
}

// Only a leading "/" makes a path absolute, so " /a" is relative. The second check shows that
// tolvo_pfad_ist_relativ is the exact complement for every case here.
TEST(Pfad, AbsoluteTests) {
  struct A {
    const char *in;
    int8_t abs;
  } cases[] = {{"/", 1}, {"/a", 1}, {"a", 0}, {"", 0}, {"./a", 0}, {" /a", 0}};
  for (A c : cases) {
    EXPECT_EQ(tolvo_pfad_ist_absolut(text(c.in)), c.abs) << c.in;
    EXPECT_EQ(tolvo_pfad_ist_relativ(text(c.in)), 1 - c.abs) << c.in;
  }
  // A null path is relative, not absolute.
  EXPECT_EQ(tolvo_pfad_ist_relativ(0), 1);
  EXPECT_EQ(tolvo_pfad_ist_absolut(0), 0);
}

// Both paths are cleaned before they are compared. So a base of "a/b/" matches "a/b", and
// "a/b/c/../d" is reached by "d".
TEST(Pfad, Relative) {
  struct R {
    const char *base, *target, *want;
  } ok[] = {{"a/b", "a/c/d", "../c/d"}, {"/x", "/x/y", "y"},      {"a", "a", "."},
            {"a/b/", "a/b", "."},       {"", "a/b", "a/b"},       {".", "a", "a"},
            {"/a/b/c", "/a", "../.."},  {"/", "/x/y", "x/y"},     {"/x/y", "/", "../.."},
            {"a", "../b", "../../b"},   {"../a", "../b", "../b"}, {"a/b", "a/b/c/../d", "d"}};
  for (R c : ok) {
    // Each successful case must also leave no error behind.
    EXPECT_EQ(str(tolvo_pfad_relativ(text(c.base), text(c.target), 1, 1)), c.want)
        << c.base << " " << c.target;
    EXPECT_EQ(takeError(), "");
  }
  struct F {
    const char *base, *target;
  } bad[] = {{"a", "/a"}, {"../a", "b"}, {"/a", "b//"}, {"..", "x"}};
  for (F c : bad) {
    // A failure returns the handle 0 and leaves a message that takeError collects.
    EXPECT_EQ(tolvo_pfad_relativ(text(c.base), text(c.target), 3, 4), 0u);
    // The texts as given, before cleaning.
    EXPECT_EQ(takeError(),
              std::string("pfad.relativ: Rel: can't make ") + c.target + " relative to " + c.base);
  }
}

TEST(Pfad, AbsoluteAgainstTheWorkingFolder) {
  // A fresh folder made with mkdtemp becomes the working folder, so the expected absolute paths
  // are known.
  char tmpl[] = "/tmp/tolvo-pfad-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  // getcwd with a null buffer allocates the string, which is freed after the old folder is
  // restored.
  char *old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  // A relative input is put after the working folder and then cleaned.
  EXPECT_EQ(str(tolvo_pfad_absolut(text("a/../b/./c"), 1, 1)), dir + "/b/c");
  EXPECT_EQ(str(tolvo_pfad_absolut(text(""), 1, 1)), dir);
  EXPECT_EQ(str(tolvo_pfad_absolut(text("/x//y/.."), 1, 1)), "/x");
  EXPECT_EQ(takeError(), "");
  // A working folder that no longer exists cannot be named; absolute paths need none.
  ASSERT_EQ(rmdir(dir.c_str()), 0);
  // With the working folder removed, getcwd fails with ENOENT. The call returns 0 and sets this
  // message.
  EXPECT_EQ(tolvo_pfad_absolut(text("a"), 5, 6), 0u);
  EXPECT_EQ(takeError(), "pfad.absolut: getcwd: no such file or directory");
  EXPECT_EQ(str(tolvo_pfad_absolut(text("/q"), 1, 1)), "/q");
  EXPECT_EQ(takeError(), "");
  // The saved folder must be restored so that later tests do not run in a deleted directory.
  ASSERT_EQ(chdir(old), 0);
  free(old);
}

// Builds 200 parts and forces a collection. It then allocates many texts that could reuse freed
// memory. The parts must still read back intact, which shows that the list keeps its texts
// reachable.
TEST(Pfad, SplitTextsSurviveCollections) {
  std::string path;
  for (int i = 0; i < 200; ++i) path += "/teil" + std::to_string(i);
  uintptr_t l = tolvo_pfad_zerlegt(text(path));
  GC_gcollect();
  uintptr_t churn = 0;
  // Only the last text stays referenced through churn. The others become garbage that the
  // collector may reclaim.
  for (int i = 0; i < 2000; ++i) churn = text("xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
  (void)churn;
  Strs parts = tt::textsOf(l);
  ASSERT_EQ(parts.size(), 200u);
  for (int i = 0; i < 200; ++i)
    EXPECT_EQ(parts[static_cast<size_t>(i)], "teil" + std::to_string(i));
}
