// Helpers of the image tests: a scratch folder, ImageMagick as the independent tool that makes
// and reads files, and images filled from byte tables.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <array>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/listmap.h"
#include "core/rt.h"
#include "media/bild.h"
#include "testutil.h"

namespace bt {

// A fresh folder under TOLVO_TEST_TMP (or the system's temp folder).
inline std::string scratch() {
  const char *base = std::getenv("TOLVO_TEST_TMP");
  std::string tmpl = std::string(base != nullptr && *base ? base : "/tmp") + "/bild-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  return tmpl;
}

// Runs a shell command; true on exit status 0.
inline bool sh(const std::string &cmd) { return std::system((cmd + " 2>/dev/null").c_str()) == 0; }

inline std::string slurp(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline void spill(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
}

inline bool exists(const std::string &path) { return std::ifstream(path).good(); }

// Straight RGBA bytes, rows top to bottom.
struct Pixels {
  int w = 0, h = 0;
  std::vector<uint8_t> rgba;
};

// A PAM file with straight alpha, which ImageMagick reads exactly.
inline void writePam(const std::string &path, const Pixels &p) {
  std::string s = "P7\nWIDTH " + std::to_string(p.w) + "\nHEIGHT " + std::to_string(p.h) +
                  "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  s.append(reinterpret_cast<const char *>(p.rgba.data()), p.rgba.size());
  spill(path, s);
}

// The first frame of a file as ImageMagick reads it: straight RGBA, 8 bits.
inline Pixels readWithTool(const std::string &path, int w, int h) {
  std::string raw = path + ".raw";
  Pixels p;
  if (!sh("convert '" + path + "[0]' -depth 8 rgba:'" + raw + "'")) return p;
  std::string b = slurp(raw);
  p.w = w, p.h = h;
  p.rgba.assign(b.begin(), b.end());
  return p;
}

// An image of the module with the given straight pixels, stored premultiplied.
inline int64_t imageOf(const Pixels &p) {
  int64_t id = tolvo_bild_neu(p.w, p.h, 1, 1);
  BildImage *img = bildGet(id);
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    uint8_t a = p.rgba[i + 3];
    for (int c = 0; c < 3; ++c) img->pix[i + c] = bildPremul(p.rgba[i + c], a);
    img->pix[i + 3] = a;
  }
  return id;
}

// The stored bytes of an image.
inline std::vector<uint8_t> stored(int64_t id) {
  BildImage *img = bildGet(id);
  if (img == nullptr) return {};
  return std::vector<uint8_t>(img->pix, img->pix + img->width * img->height * 4);
}

// Straight pixels premultiplied, as the module stores them.
inline std::vector<uint8_t> premultiplied(const Pixels &p) {
  std::vector<uint8_t> v = p.rgba;
  for (size_t i = 0; i < v.size(); i += 4)
    for (int c = 0; c < 3; ++c) v[i + c] = bildPremul(v[i + c], v[i + 3]);
  return v;
}

// Largest difference of two byte tables of the same length (255 when the lengths differ).
inline int maxDiff(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
  if (a.size() != b.size()) return 255;
  int m = 0;
  for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(int(a[i]) - int(b[i])));
  return m;
}

// A boxed value holding a Ganz (tag 8, InnerTag 1 at offset 4, the integer at 8).
inline uintptr_t boxedGanz(int64_t v) {
  auto *p = static_cast<uint8_t *>(gcAllocScanned(72));
  *reinterpret_cast<uint32_t *>(p) = tolvoTagWert;
  p[4] = 1;
  std::memcpy(p + 8, &v, 8);
  return reinterpret_cast<uintptr_t>(p);
}

inline uintptr_t ganzList(const std::vector<int64_t> &v) {
  std::vector<TypedItem> items;
  for (int64_t x : v) items.push_back(TypedItem::ganz(x));
  return registerList(items);
}

}  // namespace bt
