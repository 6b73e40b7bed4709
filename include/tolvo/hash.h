/* Tolvo hash module.
 *
 * Digests (MD5, SHA-1, SHA-256, SHA-512) and HMAC codes (HMAC-SHA-256, HMAC-SHA-512) as new
 * texts of lowercase hexadecimal digits (32, 40, 64 or 128 of them), and base64 and
 * hexadecimal encoding of texts. Text arguments are taken as their UTF-8 bytes; a null handle
 * reads as the empty text or byte string, a null key as the empty key. The decoders raise on
 * a bad encoding first and then when the decoded bytes are not valid UTF-8, and return 0.
 * Out of memory, every function returns 0 with "hash.<fn>: Speicher erschöpft" pending, at
 * line 0, column 0 where it takes no position. */
#ifndef TOLVO_HASH_H
#define TOLVO_HASH_H

#include <stdint.h>
#include "records.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Digests of texts and of byte strings ---- */

/* The digest of the UTF-8 bytes of the text s, as a new hex text. */
uintptr_t tolvo_hash_md5(uintptr_t s);
uintptr_t tolvo_hash_sha1(uintptr_t s);
uintptr_t tolvo_hash_sha256(uintptr_t s);
uintptr_t tolvo_hash_sha512(uintptr_t s);
/* The digest of the byte string b, as a new hex text. */
uintptr_t tolvo_hash_md5_bytes(uintptr_t b);
uintptr_t tolvo_hash_sha1_bytes(uintptr_t b);
uintptr_t tolvo_hash_sha256_bytes(uintptr_t b);
uintptr_t tolvo_hash_sha512_bytes(uintptr_t b);

/* ---- HMAC, keyed with the UTF-8 bytes of the text key ---- */

/* The code of the UTF-8 bytes of the text msg, as a new hex text. */
uintptr_t tolvo_hash_hmac_sha256(uintptr_t msg, uintptr_t key);
uintptr_t tolvo_hash_hmac_sha512(uintptr_t msg, uintptr_t key);
/* The code of the byte string b, as a new hex text. */
uintptr_t tolvo_hash_hmac_sha256_bytes(uintptr_t b, uintptr_t key);
uintptr_t tolvo_hash_hmac_sha512_bytes(uintptr_t b, uintptr_t key);

/* ---- Encodings of texts ---- */

/* Base64 with padding. */
uintptr_t tolvo_hash_base64_kodiert(uintptr_t s);
/* The base64 text s decoded into a text (CR and LF skipped anywhere). */
uintptr_t tolvo_hash_base64_dekodiert(uintptr_t s, int64_t line, int64_t col);
/* Lowercase hexadecimal. */
uintptr_t tolvo_hash_hex_kodiert(uintptr_t s);
/* The hexadecimal text s (either case, even length) decoded into a text. */
uintptr_t tolvo_hash_hex_dekodiert(uintptr_t s, int64_t line, int64_t col);

#ifdef __cplusplus
}
#endif
#endif
