// The process environment behind one lock (core/env.cpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Every read and change of the process environment the runtime makes goes through these: the
// C library's getenv may crash when another thread changes the environment at the same time.
// Names keep their case; a name that is empty or holds a NUL byte is never set.

// False when the variable is not set; value may be null.
bool envGet(std::string_view name, std::string *value);
// True when the variable is set to exactly "1".
bool envIsOne(std::string_view name);
// Sets the variable for the whole process: 0, or the errno of the refusal (EINVAL for a name
// with "=" or a NUL byte, or a value with a NUL byte).
int envSet(std::string_view name, std::string_view value);
// Removes the variable; failures are ignored.
void envUnset(std::string_view name);
// The entries ("NAME=value", and whatever else the process holds) in the system's order.
std::vector<std::string> envEntries();

// Held around a library call that reads the environment itself (zone files, the sound device,
// a child's program search): no change can happen meanwhile. Never hold it while compiled code
// runs, and take no other lock of the runtime inside it.
void envLockRead();
void envUnlockRead();
struct EnvReadLock {
  EnvReadLock() { envLockRead(); }
  ~EnvReadLock() { envUnlockRead(); }
  EnvReadLock(const EnvReadLock &) = delete;
  EnvReadLock &operator=(const EnvReadLock &) = delete;
};

// A copy of the environment for a child process, taken under the lock: envp() stays valid and
// unchanged while the block lives, whatever the program sets meanwhile.
class EnvBlock {
 public:
  EnvBlock();
  char **envp() { return ptrs_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char *> ptrs_;
};
