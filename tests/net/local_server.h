// Starting and stopping the local test server (server.py beside this file) from C++: the
// netz tests and the netz benchmark use the same one.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

struct LocalServer {
  pid_t pid = -1;
  int port = 0;
};

// Runs python3 on the script with the extra arguments (a certificate and key for TLS) and
// reads the port it chose from its first line; port 0 when it did not start.
inline LocalServer startLocalServer(const std::string &script,
                                    const std::vector<std::string> &extra = {}) {
  LocalServer s;
  int fds[2];
  if (pipe(fds) != 0) return s;
  s.pid = fork();
  if (s.pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    std::vector<const char *> argv{"python3", script.c_str()};
    for (const auto &e : extra) argv.push_back(e.c_str());
    argv.push_back(nullptr);
    execvp("python3", const_cast<char *const *>(argv.data()));
    _exit(127);
  }
  close(fds[1]);
  // Up to the line end: the server may write the number and the newline apart.
  std::string line;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
  close(fds[0]);
  s.port = std::atoi(line.c_str());
  return s;
}

inline void stopLocalServer(LocalServer &s) {
  if (s.pid > 0) {
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
  }
  s.pid = -1;
}
