// One run of a child process: started from an argument vector (never a shell) in a process group of
// its own, fed its standard input, both outputs collected, waited for through a pidfd. On the
// program's terminal, when the program has its foreground, the child's group has it while the child
// runs, and a stop of the child (Ctrl+Z) stops the program as a shell's job. SIGINT, SIGTERM and
// SIGHUP that reach the program are passed on to the child's group. Everything happens on the
// calling thread, so nothing of a run outlives the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/optionen.h"
#include "os/datei_sys.h"

struct ProzessOpts {
  std::string arbeitsverzeichnis;
  bool hasArbeitsverz = false;
  TextPairs umgebung;  // names keep their case
  bool hasUmgebung = false;
  std::string_view eingabe;  // bytes of a record the caller keeps reachable during the run
  bool hasEingabe = false;
  int64_t zeitlimitMs = 0;  // 0: no deadline
  bool stderrZuStdout = false;
};

struct ProzessErgebnis {
  DateiBuffer out, err;  // plain buffers: the kernel writes into them
  int64_t exitCode = 0;  // the exit status, or -1 when a signal ended the child
};

// Larger outputs are refused: the child is killed and the run fails.
constexpr size_t prozessMaxAusgabe = size_t{1} << 30;

// False with the detail: "Zeitlimit 100ms überschritten", "start prog: reason",
// "chdir folder: reason", the output limit or another system error. At the deadline the
// child's whole process group is killed and output still held open by a grandchild is not
// waited for; a non-zero exit is a result, not a failure. When one of the signals passed on
// came during the run, the program ends by it once the child is reaped: the call does not
// return (unless the program handles that signal). Throws std::bad_alloc when memory runs out,
// the child reaped first; no child is started without all it was given.
bool prozessRun(const std::vector<std::string> &argv, const ProzessOpts &opts, ProzessErgebnis *r,
                std::string *detail, size_t maxAusgabe = prozessMaxAusgabe);
