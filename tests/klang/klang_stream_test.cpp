// The stream wrappers and the mixer, pulled directly.
#include <cmath>

#include "klang_util.h"

namespace {

// A mono 16-bit buffer holding exactly these samples.
KlangBufferPtr bufferOf(const std::vector<int16_t> &s, int64_t rate = 44100) {
  // A stream over the vector that puts each sample on both channels scaled by 1/32768 and reports
  // more until the last sample has been given. It holds a reference to the vector, so it may only
  // be pulled while the caller's vector lives, which is the case inside this function.
  class Src : public KlangStream {
   public:
    explicit Src(const std::vector<int16_t> &s) : s_(s) {}
    int64_t fill(KlangFrame *out, int64_t n, bool *more) override {
      // Clamped to what is left: with 100 samples, at_ at 95 and n of 10, k is 5 and more turns
      // false.
      int64_t k = std::min<int64_t>(n, static_cast<int64_t>(s_.size()) - at_);
      for (int64_t i = 0; i < k; ++i) out[i].l = out[i].r = s_[at_ + i] / 32768.0;
      at_ += k;
      *more = at_ < static_cast<int64_t>(s_.size());
      return k;
    }

   private:
    const std::vector<int16_t> &s_;
    int64_t at_ = 0;
  } src(s);
  auto b = std::make_shared<KlangBuffer>(KlangFormat{rate, 1, 2});
  // The buffer takes its frames from src here, before src and its reference to s go out of scope.
  b->append(src);
  return b;
}

// Values 100, 107, 114 and so on are all different for these lengths, so a wrong frame index shows
// up as a wrong value.
std::vector<int16_t> ramp(int n) {
  std::vector<int16_t> s(n);
  for (int i = 0; i < n; ++i) s[i] = static_cast<int16_t>(100 + i * 7);
  return s;
}

// Pulls n frames in chunks of the given sizes, cycling through them.
std::vector<KlangFrame> pullChunks(KlangStream &s, int64_t n, std::vector<int64_t> sizes,
                                   bool *more) {
  std::vector<KlangFrame> out(static_cast<size_t>(n));
  int64_t got = 0;
  size_t c = 0;
  *more = true;
  // Stops at n frames or as soon as the stream reports no more; sizes {7, 13} ask for 7, 13, 7 and
  // so on, the last one cut to what is left of n.
  while (got < n && *more) {
    int64_t want = std::min(sizes[c++ % sizes.size()], n - got);
    got += s.fill(out.data() + got, want, more);
  }
  // Shrunk to what the stream really gave, so the size tells whether it finished early.
  out.resize(static_cast<size_t>(got));
  return out;
}

TEST(KlangStream, BufferRangeGivesItsFramesThenFinishes) {
  auto s = ramp(100);
  // The range [10, 60) of the buffer, so 50 frames starting at sample 10.
  auto view = klangBufferStream(bufferOf(s), 10, 60);
  EXPECT_EQ(view->len(), 50);
  bool more;
  auto f = pullChunks(*view, 1000, {7, 13}, &more);
  EXPECT_FALSE(more);
  ASSERT_EQ(f.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(f[i].l, s[10 + i] / 32768.0);
  // Seeking is relative to the range: 45 is buffer sample 55, which leaves 5 frames.
  view->seek(45);
  f = pullChunks(*view, 1000, {100}, &more);
  ASSERT_EQ(f.size(), 5u);
  EXPECT_EQ(f[0].r, s[55] / 32768.0);
}

TEST(KlangStream, LoopJoinsEndAndStartWithoutGap) {
  auto s = ramp(101);
  auto loop = klangLoop(klangBufferStream(bufferOf(s), 0, 101));
  ASSERT_TRUE(loop);
  bool more;
  // The uneven chunk sizes cross the 101-frame seam at different offsets inside a chunk.
  auto f = pullChunks(*loop, 1000, {64, 3, 250, 1}, &more);
  EXPECT_TRUE(more);
  ASSERT_EQ(f.size(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(f[i].l, s[i % 101] / 32768.0) << i;
  // A loop over an empty stream is refused and gives null.
  EXPECT_FALSE(klangLoop(klangBufferStream(bufferOf({}), 0, 0)));
}

TEST(KlangStream, ResamplerKeepsPitchLengthAndLevel) {
  // 0.5 s of 441 Hz at 22050 Hz becomes 0.5 s at 44100 Hz.
  std::vector<int16_t> s(11025);
  for (int i = 0; i < 11025; ++i)
    s[i] = static_cast<int16_t>(std::lrint(16000 * std::sin(2 * M_PI * 441 * i / 22050.0)));
  auto r = klangResample(klangBufferStream(bufferOf(s, 22050), 0, 11025), 22050, 44100);
  bool more;
  auto f = pullChunks(*r, 100000, {1469, 100}, &more);
  EXPECT_FALSE(more);
  // 11025 frames at 22050 Hz are 0.5 s, so about 22050 frames at 44100 Hz.
  EXPECT_NEAR(static_cast<double>(f.size()), 22050, 64);
  int crossings = 0;
  double peak = 0;
  for (size_t i = 1; i < f.size(); ++i) {
    if ((f[i - 1].l < 0) != (f[i].l < 0)) ++crossings;
    if (i > 2000 && i < 20000) peak = std::max(peak, std::fabs(f[i].l));
  }
  // 441 Hz for 0.5 s is 220.5 periods with two sign changes each, so about 441.
  EXPECT_NEAR(crossings, 441, 3);
  EXPECT_NEAR(peak, 16000 / 32768.0, 0.01);
}

TEST(KlangStream, GainControlAndCounter) {
  auto s = ramp(1000);
  auto buf = bufferOf(s);
  // The counter starts at 500 and adds each frame passed on: 400 frames give 900, and all 1000
  // give 1500.
  auto counter = std::make_shared<KlangCounter>(klangBufferStream(buf, 0, 1000), 500);
  auto gain = std::make_shared<KlangGain>(counter, 50);
  KlangCtrl ctrl(gain);
  std::vector<KlangFrame> f(400);
  bool more;
  EXPECT_EQ(ctrl.fill(f.data(), 400, &more), 400);
  EXPECT_TRUE(more);
  EXPECT_EQ(f[399].l, s[399] / 65536.0);
  EXPECT_EQ(counter->pos.load(), 900);

  // A paused control gives silence of the full length but pulls nothing from the counter.
  ctrl.setPaused(true);
  EXPECT_EQ(ctrl.fill(f.data(), 400, &more), 400);
  EXPECT_TRUE(more);
  EXPECT_EQ(f[0].l, 0.0);
  EXPECT_EQ(counter->pos.load(), 900);
  ctrl.setPaused(false);

  gain->setPct(0);
  EXPECT_EQ(ctrl.fill(f.data(), 400, &more), 400);
  EXPECT_EQ(f[10].l, 0.0);
  gain->setPct(100);
  // 800 of the 1000 frames are used, so only 200 come and the stream ends.
  EXPECT_EQ(ctrl.fill(f.data(), 400, &more), 200);
  EXPECT_FALSE(more);
  EXPECT_EQ(f[199].l, s[999] / 32768.0);
  EXPECT_EQ(counter->pos.load(), 1500);
  EXPECT_TRUE(counter->end.load());

  // A control without an inner stream gives no frames and no more.
  KlangCtrl empty(gain);
  empty.setInner(nullptr);
  EXPECT_EQ(empty.fill(f.data(), 10, &more), 0);
  EXPECT_FALSE(more);
}

TEST(KlangMixer, SumsStreamsAndDropsFinishedOnes) {
  auto s = ramp(300);
  auto buf = bufferOf(s);
  KlangMixer m;
  m.add(klangBufferStream(buf, 0, 300));
  m.add(klangBufferStream(buf, 0, 100));
  m.add(klangLoop(klangBufferStream(buf, 0, 50)));
  std::vector<KlangFrame> f(200);
  m.mix(f.data(), 200);
  // The 100-frame stream ended within these 200 frames and is dropped; the 300-frame stream and
  // the loop stay.
  EXPECT_EQ(m.size(), 2u);
  for (int i = 0; i < 200; ++i) {
    double want = s[i] / 32768.0 + (i < 100 ? s[i] / 32768.0 : 0) + s[i % 50] / 32768.0;
    ASSERT_DOUBLE_EQ(f[i].l, want) << i;
  }
  m.mix(f.data(), 200);
  EXPECT_EQ(m.size(), 1u);
  // Frame 150 of the second mix is loop frame 350, and 350 % 50 is 0.
  EXPECT_DOUBLE_EQ(f[150].r, s[(200 + 150) % 50] / 32768.0);
}

}  // namespace
