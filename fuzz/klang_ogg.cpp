// The OGG reader on any bytes.
#include "klang.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  return fuzz::klangReader(klangOggDecoder, data, size);
}
