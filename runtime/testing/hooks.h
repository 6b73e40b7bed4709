// The runtime's test interface: calls that only tests and benchmarks make, to read or set up
// state the runtime keeps to itself. They are compiled into the internal library alone
// (tolvo_internal); libtolvo.so holds none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct TypedItem;

// Number of entries in the icon-name table.
int guiIconCount();
// Timers waiting on the scheduler's queue (running periodic ones and unfired one-shots).
int64_t guiTimersQueued();
// Number of cached patterns, and the bytes they count for.
size_t regexCacheSize();
int64_t regexCacheBytes();
// Makes the process output a pulled one without a device; before any ensureSpeaker.
void klangUsePulledSpeaker();
// A boxed value as it shows inside a map.
std::string displayBoxedMapValue(const TypedItem &item);
