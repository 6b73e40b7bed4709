// Playback through real ALSA devices: a file device from a configuration of the test's own,
// and the process output of a child program under different ALSA configurations.
#include <alsa/asoundlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "klang_util.h"

namespace {

// A local configuration whose pcm "klangtest" writes raw S16 frames to the file.
snd_config_t *fileDeviceConfig(const std::string &file) {
  std::string text =
      "pcm.klangtest { type file slave.pcm { type null } file \"" + file + "\" format raw }\n";
  snd_config_t *top = nullptr;
  snd_input_t *in = nullptr;
  snd_config_top(&top);
  snd_input_buffer_open(&in, text.data(), static_cast<ssize_t>(text.size()));
  int rc = snd_config_load(top, in);
  snd_input_close(in);
  EXPECT_EQ(rc, 0);
  return top;
}

std::vector<int16_t> samplesOf(const std::string &b) {
  std::vector<int16_t> s(b.size() / 2);
  std::memcpy(s.data(), b.data(), s.size() * 2);
  return s;
}

std::vector<int16_t> rawSamples(const std::string &path) { return samplesOf(kt::readAll(path)); }

double cpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

TEST(KlangDevice, PlaysThroughAFileDevice) {
  std::string dir = kt::freshDir();
  std::vector<int16_t> s(2 * 5000);
  for (int i = 0; i < 5000; ++i) {
    s[2 * i] = static_cast<int16_t>(i * 5 + 1);
    s[2 * i + 1] = static_cast<int16_t>(-i * 3 - 1);
  }
  KlangDecoded d = klangDecode(kt::wavOf(dir, "ton.wav", 44100, 2, s));
  ASSERT_TRUE(d.buf) << d.err;
  snd_config_t *conf = fileDeviceConfig(dir + "/out.raw");
  auto *out = new KlangOutput();
  std::string err;
  ASSERT_TRUE(out->open("klangtest", conf, klangSampleRate, klangOutputBufferFrames, err)) << err;
  out->play(klangBufferStream(d.buf, 0, d.buf->frames()));
  for (int i = 0; i < 500 && out->playing() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(out->playing(), 0u);
  out->close();
  delete out;
  snd_config_delete(conf);

  std::vector<int16_t> got = rawSamples(dir + "/out.raw");
  ASSERT_GE(got.size(), s.size());
  for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(got[i], s[i]) << i;
  for (size_t i = s.size(); i < got.size(); ++i) ASSERT_EQ(got[i], 0) << i;
}

// The file device takes frames as fast as they come; the mixer keeps to the clock and sleeps.
TEST(KlangDevice, DeviceThatKeepsNoTimeIsPacedByTheClock) {
  std::string dir = kt::freshDir();
  KlangDecoded d = klangDecode(kt::sine(dir, "ton.wav", 44100, 0.3));
  ASSERT_TRUE(d.buf) << d.err;
  snd_config_t *conf = fileDeviceConfig(dir + "/out.raw");
  auto *out = new KlangOutput();
  std::string err;
  ASSERT_TRUE(out->open("klangtest", conf, klangSampleRate, klangOutputBufferFrames, err)) << err;
  auto ctrl = std::make_shared<KlangCtrl>(klangLoop(klangBufferStream(d.buf, 0, d.buf->frames())));
  double cpu0 = cpuSeconds();
  auto t0 = std::chrono::steady_clock::now();
  out->play(ctrl);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  struct stat st;
  ASSERT_EQ(stat((dir + "/out.raw").c_str(), &st), 0);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double cpu = cpuSeconds() - cpu0;
  double seconds = static_cast<double>(st.st_size) / 4 / klangSampleRate;
  EXPECT_LE(seconds, wall + 0.1);  // at most about a buffer ahead of real time
  EXPECT_GT(seconds, 0.1);
  EXPECT_LT(cpu, wall / 4);  // a spinning mixer would use the whole wall time
  {
    std::lock_guard<std::mutex> lock(out->lock());
    ctrl->setInner(nullptr);
  }
  out->close();
  delete out;
  snd_config_delete(conf);
}

// ---- The process output, in a child process ------------------------------------------------

// The child: this test program again, running only the test below under the given ALSA
// configuration. It plays the music of ton.wav to its end, then an effect and a loop.
TEST(KlangSpeakerChild, PlaysMusicToItsEnd) {
  const char *dir = std::getenv("KLANG_CHILD_DIR");
  if (dir == nullptr) GTEST_SKIP() << "the child of the KlangSpeaker tests";
  int64_t id = tolvo_klang_lade(tt::text(std::string(dir) + "/ton.wav"));
  tolvo_klang_musik_spiele(id, 0.0);
  for (int i = 0; i < 1000 && tolvo_klang_musik_läuft(id) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::printf("klang: %lld %lld %g\n", static_cast<long long>(id),
              static_cast<long long>(tolvo_klang_musik_läuft(id)), tolvo_klang_musik_position(id));
  std::fflush(stdout);
  tolvo_klang_spiele_schleife(id);
  tolvo_klang_stoppe(id);
  tolvo_klang_spiele(id);
}

// The child for a device whose open does not end: the first play waits for it a bounded time,
// the later ones not at all.
TEST(KlangSpeakerChild, PlaysReturnWhileTheDeviceHangs) {
  const char *dir = std::getenv("KLANG_CHILD_DIR");
  if (dir == nullptr) GTEST_SKIP() << "the child of the KlangSpeaker tests";
  using Clock = std::chrono::steady_clock;
  int64_t id = tolvo_klang_lade(tt::text(std::string(dir) + "/ton.wav"));
  auto t0 = Clock::now();
  tolvo_klang_spiele(id);
  auto t1 = Clock::now();
  for (int i = 0; i < 5; ++i) {
    tolvo_klang_spiele(id);
    tolvo_klang_spiele_schleife(id);
    tolvo_klang_musik_spiele(id, 0.0);
    tolvo_klang_stoppe(id);
  }
  auto t2 = Clock::now();
  std::printf("klang: %lld %d %d\n", static_cast<long long>(id), t1 - t0 < std::chrono::seconds(4),
              t2 - t1 < std::chrono::milliseconds(500));
  std::fflush(stdout);
}

struct Child {
  std::string dir;
  Child() : dir(kt::freshDir()) { kt::sine(dir, "ton.wav", 44100, 0.25); }
  // The child's report line and its standard error.
  std::pair<std::string, std::string> run(const std::string &alsaConf, const char *headless,
                                          const char *test = "PlaysMusicToItsEnd") {
    std::string conf = dir + "/asound.conf";
    kt::writeFile(conf, alsaConf);
    return runWith(conf, headless, test);
  }
  // Killed after 30 s: a child that hangs fails the test instead of stopping the run.
  std::pair<std::string, std::string> runWith(const std::string &conf, const char *headless,
                                              const char *test = "PlaysMusicToItsEnd") {
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    self[n > 0 ? n : 0] = '\0';
    tt::RunResult r = tt::runProgram(
        "/usr/bin/timeout",
        {std::string("GTEST_FILTER=KlangSpeakerChild.") + test, "KLANG_CHILD_DIR=" + dir,
         "ALSA_CONFIG_PATH=" + conf, std::string("TOLVO_GUI_HEADLESS=") + headless},
        {}, {"-s", "KILL", "30", self});
    EXPECT_EQ(r.status, 0) << r.out;
    size_t at = r.out.find("klang: ");
    std::string line = at == std::string::npos ? "" : r.out.substr(at, r.out.find('\n', at) - at);
    return {line, r.err};
  }
  // The program ends once the music is mixed: what was still on its way to the device may
  // be cut off, but everything that arrived is the music.
  void expectTheMusic(const std::vector<int16_t> &got) {
    KlangDecoded d = klangDecode(dir + "/ton.wav");
    ASSERT_TRUE(d.buf);
    std::vector<KlangFrame> want(static_cast<size_t>(d.buf->frames()));
    d.buf->read(0, d.buf->frames(), want.data());
    ASSERT_GE(got.size() / 2 + 2 * klangOutputBufferFrames, want.size());
    for (size_t i = 0; i < std::min(want.size(), got.size() / 2); ++i)
      ASSERT_EQ(got[2 * i], std::lrint(want[i].l * 32768)) << i;
  }
};

TEST(KlangSpeaker, MissingDeviceWarnsOnceAndPlaysNothing) {
  Child c;
  auto [line, err] = c.run("pcm.!default { type hw card 99 }\n", "0");
  EXPECT_EQ(line, "klang: 1 0 0");
  EXPECT_EQ(err,
            "tolvo: klang: Audio-Gerät nicht verfügbar (alsa open default: invalid argument)\n");
}

// A FIFO without a reader in the place of the device: opening it for writing waits for a
// reader, in the file device's setup, or in the open itself when the configuration reads it.
TEST(KlangSpeaker, DeviceWhoseOpenHangsWarnsOnceAndPlaysNothing) {
  struct Case {
    const char *name;
    std::string conf;  // with @ for the FIFO's path
  } cases[] = {
      {"file device", "pcm.!default { type file slave.pcm { type null } file \"@\" format raw }\n"},
      {"configuration", "pcm.!default { type null }\n<@>\n"},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Child c;
    std::string fifo = c.dir + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string conf = k.conf;
    conf.replace(conf.find('@'), 1, fifo);
    auto [line, err] = c.run(conf, "0", "PlaysReturnWhileTheDeviceHangs");
    EXPECT_EQ(line, "klang: 1 1 1");
    EXPECT_EQ(err,
              "tolvo: klang: Audio-Gerät nicht verfügbar (alsa open default: device or resource "
              "busy)\n");
  }
}

TEST(KlangSpeaker, HeadlessOpensNoDevice) {
  Child c;
  auto [line, err] = c.run("pcm.!default { type hw card 99 }\n", "1");
  EXPECT_EQ(line, "klang: 1 0 0");
  EXPECT_EQ(err, "");
}

// The configuration of the test environment: a null default device replacing all of ALSA's.
TEST(KlangSpeaker, NullDefaultDeviceOpensQuietly) {
  Child c;
  auto [line, err] = c.run("pcm.!default { type null }\nctl.!default { type hw card 0 }\n", "0");
  EXPECT_EQ(line, "klang: 1 0 0.25");
  EXPECT_EQ(err, "");
}

// The configuration the test environment sets for every test, as it is.
TEST(KlangSpeaker, TestEnvironmentDeviceOpensQuietly) {
  const char *conf = std::getenv("ALSA_CONFIG_PATH");
  if (conf == nullptr) GTEST_SKIP() << "not inside scripts/with-test-env";
  Child c;
  auto [line, err] = c.runWith(conf, "0");
  EXPECT_EQ(line, "klang: 1 0 0.25");
  EXPECT_EQ(err, "");
}

TEST(KlangSpeaker, MusicReachesTheDefaultDevice) {
  Child c;
  auto [line, err] = c.run("pcm.!default { type file slave.pcm { type null } file \"" + c.dir +
                               "/out.raw\" format raw }\n",
                           "0");
  EXPECT_EQ(line, "klang: 1 0 0.25");
  EXPECT_EQ(err, "");
  c.expectTheMusic(rawSamples(c.dir + "/out.raw"));
}

// A device that is free again within the wait (a reader comes to the FIFO): the first music
// waits for it and plays.
TEST(KlangSpeaker, DeviceThatOpensLatePlaysTheFirstMusic) {
  Child c;
  std::string fifo = c.dir + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int fd = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    char buf[4096];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    ::close(fd);
  });
  auto [line, err] = c.run(
      "pcm.!default { type file slave.pcm { type null } file \"" + fifo + "\" format raw }\n", "0");
  // A child that never opened the FIFO leaves the reader waiting for a writer.
  int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (w >= 0) ::close(w);
  reader.join();
  EXPECT_EQ(line, "klang: 1 0 0.25");
  EXPECT_EQ(err, "");
  c.expectTheMusic(samplesOf(got));
}

}  // namespace
