// Console input: one shared buffered reader over stdin for the life of the process.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>

#include "core/ausgabe.h"
#include "core/env.h"
#include "core/fdio.h"
#include "core/fehler.h"
#include "core/init.h"
#include "core/records.h"
#include "tolvo/core.h"

namespace {
// A plain static buffer: read() must never target scanned collector memory.
struct ConsoleReader {
  char buf[4096];
  size_t pos = 0, end = 0;
  bool eof = false;
  int err = 0;
};
ConsoleReader *frageStdinR = nullptr;
std::once_flag frageStdinOnce;
bool frageIDEOn = false;
std::once_flag frageIDEOnce;

bool readerFill(ConsoleReader *r) {
  ssize_t n = fdRead(0, r->buf, sizeof r->buf);
  if (n > 0) {
    r->pos = 0;
    r->end = static_cast<size_t>(n);
    return true;
  }
  if (n == 0) r->eof = true;
  else r->err = errno;
  return false;
}

// Reads through the next "\n" into line. False on a read error (the partial line is dropped)
// and at the end of input when nothing at all could be read.
bool readerLine(ConsoleReader *r, std::string &line) {
  bool any = false;
  for (;;) {
    if (r->pos == r->end && !readerFill(r)) return any && r->err == 0;
    any = true;
    char *start = r->buf + r->pos;
    size_t avail = r->end - r->pos;
    auto *nl = static_cast<char *>(std::memchr(start, '\n', avail));
    if (nl != nullptr) {
      line.append(start, static_cast<size_t>(nl - start + 1));
      r->pos += static_cast<size_t>(nl - start + 1);
      return true;
    }
    line.append(start, avail);
    r->pos = r->end;
  }
}
}  // namespace

extern "C" uintptr_t tolvo_frage(uintptr_t promptHandle, int64_t line, int64_t col) {
  rtEnter();
  std::call_once(frageStdinOnce, [] { frageStdinR = new ConsoleReader(); });
  std::call_once(frageIDEOnce, [] { frageIDEOn = envIsOne("TOLVO_IDE"); });
  if (promptHandle != 0) writeAllFd(1, lookupString(promptHandle));
  if (frageIDEOn) writeAllFd(1, "\036tolvo-input-request\036\n");

  std::string text;
  // A last line without a newline still counts as a line; only a read that yields nothing
  // at all is the end of input.
  if (!readerLine(frageStdinR, text)) {
    ConsoleReader *r = frageStdinR;
    std::string reason = r->err != 0 ? systemReason(r->err) : "EOF";
    r->err = 0;
    raiseErrorf(line, col, "Eingabe-Fehler: {}", reason);
    return 0;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return registerString(text);
}
