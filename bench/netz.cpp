// 1,000 sequential GETs of a 1 KB body from the local test server with netz.hole, against
// curl_easy_perform called directly with a new handle per request (partner "/baseline"). Both
// are timed in wall time, since most of it is spent waiting on the server.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <string>

#include "../tests/net/local_server.h"
#include "support/ratio_reporter.h"
#include "tolvo/core.h"
#include "tolvo/netz.h"

namespace {
constexpr int requests = 1000;
LocalServer server;
std::string target;

size_t sink(char *, size_t size, size_t n, void *user) {
  static_cast<std::string *>(user)->append(size * n, 'x');
  return size * n;
}

void Hole(benchmark::State &s) {
  uintptr_t url = tolvo_string_create(target.data(), static_cast<int64_t>(target.size()));
  for (auto _ : s)
    for (int i = 0; i < requests; ++i) benchmark::DoNotOptimize(tolvo_netz_hole(url, 0, 1, 1, 1));
}

void HoleBaseline(benchmark::State &s) {
  for (auto _ : s) {
    for (int i = 0; i < requests; ++i) {
      CURL *c = curl_easy_init();
      std::string body;
      curl_easy_setopt(c, CURLOPT_URL, target.c_str());
      curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, sink);
      curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
      curl_easy_perform(c);
      curl_easy_cleanup(c);
      benchmark::DoNotOptimize(body.data());
    }
  }
}

BENCHMARK(Hole)->Name("netz_hole_1000_gets")->Unit(benchmark::kMillisecond);
BENCHMARK(HoleBaseline)->Name("netz_hole_1000_gets/baseline")->Unit(benchmark::kMillisecond);
}  // namespace

int main(int argc, char **argv) {
  server = startLocalServer(TOLVO_SERVER_SCRIPT);
  target = "http://127.0.0.1:" + std::to_string(server.port) + "/big?n=1024";
  if (server.port == 0) {
    std::printf("netz benchmark: the local server did not start\n");
    return 0;
  }
  runWithRatios(argc, argv, false);
  stopLocalServer(server);
  return 0;
}
