// Random numbers: one process-wide PCG-DXSM generator behind a mutex, seeded from the system's
// random source unless the program seeds it, and the draws of the zufall module.
//
// The generator must match the published PCG-DXSM step bit for bit, so that a seeded program
// draws the same sequence everywhere. Every draw holds the mutex only for the generator
// arithmetic; validation comes before it, record making after it.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/random.h>
#include <unistd.h>

#include "core/dezimal_intern.h"
#include "core/listmap.h"
#include "core/rt.h"
#include "tolvo/zufall.h"

namespace {
using u128 = unsigned __int128;

constexpr u128 zufallMul = (u128{0x2360ED051FC65DA4ULL} << 64) | 0x4385DF649FCCF645ULL;
constexpr u128 zufallInc = (u128{0x5851F42D4C957F2DULL} << 64) | 0x14057B7EF767814FULL;
constexpr uint64_t zufallCheapMul = 0xDA942042E4DD58B5ULL;
constexpr uint64_t zufallGoldenRatio = 0x9E3779B97F4A7C15ULL;

// zufallRng: 128 bits of state as hi·2^64 + lo; absent until the first draw or seeding.
struct ZufallRng {
  uint64_t hi;
  uint64_t lo;
};
std::mutex zufallRngMu;  // constant-initialised; guards everything below
bool zufallRngExists = false;
ZufallRng zufallRng;

// Fills buf from the system's random source; /dev/urandom and then the clock are fallbacks
// for kernels without getrandom.
void zufallSystemBytes(unsigned char *buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(buf + got, n - got, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r < 0 && errno != EINTR) {
      break;
    }
  }
  if (got == n) return;
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    while (got < n) {
      ssize_t r = read(fd, buf + got, n - got);
      if (r > 0) got += static_cast<size_t>(r);
      else if (r == 0 || errno != EINTR) break;
    }
    close(fd);
  }
  if (got == n) return;
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  uint64_t mix = static_cast<uint64_t>(ts.tv_sec) * 1000000007ULL ^
                 static_cast<uint64_t>(ts.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32);
  for (; got < n; ++got) {
    mix = mix * zufallCheapMul + zufallGoldenRatio;
    buf[got] = static_cast<unsigned char>(mix >> 56);
  }
}

void initZufallRngLocked() {
  uint64_t words[2];
  zufallSystemBytes(reinterpret_cast<unsigned char *>(words), sizeof words);
  zufallRng.hi = words[0];
  zufallRng.lo = words[1];
  zufallRngExists = true;
}

void ensureZufallRngLocked() {
  if (!zufallRngExists) initZufallRngLocked();
}

// One generator step: advance the LCG, then mix the new state into 64 output bits.
uint64_t zufallNextLocked() {
  u128 s = (u128{zufallRng.hi} << 64) | zufallRng.lo;
  s = s * zufallMul + zufallInc;
  zufallRng.hi = static_cast<uint64_t>(s >> 64);
  zufallRng.lo = static_cast<uint64_t>(s);
  uint64_t h = zufallRng.hi;
  h ^= h >> 32;
  h *= zufallCheapMul;
  h ^= h >> 48;
  h *= zufallRng.lo | 1;
  return h;
}

// Uniform in [0, n) for n ≥ 1, by multiply and reject (no modulo bias).
uint64_t zufallBelowLocked(uint64_t n) {
  if ((n & (n - 1)) == 0) return zufallNextLocked() & (n - 1);
  u128 m = u128{zufallNextLocked()} * n;
  uint64_t low = static_cast<uint64_t>(m);
  if (low < n) {
    uint64_t threshold = (0 - n) % n;  // (2^64 - n) mod n
    while (low < threshold) {
      m = u128{zufallNextLocked()} * n;
      low = static_cast<uint64_t>(m);
    }
  }
  return static_cast<uint64_t>(m >> 64);
}

double zufallDoubleLocked() {
  return static_cast<double>(zufallNextLocked() & ((uint64_t{1} << 53) - 1)) * 0x1p-53;
}

// Fisher-Yates from the end: n - 1 bounded draws.
void zufallShuffleLocked(std::vector<TypedItem> &items) {
  for (size_t i = items.size(); i > 1; --i) {
    size_t j = static_cast<size_t>(zufallBelowLocked(i));
    std::swap(items[i - 1], items[j]);
  }
}

// The list's slots as handles; slots of value kinds read as null handles.
std::vector<TypedItem> zufallHandleSlots(uintptr_t h) {
  std::vector<TypedItem> items;
  int64_t n = listLen(h);
  if (n <= 0) return items;
  items.reserve(static_cast<size_t>(n));
  bool handles = listKind(h) == listElemHandle;
  const uint64_t *slots = listObj(h)->dataPtr;
  for (int64_t i = 0; i < n; ++i) items.push_back(TypedItem::handle(handles ? slots[i] : 0));
  return items;
}
}  // namespace

extern "C" double tolvo_zufall_zahl(void) {
  rtEnter();
  std::lock_guard<std::mutex> lock(zufallRngMu);
  ensureZufallRngLocked();
  return zufallDoubleLocked();
}

extern "C" int64_t tolvo_zufall_ganz(int64_t mn, int64_t mx, int64_t line, int64_t col) {
  rtEnter();
  if (mx < mn) {
    raiseErrorf(line, col, "zufall.ganz: min ({}) > max ({})", mn, mx);
    return 0;
  }
  // In unsigned arithmetic the span never overflows; only the whole 64-bit range has a count
  // (2^64) that the bounded draw cannot take, and there one output is already uniform.
  uint64_t span = static_cast<uint64_t>(mx) - static_cast<uint64_t>(mn);
  uint64_t offset;
  {
    std::lock_guard<std::mutex> lock(zufallRngMu);
    ensureZufallRngLocked();
    offset = span == UINT64_MAX ? zufallNextLocked() : zufallBelowLocked(span + 1);
  }
  return static_cast<int64_t>(static_cast<uint64_t>(mn) + offset);
}

extern "C" int64_t tolvo_zufall_setze_saat(int64_t seed) {
  rtEnter();
  std::lock_guard<std::mutex> lock(zufallRngMu);
  zufallRng.hi = static_cast<uint64_t>(seed);
  zufallRng.lo = static_cast<uint64_t>(seed) ^ zufallGoldenRatio;
  zufallRngExists = true;
  return 0;
}

extern "C" uintptr_t tolvo_zufall_element(uintptr_t listH, int64_t line, int64_t col) {
  rtEnter();
  int64_t n = listLen(listH);
  if (n <= 0) {
    raiseError("zufall.element: Liste ist leer", line, col);
    return 0;
  }
  uint64_t i;
  {
    std::lock_guard<std::mutex> lock(zufallRngMu);
    ensureZufallRngLocked();
    i = zufallBelowLocked(static_cast<uint64_t>(n));
  }
  return listKind(listH) == listElemHandle ? static_cast<uintptr_t>(listObj(listH)->dataPtr[i]) : 0;
}

extern "C" uintptr_t tolvo_zufall_gemischt(uintptr_t listH) {
  rtEnter();
  std::vector<TypedItem> items = zufallHandleSlots(listH);
  if (items.size() > 1) {
    std::lock_guard<std::mutex> lock(zufallRngMu);
    ensureZufallRngLocked();
    zufallShuffleLocked(items);
  }
  uintptr_t result = registerList(items);
  // Until the result holds them, the elements are reachable only through the input list.
  keepReachable(listH);
  return result;
}

extern "C" void tolvo_zufall_mische(uintptr_t listH) {
  rtEnter();
  if (listH == 0) return;
  std::vector<TypedItem> items = zufallHandleSlots(listH);
  if (items.size() > 1) {
    std::lock_guard<std::mutex> lock(zufallRngMu);
    ensureZufallRngLocked();
    zufallShuffleLocked(items);
  }
  // The old slot array keeps the handles reachable until the new one is in place.
  updateList(listH, items);
}

extern "C" uintptr_t tolvo_zufall_dezimal(uintptr_t minH, uintptr_t maxH, int64_t line,
                                          int64_t col) {
  rtEnter();
  Dezimal mn, mx, u;
  dezimalInit(&mn);
  dezimalInit(&mx);
  dezimalInit(&u);
  lookupDezimal(minH, &mn);
  lookupDezimal(maxH, &mx);
  uintptr_t h = 0;
  if (dezimalCompare(&mn, &mx) > 0) {
    raiseError("zufall.dezimal: min > max", line, col);
  } else {
    double draw;
    {
      std::lock_guard<std::mutex> lock(zufallRngMu);
      ensureZufallRngLocked();
      draw = zufallDoubleLocked();
    }
    // min + (max - min) × u, exactly, with u as the shortest decimal of the drawn double.
    dezimalFromKommaShortest(draw, &u);
    dezimalSub(&mx, &mx, &mn);
    dezimalMul(&mx, &mx, &u);
    dezimalAdd(&mx, &mn, &mx);
    h = registerDezimal(&mx);
  }
  dezimalClear(&mn);
  dezimalClear(&mx);
  dezimalClear(&u);
  return h;
}
