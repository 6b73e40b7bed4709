// Outside programs of the GUI (file pickers, the desktop's opener): started with an argument
// vector, never through a shell, and always reaped.
#pragma once

#include <string>
#include <vector>

// Runs the program (looked up on the search path) with the arguments, standard input from
// /dev/null, and captures its standard output. False when it could not be started or did not
// end normally; otherwise its exit status is in `status`.
bool guiRunCapture(const char *prog, const std::vector<std::string> &args, std::string &out,
                   int &status);
// Starts the program without waiting for it; a thread of its own reaps it. Failures are
// ignored.
void guiSpawnDetached(const char *prog, const std::vector<std::string> &args);

// ---- File pickers ----------------------------------------------------------------------------

// "*.png *.jpg": each extension behind "*", joined with one blank.
std::string endungsMuster(const std::vector<std::string> &extensions);
std::vector<std::string> zenityArgs(const std::string &title, bool save,
                                    const std::vector<std::string> &ext);
std::vector<std::string> kdialogArgs(const std::string &title, bool save,
                                     const std::vector<std::string> &ext);
// The picker's path: ok is false when the program is missing or could not be run; a cancel
// (non-zero status) is ok with the empty path. Trailing line feeds are removed.
bool runPicker(const char *prog, const std::vector<std::string> &args, std::string &path);
// zenity, then kdialog when zenity was not ok.
bool linuxFileDialog(const std::string &title, bool save, const std::vector<std::string> &ext,
                     std::string &path);
