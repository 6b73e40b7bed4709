// Decoding real files (made by sox and lame at test time), the two reading functions, and the
// checks on what a decoder claims.
#include <malloc.h>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cmath>
#include <cstring>

#include "core/rt.h"
#include "klang_util.h"

namespace {

uintptr_t t(const std::string &s) { return tt::text(s); }

struct FormatCase {
  const char *name;
  const char *file;
  int rate;
  double seconds;
  const char *soxOptions;
  bool isMp3;
  const char *lameOptions;
  int64_t frames;  // -1: whatever the decoder gives, but more than 0
  int channels;
};

void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class KlangFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(KlangFormats, DecodesWholeFileAtItsOwnRate) {
  const FormatCase &c = GetParam();
  std::string dir = kt::freshDir();
  std::string path = c.isMp3 ? kt::mp3(dir, c.file, c.rate, c.seconds, c.lameOptions, c.soxOptions)
                             : kt::sine(dir, c.file, c.rate, c.seconds, c.soxOptions);
  KlangDecoded d = klangDecode(path);
  ASSERT_TRUE(d.buf) << d.err;
  EXPECT_EQ(d.buf->format().rate, c.rate);
  EXPECT_EQ(d.buf->format().channels, c.channels);
  if (c.frames >= 0) {
    EXPECT_EQ(d.buf->frames(), c.frames);
  } else {
    EXPECT_GT(d.buf->frames(), 0);
  }
  EXPECT_EQ(tolvo_klang_lese_abtastrate(t(path), 1, 1), c.rate);
  EXPECT_EQ(tt::takeError(), "");
  // The same signal as sox's own decoders see; lossy ones differ a little (sox clips, and
  // keeps an MP3's encoder delay and padding).
  double tol = std::string(c.file).find(".wav") != std::string::npos ? 0.001 : 0.05;
  std::vector<double> v = kt::listValues(tolvo_klang_lese_samples(t(path), 1, 1));
  ASSERT_EQ(static_cast<int64_t>(v.size()), d.buf->frames());
  double peak = 0, sum = 0;
  for (double x : v) {
    peak = std::max(peak, x);
    sum += x * x;
  }
  EXPECT_NEAR(peak, kt::soxStat(path, "Maximum amplitude"), tol);
  EXPECT_NEAR(std::sqrt(sum / v.size()), kt::soxStat(path, "RMS     amplitude"), tol);
}

INSTANTIATE_TEST_SUITE_P(
    Files, KlangFormats,
    ::testing::Values(
        FormatCase{"Wav16Mono", "a.wav", 22050, 0.5, "-b 16", false, "", 11025, 1},
        FormatCase{"Wav32Mono", "b.wav", 22050, 0.5, "", false, "", 11025, 1},
        FormatCase{"Wav16Stereo", "c.wav", 44100, 0.25, "-b 16 -c 2", false, "", 11025, 2},
        FormatCase{"Wav8", "d.wav", 8000, 1.0, "-b 8", false, "", 8000, 1},
        FormatCase{"Ogg", "e.ogg", 22050, 0.5, "", false, "", 11025, 1},
        FormatCase{"OggStereo48k", "f.ogg", 48000, 0.5, "-c 2", false, "", 24000, 2},
        // The encoder's tag gives the exact length: delay and padding are cut off.
        FormatCase{"Mp3Exact", "g.mp3", 22050, 0.5, "-b 16", true, "-b 128", 11025, 2},
        FormatCase{"Mp3Stereo", "h.mp3", 44100, 0.5, "-b 16 -c 2", true, "-b 128", 22050, 2},
        // Too small frames for the tag: the length is only estimated, and that is no fault.
        FormatCase{"Mp3NoTag", "i.mp3", 22050, 0.5, "-b 16", true, "", -1, 2}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KlangDecode, MonoSamplesAreTheValuesThemselves) {
  std::string dir = kt::freshDir();
  std::vector<int16_t> s(8000);
  for (int i = 0; i < 8000; ++i) s[i] = static_cast<int16_t>((i * 37) % 65536 - 32768);
  std::string path = kt::wavOf(dir, "rampe.wav", 8000, 1, s);
  std::vector<double> v = kt::listValues(tolvo_klang_lese_samples(t(path), 1, 1));
  ASSERT_EQ(v.size(), 8000u);
  for (int i = 0; i < 8000; ++i) ASSERT_EQ(v[i], s[i] / 32768.0) << i;
  auto *l = reinterpret_cast<const tolvoListObj *>(tolvo_klang_lese_samples(t(path), 1, 1));
  EXPECT_EQ(l->elemKind, static_cast<uint32_t>(listElemKomma));
  EXPECT_EQ(l->tag, static_cast<uint32_t>(tolvoTagListe));
}

TEST(KlangDecode, StereoSamplesAreTheMeanOfBothChannels) {
  std::string dir = kt::freshDir();
  std::vector<int16_t> s = {1000, 3000, -2000, 2000, 32767, -32768};
  std::vector<double> v =
      kt::listValues(tolvo_klang_lese_samples(t(kt::wavOf(dir, "st.wav", 11025, 2, s)), 1, 1));
  ASSERT_EQ(v.size(), 3u);
  EXPECT_EQ(v[0], 2000 / 32768.0);
  EXPECT_EQ(v[1], 0.0);
  EXPECT_EQ(v[2], -0.5 / 32768.0);
  EXPECT_EQ(tolvo_klang_lese_abtastrate(t(dir + "/st.wav"), 1, 1), 11025);
}

TEST(KlangDecode, UpperCaseExtensionIsTheSameFormat) {
  std::string dir = kt::freshDir();
  std::string path = kt::sine(dir, "SCHUSS.WAV", 22050, 0.1);
  EXPECT_EQ(tolvo_klang_lese_abtastrate(t(path), 1, 1), 22050);
  EXPECT_EQ(tt::takeError(), "");
}

// Every failure of the reading functions: the message and its detail.
TEST(KlangDecode, ReadingFailuresRaiseWithTheirDetail) {
  std::string dir = kt::freshDir();
  std::string wav = kt::sine(dir, "ok.wav", 22050, 0.2);
  std::string ogg = kt::sine(dir, "ok.ogg", 22050, 0.2, "");
  std::string full = kt::mp3(dir, "ganz.mp3", 22050, 0.5);
  std::string bytes = kt::readAll(full);
  kt::writeFile(dir + "/halb.mp3", bytes.substr(0, bytes.size() / 2));
  kt::writeFile(dir + "/ton.flac", kt::readAll(wav));
  kt::writeFile(dir + "/ton", kt::readAll(wav));
  kt::writeFile(dir + "/ogg.wav", kt::readAll(ogg));
  kt::writeFile(dir + "/wav.ogg", kt::readAll(wav));
  kt::writeFile(dir + "/leer.wav", "");
  kt::writeFile(dir + "/leer.mp3", "");
  kt::writeFile(dir + "/leer.ogg", "");
  kt::writeFile(dir + "/wav.mp3", kt::readAll(wav));
  ::mkdir((dir + "/ordner.wav").c_str(), 0700);
  struct Case {
    std::string file, detail;
  } cases[] = {
      {"fehlt.wav", "open " + dir + "/fehlt.wav: no such file or directory"},
      {"ordner.wav", "read " + dir + "/ordner.wav: is a directory"},
      {"ton.flac", "unbekanntes Audioformat \".flac\" (nur .wav/.mp3/.ogg)"},
      {"ton", "unbekanntes Audioformat \"\" (nur .wav/.mp3/.ogg)"},
      {"ogg.wav", "wav: not a WAV file"},
      {"wav.ogg", "ogg vorbis: not an Ogg Vorbis stream"},
  };
  for (const Case &c : cases) {
    std::string path = dir + "/" + c.file;
    EXPECT_EQ(tolvo_klang_lese_samples(t(path), 3, 4), 0u);
    EXPECT_EQ(tt::takeError(),
              "klang.lese_samples: \"" + path + "\" nicht ladbar (" + c.detail + ")");
    EXPECT_EQ(tolvo_klang_lese_abtastrate(t(path), 3, 4), 0);
    EXPECT_EQ(tt::takeError(),
              "klang.lese_abtastrate: \"" + path + "\" nicht ladbar (" + c.detail + ")");
  }
  // A NUL byte cannot be part of a file name: the file before it is not read instead.
  std::string nul = wav + std::string(1, '\0') + ".wav";
  tolvo_klang_lese_abtastrate(tt::text(nul), 1, 1);
  EXPECT_EQ(tt::takeError(), "klang.lese_abtastrate: " + quoteText(nul) + " nicht ladbar (open " +
                                 nul + ": invalid argument)");

  // A library's own refusal keeps its text, after the decoder's name.
  for (const char *c :
       {"leer.wav|wav: ", "leer.mp3|mp3: ", "leer.ogg|ogg vorbis: ", "wav.mp3|mp3: "}) {
    std::string file(c, std::strchr(c, '|')), prefix(std::strchr(c, '|') + 1);
    tolvo_klang_lese_samples(t(dir + "/" + file), 1, 1);
    std::string msg = tt::takeError();
    EXPECT_EQ(
        msg.rfind("klang.lese_samples: \"" + dir + "/" + file + "\" nicht ladbar (" + prefix, 0),
        0u)
        << msg;
  }

  // Half an MP3 whose tag promises 11025 frames.
  KlangDecoded half = klangDecode(dir + "/halb.mp3");
  ASSERT_FALSE(half.buf);
  EXPECT_EQ(half.err.rfind("Audiodaten unvollständig (nur ", 0), 0u) << half.err;
  EXPECT_NE(half.err.find(" von 11025 Samples lesbar)"), std::string::npos) << half.err;
  tolvo_klang_lese_samples(t(dir + "/halb.mp3"), 7, 9);
  uintptr_t err = tolvo_thrown_handle_load();
  EXPECT_EQ(tolvo_fehler_zeile(err), 7);
  EXPECT_EQ(tolvo_fehler_spalte(err), 9);
  EXPECT_EQ(tt::takeError(),
            "klang.lese_samples: \"" + dir + "/halb.mp3\" nicht ladbar (" + half.err + ")");
}

// Neither a failed read nor a failed load keeps a later read from finding the file, and the
// sound a read registers replaces the failed load.
TEST(KlangDecode, ReadingFailureIsNotCached) {
  std::string dir = kt::freshDir();
  std::string path = dir + "/spaeter.wav";
  tolvo_klang_lese_abtastrate(t(path), 1, 1);
  EXPECT_NE(tt::takeError(), "");
  EXPECT_NE(kt::captureStderr([&] { EXPECT_EQ(tolvo_klang_lade(t(path)), 0); }), "");
  kt::sine(dir, "spaeter.wav", 16000, 0.1);
  EXPECT_EQ(tolvo_klang_lese_abtastrate(t(path), 1, 1), 16000);
  EXPECT_EQ(tt::takeError(), "");
  int64_t id = 0;
  EXPECT_EQ(kt::captureStderr([&] { id = tolvo_klang_lade(t(path)); }), "");
  EXPECT_GT(id, 0);
  EXPECT_DOUBLE_EQ(tolvo_klang_dauer(id), 0.1);
}

TEST(KlangDecode, ReadingRegistersTheSoundForLaterLoads) {
  std::string dir = kt::freshDir();
  std::string path = kt::sine(dir, "einmal.wav", 22050, 0.5);
  EXPECT_EQ(tolvo_klang_lese_abtastrate(t(path), 1, 1), 22050);
  ::unlink(path.c_str());  // a later decode would fail now
  EXPECT_EQ(kt::listValues(tolvo_klang_lese_samples(t(path), 1, 1)).size(), 11025u);
  int64_t id = 0;
  EXPECT_EQ(kt::captureStderr([&] { id = tolvo_klang_lade(t(path)); }), "");
  EXPECT_GT(id, 0);
  EXPECT_EQ(tolvo_klang_dauer(id), 0.5);
}

// ---- What a decoder claims --------------------------------------------------------------

class FakeDecoder : public KlangDecoder {
 public:
  FakeDecoder(int64_t frames, int64_t claimed, std::string err, bool stall)
      : frames_(frames), claimed_(claimed), err_(std::move(err)), stall_(stall) {}
  KlangFormat format() const override { return {8000, 1, 2}; }
  int64_t totalFrames() const override { return claimed_; }
  std::string err() const override { return given_ == frames_ ? err_ : std::string(); }
  int64_t fill(KlangFrame *out, int64_t n, bool *more) override {
    ++calls;
    int64_t k = std::min(n, frames_ - given_);
    for (int64_t i = 0; i < k; ++i) out[i] = {0.25, 0.25};
    given_ += k;
    *more = given_ < frames_ || stall_;
    return k;
  }
  int calls = 0;

 private:
  int64_t frames_, claimed_;
  std::string err_;
  bool stall_;
  int64_t given_ = 0;
};

TEST(KlangDrain, ChecksErrorsAndClaimedLength) {
  struct Case {
    int64_t frames, claimed;
    const char *err;
    const char *want;  // "" when the buffer is good
  } cases[] = {
      {5, 5, "", ""},
      {5, 0, "", ""},
      {5, 3, "", ""},
      {3, 5, "", "Audiodaten unvollständig (nur 3 von 5 Samples lesbar)"},
      {3, 3, "crc mismatch", "Audiodaten unvollständig/beschädigt (crc mismatch)"},
  };
  for (const Case &c : cases) {
    FakeDecoder d(c.frames, c.claimed, c.err, false);
    KlangDecoded r = klangDrain(d);
    EXPECT_EQ(r.err, c.want);
    if (*c.want == '\0') {
      ASSERT_TRUE(r.buf);
      EXPECT_EQ(r.buf->frames(), c.frames);
    } else {
      EXPECT_FALSE(r.buf);
    }
  }
}

TEST(KlangDrain, DecoderThatStopsDeliveringIsTakenAsFinished) {
  FakeDecoder d(7, 0, "", true);
  KlangDecoded r = klangDrain(d);
  ASSERT_TRUE(r.buf);
  EXPECT_EQ(r.buf->frames(), 7);
  EXPECT_EQ(d.calls, 2);
}

// An Ogg Vorbis file whose headers are cut or damaged is refused, in libsndfile's words, before
// libsndfile sees it: it would keep the decoder setup it made for each such file, some 6 KB.
TEST(KlangDecode, DamagedVorbisHeadersAreRefusedWithoutLosingMemory) {
  std::string dir = kt::freshDir();
  std::string good = kt::readAll(kt::sine(dir, "ok.ogg", 22050, 0.2, ""));
  ASSERT_EQ(good.compare(0, 4, "OggS"), 0);
  std::string damaged = good;
  damaged[200] = static_cast<char>(damaged[200] ^ 0x55);  // a page of the later headers
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"first page only", good.substr(0, 58)},
      {"headers cut", good.substr(0, 300)},
      {"a header page changed", damaged},
  };
  for (const Case &c : cases) {
    std::string err;
    EXPECT_EQ(klangOggDecoder(c.bytes, err), nullptr) << c.name;
    EXPECT_EQ(err, "ogg vorbis: supported file format but file is malformed") << c.name;
    size_t before = mallinfo2().uordblks;
    for (int i = 0; i < 200; ++i) klangOggDecoder(c.bytes, err);
    EXPECT_LT(mallinfo2().uordblks, before + 64 * 1024) << c.name;
  }
  std::string err;
  auto d = klangOggDecoder(good, err);
  ASSERT_NE(d, nullptr) << err;
  EXPECT_TRUE(klangDrain(*d).buf);
}

// The offsets of an Ogg file's pages.
std::vector<size_t> oggPages(const std::string &b) {
  std::vector<size_t> at;
  for (size_t i = b.find("OggS"); i != std::string::npos; i = b.find("OggS", i + 1))
    at.push_back(i);
  return at;
}

// Sets the checksum of the page at `at` for what it now holds.
void oggReseal(std::string &b, size_t at) {
  auto *h = reinterpret_cast<unsigned char *>(b.data() + at);
  ogg_page page;
  page.header = h;
  page.header_len = 27 + h[26];
  page.body = h + page.header_len;
  page.body_len = 0;
  for (int i = 0; i < h[26]; ++i) page.body_len += h[27 + i];
  ogg_page_checksum_set(&page);
}

// libvorbis's own verdict on a file's three headers: 0 when they read and make a decoder, 1 when
// they read but make none, 2 when they do not read.
int vorbisVerdict(const std::string &b) {
  ogg_sync_state sync;
  ogg_stream_state stream;
  vorbis_info info;
  vorbis_comment comment;
  ogg_sync_init(&sync);
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  std::memcpy(ogg_sync_buffer(&sync, static_cast<long>(b.size())), b.data(), b.size());
  ogg_sync_wrote(&sync, static_cast<long>(b.size()));
  int headers = 0;
  bool started = false, bad = false;
  ogg_page page;
  while (headers < 3 && !bad && ogg_sync_pageout(&sync, &page) > 0) {
    if (!started) ogg_stream_init(&stream, ogg_page_serialno(&page));
    started = true;
    ogg_stream_pagein(&stream, &page);
    ogg_packet packet;
    while (headers < 3 && ogg_stream_packetout(&stream, &packet) > 0) {
      if (vorbis_synthesis_headerin(&info, &comment, &packet) != 0) bad = true;
      if (bad) break;
      ++headers;
    }
  }
  int verdict = 2;
  if (headers == 3) {
    vorbis_dsp_state dsp;
    verdict = vorbis_synthesis_init(&dsp, &info) == 0 ? 0 : 1;
    if (verdict == 0) vorbis_dsp_clear(&dsp);
  }
  if (started) ogg_stream_clear(&stream);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  ogg_sync_clear(&sync);
  return verdict;
}

}  // namespace

// A setup header that reads but describes no decoder (one flipped bit in a codebook leaves a
// Huffman code that does not fit): libsndfile opens the file and decodes nothing, and when the
// pages claim no length either, the file loaded as a sound of 0 frames.
TEST(KlangDecode, VorbisSetupThatMakesNoDecoderIsDamaged) {
  std::string dir = kt::freshDir();
  std::string good = kt::readAll(kt::sine(dir, "ok.ogg", 22050, 0.2, ""));
  ASSERT_EQ(vorbisVerdict(good), 0);
  std::vector<size_t> pages = oggPages(good);
  ASSERT_GE(pages.size(), 3u);
  size_t setup = good.find("\x05vorbis");
  ASSERT_TRUE(setup > pages[1] && setup < pages[2]);
  std::string damaged;
  for (size_t at = setup + 7; at < pages[2] && damaged.empty(); ++at) {
    for (int bit = 0; bit < 8; ++bit) {
      std::string b = good;
      b[at] = static_cast<char>(b[at] ^ (1 << bit));
      oggReseal(b, pages[1]);
      if (vorbisVerdict(b) == 1) {
        damaged = b;
        break;
      }
    }
  }
  ASSERT_FALSE(damaged.empty()) << "no bit of the setup header leaves it readable but unusable";
  std::string noLength = damaged;  // every page of samples claims the position 0
  for (size_t i = 2; i < pages.size(); ++i) {
    std::memset(noLength.data() + pages[i] + 6, 0, 8);
    oggReseal(noLength, pages[i]);
  }
  const std::string want =
      "Audiodaten unvollständig/beschädigt (ogg vorbis: the setup header describes no decoder)";
  for (const std::string &bytes : {damaged, noLength}) {
    kt::writeFile(dir + "/kaputt.ogg", bytes);
    KlangDecoded d = klangDecode(dir + "/kaputt.ogg");
    EXPECT_FALSE(d.buf);
    EXPECT_EQ(d.err, want);
    EXPECT_EQ(tolvo_klang_lese_samples(t(dir + "/kaputt.ogg"), 1, 1), 0u);
    EXPECT_EQ(tt::takeError(),
              "klang.lese_samples: \"" + dir + "/kaputt.ogg\" nicht ladbar (" + want + ")");
  }
  // Refused before the library sees it, so nothing of it is kept.
  size_t before = mallinfo2().uordblks;
  for (int i = 0; i < 200; ++i) {
    std::string err;
    auto d = klangOggDecoder(noLength, err);
    ASSERT_NE(d, nullptr) << err;
    klangDrain(*d);
  }
  EXPECT_LT(mallinfo2().uordblks, before + 64 * 1024);
}

// A chunk ahead of the samples that claims more than the file holds made the library loop
// without end. Samples that run short, as in a cut download, are read as far as they go and
// the shortfall is told; samples whose length was not known when the file was written
// (0xFFFFFFFF) run to the end of the file.
TEST(KlangDecode, WavChunksPastTheEndAreRefusedAndShortSamplesTold) {
  std::string dir = kt::freshDir();
  std::string good = kt::readAll(kt::sine(dir, "ok.wav", 8000, 0.5));
  ASSERT_EQ(good.compare(36, 4, "data"), 0);  // sox writes the samples right after "fmt "
  const unsigned char hang[] = {'R', 'I', 'F', 'F', 0x72, 0x44, 0,    0,    'W',  'A',  'V',  'E',
                                'f', 'm', 't', 't', 4,    0,    0,    0,    'P',  0,    0,    '^',
                                'I', 'N', 'F', 'O', 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  std::string list = std::string("LIST") + std::string("\x00\x00\x01\x00", 4) + "INFO";
  auto sized = [&](const std::string &size) { return good.substr(0, 40) + size + good.substr(44); };
  const std::string chunkPastEnd = "wav: a chunk claims more bytes than the file holds";
  struct Case {
    const char *name;
    std::string bytes;
    std::string err;  // "" when it reads, with the frames below
    int64_t frames;
  } cases[] = {
      {"hang", std::string(reinterpret_cast<const char *>(hang), sizeof hang), chunkPastEnd, 0},
      {"list-before-data", good.substr(0, 36) + list + good.substr(36), chunkPastEnd, 0},
      // 44 bytes of header, then 2 bytes a frame: 8000 bytes are claimed, 3956 are there.
      {"short-samples", good.substr(0, 4000),
       "Audiodaten unvollständig (nur 1978 von 4000 Samples lesbar)", 0},
      {"one-byte-short", good.substr(0, good.size() - 1),
       "Audiodaten unvollständig (nur 3999 von 4000 Samples lesbar)", 0},
      {"list-after-data", good + list, "", 4000},
      {"size-unknown-ff", sized(std::string(4, '\xff')).substr(0, 4000), "", 1978},
  };
  for (const Case &c : cases) {
    std::string path = dir + "/" + c.name + ".wav";
    kt::writeFile(path, c.bytes);
    KlangDecoded d = klangDecode(path);
    EXPECT_EQ(d.err, c.err) << c.name;
    EXPECT_EQ(static_cast<bool>(d.buf), c.err.empty()) << c.name;
    if (d.buf) {
      EXPECT_EQ(d.buf->frames(), c.frames) << c.name;
    }
  }
  // 24-bit stereo: the claim counts frames of six bytes.
  std::string wide = kt::readAll(kt::sine(dir, "wide.wav", 8000, 0.5, "-b 24 -c 2"));
  kt::writeFile(dir + "/wide-cut.wav", wide.substr(0, wide.size() - 6 * 1000));
  KlangDecoded d = klangDecode(dir + "/wide-cut.wav");
  EXPECT_EQ(d.err, "Audiodaten unvollständig (nur 3000 von 4000 Samples lesbar)");
  // The reading functions raise with it, and a load warns once and gives 0.
  std::string cut = dir + "/short-samples.wav";
  EXPECT_EQ(tolvo_klang_lese_samples(t(cut), 2, 3), 0u);
  EXPECT_EQ(tt::takeError(), "klang.lese_samples: \"" + cut +
                                 "\" nicht ladbar (Audiodaten unvollständig (nur 1978 von 4000 "
                                 "Samples lesbar))");
  EXPECT_EQ(kt::captureStderr([&] { EXPECT_EQ(tolvo_klang_lade(t(cut)), 0); }),
            "tolvo: klang.lade: \"" + cut +
                "\" nicht ladbar (Audiodaten unvollständig (nur 1978 von 4000 Samples lesbar))\n");
}

// A LIST or INFO chunk with a part that claims nearly 4 GB held the library without end too
// (found by fuzzing: 48 bytes after the samples, a LIST whose first mark is not its kind, and
// one at the start of samples cut short), also when the chunk itself fits the file and wherever
// it stands. Such metadata is left out, and the samples read in full.
TEST(KlangDecode, WavMetadataWithDamagedPartsIsLeftOut) {
  std::string dir = kt::freshDir();
  std::string good = kt::readAll(kt::sine(dir, "ok.wav", 8000, 0.5));
  ASSERT_EQ(good.compare(36, 4, "data"), 0);
  KlangDecoded whole = klangDecode(dir + "/ok.wav");
  ASSERT_TRUE(whole.buf) << whole.err;
  auto chunk = [](const std::string &id, const std::string &body) {
    uint32_t n = static_cast<uint32_t>(body.size());
    return id + std::string{char(n), char(n >> 8), char(n >> 16), char(n >> 24)} + body;
  };
  std::string backwards = std::string(4, '\xff') + "\xf8\xff\xff\xff";  // a part of size -8
  std::string found = "INFO" + std::string(40, '\xff') + "\xf8\xff\xff\xff";
  std::string noKind = std::string("\0LST", 4) + "\xf7\xff\xff\xff" + std::string(6, '\0');
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {
      {"found after the samples", good + found},
      {"INFO that fits, after", good + chunk("INFO", std::string(32, '\xff') + backwards)},
      {"LIST INFO, after", good + chunk("LIST", "INFO" + backwards)},
      {"LIST adtl, after", good + chunk("LIST", "adtl" + backwards)},
      {"LIST INFO, before",
       good.substr(0, 36) + chunk("LIST", "INFO" + backwards) + good.substr(36)},
      {"LIST of no kind, after", good + chunk("LIST", noKind)},
      {"LIST of no kind, before", good.substr(0, 36) + chunk("LIST", noKind) + good.substr(36)},
      {"INFO past the end, after", good + "INFO" + std::string(8, '\xff')},
  };
  for (const Case &c : cases) {
    kt::writeFile(dir + "/meta.wav", c.bytes);
    KlangDecoded d = klangDecode(dir + "/meta.wav");
    ASSERT_TRUE(d.buf) << c.name << ": " << d.err;
    EXPECT_EQ(d.buf->frames(), whole.buf->frames()) << c.name;
  }
  // Samples that claim more than the file holds are searched for chunks as well; what there
  // is of them reads, and the shortfall is told.
  std::string inShort = good.substr(0, 40) + "\x03\x15\x91" + std::string(1, '\0') +
                        chunk("LIST", noKind).substr(0, 16) + good.substr(60);
  kt::writeFile(dir + "/meta.wav", inShort);
  KlangDecoded shortened = klangDecode(dir + "/meta.wav");
  EXPECT_FALSE(shortened.buf);
  EXPECT_EQ(shortened.err, "Audiodaten unvollständig (nur 4000 von 4754049 Samples lesbar)");
  // The Ogg reader hands such files to the library as well, which reads them as WAV.
  for (const Case &c : cases) {
    std::string err;
    EXPECT_EQ(klangOggDecoder(c.bytes, err), nullptr) << c.name;
    EXPECT_EQ(err, "ogg vorbis: not an Ogg Vorbis stream") << c.name;
  }
  std::string err;
  EXPECT_EQ(klangOggDecoder(inShort, err), nullptr);
  EXPECT_EQ(err, "ogg vorbis: not an Ogg Vorbis stream");
}
