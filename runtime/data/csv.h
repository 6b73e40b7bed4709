// Internal interface of the csv module: the options of one call, the reader into boxed rows and
// maps, and the writer from boxed rows and maps.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct CsvOpts {
  int32_t trenner = ',';
  int32_t kommentar = 0;  // 0: no comment lines
  bool behalteLeereZeilen = false;
  bool crlfZeilenumbrüche = false;
};

// The writer's (and reader's) message for a separator or comment character it cannot use.
constexpr const char *csvInvalidDelimMsg = "csv: invalid field or comment delimiter";

// False when the character cannot separate fields or start comments: the double quote, CR, LF,
// the character 0, U+FFFD or no Unicode character at all.
bool csvValidDelim(int32_t c);

// Reads the text into a new boxed list of records (each a boxed list of boxed texts), or, with
// maps, into a boxed list of boxed maps keyed by the header record. False with *err set to the
// detail after the operation's prefix ("record on line 3: wrong number of fields"); records made
// before the failure are left to the collector.
bool csvReadRows(std::string_view text, const CsvOpts &opts, uintptr_t *out, std::string *err);
bool csvReadMaps(std::string_view text, const CsvOpts &opts, uintptr_t *out, std::string *err);

// A new text record of the CSV text of a boxed list of boxed lists, or of a boxed list of boxed
// maps, in *out. False with *err set to the detail after the operation's prefix; the text
// record is the only record made.
bool csvWriteRows(uintptr_t vH, const CsvOpts &opts, uintptr_t *out, std::string *err);
bool csvWriteMaps(uintptr_t vH, const CsvOpts &opts, uintptr_t *out, std::string *err);
