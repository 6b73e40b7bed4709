// Frame streams: the decoded buffer and the views over it, the endless loop, the resampler,
// the gain stage, the pausable control, the position counter, and the mixer that sums them.
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "media/klang_stack.h"

// ---- Sample buffer --------------------------------------------------------------------

namespace {

// Scales by 32768, rounds to the nearest integer, then clamps: 1.0 gives 32768, which is clamped
// to 32767, and -1.0 gives -32768 exactly. NaN fails both comparisons, so it is set to 0 last.
inline int16_t klangToS16(double x) {
  double v = std::nearbyint(x * 32768.0);
  if (v > 32767.0) v = 32767.0;
  if (v < -32768.0) v = -32768.0;
  if (std::isnan(v)) v = 0;
  return static_cast<int16_t>(v);
}

template <typename S>
S klangSample(double x) {
  if constexpr (std::is_same_v<S, int16_t>) return klangToS16(x);
  else return static_cast<float>(x);
}
template <typename S>
double klangValue(S v) {
  // The inverse of klangToS16: 32767 reads back as about 0.99997 and -32768 as -1.0. Float samples
  // come back unchanged.
  if constexpr (std::is_same_v<S, int16_t>) return v / 32768.0;
  else return v;
}

// One loop per sample type and channel count, so that the loop over every sample of a sound
// tests no format.
template <typename S, int Ch>
KLANG_PER_SAMPLE void klangPack(const KlangFrame *in, int64_t k, uint8_t *p) {
  for (int64_t i = 0; i < k; ++i) {
    // Only Ch samples are copied out, so for mono v[1] is never written to the buffer. It is
    // zeroed only so the array starts initialized.
    S v[2] = {klangSample<S>(in[i].l), S{}};
    if constexpr (Ch == 2) v[1] = klangSample<S>(in[i].r);
    std::memcpy(p, v, sizeof(S) * Ch);
    p += sizeof(S) * Ch;
  }
}
template <typename S, int Ch>
KLANG_PER_SAMPLE void klangUnpack(const uint8_t *p, int64_t n, KlangFrame *out) {
  for (int64_t i = 0; i < n; ++i) {
    S v[2];
    std::memcpy(v, p, sizeof(S) * Ch);
    p += sizeof(S) * Ch;
    out[i].l = klangValue(v[0]);
    // A mono sample is copied to both sides of the frame.
    out[i].r = Ch == 2 ? klangValue(v[1]) : out[i].l;
  }
}

template <typename S>
void klangPackAs(int channels, const KlangFrame *in, int64_t k, uint8_t *p) {
  // Any channel count other than 1 or 2 packs nothing, and unpacking leaves out untouched.
  if (channels == 1) klangPack<S, 1>(in, k, p);
  else if (channels == 2) klangPack<S, 2>(in, k, p);
}
template <typename S>
void klangUnpackAs(int channels, const uint8_t *p, int64_t n, KlangFrame *out) {
  if (channels == 1) klangUnpack<S, 1>(p, n, out);
  else if (channels == 2) klangUnpack<S, 2>(p, n, out);
}

}  // namespace

// Pulls the stream in chunks of 4096 frames and packs each chunk behind the bytes already held. A
// fill that returns no frames is skipped, and the loop ends only when the stream clears more.
bool KlangBuffer::append(KlangStream &s, size_t maxBytes) {
  constexpr int64_t chunk = 4096;
  std::vector<KlangFrame> frames(chunk);
  size_t width = static_cast<size_t>(fmt_.channels * fmt_.bytesPerSample);
  bool more = true;
  while (more) {
    int64_t k = s.fill(frames.data(), chunk, &more);
    if (k <= 0) continue;
    size_t at = data_.size();
    // The room is computed as maxBytes - at, so the product is never added to at. Example: with
    // stereo 16-bit samples (width 4), maxBytes 10000 and at 8192, the room is 1808, and a chunk
    // of 4096 frames needs 16384 bytes. The call returns false and drops that chunk. With SIZE_MAX
    // the plain overload cannot fail here.
    if (static_cast<size_t>(k) * width > maxBytes - at) return false;
    data_.resize(at + static_cast<size_t>(k) * width);
    uint8_t *p = data_.data() + at;
    if (fmt_.bytesPerSample == 2) klangPackAs<int16_t>(fmt_.channels, frames.data(), k, p);
    else klangPackAs<float>(fmt_.channels, frames.data(), k, p);
  }
  return true;
}

// There is no bounds check, so the caller must keep from + n within frames().
void KlangBuffer::read(int64_t from, int64_t n, KlangFrame *out) const {
  size_t width = static_cast<size_t>(fmt_.channels * fmt_.bytesPerSample);
  const uint8_t *p = data_.data() + static_cast<size_t>(from) * width;
  if (fmt_.bytesPerSample == 2) klangUnpackAs<int16_t>(fmt_.channels, p, n, out);
  else klangUnpackAs<float>(fmt_.channels, p, n, out);
}

namespace {

// A view over [from_, to_) of a shared buffer; pos_ stays within [from_, to_].
class KlangBufferView : public KlangSeekable {
 public:
  KlangBufferView(KlangBufferPtr b, int64_t from, int64_t to)
      : b_(std::move(b)), from_(from), to_(to), pos_(from) {}
  int64_t fill(KlangFrame *out, int64_t n, bool *more) override {
    // k is at most what is left. A negative n would make k negative, so any k <= 0 is reported as
    // 0 frames.
    int64_t k = std::min(n, to_ - pos_);
    if (k > 0) {
      b_->read(pos_, k, out);
      pos_ += k;
    } else {
      k = 0;
    }
    *more = pos_ < to_;
    return k;
  }
  int64_t len() const override { return to_ - from_; }
  // The offset is relative to from_ and clamped to [0, len()]. A seek past the end lands on to_,
  // so the next fill returns 0 and clears more.
  void seek(int64_t f) override { pos_ = from_ + std::clamp<int64_t>(f, 0, len()); }

 private:
  KlangBufferPtr b_;
  int64_t from_, to_, pos_;
};

class KlangLoop : public KlangStream {
 public:
  explicit KlangLoop(std::shared_ptr<KlangSeekable> s) : s_(std::move(s)) {}
  // Wraps around inside one call, so the end and the start of the sound meet without a gap.
  int64_t fill(KlangFrame *out, int64_t n, bool *more) override {
    int64_t got = 0;
    // When the source ends, it is rewound and filling continues into the same output. When the
    // source returns no frames but is not finished, the call stops and returns short.
    while (got < n) {
      bool m = true;
      int64_t k = s_->fill(out + got, n - got, &m);
      got += k;
      if (!m) {
        s_->seek(0);
      } else if (k == 0) {
        break;
      }
    }
    *more = true;
    return got;
  }
  std::string err() const override { return s_->err(); }

 private:
  std::shared_ptr<KlangSeekable> s_;
};

// The stack's quality setting 4 is linear interpolation: the sinc converters cost about 0.45%
// of a core per stream, too much for a mixer that may carry dozens of resampled effects.
constexpr int klangResampleConverter = SRC_LINEAR;

// ratio_ is output frames per input frame. Example: 22050 to 44100 gives 2.0, so each input frame
// yields about two output frames. If src_new fails, st_ stays null and fill reports the stream
// finished at once.
class KlangResampler : public KlangStream {
 public:
  KlangResampler(KlangStreamPtr s, int64_t fromRate, int64_t toRate)
      : s_(std::move(s)), ratio_(static_cast<double>(toRate) / static_cast<double>(fromRate)) {
    int e = 0;
    st_ = src_new(klangResampleConverter, 2, &e);
  }
  ~KlangResampler() override {
    if (st_ != nullptr) src_delete(st_);
  }
  int64_t fill(KlangFrame *out, int64_t n, bool *more) override {
    int64_t got = 0;
    bool done = st_ == nullptr;
    while (got < n && !done) {
      // Source frames are fetched only after all buffered input has been consumed. Up to chunk
      // frames are read at a time and interleaved as floats for libsamplerate.
      if (inPos_ == inCount_ && !ended_) {
        bool m = true;
        int64_t k = s_->fill(tmp_, chunk, &m);
        for (int64_t i = 0; i < k; ++i) {
          in_[2 * i] = static_cast<float>(tmp_[i].l);
          in_[2 * i + 1] = static_cast<float>(tmp_[i].r);
        }
        inCount_ = k;
        inPos_ = 0;
        if (!m) ended_ = true;
        if (k == 0 && m) break;  // the source has nothing now; ask again next time
      }
      SRC_DATA d;
      d.data_in = in_ + 2 * inPos_;
      d.input_frames = static_cast<long>(inCount_ - inPos_);
      d.data_out = outf_;
      // Output per pass is capped both by outf_'s size and by the frames still wanted.
      d.output_frames = static_cast<long>(std::min<int64_t>(chunk, n - got));
      // Once the source has ended, end_of_input lets libsamplerate flush the frames it still
      // holds.
      d.end_of_input = ended_ ? 1 : 0;
      d.src_ratio = ratio_;
      if (src_process(st_, &d) != 0) {
        done = true;
        break;
      }
      inPos_ += d.input_frames_used;
      for (long i = 0; i < d.output_frames_gen; ++i) {
        out[got + i].l = outf_[2 * i];
        out[got + i].r = outf_[2 * i + 1];
      }
      got += d.output_frames_gen;
      // The stream finishes only when the source has ended, all input is used, and a pass
      // generated nothing more.
      if (d.output_frames_gen == 0 && ended_ && inPos_ == inCount_) done = true;
    }
    *more = !done;
    return got;
  }
  std::string err() const override { return s_->err(); }

 private:
  static constexpr int64_t chunk = 512;
  KlangStreamPtr s_;
  double ratio_;
  SRC_STATE *st_ = nullptr;
  KlangFrame tmp_[chunk];
  float in_[2 * chunk];
  float outf_[2 * chunk];
  int64_t inCount_ = 0, inPos_ = 0;
  bool ended_ = false;
};

}  // namespace

// Both ends are clamped to the buffer. Example: with 1000 frames, from -5 and to 2000 give [0,
// 1000), while from 700 and to 300 give the empty range [700, 700).
std::shared_ptr<KlangSeekable> klangBufferStream(KlangBufferPtr buf, int64_t from, int64_t to) {
  int64_t n = buf->frames();
  from = std::clamp<int64_t>(from, 0, n);
  to = std::clamp<int64_t>(to, from, n);
  return std::make_shared<KlangBufferView>(std::move(buf), from, to);
}

KlangStreamPtr klangLoop(std::shared_ptr<KlangSeekable> s) {
  // A view of 0 frames clears more on every fill. Rewinding it would never produce a frame, so no
  // loop is made.
  if (s->len() == 0) return nullptr;
  return std::make_shared<KlangLoop>(std::move(s));
}

KlangStreamPtr klangResample(KlangStreamPtr s, int64_t fromRate, int64_t toRate) {
  return std::make_shared<KlangResampler>(std::move(s), fromRate, toRate);
}

// ---- Wrappers -------------------------------------------------------------------------

void KlangGain::setPct(int64_t pct) {
  // 0 is kept apart as silent because log2(0) is -infinity. Examples: 100 gives exponent 0 (factor
  // 1), and 50 gives -1 (factor 0.5).
  silent_ = pct == 0;
  exponent_ = silent_ ? 0.0 : std::log2(static_cast<double>(pct) / 100.0);
}

double KlangGain::factor() const { return silent_ ? 0.0 : std::exp2(exponent_); }

int64_t KlangGain::fill(KlangFrame *out, int64_t n, bool *more) {
  // The factor is applied to the frames filled, and the inner stream's more flag is passed through
  // unchanged.
  int64_t k = s_->fill(out, n, more);
  double f = factor();
  for (int64_t i = 0; i < k; ++i) {
    out[i].l *= f;
    out[i].r *= f;
  }
  return k;
}

// With no inner stream it finishes at once. While paused it returns n silent frames and does not
// pull the inner stream, so its position holds.
int64_t KlangCtrl::fill(KlangFrame *out, int64_t n, bool *more) {
  if (!s_) {
    *more = false;
    return 0;
  }
  if (paused_) {
    std::fill(out, out + n, KlangFrame{0, 0});
    *more = true;
    return n;
  }
  return s_->fill(out, n, more);
}

int64_t KlangCounter::fill(KlangFrame *out, int64_t n, bool *more) {
  int64_t k = s_->fill(out, n, more);
  // Only frames actually filled are counted. end is published with release once the inner stream
  // finishes.
  if (k > 0) pos.fetch_add(k, std::memory_order_relaxed);
  if (!*more) end.store(true, std::memory_order_release);
  return k;
}

int64_t KlangStallGuard::fill(KlangFrame *out, int64_t n, bool *more) {
  int64_t k = s_.fill(out, n, more);
  // Returning zero frames while claiming more counts as the end. This applies only when at least
  // one frame was asked for, so a request of 0 frames proves nothing.
  if (k == 0 && *more && n >= 1) *more = false;
  return k;
}

// ---- Mixer ----------------------------------------------------------------------------

void KlangMixer::mix(KlangFrame *out, int64_t n) {
  // out is cleared before summing. scratch_ only grows and is reused across calls.
  std::fill(out, out + n, KlangFrame{0, 0});
  if (static_cast<int64_t>(scratch_.size()) < n) scratch_.resize(static_cast<size_t>(n));
  KlangFrame *tmp = scratch_.data();
  for (size_t i = 0; i < streams_.size();) {
    int64_t got = 0;
    bool more = true;
    // Each stream is pulled until it gives n frames or finishes. A stream that has nothing right
    // now stops early, and its shortfall stays silent in out.
    while (got < n && more) {
      int64_t k = streams_[i]->fill(tmp + got, n - got, &more);
      if (k == 0 && more) break;
      got += k;
    }
    for (int64_t j = 0; j < got; ++j) {
      out[j].l += tmp[j].l;
      out[j].r += tmp[j].r;
    }
    if (more) {
      ++i;
    } else {
      // A finished stream is replaced by the last one without advancing i. The moved stream is
      // still mixed in this call, though the order of streams changes.
      streams_[i] = std::move(streams_.back());
      streams_.pop_back();
    }
  }
}
