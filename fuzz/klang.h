// What the sound reader harnesses share: a reader either refuses the bytes with a message, or
// gives a buffer of a sane format whose frames can all be read back.
#pragma once

#include <memory>
#include <string>

#include "fuzz.h"
#include "media/klang_stack.h"

namespace fuzz {

using KlangOpener = std::unique_ptr<KlangDecoder> (*)(const std::string &, std::string &);

inline int klangReader(KlangOpener open, const uint8_t *data, size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  std::string err;
  std::unique_ptr<KlangDecoder> d = open(bytes, err);
  if (!d) {
    check(!err.empty(), "a refused sound says why");
    return 0;
  }
  KlangFormat f = d->format();
  check(f.rate > 0 && (f.channels == 1 || f.channels == 2),
        "a sound has a rate and one or two channels");
  KlangDecoded r = klangDrain(*d);
  if (!r.buf) {
    check(!r.err.empty(), "a sound that cannot be read says why");
    return 0;
  }
  int64_t held = r.buf->frames() * f.channels * f.bytesPerSample;
  check(held >= 0 && held <= (int64_t{256} << 20), "a read sound stays within 256 MB");
  // Reads the frames back in pieces, so a buffer shorter than its count shows up.
  KlangFrame chunk[1024];
  for (int64_t at = 0, n = r.buf->frames(); at < n; at += 1024)
    r.buf->read(at, std::min<int64_t>(1024, n - at), chunk);
  return 0;
}

}  // namespace fuzz
