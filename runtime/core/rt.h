// Internal interface of the runtime: record making and reading, the collector, raising,
// and the shared text forms every module uses in its results and messages.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "tolvo/records.h"

// ---- Load-time initialisation -------------------------------------------------------------

// Every export calls rtEnter() first: it returns at once once the load-time constructor has
// finished, and waits for it otherwise (a call from another library's constructor).
extern std::atomic<bool> rtReady;
void rtWaitSlow();
inline void rtEnter() {
  if (!rtReady.load(std::memory_order_acquire)) rtWaitSlow();
}

// A module that must make its registries or tables at load defines its initialiser with
// TOLVO_LOAD_INIT(name) { ... }. These run inside the library's load-time constructor phase,
// after the core's own start and before rtReady is set; they must not allocate records.
// Registries made here are heap objects behind plain pointers (never namespace-scope objects
// with constructors, which would run later and undo the work).
#define TOLVO_LOAD_INIT(name) __attribute__((constructor(150))) static void name()

// ---- Collector ----------------------------------------------------------------------------

// Also called before the runtime starts any thread: switching incremental mode on while a
// thread of ours already runs faults (compiled code may have started the collector itself).
void gcInitOnce();
// Scanned, zero-filled block. The three allocations throw std::bad_alloc when the collector
// has no memory: the call then ends at the library's boundary (core/boundary.h) with its
// neutral result, whatever it had made so far, so that no result is ever returned half made.
void *gcAllocScanned(size_t n);
// Unscanned block, not zero-filled.
void *gcAllocAtomic(size_t n);
// Scanned block the collector never reclaims.
void *gcAllocUncollectable(size_t n);
// The same two kinds as null when there is no memory, for the few that must go on without it.
void *gcAllocScannedOrNull(size_t n) noexcept;
void *gcAllocAtomicOrNull(size_t n) noexcept;
// Tests only: the nth collector allocation from now on (1 is the next) fails, and with
// `persistent` every one after it too; 0 ends the failing. True while the failure is still
// ahead (not reached yet).
void gcTestFailAllocation(int64_t nth, bool persistent = false);
bool gcTestFailureAhead();
// Returns a block from gcAllocScanned or gcAllocAtomic at once; only for private scratch that
// nothing else can reach, so large working copies do not bring the next collection closer.
void gcFree(void *p);
// True when p points into the collected heap (also into a free block or inside a record).
bool gcIsHeapPtr(const void *p);

// Exact test that h is a record: the start of an allocated collector block of at least
// minBytes, never a pointer into a free block, inside a record or outside the heap. What the
// collector says about a 4 KiB page (which record starts lie in it, and their size) is kept per
// thread. A page's block changes only when the collector frees blocks (in a collection step:
// lazy sweeping afterwards only refills blocks, it never frees or reshapes one) or on an
// explicit free; those forget what every cache knew about the pages concerned. So the usual
// case is one probe, inline.
struct alignas(64) GcPageStarts {
  // The page's address, or noPage. A probe compares it with h's page and h's low four bits, so
  // an unaligned h and an empty entry never match. widePage is the same key when the page's
  // records have at least wideBytes (a boxed value's size), so that test needs no size compare.
  uintptr_t page;
  uintptr_t widePage;
  size_t size;
  uint64_t starts[4];  // one bit per 16-byte granule of the page
};
struct GcStartCache {
  static constexpr uintptr_t pageBytes = 4096;
  static constexpr uintptr_t noPage = ~uintptr_t{0};
  static constexpr size_t wideBytes = 72;
  static constexpr size_t entries = 2048;
  GcPageStarts pages[entries];
  GcStartCache() { forgetAll(); }
  // All zero: an entry for page 0 with no record start, so that it knows no handle either.
  struct Empty {};
  constexpr explicit GcStartCache(Empty) : pages{} {}
  void forgetAll() {
    for (GcPageStarts &e : pages) e.page = e.widePage = noPage;
  }
  static size_t indexOf(uintptr_t h) { return (h / pageBytes) & (entries - 1); }
  static uintptr_t keyOf(uintptr_t h) { return h & ~(pageBytes - 16); }
};
static_assert(sizeof(GcPageStarts) == 64, "one cache line per page");
// Every thread starts with the empty cache, so that a probe needs no test for one; its first
// slow probe makes the thread's own.
extern GcStartCache gcNoStartCache;
extern __thread GcStartCache *gcStartCache __attribute__((tls_model("initial-exec")));
bool gcIsRecordStartSlow(uintptr_t h, size_t minBytes);
// True when the cache already knows h for a record start of at least minBytes; false says
// nothing.
inline bool gcKnownRecordStart(uintptr_t h, size_t minBytes) {
  const GcStartCache *c = gcStartCache;
  const GcPageStarts &e = c->pages[GcStartCache::indexOf(h)];
  uintptr_t key = GcStartCache::keyOf(h);
  bool known =
      minBytes == GcStartCache::wideBytes ? e.widePage == key : e.page == key && e.size >= minBytes;
  unsigned g = static_cast<unsigned>(h >> 4) % (GcStartCache::pageBytes / 16);
  return known && ((e.starts[g / 64] >> (g % 64)) & 1) != 0;
}
inline bool gcIsRecordStart(uintptr_t h, size_t minBytes) {
  return gcKnownRecordStart(h, minBytes) || gcIsRecordStartSlow(h, minBytes);
}

// The pin cell keeps one list or map under construction reachable. Always a pair; no nesting.
// Taken through GcPinScope, so that a failed allocation inside leaves the pin's lock free.
void gcPin(uintptr_t address);
void gcUnpin();
// Never alive while compiled code runs (it may leave by longjmp).
class GcPinScope {
 public:
  explicit GcPinScope(uintptr_t address) { gcPin(address); }
  ~GcPinScope() { gcUnpin(); }
  GcPinScope(const GcPinScope &) = delete;
  GcPinScope &operator=(const GcPinScope &) = delete;
};

// Holds the collector off for its scope while a result grows record by record: everything made
// meanwhile is part of it, so a collection would find almost nothing to free, while each one
// write-protects the pages still being filled. It ends on every way out of the scope; pauses
// may nest. The stress build keeps collecting, to show that every new record is reachable all
// the same. Never alive while compiled code runs (it may leave by longjmp).
class GcBuildPause {
 public:
  explicit GcBuildPause(bool on = true);
  ~GcBuildPause();
  GcBuildPause(const GcBuildPause &) = delete;
  GcBuildPause &operator=(const GcBuildPause &) = delete;

 private:
  bool on_;
};

void emitGcStatsIfEnabled();

// ---- Records ------------------------------------------------------------------------------

inline uint32_t recordTag(uintptr_t h) { return *reinterpret_cast<const uint32_t *>(h); }

uintptr_t registerString(std::string_view bytes);
uintptr_t registerBytes(std::string_view bytes);
// A text record of n bytes whose content the caller fills at once (no other allocation first).
uintptr_t registerStringUninit(int64_t n, char **out);
uintptr_t registerBytesUninit(int64_t n, char **out);
// Largest record we try to make: the machine's memory. Beyond it an allocation would either
// fail without a message or be overcommitted and fault later.
int64_t maxRecordBytes();

// View of a text or byte string; 0 reads as empty. Valid while the record lives.
inline std::string_view lookupString(uintptr_t h) {
  if (h == 0) return {};
  auto *r = reinterpret_cast<const tolvoBytesObj *>(h);
  return {reinterpret_cast<const char *>(r->bytes), static_cast<size_t>(r->len)};
}
inline std::string_view lookupBytes(uintptr_t h) { return lookupString(h); }

inline antwortPayload *lookupAntwort(uintptr_t h) { return reinterpret_cast<antwortPayload *>(h); }
uintptr_t registerAntwort(const antwortPayload &payload);

// An instant: seconds since 0001-01-01 00:00:00 UTC, nanoseconds, and the zone.
struct ZeitInstant {
  int64_t seconds = 0;
  int32_t nanos = 0;
  int32_t offsetSeconds = 0;  // east of UTC
  bool utc = true;            // stored with the UTC marker
};
// Seconds between 0001-01-01 and 1970-01-01.
constexpr int64_t zeitUnixEpochSeconds = 62135596800LL;
uintptr_t registerZeit(const ZeitInstant &t);
ZeitInstant lookupZeit(uintptr_t h);

// The calendar (proleptic Gregorian) in 64-bit day counts: std::chrono's year ends at 32767,
// and time records reach far beyond.
// Date and time of day of an instant in its own offset; weekday 1 (Monday) to 7 (Sunday).
struct ZeitFelder {
  int64_t year;
  int month, day, hour, minute, second, weekday;
};
ZeitFelder zeitFelder(const ZeitInstant &t);
// Days since 1970-01-01 to the civil date and back.
void zeitCivilFromDays(int64_t days, int64_t *y, unsigned *m, unsigned *d);
__int128 zeitDaysFromCivil(int64_t y, unsigned m, unsigned d);
int zeitDaysInMonth(int64_t year, int month);
// Seconds since 0001-01-01 of a civil date and time in UTC; wraps (no defined result) when
// the year is too far out for a 64-bit count.
int64_t zeitSecondsOfCivil(int64_t y, int month, int day, int64_t hour, int64_t minute,
                           int64_t second);

// Keeps the given handles alive in the calling frame up to this point: the collector scans the
// stack and registers, so a handle still to be used there stays reachable while the frame
// allocates, even when its only other copy (or a view into it) sits in the runtime's own memory.
inline void keepReachableOne(uintptr_t h) { asm volatile("" : : "g"(h) : "memory"); }
template <typename... H>
inline void keepReachable(H... h) {
  (keepReachableOne(h), ...);
}

// ---- Errors -------------------------------------------------------------------------------

// 0 when the collector has no memory for it.
uintptr_t buildFehlerInstance(std::string_view message, int64_t line, int64_t col);
void setThrown(uintptr_t handle);
// The raising convention: build the error instance at the position and make it pending. Without
// memory for it, the error is raised all the same from the record made ahead of time.
void raiseError(std::string_view message, int64_t line, int64_t col);
// Raises from the record made ahead of time (the message cut to its room of 256 bytes), so
// that it needs no memory; made again right after. Only when none could be made does it try
// the ordinary way, and only when that fails too is the error raised without a handle.
void raiseErrorFromSpare(std::string_view message, int64_t line, int64_t col) noexcept;
// Makes the record ahead of time if there is none; at the collector's start and after each use.
void fehlerReadySpare() noexcept;
template <typename... Args>
void raiseErrorf(int64_t line, int64_t col, fmt::format_string<Args...> f, Args &&...args) {
  raiseError(fmt::format(f, std::forward<Args>(args)...), line, col);
}
// True when h is an error instance (non-null, in the heap, tag 100).
bool isFehlerInstance(uintptr_t h);

// "op path: reason" of a failed system call, reason lower-cased from strerrordesc_np.
std::string systemErrorText(std::string_view op, std::string_view path, int err);
std::string systemReason(int err);

// strtod in the C locale, whatever locale the process has set; errno as strtod leaves it.
double strtodC(const char *s, char **end = nullptr);

// ---- Environment --------------------------------------------------------------------------

// Every read and change of the process environment the runtime makes goes through these: the
// C library's getenv may crash when another thread changes the environment at the same time.
// Names keep their case; a name that is empty or holds a NUL byte is never set.

// False when the variable is not set; value may be null.
bool envGet(std::string_view name, std::string *value);
// True when the variable is set to exactly "1".
bool envIsOne(std::string_view name);
// Sets the variable for the whole process: 0, or the errno of the refusal (EINVAL for a name
// with "=" or a NUL byte, or a value with a NUL byte).
int envSet(std::string_view name, std::string_view value);
// Removes the variable; failures are ignored.
void envUnset(std::string_view name);
// The entries ("NAME=value", and whatever else the process holds) in the system's order.
std::vector<std::string> envEntries();

// Held around a library call that reads the environment itself (zone files, the sound device,
// a child's program search): no change can happen meanwhile. Never hold it while compiled code
// runs, and take no other lock of the runtime inside it.
void envLockRead();
void envUnlockRead();
struct EnvReadLock {
  EnvReadLock() { envLockRead(); }
  ~EnvReadLock() { envUnlockRead(); }
  EnvReadLock(const EnvReadLock &) = delete;
  EnvReadLock &operator=(const EnvReadLock &) = delete;
};

// A copy of the environment for a child process, taken under the lock: envp() stays valid and
// unchanged while the block lives, whatever the program sets meanwhile.
class EnvBlock {
 public:
  EnvBlock();
  char **envp() { return ptrs_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char *> ptrs_;
};

// ---- Text forms ---------------------------------------------------------------------------

// Print form of a double ("NaN", "+Inf", "3.0", "1e+20").
std::string formatKommaElement(double x);
// Shortest round-trip form in the style of %g ("2", "1e+06", "-0").
std::string formatKommaShortest(double x);
// Appends the shortest form; returns the number of bytes written (at most 32) into buf.
int formatKommaShortestTo(char *buf, double x);
// The quoted form: double quotes, escapes for quotes, backslashes and non-printables.
std::string quoteText(std::string_view s);
void appendQuoted(std::string &out, std::string_view s);
// Display form inside boxed values: like the print form but the +-9.2e18 bound is included.
std::string formatKommaForDisplay(double x);
// "bytes(00ff)" or "bytes(<16 bytes>… N bytes)".
std::string formatBytesForDisplay(std::string_view b);
// RFC 3339 at whole seconds in the stored zone.
std::string formatZeit(uintptr_t h);

// Writes the whole buffer to a file descriptor in one write where possible; errors ignored.
void writeAllFd(int fd, std::string_view s);
// Writes s and a newline to stdout as one write.
void printLine(std::string_view s);

// ---- UTF-8 --------------------------------------------------------------------------------

// Decodes one code point at s[i]; an invalid byte gives U+FFFD with length 1.
struct Utf8Char {
  int32_t cp;
  int len;
  bool valid;
};
// Inline: it is the inner step of every text loop.
inline Utf8Char utf8Decode(std::string_view s, size_t i) {
  const auto *p = reinterpret_cast<const unsigned char *>(s.data());
  size_t n = s.size();
  unsigned char c = p[i];
  if (c < 0x80) return {c, 1, true};
  if (c >= 0xC2 && c <= 0xDF) {
    if (i + 1 < n && (p[i + 1] & 0xC0) == 0x80)
      return {((c & 0x1F) << 6) | (p[i + 1] & 0x3F), 2, true};
  } else if (c >= 0xE0 && c <= 0xEF) {
    if (i + 2 < n) {
      unsigned char b1 = p[i + 1], b2 = p[i + 2];
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && !(c == 0xE0 && b1 < 0xA0) &&
          !(c == 0xED && b1 >= 0xA0))
        return {((c & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F), 3, true};
    }
  } else if (c >= 0xF0 && c <= 0xF4) {
    if (i + 3 < n) {
      unsigned char b1 = p[i + 1], b2 = p[i + 2], b3 = p[i + 3];
      if ((b1 & 0xC0) == 0x80 && (b2 & 0xC0) == 0x80 && (b3 & 0xC0) == 0x80 &&
          !(c == 0xF0 && b1 < 0x90) && !(c == 0xF4 && b1 >= 0x90))
        return {((c & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F), 4,
                true};
    }
  }
  return {0xFFFD, 1, false};
}
void utf8Append(std::string &out, int32_t cp);
// Number of extended grapheme clusters.
int64_t graphemeCount(std::string_view s);
// Walks the extended grapheme clusters of a string; next() returns the byte offset where the
// next cluster starts (s.size() after the last one).
class GraphemeCursor {
 public:
  explicit GraphemeCursor(std::string_view s) : s_(s) {}
  bool done() const { return pos_ >= s_.size(); }
  size_t pos() const { return pos_; }
  size_t next();

 private:
  std::string_view s_;
  size_t pos_ = 0;
  int32_t prev_ = -1;  // code point at pos_ once read, -1 before the first
  int32_t state_ = 0;  // the segmenter's state
  int curLen_ = 0;     // byte length of the code point at pos_
};
// What ß becomes in upper case: the text functions keep it (Unicode's simple mapping has
// none), while shortcut keys take the capital sharp s.
enum class SharpS { keep, capital };
// Simple one-to-one case mapping of every code point; invalid bytes become U+FFFD.
std::string utf8MapCase(std::string_view s, bool upper, SharpS sharpS = SharpS::keep);
// The White_Space property.
bool utf8IsWhiteSpace(int32_t cp);
// Drops White_Space code points from the chosen ends; invalid bytes are no white space.
std::string_view utf8TrimWhiteSpace(std::string_view s, bool left = true, bool right = true);
// Drops ASCII white space (blank, tab, LF, VT, FF, CR) from both ends.
std::string_view asciiTrim(std::string_view s);

// ---- Whole files --------------------------------------------------------------------------

// Reads a whole file into plain malloc memory, never collector memory (with incremental
// collection a read() into a scanned block fails): appended at *data + *len, the block grown
// with realloc and its size kept in *cap; the caller frees it. A path holding a NUL byte names
// no file and fails to open with EINVAL. False with the failing step ("open" or "read") in *op
// and its errno in *err; the bytes read so far stay in the block.
bool fileReadAll(const std::string &path, char **data, size_t *len, size_t *cap, const char **op,
                 int *err);

// ---- Paths --------------------------------------------------------------------------------

// Lexical clean of a slash-separated path: no empty, "." or resolvable ".." elements; "" → ".".
std::string pathClean(std::string_view p);
// The folder part: everything up to and including the last "/", cleaned ("a" → ".").
std::string pathDir(std::string_view p);
// The folder part as written, not cleaned (symbolic links may make ".." mean another folder):
// everything before the last "/", "/" when that is the first byte, "." without one.
std::string_view pathParent(std::string_view p);
// Everything after the last "/" (all of p without one; "" when p ends in "/").
std::string_view pathLastName(std::string_view p);
// From the last "." of the last element on, dot included; "" when that element has none.
std::string_view pathExtension(std::string_view p);
// The current working folder; false with the system error text ("getcwd: reason") in detail.
bool pathWorkingDir(std::string *out, std::string *detail);
