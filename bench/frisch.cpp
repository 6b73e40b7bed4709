// Reading data as a program that starts, reads one input and ends meets it: each work runs in a
// fresh process of its own, ours and Python 3's, a few times in turn, and the best wall time of
// each side is printed with the page faults taken during the work and the peak resident memory
// of its process. The works: parsing the 50 MB JSON document of bench/json.cpp, reading the
// 100 MB CSV file of bench/csv.cpp into rows, and selecting 100,000 rows of three columns from
// an in-memory database (Python building a dict per row).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/documents.h"
#include "support/python_compare.h"
#include "tolvo/core.h"
#include "tolvo/csv.h"
#include "tolvo/datei.h"
#include "tolvo/db.h"
#include "tolvo/json.h"
#include "tolvo/liste.h"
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

// Runs argv in a new process and reads the figures it prints; false when it fails.
bool runFresh(const std::vector<std::string> &args, Figures *out) {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(fds[1]);
  std::string got;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
         std::sscanf(got.c_str(), "%lf %ld %ld", &out->seconds, &out->faults, &out->peakKb) == 3;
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
}  // namespace

int main(int argc, char **argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--fresh") == 0)
    return child(argv[2], argc >= 4 ? argv[3] : "");
  std::string base = "/tmp/tolvo_bench_frisch_" + std::to_string(getpid());
  std::vector<Work> works = {{"json", "json_geparst_50mb", base + ".json"},
                             {"csv", "csv_zeilen_100mb", base + ".csv"},
                             {"select", "db_select_100k", ""}};
  writeFile(works[0].path, benchJsonDocument());
  writeFile(works[1].path, benchCsvDocument());
  bool python = true;
  std::printf(
      "fresh processes, best of %d (wall time of the work, page faults during it, peak memory):\n",
      runs);
  std::fflush(stdout);
  // Works named on the command line, or all (the benchmark library's flags are no names).
  std::vector<std::string> only;
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], "--", 2) != 0) only.push_back(argv[i]);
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
