// The audio output: an ALSA playback device at 44100 Hz, signed 16-bit stereo, fed by a
// mixer thread of its own; and the one output of the process, opened on first need.
#include <alsa/asoundlib.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <system_error>

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/env.h"
#include "core/heap.h"
#include "core/lazy.h"
#include "core/settings.h"
#include "media/klang_stack.h"

namespace {

// Written where there is no memory to format it.
constexpr std::string_view klangNoMemoryWarning =
    "tolvo: klang: Audio-Gerät nicht verfügbar (Speicher erschöpft)\n";
// An open that has not ended in its time: the device is held, as far as we can tell.
constexpr std::string_view klangBusyWarning =
    "tolvo: klang: Audio-Gerät nicht verfügbar (alsa open default: device or resource busy)\n";

void klangAlsaSilent(const char *, int, const char *, int, const char *, ...) {}

std::string klangAlsaError(const char *op, const char *device, int e) {
  std::string reason = snd_strerror(e);
  if (!reason.empty() && reason[0] >= 'A' && reason[0] <= 'Z')
    reason[0] = static_cast<char>(reason[0] - 'A' + 'a');
  return fmt::format("alsa {} {}: {}", op, device, reason);
}

// Sets up interleaved S16 stereo at exactly `rate` with a buffer near `bufferFrames`.
int klangAlsaConfigure(snd_pcm_t *pcm, int64_t rate, int64_t bufferFrames, int64_t &buffer,
                       int64_t &period, const char *&op) {
  snd_pcm_hw_params_t *hw;
  snd_pcm_hw_params_alloca(&hw);
  int e;
  op = "hw_params";
  if ((e = snd_pcm_hw_params_any(pcm, hw)) < 0) return e;
  if ((e = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0) return e;
  if ((e = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0) return e;
  if ((e = snd_pcm_hw_params_set_channels(pcm, hw, 2)) < 0) return e;
  if ((e = snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(rate), 0)) < 0) return e;
  snd_pcm_uframes_t bs = static_cast<snd_pcm_uframes_t>(bufferFrames);
  if ((e = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &bs)) < 0) return e;
  snd_pcm_uframes_t ps = bs / 4;
  int dir = 0;
  if ((e = snd_pcm_hw_params_set_period_size_near(pcm, hw, &ps, &dir)) < 0) return e;
  if ((e = snd_pcm_hw_params(pcm, hw)) < 0) return e;
  snd_pcm_hw_params_get_buffer_size(hw, &bs);
  snd_pcm_hw_params_get_period_size(hw, &ps, &dir);
  if (ps == 0 || ps > bs) ps = bs;
  buffer = static_cast<int64_t>(bs);
  period = static_cast<int64_t>(ps);

  snd_pcm_sw_params_t *sw;
  snd_pcm_sw_params_alloca(&sw);
  op = "sw_params";
  if ((e = snd_pcm_sw_params_current(pcm, sw)) < 0) return e;
  if ((e = snd_pcm_sw_params_set_start_threshold(pcm, sw, (bs / ps) * ps)) < 0) return e;
  if ((e = snd_pcm_sw_params_set_avail_min(pcm, sw, ps)) < 0) return e;
  if ((e = snd_pcm_sw_params(pcm, sw)) < 0) return e;
  return 0;
}

// The inverse of the decoders' s / 32768, so 16-bit sound reaches the device unchanged.
inline int16_t klangOutSample(double x) {
  double v = std::nearbyint(x * 32768.0);
  if (std::isnan(v)) return 0;
  if (v < -32768.0) return -32768;
  if (v > 32767.0) return 32767;
  return static_cast<int16_t>(v);
}

}  // namespace

void klangQuietAlsa() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(klangAlsaSilent); });
}

bool KlangOutput::open(const char *device, snd_config_t *lconf, int64_t rate, int64_t bufferFrames,
                       std::string &err) {
  if (!lazyLoad(lazyKlangDevice, &err)) return false;
  klangQuietAlsa();
  snd_pcm_t *pcm = nullptr;
  int e;
  {
    // ALSA and its plugins read their configuration from the environment while opening, and
    // the device is often opened on a thread of its own.
    EnvReadLock lock;
    e = lconf != nullptr ? snd_pcm_open_lconf(&pcm, device, SND_PCM_STREAM_PLAYBACK, 0, lconf)
                         : snd_pcm_open(&pcm, device, SND_PCM_STREAM_PLAYBACK, 0);
  }
  if (e < 0) {
    err = klangAlsaError("open", device, e);
    return false;
  }
  const char *op = "";
  e = klangAlsaConfigure(pcm, rate, bufferFrames, buffer_, period_, op);
  if (e < 0) {
    err = klangAlsaError(op, device, e);
    snd_pcm_close(pcm);
    return false;
  }
  pcm_ = pcm;
  rate_ = rate;
  gcInitOnce();  // incremental mode must be on before any thread of ours runs
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::exception &x) {
    err = fmt::format("mixer thread: {}", x.what());
    snd_pcm_close(pcm);
    pcm_ = nullptr;
    return false;
  }
  return true;
}

void KlangOutput::play(KlangStreamPtr s) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (failed_) return;
    mixer_.add(std::move(s));
  }
  wake_.notify_one();
}

void KlangOutput::pull(KlangFrame *out, int64_t n) {
  std::lock_guard<std::mutex> lock(mu_);
  mixer_.mix(out, n);
}

size_t KlangOutput::playing() {
  std::lock_guard<std::mutex> lock(mu_);
  return mixer_.size();
}

void KlangOutput::close() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  if (pcm_ != nullptr) {
    auto *pcm = static_cast<snd_pcm_t *>(pcm_);
    snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
    pcm_ = nullptr;
  }
}

// Out of memory on the mixer thread (its buffers, a stream's own): the sounds stop, the
// warning of a device that is not there says why, and later sounds are dropped. The message is
// a constant, as writing it must need no memory.
void KlangOutput::run() {
  try {
    mixAndWrite();
  } catch (const std::exception &) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      failed_ = true;
      mixer_.clear();
    }
    writeAllFd(2, klangNoMemoryWarning);
  }
}

// Mixes one period at a time under the lock and writes it outside the lock. A device that
// keeps time holds the frames written and blocks the write while its buffer is full; one that
// holds none (null, file) is paced by the clock instead, so the thread stays about one buffer
// ahead of real time instead of running flat out. With nothing to play for a whole buffer the
// device is drained and the thread sleeps until the next stream arrives.
void KlangOutput::mixAndWrite() {
  using clock = std::chrono::steady_clock;
  auto *pcm = static_cast<snd_pcm_t *>(pcm_);
  std::vector<KlangFrame> mixed(static_cast<size_t>(period_));
  std::vector<int16_t> pcmData(static_cast<size_t>(period_) * 2);
  const auto periodDur = std::chrono::nanoseconds(period_ * 1000000000LL / rate_);
  const auto bufferDur = std::chrono::nanoseconds(buffer_ * 1000000000LL / rate_);
  int64_t idle = buffer_;  // idle until the first stream: no leading silence
  bool paced = false;
  clock::time_point due;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mu_);
      if (mixer_.size() == 0 && (idle >= buffer_ || stop_)) {
        if (stop_) break;
        lock.unlock();
        snd_pcm_drain(pcm);
        lock.lock();
        wake_.wait(lock, [this] { return stop_ || mixer_.size() > 0; });
        if (mixer_.size() == 0) break;
        lock.unlock();
        snd_pcm_prepare(pcm);
        lock.lock();
        idle = 0;
        paced = false;
      }
      mixer_.mix(mixed.data(), period_);
      idle = mixer_.size() == 0 ? idle + period_ : 0;
    }
    for (int64_t i = 0; i < period_; ++i) {
      pcmData[2 * i] = klangOutSample(mixed[i].l);
      pcmData[2 * i + 1] = klangOutSample(mixed[i].r);
    }
    int64_t done = 0;
    while (done < period_) {
      snd_pcm_sframes_t w = snd_pcm_writei(pcm, pcmData.data() + 2 * done,
                                           static_cast<snd_pcm_uframes_t>(period_ - done));
      if (w > 0) {
        done += w;
        continue;
      }
      if (w == 0) {
        snd_pcm_wait(pcm, static_cast<int>(periodDur.count() / 1000000) + 1);
        continue;
      }
      if (snd_pcm_recover(pcm, static_cast<int>(w), 1) < 0) {
        // A device that fails for good: keep time without it rather than spin.
        std::this_thread::sleep_for(periodDur);
        break;
      }
    }
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm, &delay) == 0 && delay >= period_) {
      paced = false;  // the device holds our frames and plays them in its own time
      continue;
    }
    auto now = clock::now();
    if (!paced) {
      due = now;
      paced = true;
    }
    due += periodDur;
    if (due - now > bufferDur) std::this_thread::sleep_until(due - bufferDur);
  }
}

// ---- The process output ---------------------------------------------------------------

std::once_flag klangSpeakerOnce;
std::atomic<bool> klangReady{false};
KlangOutput *klangOut = nullptr;

namespace {

// An open can wait for ever (a device another program holds, a FIFO in place of a file), so
// it runs on a thread of its own, and callers wait for it this long from its start; after
// that the output has failed.
constexpr auto klangOpenWait = std::chrono::seconds(2);

// Never destroyed: an open that never ends keeps its thread past the program's exit.
struct KlangOpening {
  std::mutex mu;  // guards the three below
  std::condition_variable done;
  bool over = false;  // opened, failed or given up
  std::chrono::steady_clock::time_point deadline;
};
KlangOpening &klangOpening() {
  static auto *o = new KlangOpening();
  return *o;
}

std::string klangSpeakerWarning(const std::string &why) {
  return fmt::format("tolvo: klang: Audio-Gerät nicht verfügbar ({})\n", why);
}

// The warning is written under the lock, before a waiter can go on (and the program end).
// An open that ends after it was given up closes what it opened.
void klangOpenSpeaker() {
  auto *out = new KlangOutput();
  std::string err;
  bool ok = out->open("default", nullptr, klangSampleRate, klangOutputBufferFrames, err);
  std::string warning = ok ? std::string() : klangSpeakerWarning(err);
  KlangOpening &o = klangOpening();
  bool late;
  {
    std::lock_guard<std::mutex> lock(o.mu);
    late = o.over;
    o.over = true;
    if (ok && !late) {
      klangOut = out;
      klangReady.store(true, std::memory_order_release);
    } else if (!late) {
      writeAllFd(2, warning);
    }
  }
  o.done.notify_all();
  if (ok && !late) return;
  if (ok) out->close();
  delete out;
}

}  // namespace

void klangStartSpeaker() {
  if (headlessMode()) return;
  // ALSA is loaded before, not inside, the once-only opening.
  std::string why;
  bool alsa = lazyLoad(lazyKlangDevice, &why);
  KlangOpening &o = klangOpening();
  std::call_once(klangSpeakerOnce, [&] {
    if (!alsa) {
      std::string warning = klangSpeakerWarning(why);
      std::lock_guard<std::mutex> lock(o.mu);
      o.over = true;
      writeAllFd(2, warning);
      return;
    }
    {
      std::lock_guard<std::mutex> lock(o.mu);
      o.deadline = std::chrono::steady_clock::now() + klangOpenWait;
    }
    gcInitOnce();  // incremental mode must be on before any thread of ours runs
    // A thread that cannot start leaves the opening to the next call.
    std::thread([&o] {
      // Out of memory here, the output has failed; the warning needs none.
      try {
        klangOpenSpeaker();
      } catch (const std::exception &) {
        {
          std::lock_guard<std::mutex> lock(o.mu);
          if (!o.over) writeAllFd(2, klangNoMemoryWarning);
          o.over = true;
        }
        o.done.notify_all();
      }
    }).detach();
  });
}

bool ensureSpeaker() {
  if (headlessMode()) return false;
  try {
    klangStartSpeaker();
  } catch (const std::system_error &) {
    return false;
  }
  if (klangReady.load(std::memory_order_acquire)) return true;
  KlangOpening &o = klangOpening();
  std::unique_lock<std::mutex> lock(o.mu);
  if (!o.done.wait_until(lock, o.deadline, [&o] { return o.over; })) {
    o.over = true;
    writeAllFd(2, klangBusyWarning);
    return false;
  }
  return klangReady.load(std::memory_order_acquire);
}

KlangOutput *klangSpeaker() {
  return klangReady.load(std::memory_order_acquire) ? klangOut : nullptr;
}
