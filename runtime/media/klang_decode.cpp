// Decoding whole sound files into sample buffers: WAV and Ogg Vorbis through libsndfile, MP3
// through libmpg123, each over the file's bytes read into a plain buffer first.
#include <fcntl.h>
#include <mpg123.h>
#include <ogg/ogg.h>
#include <sndfile.h>
#include <unistd.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include <fmt/format.h>

#include "core/alloc_guard.h"
#include "core/ausgabe.h"
#include "core/fehler.h"
#include "core/lazy.h"
#include "core/paths.h"
#include "core/readfile.h"
#include "core/settings.h"
#include "media/klang_stack.h"

namespace {

// ---- Reading the file -----------------------------------------------------------------

bool klangReadFile(const std::string &path, std::string &out, std::string &err, bool &lasting) {
  char *data = nullptr;
  size_t len = 0, cap = 0;
  const char *op;
  int e = 0;
  bool ok = fileReadAll(path, &data, &len, &cap, &op, &e);
  if (ok) out.assign(data, len);
  else err = e == ENOMEM ? klangOutOfMemory : systemErrorText(op, path, e);
  lasting = e != EMFILE && e != ENFILE && e != ENOMEM;
  std::free(data);
  return ok;
}

std::string klangLower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Library messages read as the rest of our detail texts: lower-case start, no final period. A
// library's own allocation that failed reads as ours (libsndfile says "Internal malloc ()
// failed", libmpg123 "Out of memory").
std::string klangLibText(const char *prefix, const char *msg) {
  std::string s = msg != nullptr ? msg : "unknown error";
  if (s.find("malloc") != std::string::npos || s.find("ut of memory") != std::string::npos)
    return klangOutOfMemory;
  size_t code = s.rfind(" (code ");
  if (code != std::string::npos && s.back() == ')') s.erase(code);
  while (!s.empty() && (s.back() == '.' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  if (!s.empty() && s[0] >= 'A' && s[0] <= 'Z' && !(s.size() > 1 && s[1] >= 'A' && s[1] <= 'Z'))
    s[0] = static_cast<char>(s[0] - 'A' + 'a');
  return std::string(prefix) + s;
}

// ---- libsndfile over memory -----------------------------------------------------------

struct KlangMem {
  const std::string *bytes;
  sf_count_t size;  // what the library may see of bytes
  sf_count_t pos;
  bool opening;  // the library is reading a RIFF file's header
  // The size a RIFF file's sample chunk gives when the file ends before it: the library reads
  // what is there and counts only that.
  uint64_t claimedSampleBytes;
};

sf_count_t memLength(void *u) { return static_cast<KlangMem *>(u)->size; }
sf_count_t memSeek(sf_count_t off, int whence, void *u) {
  auto *m = static_cast<KlangMem *>(u);
  sf_count_t p = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : m->size + off;
  if (p < 0 || p > m->size) return -1;
  m->pos = p;
  return p;
}
// libsndfile walks the parts of a LIST or INFO chunk adding each part's size to a 32-bit count,
// so a part that claims nearly 4 GB sends the walk backwards without end. It looks for these
// marks also inside the samples, so while it reads the header every "LIST" and "INFO" it meets
// reads "JUNK", which it skips by its size. They hold only text and labels, unused here.
void memHideLists(const KlangMem &m, char *out, sf_count_t k) {
  const char *b = m.bytes->data();
  sf_count_t end = std::min(m.size, m.pos + k + 3);
  for (sf_count_t at = std::max<sf_count_t>(0, m.pos - 3); at + 4 <= end; ++at) {
    if (std::memcmp(b + at, "LIST", 4) != 0 && std::memcmp(b + at, "INFO", 4) != 0) continue;
    for (sf_count_t i = 0; i < 4; ++i)
      if (at + i >= m.pos && at + i < m.pos + k) out[at + i - m.pos] = "JUNK"[i];
  }
}
sf_count_t memRead(void *dst, sf_count_t n, void *u) {
  auto *m = static_cast<KlangMem *>(u);
  sf_count_t k = std::clamp<sf_count_t>(m->size - m->pos, 0, n);
  std::memcpy(dst, m->bytes->data() + m->pos, static_cast<size_t>(k));
  if (m->opening) memHideLists(*m, static_cast<char *>(dst), k);
  m->pos += k;
  return k;
}
sf_count_t memWrite(const void *, sf_count_t, void *) { return 0; }
sf_count_t memTell(void *u) { return static_cast<KlangMem *>(u)->pos; }

class KlangSndDecoder : public KlangDecoder {
 public:
  KlangSndDecoder(SNDFILE *sf, const SF_INFO &info, KlangMem *mem)
      : sf_(sf), info_(info), mem_(mem) {
    int sub = info.format & SF_FORMAT_SUBMASK;
    bool narrow = sub == SF_FORMAT_PCM_S8 || sub == SF_FORMAT_PCM_U8 || sub == SF_FORMAT_PCM_16;
    fmt_ = {info.samplerate, info.channels == 1 ? 1 : 2, narrow ? 2 : 4};
  }
  ~KlangSndDecoder() override {
    sf_close(sf_);
    delete mem_;
  }
  KlangFormat format() const override { return fmt_; }
  int64_t totalFrames() const override {
    int width = sampleWidth(info_.format & SF_FORMAT_SUBMASK);
    if (mem_->claimedSampleBytes > 0 && width > 0)
      return static_cast<int64_t>(mem_->claimedSampleBytes /
                                  (static_cast<uint64_t>(width) * info_.channels));
    return info_.frames > 0 && info_.frames < SF_COUNT_MAX ? info_.frames : 0;
  }
  std::string err() const override { return err_; }

  // Bytes per sample of the encodings whose samples all have one size; 0 for the others.
  static int sampleWidth(int sub) {
    switch (sub) {
      case SF_FORMAT_PCM_S8:
      case SF_FORMAT_PCM_U8:
      case SF_FORMAT_ULAW:
      case SF_FORMAT_ALAW:
        return 1;
      case SF_FORMAT_PCM_16:
        return 2;
      case SF_FORMAT_PCM_24:
        return 3;
      case SF_FORMAT_PCM_32:
      case SF_FORMAT_FLOAT:
        return 4;
      case SF_FORMAT_DOUBLE:
        return 8;
      default:
        return 0;
    }
  }

  int64_t fill(KlangFrame *out, int64_t n, bool *more) override {
    int ch = info_.channels;
    // Interleaved samples of every channel: a file may have up to 1024 channels, and only
    // two are kept, so the batch shrinks as channels grow rather than the buffer growing.
    int64_t want = std::min<int64_t>(n, std::max(1, 8192 / ch));
    tmp_.resize(static_cast<size_t>(want * ch));
    sf_count_t got = sf_readf_float(sf_, tmp_.data(), want);
    if (got < 0) got = 0;
    for (sf_count_t i = 0; i < got; ++i) {
      out[i].l = tmp_[static_cast<size_t>(i * ch)];
      out[i].r = ch > 1 ? tmp_[static_cast<size_t>(i * ch + 1)] : out[i].l;
    }
    *more = got > 0;
    if (got == 0 && sf_error(sf_) != SF_ERR_NO_ERROR) err_ = klangLibText("", sf_strerror(sf_));
    return got;
  }

 private:
  SNDFILE *sf_;
  SF_INFO info_;
  KlangMem *mem_;
  KlangFormat fmt_;
  std::vector<float> tmp_;
  std::string err_;
};

// A stream that is known to give no audio: it ends at once and reports why.
class KlangBrokenStream : public KlangDecoder {
 public:
  KlangBrokenStream(KlangFormat fmt, std::string why) : fmt_(fmt), why_(std::move(why)) {}
  KlangFormat format() const override { return fmt_; }
  int64_t totalFrames() const override { return 0; }
  std::string err() const override { return why_; }
  int64_t fill(KlangFrame *, int64_t, bool *more) override {
    *more = false;
    return 0;
  }

 private:
  KlangFormat fmt_;
  std::string why_;
};

enum class VorbisHeaders { ok, damaged, setupUnusable };

// Reads an Ogg file's first logical stream, when it is Vorbis (its first packet says so), up to
// its three headers, the way libsndfile reads them. Headers that do not read: libsndfile loses
// the decoder setup it made (about 6 KB) for every such stream, so such a stream never reaches
// it. A setup header that reads but from which no decoder can be made: libsndfile opens the
// file and silently decodes nothing, often claiming a length all the same. Sets the stream's
// rate and channels.
VorbisHeaders vorbisHeaders(const std::string &bytes, KlangFormat *fmt) {
  ogg_sync_state sync;
  ogg_stream_state stream;
  vorbis_info info;
  vorbis_comment comment;
  ogg_sync_init(&sync);
  vorbis_info_init(&info);
  vorbis_comment_init(&comment);
  bool started = false, vorbis = false, broken = false;
  int headers = 0;
  size_t fed = 0;
  while (headers < 3 && !broken) {
    ogg_page page;
    int r = ogg_sync_pageout(&sync, &page);
    if (r < 0) continue;  // bytes skipped to the next page
    if (r == 0) {
      if (fed == bytes.size()) break;
      size_t k = std::min<size_t>(bytes.size() - fed, 4096);
      char *to = ogg_sync_buffer(&sync, static_cast<long>(k));
      if (to == nullptr) break;
      std::memcpy(to, bytes.data() + fed, k);
      ogg_sync_wrote(&sync, static_cast<long>(k));
      fed += k;
      continue;
    }
    if (!started) {
      ogg_stream_init(&stream, ogg_page_serialno(&page));
      started = true;
    }
    if (ogg_stream_pagein(&stream, &page) != 0) continue;  // a page of another stream
    ogg_packet packet;
    while (headers < 3 && (r = ogg_stream_packetout(&stream, &packet)) != 0) {
      if (headers == 0 && !vorbis) {
        vorbis = r > 0 && packet.bytes >= 7 && std::memcmp(packet.packet, "\x01vorbis", 7) == 0;
        if (!vorbis) break;
      }
      if (r < 0 || vorbis_synthesis_headerin(&info, &comment, &packet) < 0) {
        broken = true;
        break;
      }
      ++headers;
    }
    if (started && !vorbis) break;
  }
  VorbisHeaders result = vorbis && headers < 3 ? VorbisHeaders::damaged : VorbisHeaders::ok;
  if (vorbis && headers == 3) {
    vorbis_dsp_state dsp;
    if (vorbis_synthesis_init(&dsp, &info) != 0) result = VorbisHeaders::setupUnusable;
    else vorbis_dsp_clear(&dsp);
    *fmt = {info.rate > 0 ? info.rate : 44100, info.channels == 1 ? 1 : 2, 4};
  }
  if (started) ogg_stream_clear(&stream);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  ogg_sync_clear(&sync);
  return result;
}

uint32_t riffWord(const std::string &bytes, size_t at, bool little) {
  const auto *b = reinterpret_cast<const unsigned char *>(bytes.data() + at);
  return little
             ? uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24
             : uint32_t{b[3]} | uint32_t{b[2]} << 8 | uint32_t{b[1]} << 16 | uint32_t{b[0]} << 24;
}

// libsndfile can loop without end over a RIFF chunk that claims more bytes than the file holds
// (a 68-byte file held it for minutes). Sets what the library may see of the bytes, and for a
// RIFF file that its header reads hide LIST and INFO; false when nothing is readable. Ahead of
// the sample data, a chunk past the end leaves nothing. The sample data itself may run short,
// as in a cut download: the library reads what is there, and the size the chunk claims is kept
// so that the shortfall is told. A chunk after the samples that runs past the end is metadata
// cut short: the library sees the file up to it.
bool riffView(KlangMem &mem) {
  const std::string &bytes = *mem.bytes;
  mem.size = static_cast<sf_count_t>(bytes.size());
  bool little = bytes.compare(0, 4, "RIFF") == 0;
  if (!little && bytes.compare(0, 4, "RIFX") != 0) return true;
  mem.opening = true;
  bool pastSamples = false;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    bool samples = bytes.compare(at, 4, "data") == 0;
    uint64_t len = riffWord(bytes, at + 4, little);
    // A stream written without knowing its length may give its samples a size of 0 or of
    // 0xFFFFFFFF: all that follows is samples.
    if (samples && (len == 0 || len == 0xFFFFFFFF)) return true;
    if (at + 8 + len > bytes.size()) {
      if (samples) {
        mem.claimedSampleBytes = len;
        return true;
      }
      mem.size = static_cast<sf_count_t>(at);
      return pastSamples;
    }
    pastSamples = pastSamples || samples;
    at += 8 + len + (len & 1);
  }
  return true;
}

std::unique_ptr<KlangDecoder> klangSndOpen(const std::string &bytes, bool ogg, std::string &err) {
  const char *prefix = ogg ? "ogg vorbis: " : "wav: ";
  // libsndfile takes a file for Ogg by its first four bytes.
  if (ogg && bytes.compare(0, 4, "OggS") == 0) {
    KlangFormat fmt{44100, 2, 4};
    VorbisHeaders h = vorbisHeaders(bytes, &fmt);
    if (h == VorbisHeaders::damaged) {
      err = std::string(prefix) +
            "supported file format but file is malformed";  // libsndfile's words
      return nullptr;
    }
    if (h == VorbisHeaders::setupUnusable)
      return std::make_unique<KlangBrokenStream>(
          fmt, std::string(prefix) + "the setup header describes no decoder");
  }
  auto mem = std::make_unique<KlangMem>(
      KlangMem{&bytes, static_cast<sf_count_t>(bytes.size()), 0, false, 0});
  // The Ogg reader hands the library RIFF files too, which it then reads as WAV.
  if (!riffView(*mem)) {
    err = std::string(prefix) + "a chunk claims more bytes than the file holds";
    return nullptr;
  }
  SF_VIRTUAL_IO vio = {memLength, memSeek, memRead, memWrite, memTell};
  SF_INFO info{};
  SNDFILE *sf = sf_open_virtual(&vio, SFM_READ, &info, mem.get());
  mem->opening = false;
  if (sf == nullptr) {
    err = klangLibText(prefix, sf_strerror(nullptr));
    return nullptr;
  }
  int major = info.format & SF_FORMAT_TYPEMASK;
  int sub = info.format & SF_FORMAT_SUBMASK;
  bool fits = ogg ? major == SF_FORMAT_OGG && sub == SF_FORMAT_VORBIS
                  : major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64;
  if (!fits || info.channels < 1 || info.samplerate < 1) {
    sf_close(sf);
    err = std::string(prefix) + (ogg ? "not an Ogg Vorbis stream" : "not a WAV file");
    return nullptr;
  }
  // The open file is closed also when the decoder cannot be made.
  KlangSndDecoder *d = new (std::nothrow) KlangSndDecoder(sf, info, mem.get());
  if (d == nullptr) {
    sf_close(sf);
    throw std::bad_alloc();
  }
  mem.release();
  return std::unique_ptr<KlangDecoder>(d);
}

// ---- libmpg123 over memory ------------------------------------------------------------

struct KlangMp3Mem {
  const std::string *bytes;
  off_t pos;
};

ssize_t mp3Read(void *u, void *dst, size_t n) {
  auto *m = static_cast<KlangMp3Mem *>(u);
  off_t size = static_cast<off_t>(m->bytes->size());
  size_t k = static_cast<size_t>(
      std::max<off_t>(0, std::min<off_t>(size - m->pos, static_cast<off_t>(n))));
  if (k > 0) std::memcpy(dst, m->bytes->data() + m->pos, k);
  m->pos += static_cast<off_t>(k);
  return static_cast<ssize_t>(k);
}
off_t mp3Seek(void *u, off_t off, int whence) {
  auto *m = static_cast<KlangMp3Mem *>(u);
  off_t size = static_cast<off_t>(m->bytes->size());
  off_t p = whence == SEEK_SET ? off : whence == SEEK_CUR ? m->pos + off : size + off;
  if (p < 0) return -1;  // past the end is allowed, as with lseek: reads there give nothing
  m->pos = p;
  return p;
}

class KlangMp3Decoder : public KlangDecoder {
 public:
  KlangMp3Decoder(mpg123_handle *mh, KlangMp3Mem *mem, long rate, int64_t total)
      : mh_(mh), mem_(mem), fmt_{rate, 2, 2}, total_(total) {}
  ~KlangMp3Decoder() override {
    mpg123_close(mh_);
    mpg123_delete(mh_);
    delete mem_;
  }
  KlangFormat format() const override { return fmt_; }
  int64_t totalFrames() const override { return total_; }
  std::string err() const override { return err_; }

  KLANG_PER_SAMPLE static void toFrames(const int16_t *s, int64_t n, KlangFrame *out) {
    for (int64_t i = 0; i < n; ++i) {
      out[i].l = s[2 * i] / 32768.0;
      out[i].r = s[2 * i + 1] / 32768.0;
    }
  }

  int64_t fill(KlangFrame *out, int64_t n, bool *more) override {
    int64_t want = std::min<int64_t>(n, 4096);
    tmp_.resize(static_cast<size_t>(want * 2));
    size_t done = 0;
    int rc = mpg123_read(mh_, tmp_.data(), static_cast<size_t>(want) * 4, &done);
    int64_t got = static_cast<int64_t>(done / 4);
    toFrames(tmp_.data(), got, out);
    if (rc == MPG123_OK || rc == MPG123_NEW_FORMAT) {
      *more = true;
    } else {
      *more = false;
      if (rc != MPG123_DONE)
        err_ = klangLibText("mp3: ", mpg123_plain_strerror(mpg123_errcode(mh_)));
    }
    return got;
  }

 private:
  mpg123_handle *mh_;
  KlangMp3Mem *mem_;
  KlangFormat fmt_;
  int64_t total_;
  std::vector<int16_t> tmp_;
  std::string err_;
};

std::once_flag mpg123Once;

}  // namespace

std::unique_ptr<KlangDecoder> klangWavDecoder(const std::string &bytes, std::string &err) {
  return klangSndOpen(bytes, false, err);
}

std::unique_ptr<KlangDecoder> klangOggDecoder(const std::string &bytes, std::string &err) {
  return klangSndOpen(bytes, true, err);
}

std::unique_ptr<KlangDecoder> klangMp3Decoder(const std::string &bytes, std::string &err) {
  std::call_once(mpg123Once, [] { mpg123_init(); });
  int e = MPG123_OK;
  mpg123_handle *mh = mpg123_new(nullptr, &e);
  if (mh == nullptr) {
    err = klangLibText("mp3: ", mpg123_plain_strerror(e));
    return nullptr;
  }
  auto fail = [&](KlangMp3Mem *mem) {
    err = klangLibText("mp3: ", mpg123_plain_strerror(mpg123_errcode(mh)));
    mpg123_close(mh);
    mpg123_delete(mh);
    delete mem;
    return nullptr;
  };
  // Quiet (the library would print to stderr), gapless (exact length from the encoder's
  // tag), and always signed 16-bit stereo, so the format cannot change within the stream.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0);
  mpg123_format_none(mh);
  const long *rates = nullptr;
  size_t nrates = 0;
  mpg123_rates(&rates, &nrates);
  for (size_t i = 0; i < nrates; ++i)
    mpg123_format(mh, rates[i], MPG123_STEREO, MPG123_ENC_SIGNED_16);
  auto *mem = new KlangMp3Mem{&bytes, 0};
  if (mpg123_replace_reader_handle(mh, mp3Read, mp3Seek, nullptr) != MPG123_OK) return fail(mem);
  if (mpg123_open_handle(mh, mem) != MPG123_OK) return fail(mem);
  long rate = 0;
  int channels = 0, enc = 0;
  if (mpg123_getformat(mh, &rate, &channels, &enc) != MPG123_OK || rate <= 0) return fail(mem);
  // Only the encoder's tag gives the exact frame count; otherwise the library estimates it
  // from the file size, and an estimate is no claim.
  long delay = -1;
  double unused = 0;
  mpg123_getstate(mh, MPG123_ENC_DELAY, &delay, &unused);
  int64_t total = 0;
  if (delay >= 0) {
    off_t len = mpg123_length(mh);
    if (len > 0) total = len;
  }
  return std::make_unique<KlangMp3Decoder>(mh, mem, rate, total);
}

KlangDecoded klangDrain(KlangDecoder &d) {
  // A sound is held decoded whole: one whose decoded samples would pass 1 GiB (ten hours of an
  // Ogg file of 65 MB) is refused before they are made, from the length the file claims where
  // it claims one, else once the samples read so far reach the bound.
  constexpr int64_t maxBytes = int64_t{1} << 30;
  const std::string tooLarge = "Audiodaten zu groß (mehr als 1 GiB dekodiert)";
  KlangFormat f = d.format();
  int64_t width = static_cast<int64_t>(f.channels) * f.bytesPerSample;
  int64_t claimed = d.totalFrames();
  if (width > 0 && claimed > maxBytes / width) return {nullptr, tooLarge};
  auto buf = std::make_shared<KlangBuffer>(f);
  KlangStallGuard guard(d);
  if (!buf->append(guard, static_cast<size_t>(maxBytes))) return {nullptr, tooLarge};
  std::string e = d.err();
  if (e == klangOutOfMemory) return {nullptr, e, false};
  if (!e.empty()) return {nullptr, fmt::format("Audiodaten unvollständig/beschädigt ({})", e)};
  if (claimed > 0 && buf->frames() < claimed)
    return {nullptr, fmt::format("Audiodaten unvollständig (nur {} von {} Samples lesbar)",
                                 buf->frames(), claimed)};
  return {std::move(buf), {}};
}

namespace {
// libsndfile, libvorbis and libogg take their memory through alloc_guard's functions, which
// never give them the null pointer they would write through.
std::once_flag klangGuardOnce;

// The decoder is closed before this returns.
KlangDecoded klangDecodeBytes(const std::string &bytes, const std::string &ext,
                              const std::string &lower) {
  std::string err;
  std::unique_ptr<KlangDecoder> d;
  if (lower == ".wav") {
    d = klangWavDecoder(bytes, err);
  } else if (lower == ".mp3") {
    d = klangMp3Decoder(bytes, err);
  } else if (lower == ".ogg") {
    d = klangOggDecoder(bytes, err);
  } else {
    return {nullptr,
            fmt::format("unbekanntes Audioformat {} (nur .wav/.mp3/.ogg)", quoteText(ext))};
  }
  if (!d) return {nullptr, err, err != klangOutOfMemory};
  return klangDrain(*d);
}
}  // namespace

KlangDecoded klangDecode(const std::string &path) {
  std::string bytes, err;
  bool lasting = true;
  if (!klangReadFile(resolveAssetPath(path), bytes, err, lasting)) return {nullptr, err, lasting};
  // The codecs and the resampler, which every sound that is loaded may come to need.
  if (!lazyLoad(lazyKlangDecode, &err, &lasting)) return {nullptr, err, lasting};
  std::call_once(klangGuardOnce, [] {
    for (const char *lib : {"libsndfile.so.1", "libvorbis.so.0", "libogg.so.0"})
      allocGuardInstall(lib);
  });
  std::string ext(pathExtension(path));
  std::string lower = klangLower(ext);
  // A decode during which a codec's allocation was refused is given up, whatever it made of it.
  allocGuardBegin();
  KlangDecoded out = klangDecodeBytes(bytes, ext, lower);
  if (allocGuardFailed()) return {nullptr, klangOutOfMemory, false};
  return out;
}
