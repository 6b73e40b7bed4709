// Frame streams: the decoded buffer and the views over it, the endless loop, the resampler,
// the gain stage, the pausable control, the position counter, and the mixer that sums them.
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "media/klang_stack.h"

// ---- Sample buffer --------------------------------------------------------------------

namespace {

inline int16_t klangToS16(double x) {
  double v = std::nearbyint(x * 32768.0);
  if (v > 32767.0) v = 32767.0;
  if (v < -32768.0) v = -32768.0;
  if (std::isnan(v)) v = 0;
  return static_cast<int16_t>(v);
}

}  // namespace

void KlangBuffer::append(KlangStream &s) {
  constexpr int64_t chunk = 4096;
  std::vector<KlangFrame> frames(chunk);
  size_t width = static_cast<size_t>(fmt_.channels * fmt_.bytesPerSample);
  bool more = true;
  while (more) {
    int64_t k = s.fill(frames.data(), chunk, &more);
    if (k <= 0) continue;
    size_t at = data_.size();
    data_.resize(at + static_cast<size_t>(k) * width);
    uint8_t *p = data_.data() + at;
    for (int64_t i = 0; i < k; ++i) {
      double ch[2] = {frames[i].l, frames[i].r};
      for (int c = 0; c < fmt_.channels; ++c) {
        if (fmt_.bytesPerSample == 2) {
          int16_t v = klangToS16(ch[c]);
          std::memcpy(p, &v, 2);
        } else {
          float v = static_cast<float>(ch[c]);
          std::memcpy(p, &v, 4);
        }
        p += fmt_.bytesPerSample;
      }
    }
  }
}

void KlangBuffer::read(int64_t from, int64_t n, KlangFrame *out) const {
  size_t width = static_cast<size_t>(fmt_.channels * fmt_.bytesPerSample);
  const uint8_t *p = data_.data() + static_cast<size_t>(from) * width;
  for (int64_t i = 0; i < n; ++i) {
    double ch[2] = {0, 0};
    for (int c = 0; c < fmt_.channels; ++c) {
      if (fmt_.bytesPerSample == 2) {
        int16_t v;
        std::memcpy(&v, p, 2);
        ch[c] = v / 32768.0;
      } else {
        float v;
        std::memcpy(&v, p, 4);
        ch[c] = v;
      }
      p += fmt_.bytesPerSample;
    }
    out[i].l = ch[0];
    out[i].r = fmt_.channels == 2 ? ch[1] : ch[0];
  }
}

namespace {

class KlangBufferView : public KlangSeekable {
 public:
  KlangBufferView(KlangBufferPtr b, int64_t from, int64_t to)
      : b_(std::move(b)), from_(from), to_(to), pos_(from) {}
  int64_t fill(KlangFrame *out, int64_t n, bool *more) override {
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
      d.output_frames = static_cast<long>(std::min<int64_t>(chunk, n - got));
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

std::shared_ptr<KlangSeekable> klangBufferStream(KlangBufferPtr buf, int64_t from, int64_t to) {
  int64_t n = buf->frames();
  from = std::clamp<int64_t>(from, 0, n);
  to = std::clamp<int64_t>(to, from, n);
  return std::make_shared<KlangBufferView>(std::move(buf), from, to);
}

KlangStreamPtr klangLoop(std::shared_ptr<KlangSeekable> s) {
  if (s->len() == 0) return nullptr;
  return std::make_shared<KlangLoop>(std::move(s));
}

KlangStreamPtr klangResample(KlangStreamPtr s, int64_t fromRate, int64_t toRate) {
  return std::make_shared<KlangResampler>(std::move(s), fromRate, toRate);
}

// ---- Wrappers -------------------------------------------------------------------------

void KlangGain::setPct(int64_t pct) {
  silent_ = pct == 0;
  exponent_ = silent_ ? 0.0 : std::log2(static_cast<double>(pct) / 100.0);
}

double KlangGain::factor() const { return silent_ ? 0.0 : std::exp2(exponent_); }

int64_t KlangGain::fill(KlangFrame *out, int64_t n, bool *more) {
  int64_t k = s_->fill(out, n, more);
  double f = factor();
  for (int64_t i = 0; i < k; ++i) {
    out[i].l *= f;
    out[i].r *= f;
  }
  return k;
}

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
  if (k > 0) pos.fetch_add(k, std::memory_order_relaxed);
  if (!*more) end.store(true, std::memory_order_release);
  return k;
}

int64_t KlangStallGuard::fill(KlangFrame *out, int64_t n, bool *more) {
  int64_t k = s_.fill(out, n, more);
  if (k == 0 && *more && n >= 1) *more = false;
  return k;
}

// ---- Mixer ----------------------------------------------------------------------------

void KlangMixer::mix(KlangFrame *out, int64_t n) {
  std::fill(out, out + n, KlangFrame{0, 0});
  if (static_cast<int64_t>(scratch_.size()) < n) scratch_.resize(static_cast<size_t>(n));
  KlangFrame *tmp = scratch_.data();
  for (size_t i = 0; i < streams_.size();) {
    int64_t got = 0;
    bool more = true;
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
      streams_[i] = std::move(streams_.back());
      streams_.pop_back();
    }
  }
}
