// The prozess module: argument list and options with their messages, outputs, exit codes,
// working folder, environment, standard input, the deadline with a grandchild holding the
// pipe, SIGPIPE, the output bound, and that a run leaves no thread, descriptor or zombie.
// Covers os/prozess.cpp and os/prozess_lauf.cpp.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gc.h>

#include "core/listmap.h"
#include "core/werte.h"
#include "os/prozess_lauf.h"
#include "testutil.h"
#include "tolvo/prozess.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {

uintptr_t sh(const char *script) { return tt::texts({"sh", "-c", script}); }

// An options map of boxed values, as compiled code passes it.
struct Opts {
  uintptr_t m = tolvo_map_create();
  Opts &set(const char *key, uintptr_t boxed) {
    tolvo_map_set_text(m, tt::text(key), boxed);
    return *this;
  }
  Opts &text(const char *key, std::string_view v) { return set(key, tolvo_wert_text(tt::text(v))); }
  Opts &ganz(const char *key, int64_t v) { return set(key, tolvo_wert_ganz(v)); }
  Opts &wahr(const char *key, bool v) { return set(key, tolvo_wert_bool(v ? 1 : 0)); }
};

std::string ausgabe(uintptr_t args, uintptr_t opts = 0) {
  return str(tolvo_prozess_ausgabe(args, opts, opts != 0 ? 2 : 1, 4, 2));
}

struct Lauf {
  std::string out, err;
  int64_t exitCode = 0;
};

// The map of tolvo_prozess_ausgeführt(_bytes), checked for its keys and kinds.
Lauf ausgeführt(uintptr_t args, uintptr_t opts, bool bytes = false) {
  uintptr_t m = bytes ? tolvo_prozess_ausgeführt_bytes(args, opts, 2, 1, 1)
                      : tolvo_prozess_ausgeführt(args, opts, 2, 1, 1);
  Lauf r;
  auto snap = lookupMap(m);
  if (!snap) return r;
  EXPECT_EQ(snap->keys, (std::vector<std::string_view>{"stdout", "stderr", "exit_code"}));
  auto *o = lookupBoxedValue(snap->values[0].asHandle());
  auto *e = lookupBoxedValue(snap->values[1].asHandle());
  auto *c = lookupBoxedValue(snap->values[2].asHandle());
  EXPECT_TRUE(o && e && c);
  if (!o || !e || !c) return r;
  EXPECT_EQ(o->inner, bytes ? IVBytes : IVText);
  EXPECT_EQ(e->inner, bytes ? IVBytes : IVText);
  EXPECT_EQ(c->inner, IVGanz);
  r.out = str(bytes ? o->bytesHandle : o->textHandle);
  r.err = str(bytes ? e->bytesHandle : e->textHandle);
  r.exitCode = c->ganzVal;
  return r;
}

int countEntries(const char *dir) {
  int n = 0;
  DIR *d = opendir(dir);
  while (dirent *e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

std::string tempDir() {
  char tmpl[] = "/tmp/tolvo-prozess-XXXXXX";
  return mkdtemp(tmpl);
}

void removeFlat(const std::string &dir) {
  DIR *d = opendir(dir.c_str());
  while (dirent *e = d != nullptr ? readdir(d) : nullptr)
    if (e->d_name[0] != '.') unlink((dir + "/" + e->d_name).c_str());
  if (d != nullptr) closedir(d);
  rmdir(dir.c_str());
}

int64_t elapsedMs(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               since)
      .count();
}

}  // namespace

TEST(Prozess, AusgabeGivesStandardOutputUnchanged) {
  EXPECT_EQ(ausgabe(sh("echo hi")), "hi\n");
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(ausgabe(sh("printf '  a b  '")), "  a b  ");
  // Output that is not UTF-8 is passed on as it is.
  EXPECT_EQ(ausgabe(sh("printf '\\377x'")), "\xffx");
  // The arguments reach the program unchanged: no shell splits or expands them.
  EXPECT_EQ(ausgabe(tt::texts({"printf", "%s|", "a b", "$HOME", "*", ""})), "a b|$HOME|*||");
}

TEST(Prozess, NonZeroExitMessagesAndCodes) {
  struct Case {
    const char *script;
    int64_t code;
    std::string message;
  } cases[] = {
      {"echo hi; exit 3", 3,
       "prozess.ausgabe: Befehl [sh -c echo hi; exit 3] mit exit-code 3 fehlgeschlagen: hi"},
      // Standard error wins over standard output when it holds anything (before trimming).
      {"echo aus; echo '  kaputt ' >&2; exit 1", 1,
       "prozess.ausgabe: Befehl [sh -c echo aus; echo '  kaputt ' >&2; exit 1] mit exit-code 1 fehlgeschlagen: kaputt"},
      {"echo aus; echo ' ' >&2; exit 2", 2,
       "prozess.ausgabe: Befehl [sh -c echo aus; echo ' ' >&2; exit 2] mit exit-code 2 fehlgeschlagen: "},
      {"exit 255", 255,
       "prozess.ausgabe: Befehl [sh -c exit 255] mit exit-code 255 fehlgeschlagen: "},
      // Ended by a signal (not by a deadline).
      {"kill -9 $$", -1,
       "prozess.ausgabe: Befehl [sh -c kill -9 $$] mit exit-code -1 fehlgeschlagen: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(tolvo_prozess_ausgabe(sh(c.script), 0, 1, 7, 9), 0u);
    uintptr_t e = tolvo_thrown_handle_load();
    EXPECT_EQ(takeError(), c.message);
    EXPECT_EQ(tolvo_fehler_zeile(e), 7);
    EXPECT_EQ(tolvo_prozess_exit_code(sh(c.script), 0, 1, 1, 1), c.code);
    EXPECT_EQ(tolvo_prozess_erfolgreich(sh(c.script), 0, 1, 1, 1), 0);
    EXPECT_EQ(ausgeführt(sh(c.script), 0).exitCode, c.code);
    EXPECT_EQ(takeError(), "");  // only ausgabe treats a non-zero exit as a failure
  }
  EXPECT_EQ(tolvo_prozess_erfolgreich(tt::texts({"true"}), 0, 1, 1, 1), 1);
  EXPECT_EQ(tolvo_prozess_exit_code(tt::texts({"true"}), 0, 1, 1, 1), 0);
}

TEST(Prozess, AusgeführtMapsBothStreams) {
  Lauf r = ausgeführt(sh("echo a; echo b >&2; exit 4"), 0);
  EXPECT_EQ(r.out, "a\n");
  EXPECT_EQ(r.err, "b\n");
  EXPECT_EQ(r.exitCode, 4);
  Lauf b = ausgeführt(sh("printf 'x\\000\\377'; printf '\\001' >&2"), 0, true);
  EXPECT_EQ(b.out, std::string("x\0\xff", 3));
  EXPECT_EQ(b.err, "\x01");
  // Merged: one channel, so the order is the order the child wrote in.
  uintptr_t merged = Opts().wahr("stderr_zu_stdout", true).m;
  Lauf m = ausgeführt(sh("echo 1; echo 2 >&2; echo 3; echo 4 >&2"), merged);
  EXPECT_EQ(m.out, "1\n2\n3\n4\n");
  EXPECT_EQ(m.err, "");
  Lauf off = ausgeführt(sh("echo 1; echo 2 >&2"), Opts().wahr("stderr_zu_stdout", false).m);
  EXPECT_EQ(off.out, "1\n");
  EXPECT_EQ(off.err, "2\n");
  EXPECT_EQ(takeError(), "");
}

TEST(Prozess, ResultSurvivesCollection) {
  uintptr_t m = tolvo_prozess_ausgeführt(sh("echo behalten; echo auch >&2"), 0, 1, 1, 1);
  GC_gcollect();
  uintptr_t filler[64];
  for (uintptr_t &f : filler) f = text("ueberschreiben-wenn-frei");
  Lauf r;
  auto snap = lookupMap(m);
  ASSERT_TRUE(snap);
  EXPECT_EQ(str(lookupBoxedValue(snap->values[0].asHandle())->textHandle), "behalten\n");
  EXPECT_EQ(str(lookupBoxedValue(snap->values[1].asHandle())->textHandle), "auch\n");
  EXPECT_EQ(lookupBoxedValue(snap->values[2].asHandle())->ganzVal, 0);
  keepReachable(filler[0]);
}

TEST(Prozess, ArgumentListIsCheckedFirst) {
  const std::string leer = "prozess.ausgabe: args braucht mindestens 1 Argument (Programm-Name)";
  uintptr_t wrong = Opts().ganz("zeitlimit_ms", 0).m;
  // The argument list is looked at before the options, even when both are wrong.
  for (uintptr_t args : {tolvo_list_create(), uintptr_t{0}, text("sh"), wrong}) {
    EXPECT_EQ(tolvo_prozess_ausgabe(args, wrong, 2, 1, 1), 0u);
    EXPECT_EQ(takeError(), leer);
  }
  EXPECT_EQ(tolvo_prozess_exit_code(0, 0, 1, 1, 1), 0);
  EXPECT_EQ(takeError(), "prozess.exit_code: args braucht mindestens 1 Argument (Programm-Name)");

  uintptr_t boxed = tolvo_list_create();
  tolvo_list_append_text(boxed, tolvo_wert_text(text("true")));
  struct Case {
    uintptr_t args;
    std::string message;
  } cases[] = {
      {tt::ganze({1}), "prozess.erfolgreich: args[0] muss text sein, bekam Non-Handle int64"},
      {tt::kommas({1.5}), "prozess.erfolgreich: args[0] muss text sein, bekam Non-Handle float64"},
      {tt::bools({1}), "prozess.erfolgreich: args[0] muss text sein, bekam Non-Handle bool"},
      {boxed, "prozess.erfolgreich: args[0] muss text sein, bekam Wert vom Typ text"},
  };
  for (const Case &c : cases) {
    tolvo_prozess_erfolgreich(c.args, 0, 1, 1, 1);
    EXPECT_EQ(takeError(), c.message);
  }
  uintptr_t nul = tolvo_list_create();
  tolvo_list_append_text(nul, text("echo"));
  tolvo_list_append_text(nul, text(std::string_view("a\0b", 3)));
  EXPECT_EQ(tolvo_prozess_erfolgreich(nul, 0, 1, 1, 1), 0);
  EXPECT_EQ(takeError(), "prozess.erfolgreich: args[1] enthält ein NUL-Byte");
  // A null slot is the empty text.
  uintptr_t withNull = tt::texts({"printf", "[%s]"});
  tolvo_list_append_text(withNull, 0);
  EXPECT_EQ(ausgabe(withNull), "[]");
}

TEST(Prozess, OptionMessages) {
  uintptr_t keinText = tolvo_map_create();
  tolvo_map_set_ganz(keinText, text("A"), 1);
  struct Case {
    uintptr_t opts;
    std::string message;
  } cases[] = {
      {Opts().text("zeitlimit", "1").m,
       "prozess.ausgeführt: unbekannte Option \"zeitlimit\" — erlaubt: arbeitsverzeichnis, umgebung, eingabe, "
       "zeitlimit_ms, stderr_zu_stdout"},
      {tt::ganze({1}), "prozess.ausgeführt: optionen-Karte-Handle ungültig"},
      {Opts().set("eingabe", 0).m, "prozess.ausgeführt: Option \"eingabe\" hat ungültigen Wert"},
      {Opts().ganz("arbeitsverzeichnis", 1).m,
       "prozess.ausgeführt: arbeitsverzeichnis muss text sein, bekam ganz"},
      {Opts().text("umgebung", "A=1").m,
       "prozess.ausgeführt: umgebung muss karte sein, bekam text"},
      {Opts().set("umgebung", tolvo_wert_karte(keinText)).m,
       "prozess.ausgeführt: umgebung[\"A\"] hat ungültigen Wert"},
      {Opts().wahr("eingabe", true).m,
       "prozess.ausgeführt: eingabe muss text oder bytes sein, bekam bool"},
      {Opts().text("zeitlimit_ms", "100").m,
       "prozess.ausgeführt: zeitlimit_ms muss ganz sein, bekam text"},
      {Opts().ganz("zeitlimit_ms", 0).m,
       "prozess.ausgeführt: zeitlimit_ms muss positiv sein, bekam 0"},
      {Opts().ganz("zeitlimit_ms", -5).m,
       "prozess.ausgeführt: zeitlimit_ms muss positiv sein, bekam -5"},
      {Opts().ganz("stderr_zu_stdout", 1).m,
       "prozess.ausgeführt: stderr_zu_stdout muss wahrheit sein, bekam ganz"},
      // The first problem in insertion order is the one told.
      {Opts().ganz("zeitlimit_ms", 0).text("falsch", "x").m,
       "prozess.ausgeführt: zeitlimit_ms muss positiv sein, bekam 0"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_prozess_ausgeführt(tt::texts({"true"}), c.opts, 2, 1, 1), 0u);
    EXPECT_EQ(takeError(), c.message);
  }
  // Below its position the options map is not read at all.
  EXPECT_EQ(tolvo_prozess_exit_code(tt::texts({"true"}), tt::ganze({1}), 1, 1, 1), 0);
  EXPECT_EQ(takeError(), "");
}

TEST(Prozess, EnvironmentReplacedOrInherited) {
  // An empty map: no variables at all (the program is still found through our PATH).
  uintptr_t leer = Opts().set("umgebung", tolvo_wert_karte(tolvo_map_create())).m;
  EXPECT_EQ(ausgabe(tt::texts({"env"}), leer), "");
  // Exactly the given entries, names in their own case.
  uintptr_t vars = tolvo_map_create();
  tolvo_map_set_text(vars, text("MixedCase"), text("eins"));
  tolvo_map_set_text(vars, text("lower"), tolvo_wert_text(text("zwei drei")));
  tolvo_map_set_text(vars, text("LEER"), 0);
  uintptr_t env = tt::texts({"env"});
  std::string got = ausgabe(env, Opts().set("umgebung", tolvo_wert_karte(vars)).m);
  EXPECT_NE(got.find("MixedCase=eins\n"), std::string::npos) << got;
  EXPECT_NE(got.find("lower=zwei drei\n"), std::string::npos) << got;
  EXPECT_NE(got.find("LEER=\n"), std::string::npos) << got;
  EXPECT_EQ(std::count(got.begin(), got.end(), '\n'), 3) << got;

  // Without the option our own environment is inherited, as it is now.
  setenv("TOLVO_T_PROZESS", "geerbt", 1);
  EXPECT_EQ(ausgabe(tt::texts({"printenv", "TOLVO_T_PROZESS"})), "geerbt\n");
  unsetenv("TOLVO_T_PROZESS");

  // Names and values that could not reach the child as written are refused.
  for (auto [name, value, message] : {
           std::tuple<std::string, std::string, std::string>{
               "A=B", "c", "umgebung[\"A=B\"] ist kein gültiger Variablenname"},
           {"", "c", "umgebung[\"\"] ist kein gültiger Variablenname"},
           {"A", std::string("x\0y", 3), "umgebung[\"A\"] enthält ein NUL-Byte"},
       }) {
    uintptr_t bad = tolvo_map_create();
    tolvo_map_set_text(bad, text(name), text(value));
    EXPECT_EQ(
        tolvo_prozess_exit_code(env, Opts().set("umgebung", tolvo_wert_karte(bad)).m, 2, 1, 1), 0);
    EXPECT_EQ(takeError(), "prozess.exit_code: " + message);
  }
}

TEST(Prozess, WorkingFolder) {
  std::string dir = tempDir();
  {
    std::ofstream f(dir + "/skript");
    f << "#!/bin/sh\necho \"im skript: $1\"\n";
  }
  chmod((dir + "/skript").c_str(), 0755);
  char real[4096];
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  uintptr_t inDir = Opts().text("arbeitsverzeichnis", dir).m;
  EXPECT_EQ(ausgabe(tt::texts({"pwd", "-P"}), inDir), std::string(real) + "\n");
  // With the inherited environment PWD names the folder.
  EXPECT_EQ(ausgabe(tt::texts({"printenv", "PWD"}), inDir), dir + "\n");
  // A relative path with "/" is taken from the child's folder.
  EXPECT_EQ(ausgabe(tt::texts({"./skript", "x"}), inDir), "im skript: x\n");
  // A relative folder is made absolute for PWD.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir("/tmp"), 0);
  std::string rel = dir.substr(5) + "/./";
  EXPECT_EQ(ausgabe(tt::texts({"printenv", "PWD"}), Opts().text("arbeitsverzeichnis", rel).m),
            dir + "\n");
  ASSERT_EQ(chdir(cwd), 0);

  struct Case {
    std::string folder;
    std::string message;
  } cases[] = {
      {dir + "/fehlt", "prozess.ausgabe: chdir " + dir + "/fehlt: no such file or directory"},
      {dir + "/skript", "prozess.ausgabe: chdir " + dir + "/skript: not a directory"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_prozess_ausgabe(tt::texts({"true"}),
                                    Opts().text("arbeitsverzeichnis", c.folder).m, 2, 1, 1),
              0u);
    EXPECT_EQ(takeError(), c.message);
  }
  unlink((dir + "/skript").c_str());
  rmdir(dir.c_str());
}

TEST(Prozess, ProgramNotFound) {
  EXPECT_EQ(tolvo_prozess_ausgabe(tt::texts({"tolvo-gibt-es-nicht"}), 0, 1, 1, 1), 0u);
  EXPECT_EQ(takeError(), "prozess.ausgabe: start tolvo-gibt-es-nicht: no such file or directory");
  EXPECT_EQ(tolvo_prozess_erfolgreich(tt::texts({"/nirgends/prog"}), 0, 1, 1, 1), 0);
  EXPECT_EQ(takeError(), "prozess.erfolgreich: start /nirgends/prog: no such file or directory");
  EXPECT_EQ(tolvo_prozess_ausgeführt(tt::texts({"/etc/passwd"}), 0, 1, 1, 1), 0u);
  EXPECT_EQ(takeError(), "prozess.ausgeführt: start /etc/passwd: permission denied");
}

// An empty or relative PATH element would be the child's folder: a program planted there under a
// common name ran in place of the real one.
TEST(Prozess, ProgramSearchSkipsEmptyAndRelativePathElements) {
  std::string dir = tempDir(), other = tempDir();
  auto plant = [](const std::string &path, const char *text, mode_t mode) {
    std::ofstream(path) << "#!/bin/sh\necho " << text << "\n";
    chmod(path.c_str(), mode);
  };
  plant(dir + "/tolvo-gepflanzt", "gepflanzt", 0755);
  plant(dir + "/tolvo-beides", "hier", 0755);
  plant(other + "/tolvo-beides", "dort", 0755);
  plant(other + "/tolvo-gesperrt", "gesperrt", 0644);
  std::string savedPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  std::string rel = dir.substr(dir.rfind('/') + 1);  // dir, seen from /tmp
  const std::string notFound = "prozess.ausgabe: start tolvo-gepflanzt: no such file or directory";
  struct Case {
    std::string path;
    bool inDir;  // dir as the child's working folder instead of ours
  } planted[] = {
      {":/usr/bin:/bin", false}, {"/usr/bin:/bin:", false}, {"/usr/bin::/bin", false},
      {".:/usr/bin", false},     {":/usr/bin:/bin", true},  {"/usr/bin:", true},
      {"/usr/bin::/bin", true},  {"./:/bin", true},         {"", false},
  };
  for (const Case &c : planted) {
    setenv("PATH", c.path.c_str(), 1);
    uintptr_t opts = c.inDir ? Opts().text("arbeitsverzeichnis", dir).m : 0;
    EXPECT_EQ(tolvo_prozess_ausgabe(tt::texts({"tolvo-gepflanzt"}), opts, 2, 1, 1), 0u)
        << "PATH=" << c.path << (c.inDir ? " in its folder" : "");
    EXPECT_EQ(takeError(), notFound) << "PATH=" << c.path;
  }
  // A relative element is skipped from anywhere, also where it would lead to the program.
  ASSERT_EQ(chdir("/tmp"), 0);
  setenv("PATH", (rel + ":/usr/bin:/bin").c_str(), 1);
  EXPECT_EQ(tolvo_prozess_ausgabe(tt::texts({"tolvo-gepflanzt"}), 0, 1, 1, 1), 0u);
  EXPECT_EQ(takeError(), notFound);
  // Absolute elements work as before, in order, around empty ones; a file that may not be run
  // is passed over, and is the error only when nothing else is found.
  setenv("PATH", (":" + dir + "::" + other + ":/usr/bin:/bin:").c_str(), 1);
  EXPECT_EQ(ausgabe(tt::texts({"tolvo-gepflanzt"})), "gepflanzt\n");
  EXPECT_EQ(ausgabe(tt::texts({"tolvo-beides"})), "hier\n");
  EXPECT_EQ(ausgabe(sh("echo $0")), "sh\n");  // the name is passed as it was written
  setenv("PATH", (other + ":" + dir).c_str(), 1);
  EXPECT_EQ(ausgabe(tt::texts({"tolvo-beides"})), "dort\n");
  plant(dir + "/tolvo-gesperrt", "frei", 0755);
  EXPECT_EQ(ausgabe(tt::texts({"tolvo-gesperrt"})), "frei\n");
  unlink((dir + "/tolvo-gesperrt").c_str());
  EXPECT_EQ(tolvo_prozess_ausgabe(tt::texts({"tolvo-gesperrt"}), 0, 1, 1, 1), 0u);
  EXPECT_EQ(takeError(), "prozess.ausgabe: start tolvo-gesperrt: permission denied");
  // Without PATH, the C library's folders.
  unsetenv("PATH");
  EXPECT_EQ(ausgabe(sh("echo ohne")), "ohne\n");
  EXPECT_EQ(tolvo_prozess_ausgabe(tt::texts({""}), 0, 1, 1, 1), 0u);
  EXPECT_EQ(takeError(), "prozess.ausgabe: start : no such file or directory");

  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_EQ(chdir(cwd), 0);
  for (const std::string &d : {dir, other}) removeFlat(d);
}

TEST(Prozess, StandardInput) {
  EXPECT_EQ(ausgabe(tt::texts({"cat"}), Opts().text("eingabe", "zeile 1\nzeile 2").m),
            "zeile 1\nzeile 2");
  uintptr_t bytes = tolvo_wert_bytes(registerBytes(std::string_view("\0\1\xff", 3)));
  EXPECT_EQ(ausgeführt(tt::texts({"od", "-An", "-tx1"}), Opts().set("eingabe", bytes).m).out,
            " 00 01 ff\n");
  // Without the option, and with an empty one, the child reads end of input at once.
  EXPECT_EQ(ausgabe(tt::texts({"cat"})), "");
  EXPECT_EQ(ausgabe(tt::texts({"cat"}), Opts().text("eingabe", "").m), "");
  // More than a pipe holds, while the child writes back as much: neither side may stall.
  std::string big(3 << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 4096) big[i] = '\n';
  EXPECT_EQ(ausgabe(tt::texts({"cat"}), Opts().text("eingabe", big).m), big);
}

TEST(Prozess, ChildThatStopsReadingDoesNotEndUs) {
  // Without care the first write after `true` has gone raises SIGPIPE, ending the test program.
  std::string big(8 << 20, 'y');
  uintptr_t opts = Opts().text("eingabe", big).m;
  for (const char *prog : {"true", "false"}) {
    uintptr_t args = tt::texts({prog});
    EXPECT_EQ(tolvo_prozess_exit_code(args, opts, 2, 1, 1), prog[0] == 't' ? 0 : 1);
    EXPECT_EQ(takeError(), "");
  }
  EXPECT_EQ(ausgabe(sh("head -c 3"), opts), "yyy");
  // The thread's signal mask is as before and no SIGPIPE is left pending.
  sigset_t mask, pending;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&mask, SIGPIPE));
  EXPECT_FALSE(sigismember(&pending, SIGPIPE));
}

TEST(Prozess, DeadlineEndsTheCall) {
  uintptr_t limit = Opts().ganz("zeitlimit_ms", 100).m;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(tolvo_prozess_ausgabe(tt::texts({"sleep", "10"}), limit, 2, 1, 1), 0u);
  EXPECT_LT(elapsedMs(t0), 5000);
  EXPECT_EQ(takeError(), "prozess.ausgabe: Zeitlimit 100ms überschritten");
  // A child that finishes in time is not affected by the limit.
  EXPECT_EQ(ausgabe(sh("echo schnell"), Opts().ganz("zeitlimit_ms", 20000).m), "schnell\n");
  // A limit too large for the clock is no limit.
  EXPECT_EQ(ausgabe(sh("echo weit"), Opts().ganz("zeitlimit_ms", INT64_MAX).m), "weit\n");
}

TEST(Prozess, DeadlineKillsTheGroupEvenWhenAGrandchildHoldsThePipe) {
  std::string dir = tempDir();
  std::string pidFile = dir + "/pid";
  // The shell ends at once; its background sleep keeps standard output open for 30 s.
  std::string script = "sleep 30 & echo $! > " + pidFile + "; echo x";
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(
      tolvo_prozess_exit_code(sh(script.c_str()), Opts().ganz("zeitlimit_ms", 300).m, 2, 1, 1), 0);
  EXPECT_LT(elapsedMs(t0), 10000);
  EXPECT_EQ(takeError(), "prozess.exit_code: Zeitlimit 300ms überschritten");
  pid_t grandchild = 0;
  std::ifstream(pidFile) >> grandchild;
  ASSERT_GT(grandchild, 0);
  // Killed with its group; whoever adopted it reaps it soon after.
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(grandchild) + "/stat");
    std::string pid, comm, state;
    gone = !(stat >> pid >> comm >> state) || state == "Z";
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
  unlink(pidFile.c_str());
  rmdir(dir.c_str());
}

TEST(Prozess, NothingOfARunRemains) {
  int tasks = countEntries("/proc/self/task");
  int fds = countEntries("/proc/self/fd");
  uintptr_t opts = Opts().text("eingabe", std::string(1 << 20, 'z')).ganz("zeitlimit_ms", 30000).m;
  EXPECT_EQ(ausgabe(sh("wc -c"), opts), "1048576\n");
  tolvo_prozess_exit_code(tt::texts({"sleep", "5"}), Opts().ganz("zeitlimit_ms", 50).m, 2, 1, 1);
  EXPECT_EQ(takeError(), "prozess.exit_code: Zeitlimit 50ms überschritten");
  tolvo_prozess_exit_code(tt::texts({"tolvo-gibt-es-nicht"}), 0, 1, 1, 1);
  takeError();
  EXPECT_EQ(countEntries("/proc/self/task"), tasks);
  EXPECT_EQ(countEntries("/proc/self/fd"), fds);
  // Every child has been reaped.
  int st;
  EXPECT_EQ(waitpid(-1, &st, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(Prozess, OutputsBeyondTheBoundAreRefused) {
  // The bound is 1 GiB; a small one shows the rule without moving a gigabyte.
  std::vector<std::string> argv = {"sh", "-c", "head -c 100000 /dev/zero; sleep 30"};
  ProzessOpts opts;
  ProzessErgebnis r;
  std::string detail;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(prozessRun(argv, opts, &r, &detail, 4096));
  EXPECT_LT(elapsedMs(t0), 10000);  // the child is killed, not waited for
  EXPECT_EQ(detail, "Ausgabe auf stdout größer als 4096 Bytes, Befehl abgebrochen");
  ProzessErgebnis e;
  argv = {"sh", "-c", "head -c 5000 /dev/zero >&2"};
  EXPECT_FALSE(prozessRun(argv, opts, &e, &detail, 4096));
  EXPECT_EQ(detail, "Ausgabe auf stderr größer als 4096 Bytes, Befehl abgebrochen");
  ProzessErgebnis exact;
  argv = {"sh", "-c", "head -c 4096 /dev/zero"};
  EXPECT_TRUE(prozessRun(argv, opts, &exact, &detail, 4096));
  EXPECT_EQ(exact.out.len, 4096u);
}
