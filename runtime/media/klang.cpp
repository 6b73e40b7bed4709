// The sound module: the registry of loaded sounds and the tolvo_klang_ exports.
//
// klangMu guards the registry, the path cache and every sound's fields. It is never held while
// the output's lock is taken or while a file is decoded: an operation copies what it needs
// under klangMu, releases it, and only then changes playing streams under the output's lock.
#include "tolvo/klang.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/ausgabe.h"
#include "core/listmap.h"
#include "core/fehler.h"
#include "core/heap.h"
#include "core/init.h"
#include "core/records.h"
#include "media/klang_stack.h"

namespace {

// active and activeVols are filled together by spiele_schleife and emptied together by stoppe. The
// three musik fields are set together by musik_spiele and reset together by klangStopMusik.
struct KlangSound {
  KlangBufferPtr buf;
  std::vector<std::shared_ptr<KlangCtrl>> active;
  std::vector<std::shared_ptr<KlangGain>> activeVols;
  // Clamped to 0..100 by lautstärke. New streams take it when they start, and running loops and
  // music are updated in place.
  int64_t volumePct = 100;
  std::shared_ptr<KlangCtrl> musikCtrl;
  std::shared_ptr<KlangCounter> musikCounter;
  std::shared_ptr<KlangGain> musikVol;
};

std::mutex klangMu;
// Both maps are created by klangInit before any export uses them.
std::unordered_map<int64_t, KlangSound *> *klangReg = nullptr;
std::unordered_map<std::string, int64_t> *klangPathCache = nullptr;
// Ids start at 1 through the pre-increment, so 0 is free to mean "not loaded" in the exports and
// "lasting failure" in the path cache.
int64_t klangNextID = 0;

TOLVO_LOAD_INIT(klangInit) {
  klangReg = new std::unordered_map<int64_t, KlangSound *>();
  klangPathCache = new std::unordered_map<std::string, int64_t>();
}

KlangSound *klangGet(int64_t id) {
  std::lock_guard<std::mutex> lock(klangMu);
  auto it = klangReg->find(id);
  return it == klangReg->end() ? nullptr : it->second;
}

// Under klangMu: a new sound for the buffer, cached for the path.
int64_t klangRegisterLocked(const std::string &path, KlangBufferPtr buf) {
  int64_t id = ++klangNextID;
  auto *s = new KlangSound();
  s->buf = std::move(buf);
  (*klangReg)[id] = s;
  (*klangPathCache)[path] = id;
  return id;
}

// A stream over the whole buffer at the output's rate.
KlangStreamPtr klangStreamer(const KlangBufferPtr &buf) {
  KlangStreamPtr s = klangBufferStream(buf, 0, buf->frames());
  // The resampler is added only when the file's rate differs from the output's.
  if (buf->format().rate != klangSampleRate)
    s = klangResample(s, buf->format().rate, klangSampleRate);
  return s;
}

std::shared_ptr<KlangGain> klangVolume(KlangSound *s, KlangStreamPtr inner) {
  int64_t pct;
  {
    std::lock_guard<std::mutex> lock(klangMu);
    // Only the percentage is read under klangMu. The gain is built after the lock is released.
    pct = s->volumePct;
  }
  return std::make_shared<KlangGain>(std::move(inner), pct);
}

KlangBufferPtr klangBufferOf(KlangSound *s) {
  std::lock_guard<std::mutex> lock(klangMu);
  return s->buf;
}

void klangStopMusik(KlangSound *s) {
  std::shared_ptr<KlangCtrl> ctrl;
  {
    std::lock_guard<std::mutex> lock(klangMu);
    // The control is taken out under klangMu and detached after that lock is released, so klangMu
    // is never held while the output's lock is taken.
    ctrl = std::move(s->musikCtrl);
    s->musikCtrl.reset();
    s->musikCounter.reset();
    s->musikVol.reset();
  }
  KlangOutput *out = klangSpeaker();
  if (ctrl && out != nullptr) {
    std::lock_guard<std::mutex> lock(out->lock());
    // Detaching the inner stream silences the music. This happens under the output's lock, which
    // guards playing streams.
    ctrl->setInner(nullptr);
  }
}

// The buffer of the sound cached for the path, decoding and registering it when needed
// (without starting the output); null with the error when the file cannot be loaded.
KlangBufferPtr klangBufferFor(const std::string &path, std::string &err) {
  {
    std::lock_guard<std::mutex> lock(klangMu);
    auto it = klangPathCache->find(path);
    // A cached 0 is a lasting failure, so it is not returned here. The file is decoded again and
    // the error reported afresh.
    if (it != klangPathCache->end() && it->second != 0) return klangReg->at(it->second)->buf;
  }
  // Decoding runs without klangMu. Two threads may decode the same path, and the second check
  // below keeps whichever buffer was registered first.
  KlangDecoded d = klangDecode(path);
  if (!d.buf) {
    err = d.err;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(klangMu);
  auto it = klangPathCache->find(path);
  if (it != klangPathCache->end() && it->second != 0) return klangReg->at(it->second)->buf;
  klangRegisterLocked(path, d.buf);
  return d.buf;
}

}  // namespace

// ---- Loading --------------------------------------------------------------------------

extern "C" int64_t tolvo_klang_lade(uintptr_t pfadH) {
  rtEnter();
  std::string path(lookupString(pfadH));
  {
    std::lock_guard<std::mutex> lock(klangMu);
    auto it = klangPathCache->find(path);
    // Returns the cached id, including 0 for a file that failed lastingly, without decoding again.
    if (it != klangPathCache->end()) return it->second;
  }
  KlangDecoded d = klangDecode(path);
  if (!d.buf) {
    writeAllFd(2, fmt::format("tolvo: klang.lade: {} nicht ladbar ({})\n", quoteText(path), d.err));
    // Without descriptors or memory the next call tries again.
    if (!d.lasting) return 0;
    std::lock_guard<std::mutex> lock(klangMu);
    (*klangPathCache)[path] = 0;
    return 0;
  }
  int64_t id;
  {
    std::lock_guard<std::mutex> lock(klangMu);
    id = klangRegisterLocked(path, std::move(d.buf));
  }
  // The device opens in the background, so the first effect does not wait for it. Without a
  // thread or memory to spare, the first play starts it instead.
  try {
    // Failures to start the device are swallowed. The sound is registered either way, and
    // ensureSpeaker in the play calls tries again.
    klangStartSpeaker();
  } catch (const std::system_error &) {
  } catch (const std::bad_alloc &) {
  }
  return id;
}

extern "C" double tolvo_klang_dauer(int64_t h) {
  rtEnter();
  KlangSound *s = klangGet(h);
  if (s == nullptr) return 0.0;
  KlangBufferPtr buf = klangBufferOf(s);
  // Length in seconds at the file's rate: 88200 frames at 44100 give 2.0.
  return static_cast<double>(buf->frames()) / static_cast<double>(buf->format().rate);
}

// ---- Effects and loops ----------------------------------------------------------------

extern "C" int64_t tolvo_klang_spiele(int64_t h) {
  rtEnter();
  KlangSound *s = klangGet(h);
  // Without an output nothing plays. The call still returns 0.
  if (s == nullptr || !ensureSpeaker()) return 0;
  // A one-shot effect is not kept in active, so stoppe cannot cut it, and later volume changes do
  // not reach it.
  KlangStreamPtr play = klangVolume(s, klangStreamer(klangBufferOf(s)));
  klangSpeaker()->play(std::move(play));
  return 0;
}

extern "C" int64_t tolvo_klang_spiele_datei(uintptr_t pfadH) {
  rtEnter();
  // tolvo_klang_lade returns 0 for a file that cannot be loaded, so nothing is played.
  int64_t id = tolvo_klang_lade(pfadH);
  if (id != 0) tolvo_klang_spiele(id);
  return 0;
}

extern "C" int64_t tolvo_klang_spiele_schleife(int64_t h) {
  rtEnter();
  KlangSound *s = klangGet(h);
  if (s == nullptr || !ensureSpeaker()) return 0;
  KlangBufferPtr buf = klangBufferOf(s);
  // The loop is formed at the file's rate, so its seam is sample-exact before resampling.
  KlangStreamPtr loop = klangLoop(klangBufferStream(buf, 0, buf->frames()));
  // If no loop can be formed, nothing is played.
  if (!loop) return 0;
  if (buf->format().rate != klangSampleRate)
    loop = klangResample(loop, buf->format().rate, klangSampleRate);
  std::shared_ptr<KlangGain> gain = klangVolume(s, std::move(loop));
  // The control wraps the gain so that stoppe can detach the loop while the output still holds the
  // control.
  auto ctrl = std::make_shared<KlangCtrl>(gain);
  {
    std::lock_guard<std::mutex> lock(klangMu);
    s->active.push_back(ctrl);
    s->activeVols.push_back(gain);
  }
  klangSpeaker()->play(ctrl);
  return 0;
}

extern "C" int64_t tolvo_klang_stoppe(int64_t h) {
  rtEnter();
  KlangSound *s = klangGet(h);
  if (s == nullptr) return 0;
  std::vector<std::shared_ptr<KlangCtrl>> taken;
  {
    std::lock_guard<std::mutex> lock(klangMu);
    // The swap leaves the sound's list empty. The taken loops are then detached outside klangMu.
    taken.swap(s->active);
    s->activeVols.clear();
  }
  KlangOutput *out = klangSpeaker();
  if (!taken.empty() && out != nullptr) {
    std::lock_guard<std::mutex> lock(out->lock());
    for (auto &c : taken) c->setInner(nullptr);
  }
  return 0;
}

extern "C" int64_t tolvo_klang_lautstärke(int64_t h, int64_t pct) {
  rtEnter();
  KlangSound *s = klangGet(h);
  if (s == nullptr) return 0;
  // Clamps the value: 150 becomes 100 and -3 becomes 0.
  pct = pct < 0 ? 0 : pct > 100 ? 100 : pct;
  std::vector<std::shared_ptr<KlangGain>> gains;
  {
    std::lock_guard<std::mutex> lock(klangMu);
    s->volumePct = pct;
    gains = s->activeVols;
    // Running music follows the new volume as well as the loops.
    if (s->musikVol) gains.push_back(s->musikVol);
  }
  KlangOutput *out = klangSpeaker();
  if (!gains.empty() && out != nullptr) {
    std::lock_guard<std::mutex> lock(out->lock());
    for (auto &g : gains) g->setPct(pct);
  }
  return 0;
}

// ---- Music ----------------------------------------------------------------------------

extern "C" int64_t tolvo_klang_musik_spiele(int64_t h, double startSek) {
  rtEnter();
  KlangSound *s = klangGet(h);
  if (s == nullptr) return 0;
  // Any earlier music stops first, even when the output is missing or the start lies past the end.
  klangStopMusik(s);
  if (!ensureSpeaker()) return 0;
  if (!(startSek >= 0)) startSek = 0;  // NaN like a negative start
  KlangBufferPtr buf = klangBufferOf(s);
  int64_t rate = buf->format().rate;
  int64_t n = buf->frames();
  // Compared as a double first: a start too large for an integer is beyond the end as well.
  double first = std::trunc(startSek * static_cast<double>(rate));
  // A start at or past the last frame plays nothing, and musikCounter stays empty.
  if (first >= static_cast<double>(n)) return 0;
  KlangStreamPtr music = klangBufferStream(buf, static_cast<int64_t>(first), n);
  if (rate != klangSampleRate) music = klangResample(music, rate, klangSampleRate);
  auto counter = std::make_shared<KlangCounter>(
      music, static_cast<int64_t>(std::trunc(startSek * static_cast<double>(klangSampleRate))));
  std::shared_ptr<KlangGain> gain = klangVolume(s, counter);
  auto ctrl = std::make_shared<KlangCtrl>(gain);
  {
    std::lock_guard<std::mutex> lock(klangMu);
    s->musikCtrl = ctrl;
    s->musikCounter = counter;
    s->musikVol = gain;
  }
  klangSpeaker()->play(ctrl);
  return 0;
}

extern "C" double tolvo_klang_musik_position(int64_t h) {
  rtEnter();
  KlangSound *s = klangGet(h);
  if (s == nullptr) return 0.0;
  std::shared_ptr<KlangCounter> counter;
  {
    std::lock_guard<std::mutex> lock(klangMu);
    counter = s->musikCounter;
  }
  if (!counter) return 0.0;
  // Counted output frames divided by the output rate give seconds.
  return static_cast<double>(counter->pos.load()) / static_cast<double>(klangSampleRate);
}

extern "C" int64_t tolvo_klang_musik_pause(int64_t h, int8_t an) {
  rtEnter();
  KlangSound *s = klangGet(h);
  if (s == nullptr) return 0;
  std::shared_ptr<KlangCtrl> ctrl;
  {
    std::lock_guard<std::mutex> lock(klangMu);
    ctrl = s->musikCtrl;
  }
  KlangOutput *out = klangSpeaker();
  if (ctrl && out != nullptr) {
    std::lock_guard<std::mutex> lock(out->lock());
    // A nonzero value for an pauses the music, and 0 resumes it.
    ctrl->setPaused(an != 0);
  }
  return 0;
}

extern "C" int64_t tolvo_klang_musik_läuft(int64_t h) {
  rtEnter();
  KlangSound *s = klangGet(h);
  if (s == nullptr) return 0;
  std::shared_ptr<KlangCounter> counter;
  {
    std::lock_guard<std::mutex> lock(klangMu);
    counter = s->musikCounter;
  }
  // Paused music counts as running. It stops counting only when the counter reaches its end, or
  // after musik_stoppe or when a start is at or past the end.
  return counter && !counter->end.load() ? 1 : 0;
}

extern "C" int64_t tolvo_klang_musik_stoppe(int64_t h) {
  rtEnter();
  KlangSound *s = klangGet(h);
  if (s != nullptr) klangStopMusik(s);
  return 0;
}

// ---- Reading sound files --------------------------------------------------------------

extern "C" uintptr_t tolvo_klang_lese_samples(uintptr_t pfadH, int64_t line, int64_t col) {
  rtEnter();
  std::string path(lookupString(pfadH));
  std::string err;
  // Loads and caches the file without starting the output, unlike tolvo_klang_lade.
  KlangBufferPtr buf = klangBufferFor(path, err);
  if (!buf) {
    // Out of memory gets its own message, without the path.
    if (err == klangOutOfMemory) raiseError("klang.lese_samples: Speicher erschöpft", line, col);
    else raiseErrorf(line, col, "klang.lese_samples: {} nicht ladbar ({})", quoteText(path), err);
    return 0;
  }
  int64_t n = buf->frames();
  tolvoListObj *list;
  uintptr_t listH = allocTypedList(listElemKomma, n, &list);
  if (listH == 0) {
    raiseError("klang.lese_samples: Speicher erschöpft", line, col);
    return 0;
  }
  uint64_t *slots = list->dataPtr;
  auto view = klangBufferStream(buf, 0, n);
  KlangFrame chunk[512];
  int64_t i = 0;
  bool more = true;
  // Reads 512 frames at a time. Each sample is the mean of its two channels: 0.2 and 0.4 give 0.3.
  while (i < n && more) {
    int64_t k = view->fill(chunk, 512, &more);
    for (int64_t j = 0; j < k && i < n; ++j, ++i) {
      double v = (chunk[j].l + chunk[j].r) * 0.5;
      // The slot holds the double's bits, as a Komma list expects.
      std::memcpy(&slots[i], &v, 8);
    }
    // A fill that yields nothing ends the loop, so a stream that stops early cannot spin forever.
    if (k == 0) break;
  }
  // Slots the stream did not fill are set to 0.0.
  for (; i < n; ++i) slots[i] = 0;  // the bits of 0.0
  return reinterpret_cast<uintptr_t>(list);
}

extern "C" int64_t tolvo_klang_lese_abtastrate(uintptr_t pfadH, int64_t line, int64_t col) {
  rtEnter();
  std::string path(lookupString(pfadH));
  std::string err;
  KlangBufferPtr buf = klangBufferFor(path, err);
  if (!buf) {
    if (err == klangOutOfMemory) raiseError("klang.lese_abtastrate: Speicher erschöpft", line, col);
    else
      raiseErrorf(line, col, "klang.lese_abtastrate: {} nicht ladbar ({})", quoteText(path), err);
    return 0;
  }
  // This is the file's own rate, not the output's rate that playback resamples to.
  return buf->format().rate;
}
