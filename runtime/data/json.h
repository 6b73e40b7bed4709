// Internal interface of the json module: the reader into boxed values and the writer that the
// HTTP module also uses for its JSON bodies.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Containers nested deeper than this are a syntax error.
constexpr int jsonMaxDepth = 10000;

// Reads one JSON value into a new boxed value. False with *err set to the whole message
// ("json.geparst: ...") on failure; records made before it are left to the collector.
bool jsonParseToBoxed(std::string_view text, uintptr_t *out, std::string *err);

// Writes the value (a boxed value; anything else is written as null) as JSON into *out.
// False with *err set to the whole message ("json.erzeugt: ...") on failure.
bool encodeBoxedJSON(uintptr_t h, bool pretty, std::string_view indent, std::string *out,
                     std::string *err);
