// The bytes module: byte strings made from and turned into texts, integer lists, hexadecimal
// and base64, and read, cut, searched, compared and joined.
#include <cstring>

#include "core/listmap.h"
#include "text/graphem.h"
#include "text/kodierung.h"
#include "tolvo/bytes.h"

namespace {
// Copies b into a new bytes record. On failure kodierungAlloc has already raised with fn and the
// position, and 0 comes back.
uintptr_t bytesCopy(std::string_view b, const char *fn, int64_t line = 0, int64_t col = 0) {
  return kodierungCopy(tolvoTagBytes, b, fn, line, col);
}

std::string_view bytesSlot(const tolvoListObj *l, int64_t i) {
  return listSlotBytesOfTag(l, i, tolvoTagBytes);
}
}  // namespace

// ---- Making byte strings --------------------------------------------------------------------

extern "C" uintptr_t tolvo_bytes_von_text(uintptr_t s) {
  rtEnter();
  return bytesCopy(lookupString(s), "bytes.von_text");
}

extern "C" uintptr_t tolvo_bytes_von_ganzen(uintptr_t listH, int64_t line, int64_t col) {
  rtEnter();
  int64_t n = listLen(listH);
  // An empty list makes empty bytes without elemKind being read, so an empty list of any kind is
  // accepted.
  if (n == 0) return bytesCopy({}, "bytes.von_ganzen", line, col);
  const tolvoListObj *l = listObj(listH);
  // The list carries one element kind for all its elements, so a list of another kind is rejected
  // as a whole and reported at element 0.
  if (l->elemKind != listElemGanz) {
    raiseError("bytes.von_ganzen: Element 0 ist nicht ganz", line, col);
    return 0;
  }
  // Every value is checked before anything is made.
  for (int64_t i = 0; i < n; ++i) {
    // Only values above 255 raise here, and the first of them is named: [1, 300, 999] reports 300.
    if (l->dataPtr[i] > 255) {
      raiseErrorf(line, col, "bytes.von_ganzen: Wert {} ist außerhalb des Bereichs 0-255",
                  static_cast<int64_t>(l->dataPtr[i]));
      return 0;
    }
  }
  char *out;
  uintptr_t h = kodierungAlloc(tolvoTagBytes, n, &out, "bytes.von_ganzen", line, col);
  // kodierungAlloc has already raised when it returns 0.
  if (h == 0) return 0;
  for (int64_t i = 0; i < n; ++i) out[i] = static_cast<char>(l->dataPtr[i]);
  // Keeps the list reachable until its elements have been copied out through l.
  keepReachable(listH);
  return h;
}

extern "C" uintptr_t tolvo_bytes_aus_hex(uintptr_t s, int64_t line, int64_t col) {
  rtEnter();
  return kodierungAusHex(tolvoTagBytes, s, "bytes.aus_hex", line, col);
}

extern "C" uintptr_t tolvo_bytes_aus_base64(uintptr_t s, int64_t line, int64_t col) {
  rtEnter();
  return kodierungAusBase64(tolvoTagBytes, s, "bytes.aus_base64", line, col);
}

// ---- Converting -----------------------------------------------------------------------------

extern "C" uintptr_t tolvo_bytes_als_text(uintptr_t b, int64_t line, int64_t col) {
  rtEnter();
  std::string_view in = lookupBytes(b);
  // Invalid UTF-8 raises instead of making a text, and the message points the user at
  // als_text_oder.
  if (!textValidUtf8(in)) {
    raiseError(
        "bytes.als_text: dekodierte Bytes sind kein gültiges UTF-8 — nutze als_text_oder oder bleib bei Bytes",
        line, col);
    return 0;
  }
  return kodierungCopy(tolvoTagText, in, "bytes.als_text", line, col);
}

extern "C" uintptr_t tolvo_bytes_als_text_oder(uintptr_t b, uintptr_t def) {
  rtEnter();
  std::string_view in = lookupBytes(b);
  // When b is not valid UTF-8, def's text is copied instead; def itself is not checked.
  return kodierungCopy(tolvoTagText, textValidUtf8(in) ? in : lookupString(def),
                       "bytes.als_text_oder", 0, 0);
}

extern "C" uintptr_t tolvo_bytes_als_ganze(uintptr_t b) {
  rtEnter();
  std::string_view in = lookupBytes(b);
  // Empty bytes give a fresh list from listCreate rather than an empty typed list.
  if (in.empty()) return listCreate();
  int64_t n = static_cast<int64_t>(in.size());
  tolvoListObj *l = nullptr;
  // Counts above maxRecordBytes()/8 are refused before allocTypedList is asked. A refused count
  // and a failed allocation both leave h at 0 and raise the same error.
  uintptr_t h = n <= maxRecordBytes() / 8 ? allocTypedList(listElemGanz, n, &l) : 0;
  if (h == 0) {
    raiseError("bytes.als_ganze: Speicher erschöpft", 0, 0);
    return 0;
  }
  // Each byte is read unsigned, so 0xFF gives 255, not -1.
  for (int64_t i = 0; i < n; ++i) l->dataPtr[i] = static_cast<unsigned char>(in[i]);
  // Keeps b reachable until every byte has been read through the view in.
  keepReachable(b);
  return h;
}

extern "C" uintptr_t tolvo_bytes_als_hex(uintptr_t b) {
  rtEnter();
  return kodierungAlsHex(b, "bytes.als_hex");
}

extern "C" uintptr_t tolvo_bytes_als_base64(uintptr_t b) {
  rtEnter();
  return kodierungAlsBase64(b, "bytes.als_base64");
}

// ---- Reading, cutting, searching, comparing, joining ----------------------------------------

extern "C" int64_t tolvo_bytes_byte_bei(uintptr_t b, int64_t idx, int64_t line, int64_t col) {
  rtEnter();
  std::string_view in = lookupBytes(b);
  int64_t n = static_cast<int64_t>(in.size());
  // Negative indices count from the end: with n = 5, -1 gives 4 and -6 gives -1, which is out of
  // range.
  int64_t i = idx < 0 ? idx + n : idx;
  if (i >= 0 && i < n) return static_cast<unsigned char>(in[static_cast<size_t>(i)]);
  // The message differs for empty bytes. In either case 0 is returned after raising.
  if (n == 0) raiseErrorf(line, col, "bytes.byte_bei: Index {} außerhalb leerer Bytes", idx);
  else raiseErrorf(line, col, "bytes.byte_bei: Index {} außerhalb der Bytes der Länge {}", idx, n);
  return 0;
}

extern "C" uintptr_t tolvo_bytes_scheibe(uintptr_t b, int64_t startArg, int64_t endArg,
                                         int64_t line, int64_t col) {
  rtEnter();
  std::string_view in = lookupBytes(b);
  int64_t n = static_cast<int64_t>(in.size());
  // A negative bound counts from the end. end is exclusive and clamped to n, and start is clamped
  // to 0. With n = 5, (1, -1) gives bytes 1..3 and (-2, 99) gives bytes 3..4.
  int64_t end = endArg < 0 ? endArg + n : endArg;
  if (end > n) end = n;
  int64_t start = startArg < 0 ? startArg + n : startArg;
  if (start < 0) start = 0;
  // A start past n also lands here once end has been clamped: (7, 9) on 5 bytes raises, and so
  // does (4, 2).
  if (end < start) {
    raiseErrorf(line, col, "bytes.scheibe: start {} > ende {}", startArg, endArg);
    return 0;
  }
  uintptr_t h = bytesCopy(in.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)),
                          "bytes.scheibe", line, col);
  // Keeps b reachable until its bytes have been copied.
  keepReachable(b);
  return h;
}

extern "C" int8_t tolvo_bytes_enthält(uintptr_t a, uintptr_t sub) {
  rtEnter();
  std::string_view s = lookupBytes(a), t = lookupBytes(sub);
  // Empty bytes count as contained in any bytes, empty ones included.
  if (t.empty()) return 1;
  if (s.size() < t.size()) return 0;
  // memmem compares raw bytes with given lengths, so zero bytes on either side match like any
  // other byte.
  return memmem(s.data(), s.size(), t.data(), t.size()) != nullptr ? 1 : 0;
}

extern "C" int8_t tolvo_bytes_ist_gleich(uintptr_t a, uintptr_t b) {
  rtEnter();
  return lookupBytes(a) == lookupBytes(b) ? 1 : 0;
}

extern "C" uintptr_t tolvo_bytes_verkettet(uintptr_t listH) {
  rtEnter();
  int64_t n = listLen(listH), total = 0;
  const tolvoListObj *l = listObj(listH);
  // Sums the part lengths. On overflow total becomes -1 and the loop stops, so kodierungAlloc
  // refuses the size and raises out of memory.
  for (int64_t i = 0; i < n && total >= 0; ++i)
    if (__builtin_add_overflow(total, static_cast<int64_t>(bytesSlot(l, i).size()), &total))
      total = -1;
  char *out;
  uintptr_t h = kodierungAlloc(tolvoTagBytes, total, &out, "bytes.verkettet", 0, 0);
  if (h == 0) return 0;
  // Copies the parts in list order. memcpy returns its destination, which then steps past the
  // part. Empty parts are skipped, so their data pointer is never passed on.
  for (int64_t i = 0; i < n; ++i) {
    std::string_view part = bytesSlot(l, i);
    if (!part.empty())
      out = static_cast<char *>(std::memcpy(out, part.data(), part.size())) + part.size();
  }
  // Keeps the list reachable until every part has been copied out.
  keepReachable(listH);
  return h;
}
