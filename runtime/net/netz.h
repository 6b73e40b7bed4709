// Internal interface of the HTTP client: the options of one request and the exchange.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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
  std::string caDatei;  // an extra PEM file of trusted certificates
  bool tlsPruefen = true;  // accepted, but verification is never switched off
};

struct NetzBody {
  bool present = false;
  std::string_view bytes;
};

// The final response of one exchange, in the runtime's own memory.
struct NetzResult {
  int64_t status = 0;
  int64_t dauerMs = 0;
  std::string body;
  TextPairs headers;  // lower-case names, values joined with ", "
  std::string url;    // the first request's URL as sent
};

// Runs the exchange; false with the whole message in *err ("netz.<fn>: ...").
bool netzDoRequest(const char *fn, const std::string &method, std::string_view url, const NetzBody &body,
                   const NetzOpts &opts, NetzResult *out, std::string *err);

// The URL with the password of its user information replaced by "***", for messages.
std::string netzMaskUrl(std::string_view url);
