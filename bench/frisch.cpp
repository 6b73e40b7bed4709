// Reading data as a program that starts, reads one input and ends meets it: each work runs in a
// fresh process of its own, ours and Python 3's, a few times in turn, and the best wall time of
// each side is printed with the page faults taken during the work and the peak resident memory
// of its process. The works: parsing the 50 MB JSON document of bench/json.cpp, reading the
// 100 MB CSV file of bench/csv.cpp into rows, and selecting 100,000 rows of three columns from
// an in-memory database (Python building a dict per row).
// Then the everyday works of frisch/alltag.h, each a whole program: its process is timed from
// start to end, five runs a side taken in turn, and the medians are compared. To profile one:
//   bench_frisch --alltag-inputs DIR; perf record bench_frisch --alltag WORK DIR [URL]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/net/local_server.h"
#include "frisch/alltag.h"
#include "support/documents.h"
#include "support/python_compare.h"
#include "tolvo/core.h"
#include "tolvo/csv.h"
#include "tolvo/datei.h"
#include "tolvo/db.h"
#include "tolvo/json.h"
#include "tolvo/liste.h"
#include "tolvo/start.h"
#include "tolvo/wert.h"

namespace {
constexpr int runs = 3;
constexpr int64_t selectRows = 100000;

// What one fresh process reports: seconds of the work, page faults during it, peak memory.
struct Figures {
  double seconds = 0;
  long faults = 0;
  long peakKb = 0;
};

long faultsNow() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt + u.ru_majflt;
}

long peakKbNow() {
  rusage u;
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

uintptr_t text(const std::string &s) {
  return tolvo_string_create(s.data(), static_cast<int64_t>(s.size()));
}

// ---- Our side, in the child ---------------------------------------------------------------------

void selectSetup(int64_t db) {
  tolvo_db_ausführe(db, text("CREATE TABLE t(a INTEGER, b TEXT, c REAL)"), 0, 2, 1, 1);
  uintptr_t insert = text("INSERT INTO t(a, b, c) VALUES (?, ?, ?)");
  tolvo_db_beginne(db, 1, 1);
  for (int64_t i = 0; i < selectRows; ++i) {
    uintptr_t l = tolvo_list_create();
    tolvo_list_append_text(l, tolvo_wert_ganz(i));
    tolvo_list_append_text(l, tolvo_wert_text(text("Spieler Nummer " + std::to_string(i))));
    tolvo_list_append_text(l, tolvo_wert_komma(static_cast<double>(i) * 0.5));
    tolvo_db_ausführe(db, insert, tolvo_wert_liste(l), 3, 1, 1);
  }
  tolvo_db_bestätige(db, 1, 1);
}

// Runs the work and prints its figures; the result stays reachable until the figures are taken.
int child(const std::string &work, const char *path) {
  uintptr_t *c = benchCells();
  int64_t db = 0;
  if (work == "select") {
    db = tolvo_db_öffne_speicher(1, 1);
    selectSetup(db);
    c[0] = text("SELECT a, b, c FROM t");
  } else if (work == "json") {
    c[0] = tolvo_datei_inhalt(text(path), 1, 1);
  }
  long f0 = faultsNow();
  auto t = std::chrono::steady_clock::now();
  if (work == "json") {
    c[1] = tolvo_json_geparst(c[0], 1, 1);
  } else if (work == "csv") {
    c[0] = tolvo_datei_inhalt(text(path), 1, 1);
    c[1] = tolvo_csv_zeilen(c[0], 0, 1, 1, 1);
  } else {
    c[1] = tolvo_db_abfrage(db, c[0], 0, 2, 1, 1);
  }
  double s = secondsSince(t);
  long faults = faultsNow() - f0;
  if (c[1] == 0) return 1;
  std::printf("%.6f %ld %ld\n", s, faults, peakKbNow());
  return 0;
}

// The everyday work's child runs as a program does: its work is the program's top level.
std::string alltagName, alltagDir, alltagUrl;
int alltagStatus = 0;

// ---- Python's side -------------------------------------------------------------------------

const char *pythonCommon =
    "import resource,sys,time\n"
    "def faults():\n"
    "  u=resource.getrusage(resource.RUSAGE_SELF); return u.ru_minflt+u.ru_majflt\n"
    "def report(t,f,v):\n"
    "  s=time.perf_counter()-t; f=faults()-f\n"
    "  print(\"%.6f %d %d\"%(s,f,resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))\n";

std::string pythonScript(const std::string &work) {
  std::string s = pythonCommon;
  if (work == "json") {
    s += "import json\n"
         "d=open(sys.argv[1],encoding=\"utf-8\").read()\n"
         "f=faults(); t=time.perf_counter(); v=json.loads(d); report(t,f,v)\n";
  } else if (work == "csv") {
    // Its collector is off while it reads, as in bench/csv.cpp, which makes it much faster.
    s += "import csv,gc\n"
         "gc.disable()\n"
         "f=faults(); t=time.perf_counter()\n"
         "with open(sys.argv[1],encoding=\"utf-8\",newline=\"\") as h: v=list(csv.reader(h))\n"
         "report(t,f,v)\n";
  } else {
    s += "import sqlite3\n"
         "con=sqlite3.connect(\":memory:\")\n"
         "con.execute(\"CREATE TABLE t(a INTEGER, b TEXT, c REAL)\")\n"
         "con.executemany(\"INSERT INTO t(a, b, c) VALUES (?, ?, ?)\",\n"
         "  ((i,\"Spieler Nummer %d\"%i,i*0.5) for i in range(" +
         std::to_string(selectRows) +
         ")))\n"
         "con.commit()\n"
         "f=faults(); t=time.perf_counter()\n"
         "cur=con.execute(\"SELECT a, b, c FROM t\"); cols=[d[0] for d in cur.description]\n"
         "v=[dict(zip(cols,r)) for r in cur]\n"
         "report(t,f,v)\n";
  }
  return s;
}

// ---- The parent ----------------------------------------------------------------------------

// One whole run: wall time from start to end, peak memory, and what it printed.
struct Whole {
  double seconds = 0;
  long peakKb = 0;
  std::string out;
};

// Runs argv in a new process and takes what it prints (its errors too, unless quiet); false
// when it fails.
bool runWhole(const std::vector<std::string> &args, bool quiet, Whole *w) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  auto t = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    int null = quiet ? open("/dev/null", O_WRONLY) : -1;
    if (null >= 0) dup2(null, 2);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  w->out.clear();
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) w->out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  rusage u{};
  wait4(pid, &status, 0, &u);
  w->seconds = secondsSince(t);
  w->peakKb = u.ru_maxrss;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs argv in a new process and reads the figures it prints; false when it fails.
bool runFresh(const std::vector<std::string> &args, Figures *out) {
  Whole w;
  return runWhole(args, true, &w) &&
         std::sscanf(w.out.c_str(), "%lf %ld %ld", &out->seconds, &out->faults, &out->peakKb) == 3;
}

struct Work {
  const char *name, *label;
  std::string path;
};

void writeFile(const std::string &path, const std::string &content) {
  std::ofstream(path, std::ios::binary) << content;
}

// The best of the runs: the fastest one's figures.
void keepBest(Figures *best, const Figures &f, bool *any) {
  if (!*any || f.seconds < best->seconds) *best = f;
  *any = true;
}

void printFigures(const char *who, const Figures &f) {
  std::printf("  %-7s %8.3f s %9ld faults %7.1f MB peak", who, f.seconds, f.faults,
              f.peakKb / 1024.0);
}
// ---- Whole programs ----------------------------------------------------------------------

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

std::string firstLine(const std::string &s) { return s.substr(0, s.find('\n')); }

// The table of everyday works; the names given pick some, FRISCH_RUNS sets the runs a side.
void runAlltag(const std::vector<std::string> &only) {
  int rounds = 5;
  if (const char *r = std::getenv("FRISCH_RUNS")) rounds = std::max(1, std::atoi(r));
  char tmpl[] = "/tmp/tolvo_bench_alltag_XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return;
  std::string dir = tmpl;
  std::printf("everyday works, whole fresh processes, median of %d runs a side taken in turn:\n",
              rounds);
  std::fflush(stdout);
  // Made in a child of its own, so that no run starts as a copy of a large parent (the peak
  // memory of a child counts what it shared before its exec).
  pid_t maker = fork();
  if (maker == 0) _exit(alltagMakeInputs(dir) ? 0 : 1);
  int made = -1;
  if (maker < 0 || waitpid(maker, &made, 0) != maker || !WIFEXITED(made) ||
      WEXITSTATUS(made) != 0) {
    std::printf("  the inputs could not be made in %s\n", dir.c_str());
    tolvo_datei_lösche_ordner_rekursiv(text(dir), 1, 1);
    return;
  }
  // The system's Python, not a version manager's shim in front of it.
  const char *python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  LocalServer server = startLocalServer(TOLVO_SERVER_SCRIPT);
  std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/big?n=1024";
  std::printf("%-42s %9s %9s %7s %9s %9s %7s  %s\n", "work", "ours s", "python s", "T/Py",
              "ours MB", "py MB", "mem", "figures");
  std::vector<double> ratios;
  for (const AlltagWork &w : alltagWorks()) {
    bool wanted = only.empty();
    for (const std::string &o : only) wanted = wanted || o == w.name;
    if (!wanted) continue;
    std::vector<double> ours, py, oursKb, pyKb;
    std::string oursOut, pyOut;
    bool oursOk = true, pyOk = true;
    for (int r = 0; r < rounds; ++r) {
      Whole a, b;
      oursOk = runWhole({"/proc/self/exe", "--alltag", w.name, dir, url}, false, &a) && oursOk;
      pyOk = runWhole({python, TOLVO_ALLTAG_SCRIPT, w.name, dir, url}, false, &b) && pyOk;
      ours.push_back(a.seconds), oursKb.push_back(static_cast<double>(a.peakKb));
      py.push_back(b.seconds), pyKb.push_back(static_cast<double>(b.peakKb));
      oursOut = a.out, pyOut = b.out;
    }
    const char *same = !oursOk            ? "ours failed"
                       : !pyOk            ? "python failed"
                       : oursOut == pyOut ? "same"
                                          : "DIFFERENT";
    double ratio = median(ours) / median(py);
    if (oursOk && pyOk) ratios.push_back(ratio);
    std::printf("%-42s %9.3f %9.3f %6.2fx %9.1f %9.1f %6.2fx  %s\n", w.label, median(ours),
                median(py), ratio, median(oursKb) / 1024, median(pyKb) / 1024,
                median(oursKb) / median(pyKb), same);
    if (std::strcmp(same, "DIFFERENT") == 0)
      std::printf("    ours:   %s\n    python: %s\n", firstLine(oursOut).c_str(),
                  firstLine(pyOut).c_str());
    std::fflush(stdout);
  }
  stopLocalServer(server);
  if (!ratios.empty())
    std::printf("rows at or below python's time: %zu of %zu, worst %.2fx\n",
                static_cast<size_t>(
                    std::count_if(ratios.begin(), ratios.end(), [](double r) { return r <= 1.0; })),
                ratios.size(), *std::max_element(ratios.begin(), ratios.end()));
  tolvo_datei_lösche_ordner_rekursiv(text(dir), 1, 1);
}
}  // namespace

extern "C" void tolvo_main_body() { alltagStatus = alltagRun(alltagName, alltagDir, alltagUrl); }

int main(int argc, char **argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--fresh") == 0)
    return child(argv[2], argc >= 4 ? argv[3] : "");
  // For profiling one side of one work: make the inputs once, then run the work alone.
  if (argc == 3 && std::strcmp(argv[1], "--alltag-inputs") == 0)
    return alltagMakeInputs(argv[2]) ? 0 : 1;
  if (argc >= 4 && std::strcmp(argv[1], "--alltag") == 0) {
    alltagName = argv[2], alltagDir = argv[3], alltagUrl = argc >= 5 ? argv[4] : "";
    tolvo_run_with_unwind();
    std::fflush(stdout);
    return alltagStatus;
  }
  std::string base = "/tmp/tolvo_bench_frisch_" + std::to_string(getpid());
  std::vector<Work> works = {{"json", "json_geparst_50mb", base + ".json"},
                             {"csv", "csv_zeilen_100mb", base + ".csv"},
                             {"select", "db_select_100k", ""}};
  // Works named on the command line, or all (the benchmark library's flags are no names).
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--", 2) != 0) only.push_back(argv[i]);
  // First, while this process is still small: its children start as copies of it.
  runAlltag(only);
  writeFile(works[0].path, benchJsonDocument());
  writeFile(works[1].path, benchCsvDocument());
  bool python = true;
  std::printf(
      "\nfresh processes, best of %d (wall time of the work, page faults during it, peak memory):\n",
      runs);
  std::fflush(stdout);
  for (const Work &w : works) {
    bool wanted = only.empty();
    for (const std::string &o : only) wanted = wanted || o == w.name;
    if (!wanted) continue;
    Figures ours, py;
    bool haveOurs = false, havePy = false;
    for (int r = 0; r < runs; ++r) {
      Figures f;
      if (runFresh({"/proc/self/exe", "--fresh", w.name, w.path}, &f))
        keepBest(&ours, f, &haveOurs);
      if (python && runFresh({"python3", "-c", pythonScript(w.name), w.path}, &f))
        keepBest(&py, f, &havePy);
      else python = havePy;
    }
    std::printf("%s:\n", w.label);
    if (haveOurs) printFigures("ours", ours);
    else std::printf("  ours    failed");
    std::printf("\n");
    if (havePy) {
      printFigures("python", py);
      std::printf("\n");
      if (haveOurs)
        std::printf("  ours/python  time %.2fx  faults %.2fx  peak %.2fx\n",
                    ours.seconds / py.seconds,
                    static_cast<double>(ours.faults) / static_cast<double>(py.faults),
                    static_cast<double>(ours.peakKb) / static_cast<double>(py.peakKb));
    } else {
      std::printf("  python3 comparison not available\n");
    }
    std::fflush(stdout);
  }
  for (const Work &w : works)
    if (!w.path.empty()) std::remove(w.path.c_str());
  return 0;
}
