// Ravolin's tick plus redraw of a busy scene (wave 12: about 60 enemies, 150 bullets and 300
// particles, seeded), headless: CPU time per frame. The scene is topped up outside the timing
// after each frame so every frame sees the same load.
//
// The frame is measured as the product runs it (incremental collection) and, as the reference,
// in runs of this program that the benchmark starts itself with incremental collection off;
// the collector cannot switch it off once it is on. This machine drifts between a fast and a
// slow state for seconds at a time (seen: the same frame at 0.31 and at 0.48 ms), so before its
// own run the benchmark starts three reference and three product runs, taking turns, and also
// reports the ratio of the fastest of each, which compares the two in the same state. The table
// gives per frame the page faults, mprotect calls and the microseconds they took, completed
// collections and kilobytes allocated.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ravolin.h"
#include "support/ratio_reporter.h"

// The collector's write tracking protects and unprotects heap pages; each call is a TLB
// shootdown across the machine, so the frame's calls are counted. This definition takes the
// place of the C library's for every library of the process.
std::atomic<uint64_t> gMprotectCalls{0};
std::atomic<uint64_t> gMprotectNanos{0};
extern "C" int mprotect(void *addr, size_t len, int prot) noexcept {
  timespec a{}, b{};
  clock_gettime(CLOCK_MONOTONIC, &a);
  int rc = static_cast<int>(syscall(SYS_mprotect, addr, len, prot));
  clock_gettime(CLOCK_MONOTONIC, &b);
  gMprotectCalls.fetch_add(1, std::memory_order_relaxed);
  gMprotectNanos.fetch_add(
      static_cast<uint64_t>((b.tv_sec - a.tv_sec) * 1000000000L + (b.tv_nsec - a.tv_nsec)),
      std::memory_order_relaxed);
  return rc;
}

namespace {

const char *const kReferenceFlag = "--reference";
const char *const kProductFlag = "--product";
// A run started by the benchmark writes its median to this descriptor.
constexpr int kResultFd = 3;

void app(uintptr_t l, int64_t v) { tolvo_liste_hänge_an(l, tolvo_wert_ganz(v)); }

void topUp() {
  while (tolvo_liste_länge(g_ex) < 60) {
    int64_t i = tolvo_liste_länge(g_ex);
    app(g_ex, 40 + (i * 37) % 720), app(g_ey, 20 + (i * 13) % 300), app(g_et, i % 5);
    app(g_eh, 5), app(g_evx, i % 5 == 1 ? 2 : 0), app(g_eph, 45 + i % 50), app(g_ealive, 1);
  }
  while (tolvo_liste_länge(g_bx) < 150) {
    int64_t i = tolvo_liste_länge(g_bx);
    app(g_bx, 20 + (i * 53) % 760), app(g_by, 100 + (i * 7) % 400), app(g_balive, 1);
  }
  while (tolvo_liste_länge(g_pex) < 300) {
    int64_t i = tolvo_liste_länge(g_pex);
    explosion_bei(40 + (i * 29) % 720, 40 + (i * 17) % 400, 1);
  }
}

struct FrameCounts {
  long faults;
  uint64_t mprotects, mprotectNanos, collections, bytes;
  static FrameCounts now() {
    rusage u;
    getrusage(RUSAGE_SELF, &u);
    return {u.ru_minflt + u.ru_majflt, gMprotectCalls.load(std::memory_order_relaxed),
            gMprotectNanos.load(std::memory_order_relaxed), GC_get_gc_no(), GC_get_total_bytes()};
  }
};

void BM_RavolinFrame(benchmark::State &state) {
  static bool started = false;
  if (!started) {
    setenv("TOLVO_GUI_HEADLESS", "1", 1);
    tolvo_zufall_setze_saat(12);
    tolvo_main_body();  // the headless pass starts a game
    started = true;
  }
  tolvo_zufall_setze_saat(12);
  starte_spiel();
  g_takte = 540 * 12;
  g_welle = 12;
  g_schild = 100000;  // the ship survives the whole run
  uintptr_t tick = tolvo_c_closure((void *)tolvo_closure_3, 0);
  topUp();
  double faults = 0, mprotects = 0, mprotectNanos = 0, collections = 0, bytes = 0;
  FrameCounts before = FrameCounts::now();
  for (auto _ : state) {
    tolvo_invoke_env_void((int64_t)tick, 4);
    state.PauseTiming();
    FrameCounts after = FrameCounts::now();
    faults += static_cast<double>(after.faults - before.faults);
    mprotects += static_cast<double>(after.mprotects - before.mprotects);
    mprotectNanos += static_cast<double>(after.mprotectNanos - before.mprotectNanos);
    collections += static_cast<double>(after.collections - before.collections);
    bytes += static_cast<double>(after.bytes - before.bytes);
    g_schild = 100000;
    topUp();
    before = FrameCounts::now();
    state.ResumeTiming();
  }
  state.counters["faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
  state.counters["mprotect"] = benchmark::Counter(mprotects, benchmark::Counter::kAvgIterations);
  state.counters["mprotect_us"] =
      benchmark::Counter(mprotectNanos / 1000, benchmark::Counter::kAvgIterations);
  state.counters["collections"] =
      benchmark::Counter(collections, benchmark::Counter::kAvgIterations);
  state.counters["kB"] = benchmark::Counter(bytes / 1024, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RavolinFrame)
    ->Name("ravolin_frame")
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Sends the median CPU time of the reference run to the parent.
class MedianReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context &) override { return true; }
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.aggregate_name == "median") dprintf(kResultFd, "%.17g\n", r.GetAdjustedCPUTime());
  }
};

int runChild(int argc, char **argv, bool reference) {
  // Read by the collector when it starts, which is at the frame's first allocation.
  if (reference) setenv("GC_DISABLE_INCREMENTAL", "1", 1);
  benchmark::Initialize(&argc, argv);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// Runs this program again with `flag` and the same arguments; its median, or -1.
double measureChild(int argc, char **argv, const char *flag) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], kResultFd);
    if (fds[0] != kResultFd) close(fds[0]);
    if (fds[1] != kResultFd) close(fds[1]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<char *> args{argv[0], const_cast<char *>(flag)};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv("/proc/self/exe", args.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  return out.empty() ? -1 : std::strtod(out.c_str(), nullptr);
}

double fastest(const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); }

}  // namespace

int main(int argc, char **argv) {
  for (const char *flag : {kReferenceFlag, kProductFlag}) {
    if (argc > 1 && std::strcmp(argv[1], flag) == 0) {
      argv[1] = argv[0];
      return runChild(argc - 1, argv + 1, flag == kReferenceFlag);
    }
  }
  std::vector<double> references, products;
  for (int round = 0; round < 3; ++round) {
    double r = measureChild(argc, argv, kReferenceFlag), p = measureChild(argc, argv, kProductFlag);
    if (r <= 0 || p <= 0) break;
    references.push_back(r);
    products.push_back(p);
  }
  RatioReporter reporter;
  if (references.size() == 3) {
    double reference = fastest(references), product = fastest(products);
    reporter.AddTime("ravolin_frame/reference", reference);
    reporter.AddTime("ravolin_frame_taking_turns", product);
    reporter.AddTime("ravolin_frame_taking_turns/reference", reference);
    std::printf(
        "ravolin_frame, three runs each taking turns, ms CPU per frame (median of each run): "
        "reference (incremental collection off) %.3f %.3f %.3f, product %.3f %.3f %.3f; "
        "fastest of each: %.3f and %.3f\n",
        references[0], references[1], references[2], products[0], products[1], products[2],
        reference, product);
  } else {
    std::printf("ravolin_frame: a run of the reference or the product failed\n");
  }
  std::fflush(stdout);
  return runWithRatios(argc, argv, false, reporter);
}
