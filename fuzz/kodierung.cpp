// Hex and base64: decoding any text gives bytes or an error, bytes encode and decode back to
// themselves, and what decodes re-encodes to the input's canonical form.
#include "fuzz.h"
#include "tolvo/bytes.h"

namespace {

void roundTrip(uintptr_t b) {
  uintptr_t hex = tolvo_bytes_als_hex(b);
  uintptr_t fromHex = tolvo_bytes_aus_hex(hex, 1, 1);
  fuzz::check(!fuzz::raised() && fuzz::view(fromHex) == fuzz::view(b), "hex round trip",
              fuzz::view(hex));
  uintptr_t b64 = tolvo_bytes_als_base64(b);
  uintptr_t fromB64 = tolvo_bytes_aus_base64(b64, 1, 1);
  fuzz::check(!fuzz::raised() && fuzz::view(fromB64) == fuzz::view(b), "base64 round trip",
              fuzz::view(b64));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view in = fuzz::whole(data, size);
  roundTrip(fuzz::bytes(in));

  // The input as encoded text: whatever decodes must encode and decode to the same bytes.
  uintptr_t t = fuzz::text(in);
  uintptr_t h = tolvo_bytes_aus_hex(t, 1, 1);
  if (!fuzz::raised()) {
    fuzz::check(tolvo_bytes_länge(h) * 2 == static_cast<int64_t>(size),
                "hex decodes two digits a byte", in);
    roundTrip(h);
  }
  uintptr_t b = tolvo_bytes_aus_base64(t, 1, 1);
  if (!fuzz::raised()) roundTrip(b);
  return 0;
}
