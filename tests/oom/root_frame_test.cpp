// Covers core/fehler.cpp's default unwind when memory has run out: an error that reaches the
// root frame is reported on stderr and ends the program with status 1, whatever allocation fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/heap.h"
#include "failing_new.h"
#include "testutil.h"

namespace {

enum class Failing { none, operatorNew, collector, both };

// Raises the index error at 7:3, lets every allocation of the kind fail, and unwinds to the
// root; what the child wrote on stderr goes to errPath.
std::string unwindInChild(Failing f, const std::string &errPath) {
  return tt::inCappedChild(size_t{512} << 20, 20000, [f, errPath]() -> std::string {
    int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || dup2(fd, 2) < 0) return "no stderr";
    (void)tolvo_list_get_text(tt::ganze({1, 2}), 5, 7, 3);
    if (f == Failing::collector || f == Failing::both) gcTestFailAllocation(1, true);
    if (f == Failing::operatorNew || f == Failing::both) oomFailNew(1, true);
    tolvo_default_unwind();
    oomFailNewEnd();
    gcTestFailAllocation(0);
    return "returned";
  });
}

TEST(RootFrame, TheErrorIsReportedWithoutMemory) {
  std::string errPath = std::filesystem::temp_directory_path() /
                        ("tolvo-wurzel-" + std::to_string(getpid()) + ".err");
  for (Failing f : {Failing::none, Failing::operatorNew, Failing::collector, Failing::both}) {
    SCOPED_TRACE(static_cast<int>(f));
    EXPECT_EQ(unwindInChild(f, errPath), "exit status 1");
    std::ifstream in(errPath);
    std::stringstream err;
    err << in.rdbuf();
    EXPECT_EQ(err.str(), "Index 5 außerhalb der Liste der Länge 2 (Zeile 7, Spalte 3)\n");
  }
  std::filesystem::remove(errPath);
}

}  // namespace
