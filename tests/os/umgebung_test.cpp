// The environment module: variables, the whole environment as a map, arguments, working
// folder, user and home, program folder, immediate exit, and the one lock that keeps reads in
// runtime threads safe while the program changes the environment.
// Covers os/umgebung.cpp and core/env.cpp.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <gc.h>

#include "core/listmap.h"
#include "core/rt.h"
#include "testutil.h"
#include "tolvo/umgebung.h"

// The test points this global at a table of its own so that tolvo_umgebung_alle reads that table,
// then restores the real one right after each call.
extern char **environ;

using tt::str;
using tt::takeError;
using tt::text;

namespace {
using Strs = std::vector<std::string>;

// The map's keys and values in order.
std::vector<std::pair<std::string, std::string>> pairs(uintptr_t m) {
  // Stays empty when lookupMap finds no map for the handle; otherwise keys and values are read
  // pairwise by index from the snapshot.
  std::vector<std::pair<std::string, std::string>> out;
  auto snap = lookupMap(m);
  if (!snap) return out;
  for (size_t i = 0; i < snap->keys.size(); ++i)
    out.emplace_back(std::string(snap->keys[i]), str(snap->values[i].asHandle()));
  return out;
}

// Resolves every link with realpath, then cuts off the last path part: "/usr/bin/prog" gives
// "/usr/bin". If realpath fails, s is "", rfind gives npos and the result is "".
std::string realDir(const std::string &path) {
  char *r = realpath(path.c_str(), nullptr);
  std::string s = r != nullptr ? r : "";
  // realpath with a null buffer allocates with malloc, so free releases it.
  free(r);
  return s.substr(0, s.rfind('/'));
}
}  // namespace

TEST(Umgebung, ReadsSetEmptyAndUnsetVariables) {
  setenv("TOLVO_T_SET", "wert", 1);
  setenv("TOLVO_T_EMPTY", "", 1);
  unsetenv("TOLVO_T_UNSET");
  // Starts at 7 so each check below sees the flag actually written, both to 1 and to 0.
  int8_t has = 7;
  EXPECT_EQ(str(tolvo_umgebung_wert(text("TOLVO_T_SET"), &has)), "wert");
  EXPECT_EQ(has, 1);
  // A variable that is set but empty yields a non-zero handle to an empty text, while an unset one
  // yields 0; has separates the two as well.
  uintptr_t e = tolvo_umgebung_wert(text("TOLVO_T_EMPTY"), &has);
  EXPECT_NE(e, 0u);
  EXPECT_EQ(str(e), "");
  EXPECT_EQ(has, 1);
  EXPECT_EQ(tolvo_umgebung_wert(text("TOLVO_T_UNSET"), &has), 0u);
  EXPECT_EQ(has, 0);
  // A NUL byte in the name names no variable (getenv would find TOLVO_T_SET).
  EXPECT_EQ(tolvo_umgebung_wert(text(std::string("TOLVO_T_SET\0x", 13)), &has), 0u);
  EXPECT_EQ(has, 0);

  // Only an unset variable falls back to the default: a set but empty one returns "".
  EXPECT_EQ(str(tolvo_umgebung_wert_oder(text("TOLVO_T_EMPTY"), text("vorgabe"))), "");
  EXPECT_EQ(str(tolvo_umgebung_wert_oder(text("TOLVO_T_SET"), text("vorgabe"))), "wert");
  uintptr_t def = text("vorgabe");
  uintptr_t got = tolvo_umgebung_wert_oder(text("TOLVO_T_UNSET"), def);
  EXPECT_EQ(str(got), "vorgabe");
  EXPECT_NE(got, def);  // a new copy
  // A null default gives an empty text, not a null handle.
  uintptr_t none = tolvo_umgebung_wert_oder(text("TOLVO_T_UNSET"), 0);
  EXPECT_NE(none, 0u);
  EXPECT_EQ(str(none), "");
}

TEST(Umgebung, SetsAndRemovesKeepingTheCase) {
  EXPECT_EQ(tolvo_umgebung_setze(text("TOLVO_T_Fall"), text("gemischt"), 1, 1), 0);
  EXPECT_EQ(takeError(), "");
  EXPECT_STREQ(getenv("TOLVO_T_Fall"), "gemischt");
  EXPECT_EQ(getenv("TOLVO_T_FALL"), nullptr);
  int8_t has;
  // Lookup is case-sensitive: the lower-case spelling finds nothing.
  EXPECT_EQ(tolvo_umgebung_wert(text("tolvo_t_fall"), &has), 0u);
  EXPECT_EQ(has, 0);
  // Setting the empty value keeps the variable present with "" rather than removing it.
  tolvo_umgebung_setze(text("TOLVO_T_Fall"), text(""), 1, 1);
  EXPECT_STREQ(getenv("TOLVO_T_Fall"), "");
  EXPECT_EQ(tolvo_umgebung_entferne(text("TOLVO_T_Fall")), 0);
  EXPECT_EQ(getenv("TOLVO_T_Fall"), nullptr);
  // Removing what is not there, or what cannot be a name, is quietly nothing.
  EXPECT_EQ(tolvo_umgebung_entferne(text("TOLVO_T_Fall")), 0);
  EXPECT_EQ(tolvo_umgebung_entferne(text("A=B")), 0);
  EXPECT_EQ(tolvo_umgebung_entferne(0), 0);
  EXPECT_EQ(takeError(), "");
}

TEST(Umgebung, SetRefusals) {
  // An empty name and a null handle are refused with the same message before setenv is reached.
  EXPECT_EQ(tolvo_umgebung_setze(text(""), text("x"), 4, 5), 0);
  EXPECT_EQ(takeError(), "umgebung.setze: leerer Variablenname nicht erlaubt");
  EXPECT_EQ(tolvo_umgebung_setze(0, text("x"), 4, 5), 0);
  EXPECT_EQ(takeError(), "umgebung.setze: leerer Variablenname nicht erlaubt");
  struct Case {
    std::string name, value;
  } bad[] = {
      {"A=B", "x"}, {std::string("TOLVO_T_N\0UL", 12), "x"}, {"TOLVO_T_V", std::string("a\0b", 3)}};
  // An "=" in the name, a NUL in the name and a NUL in the value all end with setenv's
  // invalid-argument message.
  for (const Case &c : bad) {
    EXPECT_EQ(tolvo_umgebung_setze(text(c.name), text(c.value), 4, 5), 0);
    EXPECT_EQ(takeError(), "umgebung.setze: setenv: invalid argument");
  }
  // None of the refused calls left behind a variable under a name or value cut at the "=" or the
  // NUL.
  EXPECT_EQ(getenv("A"), nullptr);
  EXPECT_EQ(getenv("TOLVO_T_N"), nullptr);
  EXPECT_EQ(getenv("TOLVO_T_V"), nullptr);
}

TEST(Umgebung, AllVariablesInTheSystemsOrder) {
  char a1[] = "TOLVO_A=1", noEq[] = "OHNE_GLEICH", b[] = "TOLVO_B=x=y", a2[] = "TOLVO_A=2",
       c[] = "TOLVO_C=";
  char *table[] = {a1, noEq, b, a2, c, nullptr};
  // Saved so that gtest and the later tests see the real table again.
  char **saved = environ;
  environ = table;
  uintptr_t m = tolvo_umgebung_alle();
  environ = saved;
  // No "=": left out. A name held twice: its first value, which is what a lookup finds.
  EXPECT_EQ(pairs(m), (std::vector<std::pair<std::string, std::string>>{
                          {"TOLVO_A", "1"}, {"TOLVO_B", "x=y"}, {"TOLVO_C", ""}}));

  // An environment with no entries still gives a real, non-null map of length 0.
  char *emptyTable[] = {nullptr};
  environ = emptyTable;
  uintptr_t none = tolvo_umgebung_alle();
  environ = saved;
  EXPECT_NE(none, 0u);
  EXPECT_EQ(mapLen(none), 0);

  setenv("TOLVO_T_ALLE", "da", 1);
  auto all = pairs(tolvo_umgebung_alle());
  size_t count = 0;
  // Counts only entries with "=", the same entries tolvo_umgebung_alle keeps.
  for (char **e = environ; *e; ++e) count += std::strchr(*e, '=') != nullptr;
  EXPECT_EQ(all.size(), count);
  EXPECT_NE(std::find(all.begin(), all.end(),
                      std::make_pair(std::string("TOLVO_T_ALLE"), std::string("da"))),
            all.end());
}

// After 300 variables are read into one map, collections run and 5000 throwaway texts are
// allocated, which would take over the memory of any value the map did not keep reachable.
TEST(Umgebung, AllValuesSurviveCollections) {
  for (int i = 0; i < 300; ++i)
    setenv(("TOLVO_T_VIELE_" + std::to_string(i)).c_str(), ("wert-" + std::to_string(i)).c_str(),
           1);
  uintptr_t m = tolvo_umgebung_alle();
  GC_gcollect();
  for (int i = 0; i < 5000; ++i) text("verdraengt den Speicher der freigegebenen Texte");
  GC_gcollect();
  int found = 0;
  for (auto &[k, v] : pairs(m)) {
    if (k.rfind("TOLVO_T_VIELE_", 0) != 0) continue;
    // 14 is the length of "TOLVO_T_VIELE_": for "TOLVO_T_VIELE_42" the expected value is
    // "wert-42".
    EXPECT_EQ(v, "wert-" + k.substr(14));
    ++found;
  }
  EXPECT_EQ(found, 300);
  // Removed so that the later tests that count or list every variable are not affected.
  for (int i = 0; i < 300; ++i) unsetenv(("TOLVO_T_VIELE_" + std::to_string(i)).c_str());
}

TEST(Umgebung, ArgumentsWithoutTheProgramName) {
  // The kernel's argument list: each argument ends in a NUL byte, the program name first.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string all = ss.str();
  Strs want;
  // Skips the program name. For "prog\0a\0b\0" the loop yields {"a", "b"} and stops once i reaches
  // the size, because the last argument also ends in a NUL.
  size_t i = all.find('\0') + 1;
  while (i < all.size()) {
    size_t j = all.find('\0', i);
    want.push_back(all.substr(i, j - i));
    i = j + 1;
  }
  EXPECT_EQ(tt::textsOf(tolvo_umgebung_argumente()), want);
}

TEST(Umgebung, WorkingFolder) {
  char tmpl[] = "/tmp/tolvo-umgebung-XXXXXX";
  // mkdtemp replaces the Xs with a unique name and creates the folder.
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string dir = tmpl;
  char *old = getcwd(nullptr, 0);
  // Before any change, the runtime's answer equals getcwd's.
  EXPECT_EQ(str(tolvo_umgebung_arbeitsverzeichnis(1, 1)), old);
  EXPECT_EQ(tolvo_umgebung_wechsle_in(text(dir), 1, 1), 0);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(str(tolvo_umgebung_arbeitsverzeichnis(1, 1)), dir);
  char *now = getcwd(nullptr, 0);
  EXPECT_EQ(std::string(now), dir);
  free(now);

  // The error names the call, the path and the lower-case system message.
  EXPECT_EQ(tolvo_umgebung_wechsle_in(text(dir + "/fehlt"), 2, 3), 0);
  EXPECT_EQ(takeError(), "umgebung.wechsle_in: chdir " + dir + "/fehlt: no such file or directory");
  // A path with a NUL byte is refused instead of being cut to "/".
  std::string withNul = std::string("/\0tmp", 5);
  EXPECT_EQ(tolvo_umgebung_wechsle_in(text(withNul), 2, 3), 0);
  EXPECT_EQ(takeError().rfind("umgebung.wechsle_in: chdir /", 0), 0u);
  EXPECT_EQ(str(tolvo_umgebung_arbeitsverzeichnis(1, 1)), dir);  // not changed to "/"

  // Removing the current folder makes getcwd fail with "no such file or directory", which the
  // runtime reports and answers with 0.
  ASSERT_EQ(rmdir(dir.c_str()), 0);
  EXPECT_EQ(tolvo_umgebung_arbeitsverzeichnis(6, 7), 0u);
  EXPECT_EQ(takeError(), "umgebung.arbeitsverzeichnis: getcwd: no such file or directory");
  // Returns to the starting folder; old was allocated by getcwd(nullptr, 0) and is freed
  // afterwards.
  ASSERT_EQ(chdir(old), 0);
  free(old);
}

TEST(Umgebung, SystemNamesUserAndHome) {
  // These expectations hold only when the test runs on Linux on x86-64.
  EXPECT_EQ(str(tolvo_umgebung_betriebssystem()), "linux");
  EXPECT_EQ(str(tolvo_umgebung_architektur()), "amd64");
  struct passwd *pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(str(tolvo_umgebung_benutzer(1, 1)), pw->pw_name);
  EXPECT_EQ(takeError(), "");

  // Saved so that HOME can be put back at the end; if it was unset, it comes back as an empty
  // value.
  std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "";
  setenv("HOME", "/home/jemand", 1);
  EXPECT_EQ(str(tolvo_umgebung_benutzer_ordner(1, 1)), "/home/jemand");
  // An empty HOME and an unset HOME give the same error and a null handle.
  for (bool unset : {false, true}) {
    if (unset) unsetenv("HOME");
    else setenv("HOME", "", 1);
    EXPECT_EQ(tolvo_umgebung_benutzer_ordner(2, 2), 0u);
    EXPECT_EQ(takeError(),
              "umgebung.benutzer_ordner: kann nicht ermittelt werden: $HOME is not defined");
  }
  setenv("HOME", home.c_str(), 1);
}

TEST(Umgebung, ProgramFolderWithLinksResolved) {
  // The runtime's folder must equal the folder of the running test binary after links are
  // resolved.
  EXPECT_EQ(str(tolvo_umgebung_programm_ordner(1, 1)), realDir("/proc/self/exe"));
  // Started through a link in another folder, a program still names its own folder.
  char tmpl[] = "/tmp/tolvo-umgebung-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string link = std::string(tmpl) + "/verweis";
  std::string prog = tt::programPath("umgebung");
  ASSERT_EQ(symlink(prog.c_str(), link.c_str()), 0);
  // Three arguments, the last one empty, to check that an empty argument is passed on rather than
  // dropped.
  tt::RunResult r = tt::runProgram(link, {}, {}, {"eins", "zwei drei", ""});
  unlink(link.c_str());
  rmdir(tmpl);
  EXPECT_EQ(r.status, 3);
  // The arguments after the program name, then the folder test.
  EXPECT_NE(r.out.find("\n3\neins\nzwei drei\n\nwahr\n"), std::string::npos) << r.out;
}

TEST(Umgebung, EndsAtOnceWithoutTheStatisticsLine) {
  // The child prints, then ends with status 3 from inside its top level: nothing after it
  // runs, and the statistics line it asked for never comes.
  tt::RunResult r = tt::runProgram(tt::programPath("umgebung"), {"TOLVO_GC_STATS=1"});
  EXPECT_EQ(r.status, 3);
  // Nothing on standard error: the GC statistics line asked for by TOLVO_GC_STATS never appears.
  EXPECT_EQ(r.err, "");
  // Output ends right after the system name, so nothing after the exit call printed anything.
  EXPECT_EQ(r.out.substr(r.out.size() - 6), "linux\n");
}

TEST(Umgebung, RuntimeReadsAreSafeWhileTheProgramChangesVariables) {
  // A reader in another thread (as the sound device's opener is) runs against setenv and
  // unsetenv moving the table; the one lock keeps it from reading a table being moved.
  std::atomic<bool> stop{false};
  std::atomic<long> reads{0};
  // Reads one variable and the whole table in a loop until told to stop, counting each pass.
  std::thread reader([&] {
    std::string v;
    while (!stop.load()) {
      envGet("TOLVO_T_LAST_ONE", &v);
      (void)envEntries();
      reads.fetch_add(1);
    }
  });
  // 40 rounds of 200 sets and 200 removals, 16000 changes in all, made while the reader runs.
  for (int round = 0; round < 40; ++round) {
    for (int i = 0; i < 200; ++i) {
      std::string name = "TOLVO_T_RACE_" + std::to_string(i);
      tolvo_umgebung_setze(text(name), text("v"), 1, 1);
    }
    for (int i = 0; i < 200; ++i)
      tolvo_umgebung_entferne(text("TOLVO_T_RACE_" + std::to_string(i)));
  }
  stop.store(true);
  reader.join();
  // At least one read must have happened, so the reader really ran alongside the changes.
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(takeError(), "");
}
