// The device-independent bitmap reader shared by BMP files and icons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "media/bild.h"

// Decodes the bitmap whose info header starts at d[hdr]. pixOff is where the pixel rows start
// (0: right after the header, masks and palette, as in icons). Icons store twice the height
// and an AND mask after the colours. Messages begin with fmtName.
bool bmpDecodeDib(const uint8_t *d, size_t n, size_t hdr, size_t pixOff, bool ico,
                  const char *fmtName, BildDecoded *out, std::string *err);
