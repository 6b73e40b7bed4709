// Internal interface of the HTTP client: the options of one request and the exchange.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "core/optionen.h"

constexpr int64_t netzDefaultTimeoutMs = 30000;
constexpr int netzDefaultMaxHops = 10;
// Bodies are held whole in memory; a larger one is refused. A variable so tests can lower it.
extern int64_t netzMaxBodyBytes;

struct NetzOpts {
  TextPairs header;     // names in lower case
  TextPairs parameter;  // names as the program wrote them
  int64_t zeitlimitMs = netzDefaultTimeoutMs;
  bool folgeRedirects = true;
  std::string caDatei;     // an extra PEM file of trusted certificates
  bool tlsPruefen = true;  // accepted, but verification is never switched off
};

struct NetzBody {
  bool present = false;
  std::string_view bytes;
};

// A body in plain memory. It grows with realloc, which moves a large block by remapping its
// pages instead of copying them, so a body near the bound never needs twice its size.
struct NetzBytes {
  NetzBytes() = default;
  NetzBytes(const NetzBytes &) = delete;
  NetzBytes &operator=(const NetzBytes &) = delete;
  NetzBytes(NetzBytes &&o) noexcept : data_(o.data_), size_(o.size_), capacity_(o.capacity_) {
    o.data_ = nullptr;
    o.size_ = o.capacity_ = 0;
  }
  NetzBytes &operator=(NetzBytes &&o) noexcept {
    std::swap(data_, o.data_);
    std::swap(size_, o.size_);
    std::swap(capacity_, o.capacity_);
    return *this;
  }
  ~NetzBytes() { std::free(data_); }

  // Appends; false when memory ran out. The capacity never goes beyond limit unless the data does.
  bool append(const char *p, size_t n, size_t limit);
  void clear() { size_ = 0; }
  const char *data() const { return data_ != nullptr ? data_ : ""; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  operator std::string_view() const { return {data(), size_}; }

 private:
  char *data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
};

// The final response of one exchange, in the runtime's own memory.
struct NetzResult {
  int64_t status = 0;
  int64_t dauerMs = 0;
  NetzBytes body;
  TextPairs headers;  // lower-case names, values joined with ", "
  std::string url;    // the first request's URL as sent
};

// Runs the exchange; false with the whole message in *err ("netz.<fn>: ...").
bool netzDoRequest(const char *fn, const std::string &method, std::string_view url,
                   const NetzBody &body, const NetzOpts &opts, NetzResult *out, std::string *err);

// The URL with the secret of its user information (the password, or a user name standing
// alone, which is often a token) replaced by "***", for messages.
std::string netzMaskUrl(std::string_view url);
