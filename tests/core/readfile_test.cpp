// Whole-file reads into plain memory: sizes around the first block, pipes, and the failing step.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/readfile.h"

namespace {
// Outcome of one fileReadAll call; op and err are kept only when it failed.
struct Read {
  bool ok;
  std::string bytes;
  std::string op;
  int err = 0;
};

// The buffer starts holding kept, with len at its size and cap one more, and fileReadAll adds the
// file after it. Passing &data and &cap lets it replace the malloc'd block, which is freed here
// after copying len bytes.
Read readAll(const std::string &path, std::string kept = {}) {
  char *data = static_cast<char *>(std::malloc(kept.size() + 1));
  std::memcpy(data, kept.data(), kept.size());
  size_t len = kept.size(), cap = kept.size() + 1;
  const char *op = "";
  int err = 0;
  bool ok = fileReadAll(path, &data, &len, &cap, &op, &err);
  Read r{ok, std::string(data, len), ok ? "" : op, ok ? 0 : err};
  std::free(data);
  return r;
}

std::string tempDir() {
  char tmpl[] = "/tmp/tolvo-readfile-XXXXXX";
  return mkdtemp(tmpl);
}

// Byte i is i*7 + i/251, cut to a char, so the 7-step cycle shifts every 251 bytes: byte 2 is 14,
// byte 251 is 1758 mod 256 = 222.
std::string pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
  return s;
}
}  // namespace

TEST(ReadFile, WholeFilesOfEverySize) {
  std::string dir = tempDir();
  // Empty, one byte, one under 4096, exactly 65536 and one past it, and many blocks.
  for (size_t n :
       {size_t{0}, size_t{1}, size_t{4095}, size_t{65536}, size_t{65537}, size_t{300000}}) {
    std::string path = dir + "/f", want = pattern(n);
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(want.data(), 1, want.size(), f);
    std::fclose(f);
    Read r = readAll(path);
    EXPECT_TRUE(r.ok) << n;
    EXPECT_EQ(r.bytes, want) << n;
    // The same file again with bytes already in the buffer: they must stay in front.
    Read after = readAll(path, "kept");
    EXPECT_EQ(after.bytes, "kept" + want) << n;
    unlink(path.c_str());
  }
  rmdir(dir.c_str());
}

TEST(ReadFile, PipesHaveNoSizeToGoBy) {
  // A FIFO gives no size, so the read must go on until the writer closes.
  std::string dir = tempDir(), path = dir + "/fifo", want = pattern(200000);
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  pid_t child = fork();
  // The child's open for writing waits until the parent opens the FIFO to read.
  if (child == 0) {
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(want.data(), 1, want.size(), f);
    std::fclose(f);
    _exit(0);
  }
  Read r = readAll(path);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, want);
  // Only after reading: 200000 bytes may exceed the pipe's buffer, so the child cannot finish
  // before the parent drains it.
  waitpid(child, nullptr, 0);
  unlink(path.c_str());
  rmdir(dir.c_str());
}

TEST(ReadFile, FailuresNameTheirStep) {
  std::string dir = tempDir();
  // Each failure names the step that failed with its errno: a missing file fails at open, a folder
  // opens but fails at read.
  const struct {
    std::string path;
    const char *op;
    int err;
  } cases[] = {
      {dir + "/fehlt", "open", ENOENT},
      {dir, "read", EISDIR},
      {dir + std::string("\0x", 2), "open", EINVAL},  // never the folder the cut path names
  };
  for (auto &c : cases) {
    Read r = readAll(c.path);
    EXPECT_FALSE(r.ok) << c.path;
    EXPECT_EQ(r.op, c.op) << c.path;
    EXPECT_EQ(r.err, c.err) << c.path;
  }
  rmdir(dir.c_str());
}
