// Everyday data work, each a whole program in a fresh process: the inputs made once in a
// folder, our side written as compiled code is (alltag.cpp), Python's in alltag.py. Both sides
// print the same figures, so a row whose outputs differ measures two different works.
#pragma once

#include <string>
#include <vector>

struct AlltagWork {
  const char *name;   // the argument both sides take
  const char *label;  // the row's name in the table
};

const std::vector<AlltagWork> &alltagWorks();
// Writes every input into dir; false when one could not be made.
bool alltagMakeInputs(const std::string &dir);
// Our side of one work, in the child: prints its figures, returns the exit status.
int alltagRun(const std::string &name, const std::string &dir, const std::string &url);
