// The environment module: variables, command-line arguments, working folder, user, program
// folder, system names and immediate exit. Variables are read and changed through the
// runtime's one environment lock (core/env.cpp).
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "core/listmap.h"
#include "core/env.h"
#include "core/fehler.h"
#include "core/heap.h"
#include "core/init.h"
#include "core/paths.h"
#include "core/records.h"
#include "tolvo/umgebung.h"

namespace {
// The arguments after the program name, copied at load: the C library hands them to the
// library's constructors, and the program may change its argv strings later.
std::vector<std::string> *umgebungArgs = nullptr;

__attribute__((constructor(150))) void umgebungInitArgs(int argc, char **argv, char **) {
  umgebungArgs = new std::vector<std::string>();
  for (int i = 1; i < argc && argv != nullptr && argv[i] != nullptr; ++i)
    umgebungArgs->emplace_back(argv[i]);
}

// A new map of new texts in the table's order; a name met again keeps its first value, as
// lookups of the variable see it.
uintptr_t buildMapOfStrings(
    const std::vector<std::pair<std::string_view, std::string_view>> &table) {
  uintptr_t m = mapCreate();
  if (m == 0 || table.empty()) return m;
  tolvoMapObj *o = mapObj(m);
  size_t n = table.size();
  std::unordered_set<std::string_view> seen;
  GcPinScope pin(m);  // every key and value text goes straight into the map's scanned arrays
  o->elemKind = listElemHandle;
  o->keys = static_cast<uint64_t *>(gcAllocScanned(n * 8));
  o->values = o->keys != nullptr ? allocListData(listElemHandle, static_cast<int64_t>(n)) : nullptr;
  if (o->values == nullptr) return 0;
  o->cap = static_cast<int64_t>(n);
  for (const auto &[name, value] : table) {
    if (!seen.insert(name).second) continue;
    o->keys[o->len] = registerString(name);
    o->values[o->len] = registerString(value);
    ++o->len;
  }
  return m;
}

// "unknown user id N" or the system's reason for a failed user database lookup.
bool umgebungLoginName(std::string *name, std::string *detail) {
  uid_t uid = getuid();
  long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
  size_t size = hint > 0 ? static_cast<size_t>(hint) : 1024;
  std::vector<char> buf;
  for (;;) {
    buf.resize(size);
    struct passwd pw, *found = nullptr;
    int rc;
    {
      EnvReadLock lock;  // name-service modules may read the environment
      rc = getpwuid_r(uid, &pw, buf.data(), buf.size(), &found);
    }
    if (rc == ERANGE && size < (1u << 20)) {
      size *= 2;
      continue;
    }
    if (rc != 0) {
      *detail = fmt::format("getpwuid_r {}: {}", uid, systemReason(rc));
      return false;
    }
    if (found == nullptr) {
      *detail = fmt::format("unknown user id {}", uid);
      return false;
    }
    name->assign(pw.pw_name);
    return true;
  }
}

// The executable's path as the kernel names it (links resolved already).
bool umgebungExePath(std::string *path, std::string *detail) {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) {
      *detail = systemErrorText("readlink", "/proc/self/exe", errno);
      return false;
    }
    if (static_cast<size_t>(n) < buf.size()) {
      path->assign(buf.data(), static_cast<size_t>(n));
      return true;
    }
    buf.resize(buf.size() * 2);
  }
}
}  // namespace

// ---- Variables ------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_umgebung_wert(uintptr_t nameH, int8_t *outHas) {
  rtEnter();
  std::string v;
  bool has = envGet(lookupString(nameH), &v);
  if (outHas != nullptr) *outHas = has ? 1 : 0;
  return has ? registerString(v) : 0;
}

extern "C" uintptr_t tolvo_umgebung_wert_oder(uintptr_t nameH, uintptr_t defH) {
  rtEnter();
  std::string v;
  if (envGet(lookupString(nameH), &v)) return registerString(v);
  return registerString(lookupString(defH));
}

extern "C" uintptr_t tolvo_umgebung_alle(void) {
  rtEnter();
  std::vector<std::string> entries = envEntries();
  std::vector<std::pair<std::string_view, std::string_view>> table;
  table.reserve(entries.size());
  for (const std::string &e : entries) {
    size_t eq = e.find('=');
    if (eq == std::string::npos) continue;
    std::string_view s(e);
    table.emplace_back(s.substr(0, eq), s.substr(eq + 1));
  }
  return buildMapOfStrings(table);
}

extern "C" int64_t tolvo_umgebung_setze(uintptr_t nameH, uintptr_t valH, int64_t line,
                                        int64_t col) {
  rtEnter();
  std::string_view name = lookupString(nameH);
  if (name.empty()) {
    raiseError("umgebung.setze: leerer Variablenname nicht erlaubt", line, col);
    return 0;
  }
  int err = envSet(name, lookupString(valH));
  if (err == ENOMEM) raiseError("umgebung.setze: Speicher erschöpft", line, col);
  else if (err != 0) raiseErrorf(line, col, "umgebung.setze: setenv: {}", systemReason(err));
  return 0;
}

extern "C" int64_t tolvo_umgebung_entferne(uintptr_t nameH) {
  rtEnter();
  envUnset(lookupString(nameH));
  return 0;
}

// ---- Process ----------------------------------------------------------------------------------

extern "C" uintptr_t tolvo_umgebung_argumente(void) {
  rtEnter();
  return textBuildListOfStrings(*umgebungArgs);
}

extern "C" uintptr_t tolvo_umgebung_arbeitsverzeichnis(int64_t line, int64_t col) {
  rtEnter();
  std::string cwd, detail;
  if (!pathWorkingDir(&cwd, &detail)) {
    raiseErrorf(line, col, "umgebung.arbeitsverzeichnis: {}", detail);
    return 0;
  }
  return registerString(cwd);
}

extern "C" int64_t tolvo_umgebung_wechsle_in(uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  std::string path(lookupString(pathH));
  // A NUL byte would cut the path short and change into another folder.
  int rc = path.find('\0') != std::string::npos ? (errno = EINVAL, -1) : ::chdir(path.c_str());
  if (rc != 0)
    raiseErrorf(line, col, "umgebung.wechsle_in: {}", systemErrorText("chdir", path, errno));
  return 0;
}

extern "C" uintptr_t tolvo_umgebung_betriebssystem(void) {
  rtEnter();
  return registerString("linux");
}

extern "C" uintptr_t tolvo_umgebung_architektur(void) {
  rtEnter();
  return registerString("amd64");
}

extern "C" uintptr_t tolvo_umgebung_benutzer(int64_t line, int64_t col) {
  rtEnter();
  std::string name, detail;
  if (!umgebungLoginName(&name, &detail)) {
    raiseErrorf(line, col, "umgebung.benutzer: kann nicht ermittelt werden: {}", detail);
    return 0;
  }
  return registerString(name);
}

extern "C" uintptr_t tolvo_umgebung_benutzer_ordner(int64_t line, int64_t col) {
  rtEnter();
  std::string home;
  if (!envGet("HOME", &home) || home.empty()) {
    raiseError("umgebung.benutzer_ordner: kann nicht ermittelt werden: $HOME is not defined", line,
               col);
    return 0;
  }
  return registerString(home);
}

extern "C" uintptr_t tolvo_umgebung_programm_ordner(int64_t line, int64_t col) {
  rtEnter();
  std::string exe, detail;
  if (!umgebungExePath(&exe, &detail)) {
    raiseErrorf(line, col, "umgebung.programm_ordner: kann nicht ermittelt werden: {}", detail);
    return 0;
  }
  if (char *real = realpath(exe.c_str(), nullptr)) {
    exe.assign(real);
    std::free(real);
  }
  return registerString(pathDir(exe));
}

extern "C" void tolvo_umgebung_beende(int64_t code) {
  rtEnter();
  // At once: no exit handlers, no statistics line, nothing buffered to flush (printing is
  // unbuffered).
  _exit(static_cast<int>(code & 0xFF));
}
