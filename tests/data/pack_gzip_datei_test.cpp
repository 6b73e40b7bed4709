// gzip_datei and entgzip_datei stream file to file: the same bytes and the same failures as the
// conversion of the whole file in memory (tolvo_pack_gzip, tolvo_pack_entgzip), the target
// replaced only when complete, and no whole copy of either file held.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/werte.h"
#include "data/pack.h"
#include "testutil.h"
#include "tolvo/pack.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
std::string noise(size_t n, uint64_t seed = 1) {
  std::string s(n, '\0');
  for (char &c : s) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

// Words that compress, as text files do.
std::string words(size_t n) {
  static const char *const w[] = {"Haus ", "Baum ", "über ", "Straße\n", "und ", "42 "};
  std::string s;
  uint64_t seed = 7;
  while (s.size() < n) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    s += w[(seed >> 33) % 6];
  }
  s.resize(n);
  return s;
}

// Our own stored-block size, in pieces of which the files are read.
constexpr size_t block = 65535;

class PackGzipDatei : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolvo-gzdatei-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    packMaxBytes = int64_t{1} << 30;
    std::filesystem::remove_all(dir);
  }
  std::string p(const std::string &name) const { return dir + "/" + name; }
  uintptr_t t(const std::string &name) const { return text(p(name)); }
  static void put(const std::string &path, const std::string &b) {
    std::ofstream(path, std::ios::binary) << b;
  }
  static std::string get(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto &e : std::filesystem::directory_iterator(dir))
      out.insert(e.path().filename().string());
    return out;
  }
  std::string dir;
};

// The file's gzip is the byte string's, at every level, for sizes around the pieces the file is
// read in (level 0 cuts its stored blocks where the whole input would); and it unpacks again.
TEST_F(PackGzipDatei, SameBytesAsTheWholeConversion) {
  const std::pair<const char *, std::string> inputs[] = {
      {"leer", ""},
      {"ein Byte", "x"},
      {"ein Block", noise(block)},
      {"ein Stück", noise(4 * block)},
      {"ein Stück und ein Byte", noise(4 * block + 1)},
      {"ein Stück weniger ein Byte", noise(4 * block - 1)},
      {"drei Stücke", words(12 * block)},
      {"Text", words(1300000)},
      {"Rauschen", noise(700001, 3)},
      {"Nullen", std::string(2 << 20, '\0')},
  };
  for (const auto &[what, data] : inputs) {
    put(p("quelle"), data);
    for (int level = -1; level <= 9; ++level) {
      SCOPED_TRACE(std::string(what) + " level " + std::to_string(level));
      int8_t given = level >= 0 ? 3 : 2;
      std::string want = str(tolvo_pack_gzip(registerBytes(data), level, given - 1, 1, 1));
      ASSERT_EQ(takeError(), "");
      EXPECT_EQ(tolvo_pack_gzip_datei(t("quelle"), t("q.gz"), level, given, 1, 1), 0);
      ASSERT_EQ(takeError(), "");
      ASSERT_TRUE(get(p("q.gz")) == want);
      EXPECT_EQ(tolvo_pack_entgzip_datei(t("q.gz"), t("zurück"), 1, 1), 0);
      ASSERT_EQ(takeError(), "");
      ASSERT_TRUE(get(p("zurück")) == data);
    }
  }
  EXPECT_EQ(names(), (std::set<std::string>{"quelle", "q.gz", "zurück"}));
}

// Damaged, cut-off and trailing input fails as the byte string's unpacking does, also where
// the damage lies pieces into the stream, and the old target stays, with no file beside it.
TEST_F(PackGzipDatei, SameFailuresAsTheWholeConversion) {
  std::string one = str(tolvo_pack_gzip(registerBytes(words(3000000)), 0, 0, 1, 1));
  std::string raw = str(tolvo_pack_gzip(registerBytes(noise(1500000)), 0, 1, 1, 1));
  std::string two = one + str(tolvo_pack_gzip(registerBytes("zwei"), 0, 0, 1, 1));
  auto flip = [](std::string s, size_t at) {
    s[at] = static_cast<char>(s[at] ^ 0x55);
    return s;
  };
  const std::pair<const char *, std::string> inputs[] = {
      {"leer", ""},
      {"kein gzip", "hallo"},
      {"nur der Kopf", one.substr(0, 10)},
      {"abgeschnitten", one.substr(0, one.size() / 2)},
      {"ohne Länge", one.substr(0, one.size() - 2)},
      {"falsche Prüfsumme", flip(one, one.size() - 6)},
      {"falsche Länge", flip(one, one.size() - 2)},
      {"beschädigt weit hinten", flip(raw, 1200000)},
      {"abgeschnitten weit hinten", raw.substr(0, 1100000)},
      {"Müll dahinter", two + "Müll"},
      {"Nullen dahinter", one + std::string(600000, '\0')},
      {"zweites Glied abgeschnitten", two.substr(0, two.size() - 3)},
  };
  for (const auto &[what, data] : inputs) {
    SCOPED_TRACE(what);
    tolvo_pack_entgzip(registerBytes(data), 1, 1);
    std::string want = takeError();
    ASSERT_EQ(want.rfind("pack.entgzip: ", 0), 0u) << want;
    put(p("in.gz"), data);
    put(p("ziel"), "alt");
    tolvo_pack_entgzip_datei(t("in.gz"), t("ziel"), 1, 1);
    EXPECT_EQ(takeError(), "pack.entgzip_datei: " + want.substr(14));
    EXPECT_TRUE(get(p("ziel")) == "alt");
    EXPECT_EQ(names(), (std::set<std::string>{"in.gz", "ziel"}));
  }
}

// A result or a source that passes the limit half-way fails after pieces have been written:
// the old target stays, and the temporary file is gone.
TEST_F(PackGzipDatei, PassingTheLimitMidwayLeavesTheOldTarget) {
  packMaxBytes = 1 << 20;
  const std::string tooLarge =
      ": Daten größer als 1 MiB — abgelehnt (Archive und gzip-Daten werden ganz im Speicher "
      "gehalten)";
  put(p("null.gz"), str(tolvo_pack_gzip(registerBytes(std::string(3 << 20, '\0')), 0, 0, 1, 1)));
  put(p("ziel"), "alt");
  tolvo_pack_entgzip_datei(t("null.gz"), t("ziel"), 1, 1);
  EXPECT_EQ(takeError(), "pack.entgzip_datei" + tooLarge);
  EXPECT_TRUE(get(p("ziel")) == "alt");
  // An endless source: refused once more than the limit has been read.
  tolvo_pack_gzip_datei(text("/dev/zero"), t("ziel"), 0, 2, 1, 1);
  EXPECT_EQ(takeError(), "pack.gzip_datei" + tooLarge);
  EXPECT_TRUE(get(p("ziel")) == "alt");
  // Incompressible data just under the limit give a stream just over it.
  put(p("rauschen"), noise((1 << 20) - 50));
  tolvo_pack_gzip_datei(t("rauschen"), t("ziel"), 0, 3, 1, 1);
  EXPECT_EQ(takeError(), "pack.gzip_datei" + tooLarge);
  EXPECT_TRUE(get(p("ziel")) == "alt");
  EXPECT_EQ(names(), (std::set<std::string>{"null.gz", "rauschen", "ziel"}));
}

// A failure of the stream found after a write has failed is still the one reported, as when
// the whole result was made before the target was written.
TEST_F(PackGzipDatei, AFailureOfTheStreamOutranksAFailedWrite) {
  std::string raw = str(tolvo_pack_gzip(registerBytes(noise(1 << 20)), 0, 1, 1, 1));
  put(p("in.gz"), raw.substr(0, raw.size() - 1000));
  std::string got = tt::inCappedChild(size_t{256} << 20, 20000, [&] {
    struct rlimit small = {64 << 10, 64 << 10};
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) return std::string("no limit");
    tolvo_pack_entgzip_datei(t("in.gz"), t("ziel"), 1, 1);
    return takeError();
  });
  EXPECT_EQ(got, "pack.entgzip_datei: gzip: unexpected end of data");
  EXPECT_EQ(names(), (std::set<std::string>{"in.gz"}));
}

// A target with a second name is written in place: from the whole result, so that packing a
// file onto itself reads all of it first, and a failure still leaves it as it was.
TEST_F(PackGzipDatei, ATargetWrittenInPlaceIsWrittenFromTheWholeResult) {
  const std::string data = words(900000);
  put(p("q"), data);
  ASSERT_EQ(link(p("q").c_str(), p("q2").c_str()), 0);
  std::string want = str(tolvo_pack_gzip(registerBytes(data), 0, 0, 1, 1));
  EXPECT_EQ(tolvo_pack_gzip_datei(t("q"), t("q"), 0, 2, 1, 1), 0);
  ASSERT_EQ(takeError(), "");
  EXPECT_TRUE(get(p("q2")) == want);
  put(p("kaputt.gz"), want.substr(0, want.size() / 2));
  tolvo_pack_entgzip_datei(t("kaputt.gz"), t("q"), 1, 1);
  EXPECT_EQ(takeError(), "pack.entgzip_datei: gzip: unexpected end of data");
  EXPECT_TRUE(get(p("q2")) == want);
  EXPECT_EQ(tolvo_pack_entgzip_datei(t("q"), t("q"), 1, 1), 0);
  ASSERT_EQ(takeError(), "");
  EXPECT_TRUE(get(p("q2")) == data);
  EXPECT_EQ(names(), (std::set<std::string>{"kaputt.gz", "q", "q2"}));
}

// The target replaced through its temporary file may be the source itself.
TEST_F(PackGzipDatei, AFileIsPackedOntoItself) {
  const std::string data = words(700000);
  put(p("q"), data);
  EXPECT_EQ(tolvo_pack_gzip_datei(t("q"), t("q"), 9, 3, 1, 1), 0);
  ASSERT_EQ(takeError(), "");
  EXPECT_TRUE(get(p("q")) == str(tolvo_pack_gzip(registerBytes(data), 9, 2, 1, 1)));
  EXPECT_EQ(tolvo_pack_entgzip_datei(t("q"), t("q"), 1, 1), 0);
  ASSERT_EQ(takeError(), "");
  EXPECT_TRUE(get(p("q")) == data);
  EXPECT_EQ(names(), (std::set<std::string>{"q"}));
}

// Both directions hold neither file: in a child whose address space may grow by far less than
// the file, a file of holes (fast to read and to pack) goes through and back.
TEST_F(PackGzipDatei, NoWholeCopyOfTheFileIsHeld) {
  const off_t size = off_t{192} << 20;
  int fd = open(p("groß").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, size), 0);
  ASSERT_EQ(close(fd), 0);
  std::string got = tt::inCappedChild(size_t{48} << 20, 60000, [&] {
    tolvo_pack_gzip_datei(t("groß"), t("groß.gz"), 1, 3, 1, 1);
    std::string err = takeError();
    if (!err.empty()) return err;
    tolvo_pack_entgzip_datei(t("groß.gz"), t("zurück"), 1, 1);
    return takeError();
  });
  EXPECT_EQ(got, "");
  struct stat st {};
  ASSERT_EQ(stat(p("zurück").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, size);
}
}  // namespace
