// Sizes known ahead are refused before memory is spent on them: each case runs in a child under
// an address-space limit that the refused work would pass.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/ausgabe.h"
#include "core/records.h"
#include "testutil.h"

namespace {

// The address space this process holds now, from /proc/self/status.
size_t addressSpace() {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// Runs body in a child whose address space may grow by at most `room`; body returns the error
// message the child saw, and the parent gets it back (or how the child ended).
std::string inChild(size_t room, std::string (*body)()) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = addressSpace() + room;
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(3);
    std::string msg = body();
    if (write(fds[1], msg.data(), msg.size()) != static_cast<ssize_t>(msg.size())) _exit(4);
    _exit(0);
  }
  close(fds[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0) return "exit status " + std::to_string(WEXITSTATUS(status));
  return got;
}

TEST(SizeLimits, ABlobBeyondTheEnginesLimitIsRefusedWithoutACopy) {
  std::string got = inChild(size_t{1600} << 20, [] {
    int64_t db = tolvo_db_öffne_speicher(1, 1);
    tolvo_db_ausführe(db, tt::text("CREATE TABLE t(b BLOB)"), 0, 2, 1, 1);
    char *p = nullptr;
    uintptr_t blob = registerBytesUninit(1000000001, &p);  // one byte past the limit
    std::memset(p, 'x', 16);
    uintptr_t row = tolvo_list_create();
    tolvo_list_append_text(row, tolvo_wert_bytes(blob));
    tolvo_db_ausführe(db, tt::text("INSERT INTO t VALUES (?)"), tolvo_wert_liste(row), 3, 5, 6);
    return tt::takeError();
  });
  EXPECT_EQ(got, "db.ausführe: string or blob too big");
}

// A µ-law WAV of 272 MB of silence (sparse on disk) that decodes to 1.14 GB of samples.
TEST(SizeLimits, ASoundDecodingPastOneGibIsRefusedBeforeItIsDecoded) {
  static std::string path =
      std::filesystem::temp_directory_path() / ("tolvo-lang-" + std::to_string(getpid()) + ".wav");
  const uint32_t frames = 272u << 20;
  std::string h = "RIFF";
  auto le = [&h](uint32_t v, int n) {
    for (int i = 0; i < n; ++i) h += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  le(36 + frames, 4);
  h += "WAVEfmt ";
  le(16, 4), le(7, 2), le(1, 2), le(8000, 4), le(8000, 4), le(1, 2), le(8, 2);
  h += "data";
  le(frames, 4);
  {
    std::ofstream out(path, std::ios::binary);
    out << h;
  }
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(h.size() + frames)), 0);
  std::string got = inChild(size_t{1000} << 20, [] {
    (void)tolvo_klang_lese_samples(tt::text(path), 5, 6);
    return tt::takeError();
  });
  std::filesystem::remove(path);
  EXPECT_EQ(got, "klang.lese_samples: " + quoteText(path) +
                     " nicht ladbar (Audiodaten zu groß (mehr als 1 GiB dekodiert))");
}

}  // namespace
