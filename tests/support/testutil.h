// Helpers shared by the unit tests: texts from literals, the pending error, child programs.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo/tolvo.h"

namespace tt {

// Under collector stress (TOLVO_GC_STRESS=1, read by the runtime at load) every record
// allocation collects first; tests that sweep many cases take a smaller sample of them there.
inline const bool underStress = [] {
  const char *v = std::getenv("TOLVO_GC_STRESS");
  return v != nullptr && std::string_view(v) == "1";
}();

inline uintptr_t text(std::string_view s) {
  return tolvo_string_create(s.data(), static_cast<int64_t>(s.size()));
}

inline std::string str(uintptr_t h) {
  if (h == 0) return {};
  auto *r = reinterpret_cast<const tolvoBytesObj *>(h);
  return std::string(reinterpret_cast<const char *>(r->bytes), static_cast<size_t>(r->len));
}

// Typed lists built by appends, as compiled code builds them.
inline uintptr_t ganze(std::initializer_list<int64_t> vs) {
  uintptr_t l = tolvo_list_create();
  for (int64_t v : vs) tolvo_list_append_ganz(l, v);
  return l;
}
inline uintptr_t kommas(std::initializer_list<double> vs) {
  uintptr_t l = tolvo_list_create();
  for (double v : vs) tolvo_list_append_komma(l, v);
  return l;
}
inline uintptr_t bools(std::initializer_list<int> vs) {
  uintptr_t l = tolvo_list_create();
  for (int v : vs) tolvo_list_append_bool(l, static_cast<int8_t>(v));
  return l;
}
inline uintptr_t texts(std::initializer_list<const char *> vs) {
  uintptr_t l = tolvo_list_create();
  for (const char *v : vs) tolvo_list_append_text(l, text(v));
  return l;
}

// The texts of a handle list, in order (null slots as "").
inline std::vector<std::string> textsOf(uintptr_t list) {
  std::vector<std::string> out;
  if (list == 0) return out;
  auto *l = reinterpret_cast<const tolvoListObj *>(list);
  if (l->elemKind != listElemHandle) return out;
  for (int64_t i = 0; i < l->len; ++i) out.push_back(str(static_cast<uintptr_t>(l->dataPtr[i])));
  return out;
}

// The message of the pending error ("" when none is pending); clears it.
inline std::string takeError() {
  if (!tolvo_thrown_active_load()) return {};
  uintptr_t h = tolvo_thrown_handle_load();
  std::string msg = str(tolvo_fehler_nachricht(h));
  tolvo_thrown_clear();
  return msg;
}

struct RunResult {
  std::string out, err;
  int status = -1;
};

// Runs a program with extra environment entries ("VAR=value"), the given stdin and the given
// arguments after the program name.
RunResult runProgram(const std::string &path, const std::vector<std::string> &env = {},
                     const std::string &input = {}, const std::vector<std::string> &args = {});

// Path of a test program built beside the tests (prog_NAME).
std::string programPath(const std::string &name);

// Sets this process's address-space limit to its present size plus `room` bytes; false when
// that fails.
bool capAddressSpace(size_t room);
// The soft limit only, at what is in use now plus room (0: up to the hard limit again).
bool softCapAddressSpace(size_t room);
// Runs fn in a forked child whose address space may grow by at most `room` bytes, so that a
// regression cannot take the machine's memory, and which is killed after `ms` milliseconds
// (never when ms is 0). Returns the text fn returned, or a text saying how the child ended
// otherwise ("ended by signal 9", "exit status 3"). Nothing fn throws leaves the child.
std::string inCappedChild(size_t room, int ms, const std::function<std::string()> &fn);

// Makes the symbolic link as another user would: in a forked child that has given up root for
// uid (and the same gid); false when that fails. The caller must be root.
bool symlinkAs(unsigned uid, const std::string &target, const std::string &link);

// The number of memory mappings of this process: the collector's write protection splits the
// heap into one per stretch of scanned blocks, and the system allows only so many.
inline size_t mappings() {
  std::ifstream maps("/proc/self/maps");
  size_t n = 0;
  for (std::string line; std::getline(maps, line);) ++n;
  return n;
}

// The 44-byte header of a mono WAV holding `dataBytes` bytes of samples (format 1 is PCM).
std::string wavHeader(uint32_t rate, uint16_t bits, uint32_t dataBytes, uint16_t format = 1);
// A mono 16-bit WAV of n samples of a rough tone at `rate`, written to path.
void writeToneWav(const std::string &path, uint32_t n, uint32_t rate = 8000);

}  // namespace tt
