// Hexadecimal and base64 (RFC 4648) over plain buffers, shared by the bytes and hash modules,
// and the sized making of their result records. Decoders report where the input goes wrong;
// the callers put that description into their own messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A new text (tolvoTagText) or byte string (tolvoTagBytes) of n bytes for the caller to fill
// at once. When n is more than the machine can hold or the collector gives nothing, raises
// "<fn>: Speicher erschöpft" (fn is "bytes.als_hex" and the like) and returns 0.
uintptr_t kodierungAlloc(uint32_t tag, int64_t n, char **out, const char *fn, int64_t line,
                         int64_t col);
// A new record holding a copy of s, made the same way.
uintptr_t kodierungCopy(uint32_t tag, std::string_view s, const char *fn, int64_t line,
                        int64_t col);

// The bytes of the text or byte string h encoded as a new text (raising only when it is too
// large to make, at line 0, column 0).
uintptr_t kodierungAlsHex(uintptr_t h, const char *fn);
uintptr_t kodierungAlsBase64(uintptr_t h, const char *fn);
// The text h decoded into a new record of the tag. Raises "<fn>: Hex-Eingabe muss gerade Länge
// haben, bekam %d Zeichen", "<fn>: ungültiges Hex: %v" or "<fn>: ungültiges Base64: %v".
// The decoded bytes are not checked.
uintptr_t kodierungAusHex(uint32_t tag, uintptr_t h, const char *fn, int64_t line, int64_t col);
uintptr_t kodierungAusBase64(uint32_t tag, uintptr_t h, const char *fn, int64_t line, int64_t col);

// Lowercase, two digits per byte, high nibble first: writes 2 * in.size() bytes.
void hexEncode(std::string_view in, char *out);
// Decodes the pairs of an input of even length (digits of either case) into in.size() / 2
// bytes. Returns -1, or the offset of the first byte that is not a hexadecimal digit.
int64_t hexDecode(std::string_view in, char *out);

// Length of the padded encoding of n bytes, or -1 when it does not fit in 64 bits.
int64_t base64EncodedSize(int64_t n);
void base64Encode(std::string_view in, char *out);
// Length of the decoding, exact for valid input; never less than what base64Decode writes
// before it finds a fault.
int64_t base64DecodedSize(std::string_view in);
// Decodes into out (room for cap bytes, base64DecodedSize), skipping CR and LF anywhere.
// Returns -1, or the offset of the first input byte that cannot stand where it is (in.size()
// for an input that ends inside a group of four).
int64_t base64Decode(std::string_view in, char *out, int64_t cap);

// The decoders' description of a fault at offset `at` of `in`, for the "%v" of the messages.
std::string kodierungFault(std::string_view in, int64_t at);
