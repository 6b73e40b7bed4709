// Helpers over plain strings that the text, file, regex and path modules share: grapheme
// clusters, NFC, UTF-8 validity and line splitting (the cluster walk and White_Space are
// core's).
// No records are made here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.h"

// Byte offsets of every cluster start, followed by s.size().
std::vector<size_t> textGraphemeBounds(std::string_view s);
std::vector<std::string_view> textGraphemes(std::string_view s);
// The cluster at idx; false for idx < 0 and idx >= count.
bool textGraphemeAt(std::string_view s, int64_t idx, std::string_view *out);
// Clusters start..end inclusive; false when start < 0 or end < start; empty and true when
// start lies beyond the last cluster.
bool textGraphemeSlice(std::string_view s, int64_t start, int64_t end, std::string_view *out);
// 0 for offsets <= 0, else the smallest k whose first k clusters cover byteOffset bytes.
int64_t textByteIndexToGraphemeIndex(std::string_view s, int64_t byteOffset);

// Unicode Normalization Form C; bytes that are not valid UTF-8 pass through unchanged and
// nothing composes across them.
std::string textNfc(std::string_view s);
// True when s is already its own NFC form, decided cheaply (may answer false for NFC texts).
bool textNfcTrivially(std::string_view s);
// The NFC form of s for reading while s lives: s itself when it is trivially in the form, so
// that searching a text already in NFC copies nothing.
class NfcView {
 public:
  explicit NfcView(std::string_view s) : view_(s) {
    if (!textNfcTrivially(s)) {
      own_ = textNfc(s);
      view_ = own_;
    }
  }
  NfcView(const NfcView &) = delete;
  NfcView &operator=(const NfcView &) = delete;
  std::string_view view() const { return view_; }

 private:
  std::string own_;
  std::string_view view_;
};

// Drops clusters from one end while they equal (bytes) one of the set's clusters.
std::string_view trimGraphemesSide(std::string_view s, const std::vector<std::string_view> &set,
                                   bool fromLeft);

bool textValidUtf8(std::string_view s);
// Lines (one final line end dropped, CR LF read as LF, split at LF; "" gives no lines), piece
// by piece: appends a new text to the handle list for every line of the piece that ends in LF
// (a CR right before the LF dropped) and returns the bytes used, up to and including the last
// LF. What is left is the start of the next line, or, at the end of the whole text, its last
// line when it is not empty.
size_t textAppendEndedLines(uintptr_t list, std::string_view piece);
