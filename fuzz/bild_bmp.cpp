// The BMP reader on any bytes.
#include "bild.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzz::bildReader(bildDecodeBmp, data, size);
}
