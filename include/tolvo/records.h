/* Tolvo record layouts.
 *
 * Every value other than an integer, double or truth value is a record in the collected heap,
 * named by its handle (the record's address). The layouts are an interface: compiled code reads
 * list lengths and slots itself, so nothing here may move. */
#ifndef TOLVO_RECORDS_H
#define TOLVO_RECORDS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kind tags, the first 32 bits of every record. Class instances use 1000 and above. */
enum {
  tolvoTagText = 1,
  tolvoTagBytes = 5,
  tolvoTagZeit = 6,
  tolvoTagAntwort = 7,
  tolvoTagWert = 8,
  tolvoTagDezimal = 9,
  tolvoTagListe = 10,
  tolvoTagGeld = 11,
  tolvoTagKarte = 20,
  tolvoTagFehler = 100,
  tolvoTagClassMin = 1000
};

/* Texts, byte strings, times and decimals: tag, length word, then the bytes (no terminator).
 * Unscanned blocks of exactly length + 16 bytes. */
typedef struct tolvoBytesObj {
  uint32_t tag;
  uint32_t reserved;
  int64_t len;
  unsigned char bytes[];
} tolvoBytesObj;

/* List element kinds (offset 4 of lists and maps). */
enum {
  listElemEmpty = 0,
  listElemGanz = 1,
  listElemBool = 2,
  listElemKomma = 3,
  listElemHandle = 4
};

/* Lists: 32-byte scanned record; the slot array is scanned only for handle lists. */
typedef struct tolvoListObj {
  uint32_t tag;
  uint32_t elemKind;
  int64_t len;
  int64_t cap;
  uint64_t *dataPtr;
} tolvoListObj;

/* Maps: 40-byte scanned record; keys are text handles in insertion order. */
typedef struct tolvoMapObj {
  uint32_t tag;
  uint32_t elemKind;
  int64_t len;
  int64_t cap;
  uint64_t *keys;
  uint64_t *values;
} tolvoMapObj;

/* Error instances: 32-byte scanned record. */
typedef struct tolvoFehlerObj {
  uint32_t tag;
  uint32_t reserved;
  uintptr_t message;
  int64_t line;
  int64_t col;
} tolvoFehlerObj;

/* Money: 24-byte scanned record, never changed once made: a decimal amount and the currency
 * text. */
typedef struct geldObject {
  uint32_t tag;
  uint32_t reserved;
  uintptr_t betragHandle;
  uintptr_t waehrungHandle;
} geldObject;

/* HTTP responses: 64-byte scanned record filled by the HTTP module. */
typedef struct antwortPayload {
  uint32_t tag;
  uint32_t reserved;
  int64_t status;
  int64_t dauerMs;
  uint64_t erfolgreich;
  uintptr_t bytesHandle;
  uintptr_t headerH;
  uintptr_t inhaltCache;
  uintptr_t urlHandle;
} antwortPayload;

#ifdef __cplusplus
}
#endif
#endif
