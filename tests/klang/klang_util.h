// Helpers of the sound tests: sound files made by sox and lame in a fresh folder, captured
// standard error, and the process output as a mixer whose frames the test pulls itself.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/klang_stack.h"
#include "testutil.h"

namespace kt {

// A new empty folder for one test.
inline std::string freshDir() {
  const char *base = std::getenv("TOLVO_TEST_TMP");
  std::string tmpl = std::string(base != nullptr && *base ? base : "/tmp") + "/klang-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  char *d = mkdtemp(buf.data());
  return d != nullptr ? std::string(d) : std::string();
}

inline void sh(const std::string &cmd) {
  int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
  ASSERT_EQ(rc, 0) << cmd;
}

// sox -n -r RATE [options] PATH synth SECONDS sine FREQ
inline std::string sine(const std::string &dir, const std::string &name, int rate, double seconds,
                        const std::string &options = "-b 16", int freq = 440) {
  std::string path = dir + "/" + name;
  sh("sox -n -r " + std::to_string(rate) + " " + options + " " + path + " synth " +
     std::to_string(seconds) + " sine " + std::to_string(freq));
  return path;
}

// An MP3 of a 16-bit sine; at 128 kbit/s lame writes its tag with the exact length.
inline std::string mp3(const std::string &dir, const std::string &name, int rate, double seconds,
                       const std::string &lameOptions = "-b 128",
                       const std::string &soxOptions = "-b 16") {
  std::string wav = sine(dir, name + ".src.wav", rate, seconds, soxOptions);
  std::string path = dir + "/" + name;
  sh("lame --quiet " + lameOptions + " " + wav + " " + path);
  return path;
}

// A 16-bit WAV with exactly these samples (interleaved when stereo).
inline std::string wavOf(const std::string &dir, const std::string &name, int rate, int channels,
                         const std::vector<int16_t> &samples) {
  std::string raw = dir + "/" + name + ".raw";
  {
    std::ofstream f(raw, std::ios::binary);
    f.write(reinterpret_cast<const char *>(samples.data()),
            static_cast<std::streamsize>(samples.size() * 2));
  }
  std::string path = dir + "/" + name;
  sh("sox -t raw -r " + std::to_string(rate) + " -e signed -b 16 -c " + std::to_string(channels) +
     " " + raw + " " + path);
  return path;
}

inline std::string readAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// A figure of "sox FILE -n stat" ("Maximum amplitude", "RMS     amplitude").
inline double soxStat(const std::string &path, const std::string &name) {
  std::string out = freshDir() + "/stat";
  std::system(("sox " + path + " -n stat 2>" + out).c_str());
  std::string text = readAll(out);
  size_t at = text.find(name + ":");
  if (at == std::string::npos) return -1;
  return std::atof(text.c_str() + at + name.size() + 1);
}

inline void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

// Standard error written while fn runs.
template <typename F>
std::string captureStderr(F fn) {
  std::string path = freshDir() + "/stderr";
  fflush(stderr);
  int saved = dup(2);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 2);
  ::close(fd);
  fn();
  fflush(stderr);
  dup2(saved, 2);
  ::close(saved);
  return readAll(path);
}

inline std::vector<KlangFrame> pull(int64_t n) {
  std::vector<KlangFrame> out(static_cast<size_t>(n));
  klangSpeaker()->pull(out.data(), n);
  return out;
}

inline std::vector<double> listValues(uintptr_t h) {
  std::vector<double> v;
  auto *l = reinterpret_cast<const tolvoListObj *>(h);
  if (l == nullptr) return v;
  for (int64_t i = 0; i < l->len; ++i) {
    double d;
    std::memcpy(&d, &l->dataPtr[i], 8);
    v.push_back(d);
  }
  return v;
}

}  // namespace kt
