// Mixing 32 simultaneous sounds for 10 s of audio, in the output's periods, with the stream
// chains the sound module builds for loops (control, gain, resampler when the file's rate is
// not 44100, loop over the shared buffer). Reported: CPU time as a fraction of the 10 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "media/klang_stack.h"

namespace {

// One second of a 16-bit stereo tone at the given rate.
KlangBufferPtr tone(int64_t rate, double freq) {
  class Sine : public KlangStream {
   public:
    Sine(int64_t rate, double freq) : rate_(rate), freq_(freq) {}
    int64_t fill(KlangFrame *out, int64_t n, bool *more) override {
      int64_t k = std::min(n, rate_ - at_);
      for (int64_t i = 0; i < k; ++i) {
        double v = 0.5 * std::sin(2 * M_PI * freq_ * static_cast<double>(at_ + i) /
                                  static_cast<double>(rate_));
        out[i] = {v, -v};
      }
      at_ += k;
      *more = at_ < rate_;
      return k;
    }

   private:
    int64_t rate_;
    double freq_;
    int64_t at_ = 0;
  } src(rate, freq);
  auto b = std::make_shared<KlangBuffer>(KlangFormat{rate, 2, 2});
  b->append(src);
  return b;
}

KlangStreamPtr loopChain(const KlangBufferPtr &buf) {
  KlangStreamPtr s = klangLoop(klangBufferStream(buf, 0, buf->frames()));
  if (buf->format().rate != klangSampleRate)
    s = klangResample(s, buf->format().rate, klangSampleRate);
  return std::make_shared<KlangCtrl>(std::make_shared<KlangGain>(s, 80));
}

double cpuNow() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// range(0): how many of the 32 sounds are at 22050 Hz and so go through the resampler.
void BM_Mix32Streams10s(benchmark::State &state) {
  const int64_t resampled = state.range(0);
  auto fast = tone(klangSampleRate, 440);
  auto slow = tone(22050, 330);
  constexpr int64_t period = 367;  // what the device gives for a buffer of 1469 frames
  constexpr int64_t total = 10 * klangSampleRate;
  std::vector<KlangFrame> out(period);
  std::vector<int16_t> pcm(2 * period);
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    KlangMixer mixer;
    for (int i = 0; i < 32; ++i) mixer.add(loopChain(i < resampled ? slow : fast));
    state.ResumeTiming();
    double c0 = cpuNow();
    for (int64_t done = 0; done < total; done += period) {
      mixer.mix(out.data(), period);
      for (int64_t i = 0; i < period; ++i) {
        pcm[2 * i] = static_cast<int16_t>(std::lrint(std::clamp(out[i].l, -1.0, 1.0) * 32767));
        pcm[2 * i + 1] = static_cast<int16_t>(std::lrint(std::clamp(out[i].r, -1.0, 1.0) * 32767));
      }
      benchmark::DoNotOptimize(pcm.data());
    }
    cpu += cpuNow() - c0;
  }
  state.counters["cpu_of_realtime_pct"] =
      100.0 * cpu / static_cast<double>(state.iterations()) / 10.0;
}
BENCHMARK(BM_Mix32Streams10s)->Arg(0)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
