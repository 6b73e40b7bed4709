// Decimal values inside the runtime: parsing, the text form, exact arithmetic and the decimal
// record. For modules that compute with decimals (money, JSON, boxed values, list aggregates,
// random decimals).
//
// A Dezimal is c × 10^e over a GMP integer. It is a plain struct without a destructor, so it
// may live in a frame that a raising closure jumps over only if it is cleared before the
// closure runs: call dezimalInit before first use and dezimalClear on every path out.
// Every Dezimal argument, results included, must be initialised; results may alias operands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <gmp.h>

#include "tolvo/records.h"

struct Dezimal {
  mpz_t c;
  int32_t e;
};

// Bounds where a decimal enters the runtime (text, double, record): at most this many
// significant coefficient digits, and an exponent of at most this size. They keep one
// operation from building numbers of gigabytes (1e2000000000 + 1 would need two billion
// digits) and lie far beyond any real use. Operations keep the exponent inside the bound too:
// a product whose exponent sum would leave it moves the surplus into the coefficient (above)
// or is rounded half away from zero to 10^-dezimalMaxExponent (below, only past a million
// fraction digits).
constexpr int32_t dezimalMaxExponent = 1000000;
constexpr int64_t dezimalMaxDigits = 1000000;

// GMP's allocation functions are ours (core/dezimal_alloc.cpp): a failed allocation throws
// std::bad_alloc. dezimalInit sees to it; code that makes a GMP integer itself calls it first.
void dezimalAllocReady();

void dezimalInit(Dezimal *d);  // the value 0
void dezimalClear(Dezimal *d);
void dezimalSet(Dezimal *r, const Dezimal *a);
void dezimalSetGanz(Dezimal *r, int64_t n);

// ---- Entering and leaving -----------------------------------------------------------------

enum class DezimalParse { ok, syntax, outOfRange };
// The decimal text syntax (sign, digits with at most one point, optional exponent). On a
// failure r is 0. outOfRange: well-formed, but past the digit or exponent bound.
DezimalParse dezimalParse(std::string_view s, Dezimal *r);
// The double written with 15 significant digits and parsed; false (r = 0) for NaN and Inf.
bool dezimalFromKomma(double f, Dezimal *r);
// The shortest decimal that reads back as the same double; false (r = 0) for NaN and Inf.
bool dezimalFromKommaShortest(double f, Dezimal *r);

// The text form: plain notation, never an exponent, no trailing fraction zeros ("1.5", "-0.005").
std::string dezimalFormat(const Dezimal *a);
// The double nearest the value, ties to even; beyond the largest double an infinity.
double dezimalToKomma(const Dezimal *a);
// Truncated toward zero; false when that leaves the signed 64-bit range.
bool dezimalToGanz(const Dezimal *a, int64_t *out);

// ---- Arithmetic ---------------------------------------------------------------------------

void dezimalAdd(Dezimal *r, const Dezimal *a, const Dezimal *b);  // exponent min(ea, eb)
void dezimalSub(Dezimal *r, const Dezimal *a, const Dezimal *b);
void dezimalMul(Dezimal *r, const Dezimal *a, const Dezimal *b);  // exponent ea + eb (see bound)
void dezimalNeg(Dezimal *r, const Dezimal *a);
// a / b to 16 decimal places, an exact half away from zero; false (r untouched) when b is 0.
bool dezimalDiv(Dezimal *r, const Dezimal *a, const Dezimal *b);
// a - b × trunc(a / b): the sign of a, |r| < |b|; false (r untouched) when b is 0.
bool dezimalMod(Dezimal *r, const Dezimal *a, const Dezimal *b);
// -1, 0 or 1 by value (1.50 equals 1.5).
int dezimalCompare(const Dezimal *a, const Dezimal *b);
inline int dezimalSign(const Dezimal *a) { return mpz_sgn(a->c); }

enum class DezimalRundung { halfEven, halfAwayFromZero };
// a rounded to `places` fraction digits (0: an integer); places must be 0 or more.
void dezimalRound(Dezimal *r, const Dezimal *a, int32_t places, DezimalRundung mode);

// ---- Records and canonical text -----------------------------------------------------------

// A new decimal record (tag 9, unscanned); 0 when out of memory.
uintptr_t registerDezimal(const Dezimal *a);
// A decimal record with its exponent and sign written and room for `mag` magnitude bytes, which
// the caller fills big-endian from bytes + 5; null when no memory is left.
tolvoBytesObj *newDezimalRecord(int32_t e, bool negative, size_t mag);
// The value of a decimal record; 0 for a null handle or a payload that does not decode.
void lookupDezimal(uintptr_t h, Dezimal *r);
// A new text record of the text form: the canonical text that boxed decimals hold.
uintptr_t dezimalTextRecord(const Dezimal *a);
// The text form of a decimal record.
std::string dezimalRecordText(uintptr_t h);

// ---- Small decimals (core/dezimal_klein.cpp) ----------------------------------------------

// A decimal whose coefficient fits a signed 128-bit integer (never its smallest value, so it
// can always be negated), its exponent inside the bound. The exports compute on these without
// GMP: each step answers false where its result might not fit, and the caller then does the
// whole operation over GMP. Every result, record bytes included, is the GMP functions' own.
struct DezimalKlein {
  __int128 c;
  int32_t e;
};

// The value of a decimal record as lookupDezimal reads it; false when its coefficient needs more.
bool dezimalKleinLookup(uintptr_t h, DezimalKlein *r);
// The record registerDezimal makes of the same value.
uintptr_t registerDezimalKlein(const DezimalKlein *a);
// The plain form of dezimalParse (sign, digits, at most one point, no exponent) when it fits;
// false for anything else, which dezimalParse decides.
bool dezimalKleinParse(std::string_view s, DezimalKlein *r);
bool dezimalKleinAdd(DezimalKlein *r, const DezimalKlein *a, const DezimalKlein *b);
bool dezimalKleinSub(DezimalKlein *r, const DezimalKlein *a, const DezimalKlein *b);
bool dezimalKleinMul(DezimalKlein *r, const DezimalKlein *a, const DezimalKlein *b);
void dezimalKleinNeg(DezimalKlein *r, const DezimalKlein *a);
// As dezimalDiv and dezimalMod; false also for a zero divisor.
bool dezimalKleinDiv(DezimalKlein *r, const DezimalKlein *a, const DezimalKlein *b);
bool dezimalKleinMod(DezimalKlein *r, const DezimalKlein *a, const DezimalKlein *b);
int dezimalKleinCompare(const DezimalKlein *a, const DezimalKlein *b);  // always exact
void dezimalKleinRound(DezimalKlein *r, const DezimalKlein *a, int32_t places, DezimalRundung mode);
bool dezimalKleinToGanz(const DezimalKlein *a, int64_t *out);  // false also when out of range
// The text form of a magnitude and sign with exponent e into buf; 0 when it would be longer
// than dezimalKleinTextMax (an exponent far from 0).
constexpr size_t dezimalKleinTextMax = 160;
size_t dezimalKleinFormat(bool negative, unsigned __int128 magnitude, int32_t e, char *buf);

// ---- Tests ----------------------------------------------------------------------------------

// Fails GMP's nth allocation from now on (and with lasting every one after it; 0 ends it), as
// if malloc had none (core/dezimal_alloc.cpp); whether the failure was reached since.
void dezimalTestFailAllocation(int64_t nth, bool lasting = false);
bool dezimalTestFailureReached();
