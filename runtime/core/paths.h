// Parts of slash-separated paths, and the working folder (core/paths.cpp).
#pragma once

#include <string>
#include <string_view>

// Lexical clean of a slash-separated path: no empty, "." or resolvable ".." elements; "" → ".".
std::string pathClean(std::string_view p);
// The folder part: everything up to and including the last "/", cleaned ("a" → ".").
std::string pathDir(std::string_view p);
// The folder part as written, not cleaned (symbolic links may make ".." mean another folder):
// everything before the last "/", "/" when that is the first byte, "." without one.
std::string_view pathParent(std::string_view p);
// Everything after the last "/" (all of p without one; "" when p ends in "/").
std::string_view pathLastName(std::string_view p);
// From the last "." of the last element on, dot included; "" when that element has none.
std::string_view pathExtension(std::string_view p);
// The current working folder; false with the system error text ("getcwd: reason") in detail.
bool pathWorkingDir(std::string *out, std::string *detail);
