// Makes Ravolin's assets at build time: the five sounds as 16-bit mono WAV files at 44100 Hz
// and the window icon as a 64 x 64 RGBA PNG. Everything is synthesised from fixed formulas and
// a fixed-seed noise source, so every build writes the same bytes.
//
//   ravolin_assets OUTDIR   writes OUTDIR/klaenge/{schuss,explosion,treffer,power,musik}.wav
//                           and OUTDIR/ravolin-logo.png
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr double pi = 3.14159265358979323846;

// ---- Sound ------------------------------------------------------------------------------------

// Noise from a 32-bit linear congruential generator with a fixed seed, in -1..1.
struct Noise {
  uint32_t state;
  explicit Noise(uint32_t seed) : state(seed) {}
  double next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / 8388608.0 - 1.0;
  }
};

using Samples = std::vector<double>;

void put16(std::string &out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string &out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

std::string wav(const Samples &s) {
  std::string out = "RIFF";
  uint32_t data = static_cast<uint32_t>(s.size() * 2);
  put32(out, 36 + data);
  out += "WAVEfmt ";
  put32(out, 16);
  put16(out, 1);  // PCM
  put16(out, 1);  // mono
  put32(out, rate);
  put32(out, rate * 2);
  put16(out, 2);
  put16(out, 16);
  out += "data";
  put32(out, data);
  for (double v : s) {
    double c = std::fmax(-1.0, std::fmin(1.0, v));
    auto q = static_cast<int16_t>(std::lrint(c * 32767.0));
    put16(out, static_cast<uint16_t>(q));
  }
  return out;
}

// Shot: a square-ish blip sweeping down from 1400 Hz to 300 Hz.
Samples schuss() {
  int n = rate * 12 / 100;
  Samples s(n);
  double phase = 0;
  for (int i = 0; i < n; i++) {
    double t = static_cast<double>(i) / n;
    double f = 1400.0 * std::pow(300.0 / 1400.0, t);
    phase += 2 * pi * f / rate;
    double tone = std::tanh(3.0 * std::sin(phase));
    double env = std::exp(-4.0 * t) * std::fmin(1.0, i / 80.0) * (1.0 - t);
    s[i] = 0.45 * tone * env;
  }
  return s;
}

// Explosion: low-passed noise with a falling rumble.
Samples explosion() {
  int n = rate * 6 / 10;
  Samples s(n);
  Noise noise(0x5EED0001u);
  double low = 0, phase = 0;
  for (int i = 0; i < n; i++) {
    double t = static_cast<double>(i) / n;
    double cutoff = 0.35 * std::exp(-3.0 * t) + 0.02;
    low += cutoff * (noise.next() - low);
    phase += 2 * pi * (90.0 - 50.0 * t) / rate;
    double env = std::exp(-5.0 * t) * std::fmin(1.0, i / 40.0) * (1.0 - t);
    s[i] = (1.6 * low + 0.35 * std::sin(phase)) * env;
  }
  return s;
}

// Hit on the ship: a falling thud with a crackle on top.
Samples treffer() {
  int n = rate * 35 / 100;
  Samples s(n);
  Noise noise(0x5EED0002u);
  double phase = 0;
  for (int i = 0; i < n; i++) {
    double t = static_cast<double>(i) / n;
    phase += 2 * pi * (320.0 * std::pow(70.0 / 320.0, t)) / rate;
    double env = std::exp(-6.0 * t) * std::fmin(1.0, i / 60.0) * (1.0 - t);
    s[i] = (0.55 * std::sin(phase) + 0.18 * noise.next() * std::exp(-12.0 * t)) * env;
  }
  return s;
}

// A note of `len` samples with short attack and release, so it starts and ends at silence.
void note(Samples &s, size_t at, size_t len, double freq, double amp, double bright) {
  size_t attack = 220, release = 900;
  for (size_t i = 0; i < len && at + i < s.size(); i++) {
    double env = 1.0;
    if (i < attack) env = static_cast<double>(i) / attack;
    if (len - i < release) env = std::fmin(env, static_cast<double>(len - i) / release);
    double p = 2 * pi * freq * static_cast<double>(i) / rate;
    double v = std::sin(p) + bright * std::sin(2 * p) / 2 + bright * std::sin(3 * p) / 3;
    s[at + i] += amp * env * v;
  }
}

double midi(int m) { return 440.0 * std::pow(2.0, (m - 69) / 12.0); }

// Power-up: a quick rising arpeggio.
Samples power() {
  const int notes[] = {72, 76, 79, 84};
  size_t step = rate * 6 / 100;
  Samples s(step * 4 + rate / 10);
  for (int k = 0; k < 4; k++)
    note(s, step * k, step + rate / 10 * (k == 3), midi(notes[k]), 0.3, 0.4);
  return s;
}

// Music: eight bars at 120 beats a minute over A minor, F, C, G. Every note fades in from and
// out to silence inside its own span, so the end of the loop joins its start without a click.
Samples musik() {
  const size_t beat = rate / 2;  // 120 bpm
  const size_t bars = 8;
  Samples s(beat * 4 * bars);
  const int roots[] = {57, 53, 48, 55, 57, 53, 48, 55};  // A F C G, twice
  const int arp[] = {0, 7, 12, 15, 12, 7, 3, 7};
  for (size_t bar = 0; bar < bars; bar++) {
    int root = roots[bar];
    size_t start = bar * beat * 4;
    // bass: two half notes per bar
    for (int h = 0; h < 2; h++) note(s, start + h * beat * 2, beat * 2, midi(root - 12), 0.28, 0.6);
    // arpeggio: eighth notes; the chord's third follows the root (minor on A, major else)
    for (int e = 0; e < 8; e++) {
      int off = arp[e];
      if (root != 57 && (off == 3 || off == 15)) off += 1;
      note(s, start + e * beat / 2, beat / 2, midi(root + 12 + off), 0.12, 0.3);
    }
  }
  return s;
}

// ---- Icon -------------------------------------------------------------------------------------

void putBE(std::string &out, uint32_t v) {
  for (int sh = 24; sh >= 0; sh -= 8) out.push_back(static_cast<char>((v >> sh) & 0xFF));
}

void chunk(std::string &out, const char *type, const std::string &data) {
  putBE(out, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  putBE(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef *>(body.data()),
                                         static_cast<uInt>(body.size()))));
}

struct Rgba {
  uint8_t r, g, b, a;
};

Rgba hex(uint32_t v) {
  return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
          255};
}

// The ship of the game on a dark round badge, drawn with 4 x 4 supersampling.
Rgba iconPixel(int px, int py, int size) {
  double r = 0, g = 0, b = 0, a = 0;
  for (int sy = 0; sy < 4; sy++) {
    for (int sx = 0; sx < 4; sx++) {
      double x = (px + (sx + 0.5) / 4) * 64.0 / size;
      double y = (py + (sy + 0.5) / 4) * 64.0 / size;
      double dxc = x - 32, dyc = y - 32;
      double d = std::sqrt(dxc * dxc + dyc * dyc);
      if (d > 31) continue;
      Rgba c = hex(0x070b16);
      if (d > 28) c = hex(0x38bdf8);  // ring
      // ship, scaled from the game's shapes around (32, 38)
      auto in = [&](double x0, double y0, double w, double h) {
        return x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
      };
      if (in(28.5, 12, 7, 34)) c = hex(0xbae6fd);
      if (in(12, 40, 40, 8)) c = hex(0x38bdf8);
      if (in(22, 32, 20, 8)) c = hex(0x0ea5e9);
      if (std::hypot(x - 32, y - 22) < 4.5) c = hex(0xe0f2fe);
      if (in(28.5, 48, 7, 6)) c = hex(0xf59e0b);
      r += c.r;
      g += c.g;
      b += c.b;
      a += 255;
    }
  }
  if (a == 0) return {0, 0, 0, 0};
  double cov = a / 255.0;
  return {static_cast<uint8_t>(std::lrint(r / cov)), static_cast<uint8_t>(std::lrint(g / cov)),
          static_cast<uint8_t>(std::lrint(b / cov)), static_cast<uint8_t>(std::lrint(a / 16))};
}

bool icon(std::string &out) {
  const int size = 64;
  std::string raw;
  for (int y = 0; y < size; y++) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < size; x++) {
      Rgba p = iconPixel(x, y, size);
      raw.push_back(static_cast<char>(p.r));
      raw.push_back(static_cast<char>(p.g));
      raw.push_back(static_cast<char>(p.b));
      raw.push_back(static_cast<char>(p.a));
    }
  }
  uLongf zlen = compressBound(static_cast<uLong>(raw.size()));
  std::string z(zlen, '\0');
  if (compress2(reinterpret_cast<Bytef *>(z.data()), &zlen,
                reinterpret_cast<const Bytef *>(raw.data()), static_cast<uLong>(raw.size()),
                9) != Z_OK) {
    return false;
  }
  z.resize(zlen);
  out = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  putBE(ihdr, size);
  putBE(ihdr, size);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter, no interlace
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  return true;
}

// ---- Files ------------------------------------------------------------------------------------

bool writeFile(const std::string &path, const std::string &data) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "ravolin_assets: %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::fprintf(stderr, "ravolin_assets: %s: write failed\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ravolin_assets OUTDIR\n");
    return 2;
  }
  std::string dir = argv[1];
  std::string klaenge = dir + "/klaenge";
  if (mkdir(klaenge.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "ravolin_assets: %s: %s\n", klaenge.c_str(), std::strerror(errno));
    return 1;
  }
  std::string png;
  bool ok = writeFile(klaenge + "/schuss.wav", wav(schuss())) &&
            writeFile(klaenge + "/explosion.wav", wav(explosion())) &&
            writeFile(klaenge + "/treffer.wav", wav(treffer())) &&
            writeFile(klaenge + "/power.wav", wav(power())) &&
            writeFile(klaenge + "/musik.wav", wav(musik())) && icon(png) &&
            writeFile(dir + "/ravolin-logo.png", png);
  return ok ? 0 : 1;
}
