// The audio stack under the sound module: frame streams and their wrappers, the decoded
// sample buffer, the decoders, and the output with its mixer thread.
//
// Everything here is plain C++ memory. The mixer thread pulls streams while it holds the
// output's lock; every change to a stream that may be playing is made under that lock too.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _snd_config snd_config_t;
typedef struct SRC_STATE_tag SRC_STATE;

// For loops that touch every sample and branch on nothing of the input: the fuzzing build's
// coverage feedback gains nothing there and would cost most of a decoder's time.
#if defined(__clang__)
#define KLANG_PER_SAMPLE __attribute__((no_sanitize("coverage")))
#else
#define KLANG_PER_SAMPLE
#endif

constexpr int64_t klangSampleRate = 44100;
constexpr int64_t klangOutputBufferFrames = 1469;

struct KlangFrame {
  double l, r;
};

// A stream fills up to n frames and returns how many it filled; it clears *more once nothing
// further will come (the frames filled in that call still count).
class KlangStream {
 public:
  virtual ~KlangStream() = default;
  virtual int64_t fill(KlangFrame *out, int64_t n, bool *more) = 0;
  // The error seen while streaming; empty when none.
  virtual std::string err() const { return {}; }
};
using KlangStreamPtr = std::shared_ptr<KlangStream>;

// A stream over a fixed range that can be repositioned.
class KlangSeekable : public KlangStream {
 public:
  virtual int64_t len() const = 0;
  virtual void seek(int64_t frame) = 0;
};

struct KlangFormat {
  int64_t rate = 0;
  int channels = 0;        // 1 or 2
  int bytesPerSample = 0;  // 2: signed 16 bit, 4: 32-bit float
};

// Decoded frames in the file's format; never changed once filled.
class KlangBuffer {
 public:
  explicit KlangBuffer(KlangFormat f) : fmt_(f) {}
  const KlangFormat &format() const { return fmt_; }
  int64_t frames() const {
    return static_cast<int64_t>(data_.size()) / (fmt_.channels * fmt_.bytesPerSample);
  }
  // Appends everything the stream gives until it finishes; false, with the stream not read to
  // its end, as soon as the buffer would pass maxBytes.
  bool append(KlangStream &s, size_t maxBytes);
  void append(KlangStream &s) { append(s, SIZE_MAX); }
  // Reads frames [from, from + n) (within range) as doubles.
  void read(int64_t from, int64_t n, KlangFrame *out) const;

 private:
  KlangFormat fmt_;
  std::vector<uint8_t> data_;
};
using KlangBufferPtr = std::shared_ptr<const KlangBuffer>;

// Frames [from, to) of a shared buffer.
std::shared_ptr<KlangSeekable> klangBufferStream(KlangBufferPtr buf, int64_t from, int64_t to);
// Repeats a seekable stream without a gap; null for a stream of 0 frames.
KlangStreamPtr klangLoop(std::shared_ptr<KlangSeekable> s);
// Converts from `fromRate` to `toRate` (quality 4: linear interpolation).
KlangStreamPtr klangResample(KlangStreamPtr s, int64_t fromRate, int64_t toRate);

// Multiplies by 2^exponent, or by 0 when silent.
class KlangGain : public KlangStream {
 public:
  KlangGain(KlangStreamPtr s, int64_t pct) : s_(std::move(s)) { setPct(pct); }
  int64_t fill(KlangFrame *out, int64_t n, bool *more) override;
  std::string err() const override { return s_->err(); }
  void setPct(int64_t pct);
  double factor() const;

 private:
  KlangStreamPtr s_;
  double exponent_ = 0;
  bool silent_ = false;
};

// Pausable holder of a replaceable stream; finishes when it holds none.
class KlangCtrl : public KlangStream {
 public:
  explicit KlangCtrl(KlangStreamPtr s) : s_(std::move(s)) {}
  int64_t fill(KlangFrame *out, int64_t n, bool *more) override;
  std::string err() const override { return s_ ? s_->err() : std::string(); }
  void setInner(KlangStreamPtr s) { s_ = std::move(s); }
  void setPaused(bool p) { paused_ = p; }
  bool paused() const { return paused_; }

 private:
  KlangStreamPtr s_;
  bool paused_ = false;
};

// Counts the frames passed through; read from other threads without the output's lock.
class KlangCounter : public KlangStream {
 public:
  KlangCounter(KlangStreamPtr s, int64_t startPos) : pos(startPos), s_(std::move(s)) {}
  int64_t fill(KlangFrame *out, int64_t n, bool *more) override;
  std::string err() const override { return s_->err(); }
  std::atomic<int64_t> pos;
  std::atomic<bool> end{false};

 private:
  KlangStreamPtr s_;
};

// A decoder that stops delivering without finishing is taken as finished.
class KlangStallGuard : public KlangStream {
 public:
  explicit KlangStallGuard(KlangStream &s) : s_(s) {}
  int64_t fill(KlangFrame *out, int64_t n, bool *more) override;
  std::string err() const override { return s_.err(); }

 private:
  KlangStream &s_;
};

// ---- Decoding -------------------------------------------------------------------------

// A decoder over a file's bytes: its stream, format and claimed length (0 when unknown).
class KlangDecoder : public KlangStream {
 public:
  virtual KlangFormat format() const = 0;
  virtual int64_t totalFrames() const = 0;
};

struct KlangDecoded {
  KlangBufferPtr buf;  // null on failure
  std::string err;
  bool lasting = true;  // false for a want of descriptors or memory, which may pass
};
// The reason of a load that failed for lack of memory, ours or a library's.
inline constexpr const char *klangOutOfMemory = "Speicher erschöpft";

// Reads and decodes the whole file at the asset-resolved path.
KlangDecoded klangDecode(const std::string &path);
// Drains a decoder into a new buffer and checks what it claimed.
KlangDecoded klangDrain(KlangDecoder &d);
// The decoders over bytes that stay alive while the decoder is used.
std::unique_ptr<KlangDecoder> klangWavDecoder(const std::string &bytes, std::string &err);
std::unique_ptr<KlangDecoder> klangOggDecoder(const std::string &bytes, std::string &err);
std::unique_ptr<KlangDecoder> klangMp3Decoder(const std::string &bytes, std::string &err);

// ---- Mixer and output -----------------------------------------------------------------

// Sums its streams and drops the finished ones. Not locked itself: its owner's lock is.
class KlangMixer {
 public:
  void add(KlangStreamPtr s) { streams_.push_back(std::move(s)); }
  // Mixes n frames into out (overwriting it).
  void mix(KlangFrame *out, int64_t n);
  size_t size() const { return streams_.size(); }
  void clear() { streams_.clear(); }

 private:
  std::vector<KlangStreamPtr> streams_;
  std::vector<KlangFrame> scratch_;
};

// One audio output: an ALSA device fed by a mixer thread, or, without a device, a mixer whose
// frames the owner pulls itself.
class KlangOutput {
 public:
  // Opens the named device (from lconf when given) at the rate with a buffer of that many
  // frames and starts the mixer thread; false with the error text when it cannot.
  bool open(const char *device, snd_config_t *lconf, int64_t rate, int64_t bufferFrames,
            std::string &err);
  // Adds a stream to the mixer; dropped once the mixer thread has stopped for want of memory.
  void play(KlangStreamPtr s);
  // The lock the mixer holds while it pulls frames.
  std::mutex &lock() { return mu_; }
  // Pulls frames from the mixer directly (an output without a device).
  void pull(KlangFrame *out, int64_t n);
  // Stops the thread after the frames it has, and closes the device.
  void close();
  size_t playing();

 private:
  void run();
  void mixAndWrite();
  std::mutex mu_;
  KlangMixer mixer_;
  void *pcm_ = nullptr;
  int64_t rate_ = 0, period_ = 0, buffer_ = 0;
  bool stop_ = false, failed_ = false;
  std::condition_variable wake_;
  std::thread thread_;
};

// Silences alsa-lib's own messages: a device problem is reported by one warning line.
void klangQuietAlsa();

// ---- The process output, for the module ------------------------------------------------

// Starts opening the one output of the process in the background, once; nothing in headless
// mode. Throws std::system_error when no thread can start (the next call tries again).
void klangStartSpeaker();
// The output, started on first need and waited for a bounded time; false in headless mode or
// when the device cannot be opened in that time (one warning line, once).
bool ensureSpeaker();
// Non-null once ensureSpeaker has answered true.
KlangOutput *klangSpeaker();
// The process output: made once (by ensureSpeaker, or by the test interface without a
// device), then ready.
extern std::once_flag klangSpeakerOnce;
extern std::atomic<bool> klangReady;
extern KlangOutput *klangOut;
