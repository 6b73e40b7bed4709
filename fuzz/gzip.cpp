// gzip streams: any bytes give the data or an error; data compressed at the level of the first
// byte and read back is the same data.
#include "data/pack.h"
#include "fuzz.h"
#include "tolvo/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  packMaxBytes = int64_t{64} << 20;
  fuzz::Input in(data, size);
  int64_t stufe = in.byte() % 11;  // 10: the default level
  uintptr_t raw = fuzz::bytes(in.rest());
  uintptr_t plain = tolvo_pack_entgzip(raw, 1, 1);
  fuzz::raised();
  uintptr_t packed = tolvo_pack_gzip(raw, stufe, stufe == 10 ? 1 : 2, 1, 1);
  fuzz::check(!fuzz::raised(), "bytes can be compressed");
  uintptr_t back = tolvo_pack_entgzip(packed, 1, 1);
  fuzz::check(!fuzz::raised() && fuzz::view(back) == fuzz::view(raw),
              "compressed and read back is equal");
  (void)plain;
  return 0;
}
