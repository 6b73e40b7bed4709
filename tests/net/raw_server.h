// A local HTTP server in a thread of the test, for answers the Python server will not give
// (framing that contradicts itself, bodies without end) and for the request heads exactly as
// they came over the wire. It listens on 127.0.0.1 only and serves one connection at a time.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class RawServer {
 public:
  // Writes the whole answer to the connection; the connection is closed after it.
  using Answer = std::function<void(int fd, const std::string &head)>;

  explicit RawServer(Answer answer) : answer_(std::move(answer)) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        listen(listen_, 16) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len) != 0 ||
        pipe2(wake_, O_CLOEXEC) != 0)
      return;
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RawServer() {
    if (thread_.joinable()) {
      char c = 0;
      (void)!write(wake_[1], &c, 1);
      thread_.join();
    }
    for (int fd : {listen_, wake_[0], wake_[1]})
      if (fd >= 0) close(fd);
  }
  RawServer(const RawServer &) = delete;
  RawServer &operator=(const RawServer &) = delete;

  int port() const { return port_; }
  std::string url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // The heads of the requests so far, each up to its empty line.
  std::vector<std::string> heads() const {
    std::lock_guard<std::mutex> l(mu_);
    return heads_;
  }

  // Writes all of s; false once the peer has gone.
  static bool sendAll(int fd, std::string_view s) {
    while (!s.empty()) {
      ssize_t n = send(fd, s.data(), s.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      s.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  // Waits until the peer closes the connection (or ms pass).
  static void waitForClose(int fd, int ms) {
    char buf[256];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, ms) == 1 && recv(fd, buf, sizeof buf, 0) > 0) {
    }
  }
  // The request target of a head: "/path?query".
  static std::string target(const std::string &head) {
    size_t a = head.find(' '), b = head.find(' ', a + 1);
    return a == std::string::npos || b == std::string::npos ? std::string()
                                                            : head.substr(a + 1, b - a - 1);
  }

 private:
  void serve() {
    while (true) {
      pollfd p[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(p, 2, -1) < 0 || (p[1].revents & POLLIN) != 0) return;
      int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::string head;
      char buf[4096];
      pollfd c{fd, POLLIN, 0};
      while (head.find("\r\n\r\n") == std::string::npos && poll(&c, 1, 5000) == 1) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      head = head.substr(0, head.find("\r\n\r\n"));
      {
        std::lock_guard<std::mutex> l(mu_);
        heads_.push_back(head);
      }
      answer_(fd, head);
      close(fd);
    }
  }

  Answer answer_;
  int listen_ = -1, wake_[2] = {-1, -1}, port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<std::string> heads_;
};
