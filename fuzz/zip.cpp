// ZIP archives read from bytes: any bytes give the entries or an error, and the entries packed
// again and read back give the same archive, byte for byte (our archives carry no times).
#include "data/pack.h"
#include "fuzz.h"
#include "tolvo/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Entries are held whole; a small archive may claim (and deflate to) far more than the
  // harness's memory bound.
  packMaxBytes = int64_t{64} << 20;
  uintptr_t entries = tolvo_pack_zip_zu_bytes(fuzz::bytes(fuzz::whole(data, size)), 1, 1);
  if (fuzz::raised()) return 0;
  uintptr_t packed = tolvo_pack_zip_von_bytes(entries, 0, 1, 1, 1);
  fuzz::check(!fuzz::raised(), "entries read from an archive can be packed");
  uintptr_t back = tolvo_pack_zip_zu_bytes(packed, 1, 1);
  fuzz::check(!fuzz::raised(), "our archive reads back");
  uintptr_t repacked = tolvo_pack_zip_von_bytes(back, 0, 1, 1, 1);
  fuzz::check(!fuzz::raised() && fuzz::view(packed) == fuzz::view(repacked),
              "an archive packed, read and packed again is equal");
  return 0;
}
