// Writing images to files: running one encoder into a replacement of the file, and the checks
// of the animated-GIF lists before anything is written.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <memory>
#include <vector>

#include <fmt/format.h>

#include "core/fdio.h"
#include "core/lazy.h"
#include "core/listmap.h"
#include "core/fehler.h"
#include "core/init.h"
#include "core/records.h"
#include "media/bild.h"
#include "os/datei_sys.h"
#include "tolvo/bild.h"

// Copies the bytes into buf in pieces no larger than the room left, and flushes each time buf
// becomes full. Once a write has failed (err set), the loop stops and the remaining bytes are
// dropped. The caller learns of this only through failed() after the last flush.
void BildSink::put(const void *p, size_t n) {
  auto *b = static_cast<const unsigned char *>(p);
  while (n > 0 && err == 0) {
    // The piece is the smaller of the room left in buf and the bytes still to copy.
    size_t k = sizeof buf - used < n ? sizeof buf - used : n;
    std::memcpy(buf + used, b, k);
    used += k;
    b += k;
    n -= k;
    if (used == sizeof buf) flush();
  }
}

// Writes out what is buffered unless an earlier write already failed, so err keeps the first
// error. used is reset either way, so put can refill the buffer after a failure without
// overrunning it.
void BildSink::flush() {
  if (err == 0) err = fdWriteAll(fd, {reinterpret_cast<const char *>(buf), used});
  used = 0;
}

// Uses the path that bildWrite stores in the sink, together with the first write error kept in
// err.
std::string BildSink::errorText() const { return systemErrorText("write", path, err); }

namespace {

enum class BildFormat { png, jpeg, gif, bmp, tiff };

// Which fields count depends on format. img is used by png, jpeg, bmp and tiff, and quality only
// by jpeg. frames, nframes and animated are used only by gif, whose img stays null.
struct BildJob {
  BildFormat format;
  const BildImage *img = nullptr;
  int quality = 0;
  const GifFrame *frames = nullptr;
  size_t nframes = 0;
  bool animated = false;
};

// Returns the encoder's result, and on failure the encoder fills err. For a value outside the enum
// it returns false without setting err.
bool bildRunEncoder(const BildJob &job, BildSink *s, std::string *err) {
  switch (job.format) {
    case BildFormat::png:
      return bildEncodePng(job.img, s, err);
    case BildFormat::jpeg:
      return bildEncodeJpeg(job.img, job.quality, s, err);
    case BildFormat::bmp:
      return bildEncodeBmp(job.img, s, err);
    case BildFormat::tiff:
      return bildEncodeTiff(job.img, s, err);
    case BildFormat::gif:
      return bildEncodeGif(job.frames, job.nframes, job.animated, s, err);
  }
  return false;
}

// Runs the encoder into a replacement of the file at the path (the file module's, through a
// temporary file beside it where it can), and puts it in place only once the encoder is done:
// a failed encoder, or an allocation failing on the way, leaves the old file as it was.
void bildWrite(const char *fn, uintptr_t pathH, const BildJob &job, int64_t line, int64_t col) {
  // Before the file is made: a codec that cannot be loaded leaves no empty file behind.
  LazyGroup *codec = job.format == BildFormat::png    ? &lazyBildPng
                     : job.format == BildFormat::jpeg ? &lazyBildJpeg
                     : job.format == BildFormat::gif  ? &lazyBildGif
                     : job.format == BildFormat::tiff ? &lazyBildTiff
                                                      : nullptr;
  // bmp has no lazy group, so codec stays null and nothing is loaded. On failure the function
  // returns before the path is read or a replacement is begun.
  if (codec != nullptr && !lazyRequire(*codec, fmt::format("bild.{}", fn), line, col)) return;
  std::string path(lookupString(pathH));
  auto sink = std::make_unique<BildSink>();
  DateiReplacement *begun = nullptr;
  // An empty string means success. Only then is begun used.
  std::string err = dateiReplaceBegin(path, 0666, &begun);
  if (!err.empty()) {
    raiseErrorf(line, col, "bild.{}: kann nicht geschrieben werden: {}", fn, err);
    return;
  }
  // From here on, every way out of the function abandons the temporary unless release() hands it
  // to the commit first, so the old file stays.
  std::unique_ptr<DateiReplacement, void (*)(DateiReplacement *)> target(begun,
                                                                         dateiReplaceAbandon);
  sink->fd = dateiReplaceFd(begun);
  sink->path = path;
  bool ok = bildRunEncoder(job, sink.get(), &err);
  if (ok) {
    // Sends the last partial buffer. A write error inside put only shows up here, through
    // failed().
    sink->flush();
    if (sink->failed()) {
      ok = false;
      err = sink->errorText();
    }
  }
  // release() comes before the commit so that the deleter does not abandon a replacement that the
  // commit now owns. If ok is false, target abandons it at scope exit.
  if (ok) err = dateiReplaceCommit(target.release());
  // err may come from the encoder, from the sink's write or from the commit. One report covers all
  // three.
  if (!err.empty()) raiseErrorf(line, col, "bild.{}: {}", fn, err);
}

int64_t bildWriteOne(const char *fn, int64_t id, uintptr_t pathH, BildFormat f, int64_t line,
                     int64_t col) {
  // A null result ends the call at once, before any file is touched.
  const BildImage *img = bildResolve(fn, id, line, col);
  if (img == nullptr) return 0;
  BildJob job{f, img};
  if (f != BildFormat::gif) {
    bildWrite(fn, pathH, job, line, col);
    return 0;
  }
  // A still GIF is a single frame, and animated stays false. frame lives until bildWrite returns,
  // because job points at it.
  GifFrame frame;
  if (!bildToPaletted(img, &frame.pal)) {
    raiseErrorf(line, col, "bild.{}: gif: out of memory", fn);
    return 0;
  }
  job.frames = &frame;
  job.nframes = 1;
  bildWrite(fn, pathH, job, line, col);
  return 0;
}

// Checks every item, then palettes every frame, then writes. delayH == 0 with hasDelays false
// gives every frame the one delay.
int64_t bildWriteAnimated(const char *fn, uintptr_t pathH, uintptr_t listH, bool hasDelays,
                          uintptr_t delayH, int64_t delay, int64_t line, int64_t col) {
  // Every check below runs before any paletting or file work, so a bad item leaves the target file
  // untouched.
  int64_t n = listLen(listH);
  if (n == 0) {
    raiseErrorf(line, col, "bild.{}: die Bilder-Liste ist leer", fn);
    return 0;
  }
  if (hasDelays && listLen(delayH) != n) {
    raiseErrorf(line, col, "bild.{}: {} Bilder, aber {} Dauern (müssen gleich viele sein)", fn, n,
                listLen(delayH));
    return 0;
  }
  std::vector<const BildImage *> imgs(static_cast<size_t>(n));
  // Prefilled with the one delay, so without a delay list every frame keeps it unchanged. That
  // argument is not clamped here.
  std::vector<int64_t> delays(static_cast<size_t>(n), delay);
  const tolvoListObj *l = listObj(listH);
  for (int64_t i = 0; i < n; ++i) {
    int64_t id;
    // Reads the item as an integer according to the list's element kind. The message reports the
    // index i, counted from 0.
    if (!gifGanzOfItem(l->elemKind, l->dataPtr[i], &id)) {
      raiseErrorf(line, col, "bild.{}: Bild {} ist kein Handle", fn, i);
      return 0;
    }
    imgs[i] = bildGet(id);
    if (imgs[i] == nullptr) {
      raiseErrorf(line, col, "bild.{}: kein Bild mit Handle {}", fn, id);
      return 0;
    }
    if (!hasDelays) continue;
    const tolvoListObj *dl = listObj(delayH);
    if (!gifGanzOfItem(dl->elemKind, dl->dataPtr[i], &delays[i])) {
      raiseErrorf(line, col, "bild.{}: Dauer {} ist keine Ganz-Zahl", fn, i);
      return 0;
    }
    // Only delays taken from the list are clamped: 0 or -5 becomes 1.
    if (delays[i] <= 0) delays[i] = 1;
  }
  // All frames are paletted before the file is begun, so an allocation failure leaves no partial
  // file. The loop stops at the first failure.
  std::vector<GifFrame> frames(static_cast<size_t>(n));
  bool ok = true;
  for (int64_t i = 0; i < n && ok; ++i) {
    ok = bildToPaletted(imgs[i], &frames[i].pal);
    frames[i].delay = delays[i];
  }
  if (!ok) {
    raiseErrorf(line, col, "bild.{}: gif: out of memory", fn);
  } else {
    BildJob job{BildFormat::gif};
    job.frames = frames.data();
    job.nframes = frames.size();
    job.animated = true;
    bildWrite(fn, pathH, job, line, col);
  }
  return 0;
}

}  // namespace

extern "C" int64_t tolvo_bild_schreibe_png(int64_t id, uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  return bildWriteOne("schreibe_png", id, pathH, BildFormat::png, line, col);
}

extern "C" int64_t tolvo_bild_schreibe_jpeg(int64_t id, uintptr_t pathH, int64_t güte, int64_t line,
                                            int64_t col) {
  rtEnter();
  const BildImage *img = bildResolve("schreibe_jpeg", id, line, col);
  if (img == nullptr) return 0;
  if (güte < 1 || güte > 100) {
    raiseErrorf(line, col, "bild.schreibe_jpeg: güte muss 1..100 sein, bekam {}", güte);
    return 0;
  }
  // The quality is checked after the handle, so a bad handle is reported first. Its range 1..100
  // makes the narrowing to int exact.
  BildJob job{BildFormat::jpeg, img, static_cast<int>(güte)};
  bildWrite("schreibe_jpeg", pathH, job, line, col);
  return 0;
}

extern "C" int64_t tolvo_bild_schreibe_gif(int64_t id, uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  return bildWriteOne("schreibe_gif", id, pathH, BildFormat::gif, line, col);
}

extern "C" int64_t tolvo_bild_schreibe_bmp(int64_t id, uintptr_t pathH, int64_t line, int64_t col) {
  rtEnter();
  return bildWriteOne("schreibe_bmp", id, pathH, BildFormat::bmp, line, col);
}

extern "C" int64_t tolvo_bild_schreibe_tiff(int64_t id, uintptr_t pathH, int64_t line,
                                            int64_t col) {
  rtEnter();
  return bildWriteOne("schreibe_tiff", id, pathH, BildFormat::tiff, line, col);
}

extern "C" int64_t tolvo_bild_schreibe_gif_animiert(uintptr_t pathH, uintptr_t listH,
                                                    int64_t verzögerung, int64_t line,
                                                    int64_t col) {
  rtEnter();
  // Passes delayH 0 with hasDelays false, so the single verzögerung applies to every frame.
  return bildWriteAnimated("schreibe_gif_animiert", pathH, listH, false, 0, verzögerung, line, col);
}

extern "C" int64_t tolvo_bild_schreibe_gif_animiert_dauern(uintptr_t pathH, uintptr_t listH,
                                                           uintptr_t delayH, int64_t line,
                                                           int64_t col) {
  rtEnter();
  // Passes delay 0, which is overwritten for every frame by the list's values.
  return bildWriteAnimated("schreibe_gif_animiert_dauern", pathH, listH, true, delayH, 0, line,
                           col);
}
