// The process environment behind one lock. The C library's getenv is not safe against setenv
// or unsetenv in another thread: the table may be moved under the reader (a crash, not a stale
// value). So every read and change the runtime makes goes through here, and library calls
// that read the environment themselves run while a read lock is held.
#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/env.h"

extern char **environ;

namespace {
// Static initialiser and no destructor: usable from load-time constructors and at exit.
pthread_rwlock_t envLock = PTHREAD_RWLOCK_INITIALIZER;

bool envNameUsable(std::string_view name) {
  return !name.empty() && name.find('\0') == std::string_view::npos;
}
}  // namespace

void envLockRead() { pthread_rwlock_rdlock(&envLock); }
void envUnlockRead() { pthread_rwlock_unlock(&envLock); }

bool envGet(std::string_view name, std::string *value) {
  // A name with a NUL byte would be cut short by getenv and find another variable.
  if (!envNameUsable(name)) return false;
  std::string n(name);
  EnvReadLock lock;
  const char *v = std::getenv(n.c_str());
  if (v == nullptr) return false;
  if (value != nullptr) value->assign(v);
  return true;
}

bool envIsOne(std::string_view name) {
  std::string v;
  return envGet(name, &v) && v == "1";
}

int envSet(std::string_view name, std::string_view value) {
  if (!envNameUsable(name) || value.find('\0') != std::string_view::npos) return EINVAL;
  std::string n(name), v(value);
  pthread_rwlock_wrlock(&envLock);
  int rc = setenv(n.c_str(), v.c_str(), 1) == 0 ? 0 : errno;
  pthread_rwlock_unlock(&envLock);
  return rc;
}

void envUnset(std::string_view name) {
  if (!envNameUsable(name)) return;
  std::string n(name);
  pthread_rwlock_wrlock(&envLock);
  unsetenv(n.c_str());
  pthread_rwlock_unlock(&envLock);
}

std::vector<std::string> envEntries() {
  std::vector<std::string> out;
  EnvReadLock lock;
  for (char **e = environ; e != nullptr && *e != nullptr; ++e) out.emplace_back(*e);
  return out;
}

EnvBlock::EnvBlock() {
  entries_ = envEntries();
  ptrs_.reserve(entries_.size() + 1);
  for (std::string &s : entries_) ptrs_.push_back(s.data());
  ptrs_.push_back(nullptr);
}
