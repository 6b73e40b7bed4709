// The documents that the JSON and CSV benchmarks read, made once per process.
#pragma once

#include <string>

// About 50 MB of objects, arrays, numbers and strings in one JSON array.
inline const std::string &benchJsonDocument() {
  static const auto *doc = [] {
    auto *s = new std::string("[");
    for (int i = 0; s->size() < 50u * 1000 * 1000; ++i) {
      if (i > 0) *s += ",\n";
      *s += "{\"id\": " + std::to_string(i) + ", \"name\": \"Benutzer Nr. " + std::to_string(i) +
            " \\u00e4\", \"score\": " + std::to_string(i % 1000) +
            ".25, \"ratio\": " + std::to_string(i % 97) +
            ".5e-3, \"tags\": [\"rot\", \"grün\", \"blau\"], \"active\": " +
            (i % 2 ? "true" : "false") + ", \"nested\": {\"x\": " + std::to_string(-i) +
            ", \"y\": null, \"text\": \"line\\nbreak\"}}";
    }
    *s += "]";
    return s;
  }();
  return *doc;
}

// About 100 MB of numbers, names, quoted fields with separators and doubled quotes.
inline const std::string &benchCsvDocument() {
  static const auto *doc = [] {
    auto *s = new std::string;
    for (int i = 0; s->size() < 100u * 1000 * 1000; ++i) {
      *s += std::to_string(i) + ",Name " + std::to_string(i) + "," + std::to_string(i % 1000) +
            "." + std::to_string(10 + i % 90) + "," + (i % 3 == 0 ? "\"rot, grün\"" : "blau") +
            "," + (i % 7 == 0 ? "\"sagt \"\"hallo\"\"\"" : "x") + ",2026-12-16," +
            std::to_string(-7 * i) + "," + (i % 2 ? "ja" : "nein") + "\n";
    }
    return s;
  }();
  return *doc;
}
