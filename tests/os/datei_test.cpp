// The file module: reading, writing, looking up, removing, copying, moving, folders, listings.
// Covers os/datei.cpp and os/datei_sys.cpp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utime.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <gc.h>

#include "core/listmap.h"
#include "core/records.h"
#include "os/datei_sys.h"
#include "testutil.h"
#include "tolvo/datei.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
using Strs = std::vector<std::string>;

// Looks up the list behind the handle and turns each item, read as a handle, into a std::string,
// keeping the list's order. An empty list gives an empty vector, which is how the tests compare
// "no lines" or "no entries".
std::vector<std::string> strings(uintptr_t list) {
  std::vector<std::string> out;
  for (const TypedItem &it : lookupList(list)) out.push_back(str(it.asHandle()));
  return out;
}

// Each test gets its own fresh folder under /tmp from mkdtemp, and TearDown removes the whole
// folder. Paths built with p and t therefore never collide between tests.
class Datei : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the template has to be a writable array
    // and not a string literal.
    char tmpl[] = "/tmp/tolvo-datei-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    // Some tests narrow the folder's mode (one sets 0711), so the mode is widened again before rm
    // -rf has to read and empty the folder.
    chmod(dir.c_str(), 0755);
    // The path sits in single quotes for the shell; names that mkdtemp makes from this template
    // contain no quote.
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  // p gives the full path of a name inside the test folder, and t gives the same path as a runtime
  // text handle for the tolvo_datei_* calls.
  std::string p(const std::string &name) const { return dir + "/" + name; }
  uintptr_t t(const std::string &name) const { return text(p(name)); }
  // The temporary ofstream truncates the file, writes the bytes in binary mode and is closed at
  // the end of the statement, so the file is complete before the next line reads it.
  static void put(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // Reads the whole file through its stream buffer in binary mode, so NUL, CR and bytes above 0x7F
  // come back unchanged.
  static std::string get(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Uses lstat, so a symlink reports itself (its own inode, mode and owner) and not its target. A
  // failure is recorded with the path, and the zeroed stat is returned.
  static struct stat statOf(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
  }
  std::string dir;
};

// Runs fn in a child process that an alarm ends after `seconds`; what fn returns comes back.
// finished is false when the child did not return normally (a hang, a crash).
struct ChildRun {
  // False when the child died from a signal (the alarm, a crash) or exited with a non-zero code.
  // The output may then be partial.
  bool finished;
  std::string out;
};
// Forks. The child sets an alarm, runs fn, writes the whole result into a pipe and leaves with
// _exit. The parent reads until end of file, then reaps the child.
ChildRun runInChild(const std::function<std::string()> &fn, unsigned seconds) {
  int fds[2];
  // With no pipe the run counts as not finished, and "pipe" says why.
  if (pipe2(fds, O_CLOEXEC) != 0) return {false, "pipe"};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    // The default action of SIGALRM ends the process, so a hang inside fn becomes a signal death
    // and finished is false.
    alarm(seconds);
    std::string out = fn();
    for (std::string_view rest = out; !rest.empty();) {
      ssize_t n = write(fds[1], rest.data(), rest.size());
      // write may take fewer bytes than offered, so the loop moves past what was written. A failed
      // write exits with code 3, which the parent counts as not finished.
      if (n <= 0) _exit(3);
      rest.remove_prefix(static_cast<size_t>(n));
    }
    // _exit skips atexit handlers and static destructors, so the child cannot run the parent's
    // gtest or fixture teardown a second time.
    _exit(0);
  }
  // The parent must close its own write end. Otherwise the read below never sees end of file,
  // because a writer would still be open.
  close(fds[1]);
  std::string out;
  char buf[4096];
  // Reads until end of file, which comes once the child has exited or been killed and its write
  // end is closed.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Only a normal exit with status 0 counts as finished. A signal or exit code 3 gives false,
  // whatever output arrived.
  return {WIFEXITED(status) && WEXITSTATUS(status) == 0, out};
}

// A chain of `depth` folders named "d" below top, made without long paths; the deepest holds a
// file and a link to `outside`.
void makeDeepTree(const std::string &top, int depth, const std::string &outside) {
  // Every level is made and opened relative to the descriptor of the level above, so no path
  // string ever grows. At most two descriptors are open at once. At 3000 levels the "/d" parts
  // alone come to 6000 bytes, past PATH_MAX.
  ASSERT_EQ(mkdir(top.c_str(), 0755), 0);
  int fd = open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  for (int i = 0; i < depth; ++i) {
    ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << i;
    // The next level is opened before the current descriptor is closed; otherwise the walk would
    // lose its place.
    int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
    close(fd);
    ASSERT_GE(next, 0) << i;
    fd = next;
  }
  // The deepest folder gets a file "blatt" and a link "raus" to outside. After a removal,
  // outside's contents show whether the link was followed.
  int f = openat(fd, "blatt", O_WRONLY | O_CREAT, 0644);
  EXPECT_GE(f, 0);
  close(f);
  EXPECT_EQ(symlinkat(outside.c_str(), fd, "raus"), 0);
  close(fd);
}
}  // namespace

// Both reads must agree on each case. An empty file has no lines; a lone "\n" is one empty line;
// CR LF ends a line, while a CR before other text stays in the line; a last line without an end
// still counts.
TEST_F(Datei, ReadsTextAndLines) {
  struct Case {
    std::string bytes;
    Strs lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\n", {"a\rb"}},
      {"x\n\ny", {"x", "", "y"}},
      {"grün\n", {"grün"}},
  };
  for (const Case &c : cases) {
    put(p("f.txt"), c.bytes);
    EXPECT_EQ(str(tolvo_datei_inhalt(t("f.txt"), 1, 1)), c.bytes);
    uintptr_t l = tolvo_datei_zeilen(t("f.txt"), 1, 1);
    EXPECT_EQ(strings(l), c.lines);
    // The list's element kind is the empty kind when there are no lines, and the handle kind as
    // soon as there is one.
    EXPECT_EQ(listKind(l), c.lines.empty() ? uint32_t{listElemEmpty} : uint32_t{listElemHandle});
  }
  // One check after the loop: none of the reads in any case may have set an error.
  EXPECT_EQ(takeError(), "");
}

// Reading in pieces must not change the result, so each case is compared with tolvo_text_zeilen
// run on the same bytes already in memory.
TEST_F(Datei, LinesAcrossReadPiecesAreTheSameAsFromTheWholeText) {
  // Lines longer than a read, CR LF and multi-byte letters cut by read boundaries, and a last
  // line without a line end: the same lines as tolvo_text_zeilen gives for the whole text.
  std::string big;
  // Lines vary in length and content with i. For i = 1 the line is "1", 1919 'x' (7919 % 3000),
  // one "ü€😀" and "\n". The loop stops once the text reaches 5 MiB.
  for (int i = 0; big.size() < (size_t{5} << 20); ++i) {
    big += std::to_string(i);
    big += std::string(static_cast<size_t>(i * 7919 % 3000), i % 2 ? 'x' : 'y');
    for (int k = 0; k < i % 5; ++k) big += "ü€😀";
    // The line end cycles through CR LF, LF and CR CR LF, so read boundaries fall between a CR and
    // its LF in many places.
    big += i % 3 == 0 ? "\r\n" : (i % 3 == 1 ? "\n" : "\r\r\n");
  }
  // A 3 MiB line without any break, longer than a read piece, so one line has to be put together
  // from several reads.
  std::string longLine(size_t{3} << 20, 'L');
  // The variants add a last line without an end, a trailing lone CR, a lone long line, two long
  // lines followed by an empty line, and an empty first line.
  const std::string cases[] = {big,
                               big + "schluss",
                               big + "\r",
                               longLine,
                               longLine + "\n" + longLine + "\r\n\n",
                               "\r\n" + big + "\n"};
  for (const std::string &bytes : cases) {
    put(p("f.txt"), bytes);
    uintptr_t fromFile = tolvo_datei_zeilen(t("f.txt"), 1, 1);
    uintptr_t fromText = tolvo_text_zeilen(text(bytes));
    ASSERT_EQ(takeError(), "");
    ASSERT_EQ(strings(fromFile), strings(fromText));
  }
}

// Each bad sequence is inserted into a valid file of long lines of multi-byte text, and the whole
// read must fail, wherever the sequence sits.
TEST_F(Datei, BadUtf8AnywhereInABigFileIsFound) {
  // Long lines: few records, so the stress build stays quick.
  std::string line;
  while (line.size() < 50000) line += "Grüße aus Köln 😀 ";
  // About sixty lines of roughly 50,000 bytes each make up 3 MiB, so the file spans several read
  // pieces.
  std::string ok;
  while (ok.size() < (size_t{3} << 20)) ok += line + "\n";
  const std::string bad[] = {"\xFF",    "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xF4\x90\x80\x80",
                             "\xC0\xAF"};
  for (const std::string &b : bad) {
    // Offset 5 lies in the first piece, the middle lies in a later one, and ok.size() puts the
    // sequence at the very end of the file.
    for (size_t at : {size_t{5}, ok.size() / 2, ok.size()}) {
      std::string bytes = ok;
      bytes.insert(at, b);
      put(p("f.txt"), bytes);
      // A failed read returns the 0 handle and leaves one error that names the function and the
      // path.
      EXPECT_EQ(tolvo_datei_zeilen(t("f.txt"), 2, 3), 0u);
      EXPECT_EQ(takeError(), "datei.zeilen: Datei ist nicht gültiges UTF-8: " + p("f.txt"));
    }
  }
}

// The sizes sit one byte below, at and one byte above 1 MiB, plus one well past it, so both ways
// of reading are covered along with the switch point between them.
TEST_F(Datei, LargeFilesReadWholeIntoOneTextAndAreChecked) {
  // Around the size from which a file is read straight into its record, and well past it.
  const size_t sizes[] = {(size_t{1} << 20) - 1, size_t{1} << 20, (size_t{1} << 20) + 1,
                          (size_t{3} << 20) + 7};
  for (size_t size : sizes) {
    std::string bytes;
    // Each appended line is at most about 31 bytes, so stopping 64 bytes short never overshoots
    // the size. resize then only pads with ASCII 'x' and never cuts a multi-byte letter in half.
    while (bytes.size() + 64 < size)
      bytes += "Grüße aus Köln 😀 " + std::to_string(bytes.size()) + "\n";
    bytes.resize(size, 'x');
    put(p("f.txt"), bytes);
    // An uncollectable cell is a root that the collector scans. If the record were not held
    // through it, GC_gcollect could free the record and the 2000 new texts could reuse its memory,
    // and the comparison would fail.
    uintptr_t *cell = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(sizeof(uintptr_t)));
    cell[0] = tolvo_datei_inhalt(t("f.txt"), 1, 1);
    ASSERT_EQ(takeError(), "");
    GC_gcollect();
    for (int i = 0; i < 2000; ++i) text("überschrieben überschrieben");
    EXPECT_EQ(str(cell[0]), bytes) << size;
    GC_FREE(cell);
    // The first, middle and last byte are each replaced by 0xFF. Every case must fail, whether the
    // read took the file in one go or not.
    for (size_t at : {size_t{0}, size / 2, size - 1}) {
      std::string bad = bytes;
      bad[at] = '\xFF';
      put(p("f.txt"), bad);
      EXPECT_EQ(tolvo_datei_inhalt(t("f.txt"), 2, 3), 0u);
      EXPECT_EQ(takeError(), "datei.inhalt: Datei ist nicht gültiges UTF-8: " + p("f.txt"));
    }
  }
}

// The same three failures (a missing path, a folder, invalid UTF-8) are checked for inhalt and
// zeilen. Both calls must give the same text, apart from the function's name.
TEST_F(Datei, ReadingFailuresNameThePath) {
  put(p("bad.txt"), "ok\xFF\n");
  mkdir(p("ordner").c_str(), 0755);
  struct Case {
    std::string name, inhalt;
  } cases[] = {
      {"fehlt", "datei.inhalt: kann nicht gelesen werden: open " + p("fehlt") +
                    ": no such file or directory"},
      {"ordner", "datei.inhalt: Pfad ist ein Verzeichnis, keine Datei: " + p("ordner")},
      {"bad.txt", "datei.inhalt: Datei ist nicht gültiges UTF-8: " + p("bad.txt")},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_datei_inhalt(t(c.name), 3, 4), 0u);
    EXPECT_EQ(takeError(), c.inhalt);
    std::string zeilen = c.inhalt;
    // Offset 6 is just past "datei.", and the 6 characters there are "inhalt". Replacing them
    // turns "datei.inhalt: ..." into "datei.zeilen: ..." while the rest of the message stays the
    // same.
    zeilen.replace(6, 6, "zeilen");
    EXPECT_EQ(tolvo_datei_zeilen(t(c.name), 3, 4), 0u);
    EXPECT_EQ(takeError(), zeilen);
  }
  // A read that fails after the open (offset 0 of our own memory is never mapped).
  EXPECT_EQ(tolvo_datei_inhalt(text("/proc/self/mem"), 1, 1), 0u);
  EXPECT_EQ(takeError(),
            "datei.inhalt: kann nicht gelesen werden: read /proc/self/mem: input/output error");
  // bytes_inhalt reports the same read failure without the "kann nicht gelesen werden" part that
  // inhalt puts in front.
  EXPECT_EQ(tolvo_datei_bytes_inhalt(text("/proc/self/mem"), 1, 1), 0u);
  EXPECT_EQ(takeError(), "datei.bytes_inhalt: read /proc/self/mem: input/output error");
  // Handle 0 behaves as the empty path: the open fails, and the message shows nothing between
  // "open" and the colon.
  EXPECT_EQ(tolvo_datei_inhalt(0, 1, 1), 0u);
  EXPECT_EQ(takeError(),
            "datei.inhalt: kann nicht gelesen werden: open : no such file or directory");
}

// The three bytes hold NUL and 0xFF, so they only pass as bytes. The result must carry the bytes
// tag and keep every byte.
TEST_F(Datei, ReadsBytes) {
  put(p("b.bin"), std::string("\x00\xFF\x01", 3));
  uintptr_t b = tolvo_datei_bytes_inhalt(t("b.bin"), 1, 1);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(recordTag(b), uint32_t{tolvoTagBytes});
  EXPECT_EQ(str(b), std::string("\x00\xFF\x01", 3));
  EXPECT_EQ(tolvo_datei_bytes_inhalt(t("fehlt"), 1, 1), 0u);
  // Unlike inhalt, bytes_inhalt reports a missing file from its stat step, and it quotes the path
  // of a folder.
  EXPECT_EQ(takeError(), "datei.bytes_inhalt: stat " + p("fehlt") + ": no such file or directory");
  mkdir(p("o").c_str(), 0755);
  EXPECT_EQ(tolvo_datei_bytes_inhalt(t("o"), 1, 1), 0u);
  EXPECT_EQ(takeError(), "datei.bytes_inhalt: \"" + p("o") + "\" ist ein Ordner, keine Datei");
}

// Around the size from which a file is read straight into its record, and well past it.
TEST_F(Datei, LargeFilesReadWholeIntoOneByteString) {
  for (size_t size :
       {(size_t{1} << 20) - 1, size_t{1} << 20, (size_t{1} << 20) + 1, (size_t{3} << 20) + 7}) {
    std::string bytes(size, '\0');
    // Fills the bytes with a pattern that changes from byte to byte, so a shifted, dropped or
    // repeated block would not compare equal.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    put(p("f.bin"), bytes);
    uintptr_t *cell = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(sizeof(uintptr_t)));
    cell[0] = tolvo_datei_bytes_inhalt(t("f.bin"), 1, 1);
    ASSERT_EQ(takeError(), "");
    GC_gcollect();
    // registerBytes is used this time, so memory freed by the collection would be reused by
    // records of the same kind as the one under test.
    for (int i = 0; i < 2000; ++i) registerBytes("überschrieben überschrieben");
    EXPECT_EQ(recordTag(cell[0]), uint32_t{tolvoTagBytes});
    EXPECT_EQ(str(cell[0]), bytes) << size;
    GC_FREE(cell);
  }
}

// The record is the only copy: in a child whose address space may grow by less than twice the
// file, a large file is read as bytes and as text.
TEST_F(Datei, LargeFilesAreReadWithoutASecondCopy) {
  // 96 MiB of 'a'. Two copies would need about 192 MiB, more than the 150 MiB the child may add,
  // so a second full-size buffer makes the read fail.
  const size_t size = size_t{96} << 20;
  put(p("groß.txt"), std::string(size, 'a'));
  for (bool asBytes : {true, false}) {
    std::string got = tt::inCappedChild(size_t{150} << 20, 30000, [&] {
      uintptr_t r = asBytes ? tolvo_datei_bytes_inhalt(t("groß.txt"), 1, 1)
                            : tolvo_datei_inhalt(t("groß.txt"), 1, 1);
      std::string err = takeError();
      if (!err.empty()) return err;
      // Any error text goes back to the parent instead of "ok", so the parent's check shows why
      // the read failed.
      std::string_view v = lookupString(r);
      // The size check together with find_first_not_of confirms that every byte arrived and that
      // no byte is other than 'a'.
      if (v.size() != size || v.find_first_not_of('a') != std::string_view::npos)
        return std::string("wrong contents");
      return std::string("ok");
    });
    EXPECT_EQ(got, "ok") << (asBytes ? "bytes_inhalt" : "inhalt");
  }
}

TEST_F(Datei, WritesAndAppends) {
  // With umask 022, a new file opened with 0666 comes out as 0644. The previous umask is put back
  // once the writes are done.
  mode_t old = umask(022);
  EXPECT_EQ(tolvo_datei_schreibe(t("neu.txt"), text("eins\n"), 1, 1), 0);
  EXPECT_EQ(get(p("neu.txt")), "eins\n");
  EXPECT_EQ(statOf(p("neu.txt")).st_mode & 0777, 0644u);
  // A second write replaces the whole contents. The shorter "zwei" leaves no tail of "eins\n".
  EXPECT_EQ(tolvo_datei_schreibe(t("neu.txt"), text("zwei"), 1, 1), 0);
  EXPECT_EQ(get(p("neu.txt")), "zwei");
  // NUL, CR and LF are written unchanged by the bytes writer, with no line-end conversion.
  EXPECT_EQ(tolvo_datei_schreibe_bytes(t("neu.bin"), registerBytes(std::string("\0\r\n", 3)), 1, 1),
            0);
  EXPECT_EQ(get(p("neu.bin")), std::string("\0\r\n", 3));
  EXPECT_EQ(tolvo_datei_hänge_an(t("log.txt"), text("a\n"), 1, 1), 0);
  EXPECT_EQ(tolvo_datei_hänge_an(t("log.txt"), text("b\n"), 1, 1), 0);
  EXPECT_EQ(get(p("log.txt")), "a\nb\n");
  EXPECT_EQ(statOf(p("log.txt")).st_mode & 0777, 0644u);
  // A device like /dev/null cannot be replaced by a new file, so the write must go to it in place
  // and still succeed.
  EXPECT_EQ(tolvo_datei_schreibe(text("/dev/null"), text("x"), 1, 1), 0);  // a device, in place
  umask(old);
  EXPECT_EQ(takeError(), "");
  // Nothing but the files themselves is left in the folder.
  EXPECT_EQ(strings(tolvo_datei_einträge(text(dir), 1, 1)),
            (Strs{"log.txt", "neu.bin", "neu.txt"}));
}

// Each failure names the caller's path, as given, together with the system's error text.
TEST_F(Datei, WritingFailuresNameTheCallersPath) {
  mkdir(p("o").c_str(), 0755);
  EXPECT_EQ(tolvo_datei_schreibe(t("o"), text("x"), 5, 6), 0);
  EXPECT_EQ(takeError(), "datei.schreibe: open " + p("o") + ": is a directory");
  EXPECT_EQ(tolvo_datei_schreibe_bytes(t("fehlt/x"), 0, 5, 6), 0);
  EXPECT_EQ(takeError(),
            "datei.schreibe_bytes: open " + p("fehlt/x") + ": no such file or directory");
  EXPECT_EQ(tolvo_datei_hänge_an(t("o"), text("x"), 5, 6), 0);
  EXPECT_EQ(takeError(), "datei.hänge_an: open " + p("o") + ": is a directory");
  // The embedded NUL must fail the open with "invalid argument"; the path is not cut short at the
  // NUL.
  EXPECT_EQ(tolvo_datei_schreibe(text(p("a") + std::string(1, '\0') + "b"), text("x"), 5, 6), 0);
  EXPECT_EQ(takeError(),
            "datei.schreibe: open " + p("a") + std::string(1, '\0') + "b: invalid argument");
  // Shows that nothing named "a", the part before the NUL, was created.
  EXPECT_FALSE(tolvo_datei_existiert(t("a")));
}

TEST_F(Datei, FailedWriteKeepsTheOldContents) {
  put(p("wichtig.txt"), "alt");
  // The file is 0600 so that the later successful write can show the mode is carried over to the
  // replacement.
  chmod(p("wichtig.txt").c_str(), 0600);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 16;
  // Ignoring SIGXFSZ makes an oversized write fail with EFBIG instead of killing the test process.
  // setrlimit then caps files at 16 bytes.
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_EQ(tolvo_datei_schreibe(t("wichtig.txt"), text(std::string(100, 'n')), 2, 3), 0);
  // The limit is lifted again before anything else is written in this process.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(takeError(), "datei.schreibe: write " + p("wichtig.txt") + ": file too large");
  EXPECT_EQ(get(p("wichtig.txt")), "alt");
  // A failed write leaves no temporary or partial file beside the target.
  EXPECT_EQ(strings(tolvo_datei_einträge(text(dir), 1, 1)), Strs{"wichtig.txt"});
  // A successful write replaces the file and keeps its permissions.
  ino_t before = statOf(p("wichtig.txt")).st_ino;
  EXPECT_EQ(tolvo_datei_schreibe(t("wichtig.txt"), text("neu"), 2, 3), 0);
  EXPECT_EQ(get(p("wichtig.txt")), "neu");
  // The mask 07777 also covers the setuid, setgid and sticky bits, so the replacement must carry
  // exactly 0600.
  EXPECT_EQ(statOf(p("wichtig.txt")).st_mode & 07777, 0600u);
  // A new inode shows the file was replaced and not rewritten in place.
  EXPECT_NE(statOf(p("wichtig.txt")).st_ino, before);
}

// A file size limit stands in for a full disk: the write stops part way with "file too large".
TEST_F(Datei, FailedAppendLeavesTheFileAsItWas) {
  const std::string old = "neunzehn Bytes alt\n";
  put(p("log.txt"), old);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  // 10000 bytes go far past the 4096-byte limit, so the append stops part way. The 19 old bytes
  // must then be all that is in the file.
  EXPECT_EQ(tolvo_datei_hänge_an(t("log.txt"), text(std::string(10000, 'x')), 4, 5), 0);
  std::string err = takeError();
  // A file this call created goes again.
  EXPECT_EQ(tolvo_datei_hänge_an(t("neu.txt"), text(std::string(10000, 'y')), 4, 5), 0);
  std::string errNew = takeError();
  // The limit stays in force for both failing appends and is restored before the checks and the
  // final append.
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(err, "datei.hänge_an: write " + p("log.txt") + ": file too large");
  EXPECT_EQ(get(p("log.txt")), old);
  EXPECT_EQ(errNew, "datei.hänge_an: write " + p("neu.txt") + ": file too large");
  // The file that the failing append created itself is removed again.
  EXPECT_EQ(access(p("neu.txt").c_str(), F_OK), -1);
  // Appending still works afterwards, to the old end.
  EXPECT_EQ(tolvo_datei_hänge_an(t("log.txt"), text("mehr"), 4, 5), 0);
  // The next append lands right after the old 19 bytes, so no part of the failed append is left in
  // the file.
  EXPECT_EQ(get(p("log.txt")), old + "mehr");
}

// Past the file size limit (ulimit -f) every writer fails with "file too large" instead of
// ending the program with SIGXFSZ; a new file is not left behind, an old one keeps its
// contents, and no temporary file remains.
TEST_F(Datei, WritingPastTheFileSizeLimitIsTheCallsError) {
  // 1 MiB is far past the 64 KiB limit the child sets. The same data serves as text, bytes and the
  // copy's source.
  const std::string big(1 << 20, 'x');
  put(p("quelle"), big);
  uintptr_t bigText = text(big), bigBytes = registerBytes(big), src = t("quelle");
  struct {
    const char *fn;
    std::function<void(uintptr_t)> write;
  } writers[] = {
      {"schreibe", [&](uintptr_t to) { tolvo_datei_schreibe(to, bigText, 1, 1); }},
      {"schreibe_bytes", [&](uintptr_t to) { tolvo_datei_schreibe_bytes(to, bigBytes, 1, 1); }},
      {"hänge_an", [&](uintptr_t to) { tolvo_datei_hänge_an(to, bigText, 1, 1); }},
      {"kopiere", [&](uintptr_t to) { tolvo_datei_kopiere(src, to, 1, 1); }},
  };
  for (auto &w : writers) {
    for (const char *name : {"neu.txt", "alt.txt"}) {
      // alt.txt is put back before every round, so the "alt.txt" target checks that old contents
      // survive and the "neu.txt" target checks that no new file remains.
      put(p("alt.txt"), "alt");
      uintptr_t to = t(name);
      // The limit applies only inside the child, and SIGXFSZ is not ignored there. If a writer let
      // the signal through, the child would die and the expected error text would not come back.
      std::string got = tt::inCappedChild(size_t{256} << 20, 20000, [&] {
        // Soft and hard limits are both 64 KiB (65536 bytes).
        struct rlimit small = {64 << 10, 64 << 10};
        if (setrlimit(RLIMIT_FSIZE, &small) != 0) return std::string("no limit");
        w.write(to);
        return takeError();
      });
      EXPECT_EQ(got, std::string("datei.") + w.fn + ": write " + p(name) + ": file too large");
      EXPECT_EQ(get(p("alt.txt")), "alt") << w.fn;
      // Only the two files that were there before remain: no new file, no temporary file.
      EXPECT_EQ(strings(tolvo_datei_einträge(text(dir), 1, 1)), (Strs{"alt.txt", "quelle"}))
          << w.fn << " " << name;
    }
  }
}

// A named pipe whose reader leaves after the first 64 KB: the write fails with "broken pipe"
// instead of ending the program with SIGPIPE.
TEST_F(Datei, WritingIntoAPipeWhoseReaderLeftIsTheCallsError) {
  ASSERT_EQ(mkfifo(p("rohr").c_str(), 0644), 0);
  // 4 MiB is far more than the reader takes, so the writer is still writing when the reader goes
  // away.
  const std::string big(4 << 20, 'x');
  uintptr_t bigText = text(big), bigBytes = registerBytes(big), pipePath = t("rohr");
  struct {
    const char *fn;
    std::function<void()> write;
  } writers[] = {
      {"schreibe", [&] { tolvo_datei_schreibe(pipePath, bigText, 1, 1); }},
      {"schreibe_bytes", [&] { tolvo_datei_schreibe_bytes(pipePath, bigBytes, 1, 1); }},
      {"hänge_an", [&] { tolvo_datei_hänge_an(pipePath, bigText, 1, 1); }},
  };
  for (auto &w : writers) {
    std::string got = tt::inCappedChild(size_t{256} << 20, 20000, [&] {
      // Opening a FIFO for writing waits until a reader opens it, so the reader runs in its own
      // thread while the writer opens and writes.
      std::thread reader([&] {
        int fd = open(p("rohr").c_str(), O_RDONLY | O_CLOEXEC);
        // The reader takes at most 64 KiB in total and then closes. Every write after that fails
        // with EPIPE.
        static char buf[64 << 10];
        for (size_t got = 0; fd >= 0 && got < sizeof buf;) {
          ssize_t n = read(fd, buf, sizeof buf - got);
          if (n <= 0) break;
          got += static_cast<size_t>(n);
        }
        if (fd >= 0) close(fd);
      });
      w.write();
      // The thread is joined only after the write has returned its error.
      reader.join();
      return takeError();
    });
    EXPECT_EQ(got, std::string("datei.") + w.fn + ": write " + p("rohr") + ": broken pipe");
  }
  // The FIFO itself is still there. It was written in place, and nothing was made beside it.
  EXPECT_EQ(strings(tolvo_datei_einträge(text(dir), 1, 1)), Strs{"rohr"});
}

TEST_F(Datei, LinksAndSharedFilesAreWrittenThroughOrInPlace) {
  mkdir(p("sub").c_str(), 0755);
  put(p("sub/ziel.txt"), "alt");
  // The link is relative, resolved from the test folder to sub/ziel.txt.
  ASSERT_EQ(symlink("sub/ziel.txt", p("link").c_str()), 0);
  EXPECT_EQ(tolvo_datei_schreibe(t("link"), text("über den Link"), 1, 1), 0);
  // The link is still a link after the write; only its target got the new text.
  EXPECT_TRUE(S_ISLNK(statOf(p("link")).st_mode));
  EXPECT_EQ(get(p("sub/ziel.txt")), "über den Link");
  // A dangling link: its target is created.
  ASSERT_EQ(symlink("sub/neu.txt", p("offen").c_str()), 0);
  // The dangling link leads to a missing file in an existing folder, and the write makes that
  // file.
  EXPECT_EQ(tolvo_datei_schreibe(t("offen"), text("n"), 1, 1), 0);
  EXPECT_EQ(get(p("sub/neu.txt")), "n");
  // A hard-linked file keeps its inode, so every name sees the new contents.
  ASSERT_EQ(link(p("sub/ziel.txt").c_str(), p("hart").c_str()), 0);
  ino_t ino = statOf(p("hart")).st_ino;
  EXPECT_EQ(tolvo_datei_schreibe(t("hart"), text("beide"), 1, 1), 0);
  EXPECT_EQ(get(p("sub/ziel.txt")), "beide");
  // The inode is unchanged, so both hard-linked names see "beide".
  EXPECT_EQ(statOf(p("hart")).st_ino, ino);
  if (geteuid() == 0) {  // a file owned by someone else is written in place, owner unchanged
    put(p("fremd"), "x");
    // Owner 4242 only needs to differ from the caller. Writing through a new file would make the
    // caller its owner.
    ASSERT_EQ(chown(p("fremd").c_str(), 4242, 4242), 0);
    ino = statOf(p("fremd")).st_ino;
    EXPECT_EQ(tolvo_datei_schreibe(t("fremd"), text("y"), 1, 1), 0);
    EXPECT_EQ(statOf(p("fremd")).st_ino, ino);
    EXPECT_EQ(statOf(p("fremd")).st_uid, 4242u);
  }
  EXPECT_EQ(takeError(), "");
}

// existiert, ist_datei and ist_ordner follow links. A dangling link counts as missing, and a link
// to a folder counts as a folder.
TEST_F(Datei, LooksUpKindSizeAndTime) {
  put(p("f"), "12345");
  mkdir(p("o").c_str(), 0755);
  symlink("fehlt", p("kaputt").c_str());
  symlink("o", p("zu_ordner").c_str());
  struct Case {
    std::string path;
    int8_t exists, file, folder;
  } cases[] = {
      {p("f"), 1, 1, 0},
      {p("o"), 1, 0, 1},
      {p("kaputt"), 0, 0, 0},
      {p("zu_ordner"), 1, 0, 1},
      {p("fehlt"), 0, 0, 0},
      {"", 0, 0, 0},
      {p("f") + std::string(1, '\0'), 0, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_datei_existiert(text(c.path)), c.exists) << c.path;
    EXPECT_EQ(tolvo_datei_ist_datei(text(c.path)), c.file) << c.path;
    EXPECT_EQ(tolvo_datei_ist_ordner(text(c.path)), c.folder) << c.path;
  }
  // Handle 0 counts as a path that does not exist.
  EXPECT_EQ(tolvo_datei_existiert(0), 0);
  EXPECT_EQ(tolvo_datei_größe(t("f"), 1, 1), 5);
  // utime sets both access and modification time to the same number of seconds.
  struct utimbuf times = {1700000000, 1700000000};
  utime(p("f").c_str(), &times);
  EXPECT_EQ(tolvo_datei_geändert_unix(t("f"), 1, 1), 1700000000);
  // geändert gives a time value, which tolvo_text_zeit formats in UTC with a Z suffix.
  EXPECT_EQ(str(tolvo_text_zeit(tolvo_datei_geändert(t("f"), 1, 1))), "2023-11-14T22:13:20Z");
  // Each of the three functions is run on a missing file and must report its own name with the
  // stat error. geändert also has to return the 0 handle.
  for (auto fn : {"größe", "geändert_unix", "geändert"}) {
    std::string f = fn;
    if (f == "größe") tolvo_datei_größe(t("fehlt"), 1, 1);
    if (f == "geändert_unix") tolvo_datei_geändert_unix(t("fehlt"), 1, 1);
    if (f == "geändert") {
      EXPECT_EQ(tolvo_datei_geändert(t("fehlt"), 1, 1), 0u);
    }
    EXPECT_EQ(takeError(), "datei." + f + ": stat " + p("fehlt") + ": no such file or directory");
  }
}

TEST_F(Datei, Removes) {
  put(p("f"), "x");
  mkdir(p("leer").c_str(), 0755);
  mkdir(p("voll").c_str(), 0755);
  put(p("voll/x"), "x");
  symlink("voll", p("link").c_str());
  // A file, an empty folder and a link are each removed. For the link only the link itself goes,
  // since voll/x is checked right after.
  for (const char *name : {"f", "leer", "link"}) {
    EXPECT_EQ(tolvo_datei_lösche(t(name), 1, 1), 0);
    EXPECT_EQ(takeError(), "") << name;
  }
  EXPECT_TRUE(tolvo_datei_existiert(t("voll/x")));
  // A folder that still has contents is refused with "directory not empty" and left whole.
  tolvo_datei_lösche(t("voll"), 1, 1);
  EXPECT_EQ(takeError(), "datei.lösche: remove " + p("voll") + ": directory not empty");
  tolvo_datei_lösche(t("fehlt"), 1, 1);
  EXPECT_EQ(takeError(), "datei.lösche: remove " + p("fehlt") + ": no such file or directory");
}

TEST_F(Datei, RemovesTreesWithoutFollowingLinks) {
  mkdir(p("draussen").c_str(), 0755);
  put(p("draussen/bleibt"), "x");
  ASSERT_EQ(std::system(("mkdir -p " + p("baum/a/b/c") + " && touch " + p("baum/a/b/c/d") + " " +
                         p("baum/e"))
                            .c_str()),
            0);
  // The link inside the tree points at a folder outside it. Its file must still be there after the
  // tree is gone.
  symlink(p("draussen").c_str(), p("baum/a/zu_draussen").c_str());
  EXPECT_EQ(tolvo_datei_lösche_ordner_rekursiv(t("baum"), 1, 1), 0);
  EXPECT_EQ(takeError(), "");
  EXPECT_FALSE(tolvo_datei_existiert(t("baum")));
  EXPECT_EQ(get(p("draussen/bleibt")), "x");
  put(p("datei"), "x");
  // Given a plain file, the recursive removal deletes that file.
  EXPECT_EQ(tolvo_datei_lösche_ordner_rekursiv(t("datei"), 1, 1), 0);
  EXPECT_FALSE(tolvo_datei_existiert(t("datei")));
  tolvo_datei_lösche_ordner_rekursiv(t("fehlt"), 1, 1);
  EXPECT_EQ(takeError(),
            "datei.lösche_ordner_rekursiv: stat " + p("fehlt") + ": no such file or directory");
  // Paths whose last part is "." or "..", and "." alone, are refused with "invalid argument"
  // before anything is removed.
  for (std::string bad : {p("draussen/."), p("draussen/./"), p("draussen/.."), std::string(".")}) {
    tolvo_datei_lösche_ordner_rekursiv(text(bad), 1, 1);
    EXPECT_EQ(takeError(), "datei.lösche_ordner_rekursiv: RemoveAll " + bad + ": invalid argument");
  }
  EXPECT_EQ(get(p("draussen/bleibt")), "x");
  // A link named with a trailing slash is removed itself; its target is never emptied.
  symlink(p("draussen").c_str(), p("verweis").c_str());
  // Despite the trailing slash, only the link is removed, and the folder it leads to keeps its
  // file.
  EXPECT_EQ(tolvo_datei_lösche_ordner_rekursiv(text(p("verweis") + "/"), 1, 1), 0);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(get(p("draussen/bleibt")), "x");
  struct stat st;
  EXPECT_NE(lstat(p("verweis").c_str(), &st), 0);
}

// The error comes from the listing step, after the open has returned, so opening the FIFO did not
// wait for a writer.
TEST_F(Datei, ListingANamedPipeFailsAtOnce) {
  ASSERT_EQ(mkfifo(p("rohr").c_str(), 0644), 0);
  tolvo_datei_einträge(t("rohr"), 1, 1);
  EXPECT_EQ(takeError(), "datei.einträge: readdirent " + p("rohr") + ": not a directory");
}

TEST_F(Datei, Copies) {
  put(p("quelle"), "inhalt");
  chmod(p("quelle").c_str(), 0640);
  EXPECT_EQ(tolvo_datei_kopiere(t("quelle"), t("kopie"), 1, 1), 0);
  EXPECT_EQ(get(p("kopie")), "inhalt");
  // A new copy takes the source's permission bits, 0640 here.
  EXPECT_EQ(statOf(p("kopie")).st_mode & 0777, 0640u);
  put(p("lang"), "viel länger als die quelle");
  // Copying the short source onto a longer file leaves no tail of the old contents.
  EXPECT_EQ(tolvo_datei_kopiere(t("quelle"), t("lang"), 1, 1), 0);
  EXPECT_EQ(get(p("lang")), "inhalt");
  EXPECT_EQ(takeError(), "");

  mkdir(p("o").c_str(), 0755);
  symlink("quelle", p("gleich").c_str());
  struct Case {
    std::string src, dst, msg;
  } cases[] = {
      {"fehlt", "x", "datei.kopiere: Quelle: open " + p("fehlt") + ": no such file or directory"},
      {"quelle", "nix/x",
       "datei.kopiere: Ziel: open " + p("nix/x") + ": no such file or directory"},
      {"quelle", "o", "datei.kopiere: Ziel: open " + p("o") + ": is a directory"},
      {"o", "lang", "datei.kopiere: read " + p("o") + ": is a directory"},
      {"quelle", "quelle",
       "datei.kopiere: \"" + p("quelle") + "\" und \"" + p("quelle") + "\" sind dieselbe Datei"},
      {"quelle", "gleich",
       "datei.kopiere: \"" + p("quelle") + "\" und \"" + p("gleich") + "\" sind dieselbe Datei"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_datei_kopiere(t(c.src), t(c.dst), 1, 1), 0);
    EXPECT_EQ(takeError(), c.msg);
  }
  EXPECT_EQ(get(p("quelle")), "inhalt");  // never truncated by copying onto itself
  EXPECT_EQ(get(p("lang")), "inhalt");    // untouched by the failed copy of a folder
}

TEST_F(Datei, Moves) {
  put(p("a"), "A");
  EXPECT_EQ(tolvo_datei_verschiebe(t("a"), t("b"), 1, 1), 0);
  EXPECT_FALSE(tolvo_datei_existiert(t("a")));
  EXPECT_EQ(get(p("b")), "A");
  mkdir(p("o").c_str(), 0755);
  // Renaming a file onto a folder fails with "is a directory", and the file stays where it was.
  tolvo_datei_verschiebe(t("b"), t("o"), 1, 1);
  EXPECT_EQ(takeError(), "datei.verschiebe: rename " + p("b") + " " + p("o") + ": is a directory");
  EXPECT_EQ(get(p("b")), "A");
  tolvo_datei_verschiebe(t("fehlt"), t("c"), 1, 1);
  EXPECT_EQ(takeError(), "datei.verschiebe: rename " + p("fehlt") + " " + p("c") +
                             ": no such file or directory");
  EXPECT_FALSE(tolvo_datei_existiert(t("c")));
  // A rename onto itself succeeds and leaves the file alone.
  EXPECT_EQ(tolvo_datei_verschiebe(t("b"), t("b"), 1, 1), 0);  // onto itself: nothing changes
  EXPECT_EQ(get(p("b")), "A");
}

TEST_F(Datei, MovesAcrossFileSystemsByCopying) {
  struct stat shm, here;
  // /dev/shm on a device other than the test folder gives the second file system; without one the
  // test is skipped.
  if (stat("/dev/shm", &shm) != 0 || stat(dir.c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system";
  char tmpl[] = "/dev/shm/tolvo-datei-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string other = std::string(tmpl) + "/ziel";
  put(p("q"), "reist");
  chmod(p("q").c_str(), 0751);
  // A rename across file systems fails, so the move copies instead. The source goes away, and the
  // mode 0751 goes along with the contents.
  EXPECT_EQ(tolvo_datei_verschiebe(t("q"), text(other), 1, 1), 0);
  EXPECT_EQ(takeError(), "");
  EXPECT_FALSE(tolvo_datei_existiert(t("q")));
  EXPECT_EQ(get(other), "reist");
  EXPECT_EQ(statOf(other).st_mode & 0777, 0751u);
  // A folder cannot be copied: the rename's error is reported and nothing is touched.
  mkdir(p("o").c_str(), 0755);
  // A folder across file systems is not copied. The rename's EXDEV is reported, and the file
  // already at other stays as it was.
  tolvo_datei_verschiebe(t("o"), text(other), 1, 1);
  EXPECT_EQ(takeError(),
            "datei.verschiebe: rename " + p("o") + " " + other + ": invalid cross-device link");
  EXPECT_EQ(get(other), "reist");
  // The folder under /dev/shm is not inside the fixture's folder, so it is removed here.
  std::system(("rm -rf " + std::string(tmpl)).c_str());
}

TEST_F(Datei, MakesFolders) {
  // The new folder is checked for mode 0755.
  EXPECT_EQ(tolvo_datei_erstelle_ordner(t("eins"), 1, 1), 0);
  EXPECT_EQ(statOf(p("eins")).st_mode & 0777, 0755u);
  // The single-level form fails on an existing folder and on a missing parent.
  tolvo_datei_erstelle_ordner(t("eins"), 1, 1);
  EXPECT_EQ(takeError(), "datei.erstelle_ordner: mkdir " + p("eins") + ": file exists");
  tolvo_datei_erstelle_ordner(t("a/b"), 1, 1);
  EXPECT_EQ(takeError(),
            "datei.erstelle_ordner: mkdir " + p("a/b") + ": no such file or directory");
  // The recursive form accepts double and trailing slashes, and folders that already exist count
  // as success.
  EXPECT_EQ(tolvo_datei_erstelle_ordner_rekursiv(t("a/b//c/"), 1, 1), 0);
  EXPECT_EQ(tolvo_datei_erstelle_ordner_rekursiv(t("a/b/c"), 1, 1), 0);
  EXPECT_EQ(tolvo_datei_erstelle_ordner_rekursiv(t("eins"), 1, 1), 0);
  EXPECT_EQ(takeError(), "");
  EXPECT_TRUE(tolvo_datei_ist_ordner(t("a/b/c")));
  put(p("f"), "x");
  // The error names the first part that is not a folder (the file f), not the whole path.
  tolvo_datei_erstelle_ordner_rekursiv(t("f/g/h"), 1, 1);
  EXPECT_EQ(takeError(), "datei.erstelle_ordner_rekursiv: mkdir " + p("f") + ": not a directory");
  // A link is followed, but where it leads nothing is made: its name exists already.
  ASSERT_EQ(symlink("a/b", p("zu_b").c_str()), 0);
  ASSERT_EQ(symlink("fehlt/x", p("hängt").c_str()), 0);
  // zu_b leads to a/b, so the new folders appear under a/b.
  EXPECT_EQ(tolvo_datei_erstelle_ordner_rekursiv(t("zu_b/neu/neuer"), 1, 1), 0);
  EXPECT_TRUE(tolvo_datei_ist_ordner(t("a/b/neu/neuer")));
  // The dangling link's name exists, so making it a folder fails with "file exists", and its
  // target folder is not made.
  tolvo_datei_erstelle_ordner_rekursiv(t("hängt/y"), 1, 1);
  EXPECT_EQ(takeError(), "datei.erstelle_ordner_rekursiv: mkdir " + p("hängt") + ": file exists");
  EXPECT_FALSE(tolvo_datei_existiert(t("fehlt")));
}

// Making a deep path takes no stack per part: 2,000 parts (as deep as a path the system takes
// goes) on a thread with a 512 KB stack. A longer path is refused the way the system refuses
// it, without making anything and in memory of its length.
TEST_F(Datei, MakesDeepFoldersWithLittleStack) {
  std::string deep = dir;
  // 2000 parts of "/d" add 4000 bytes, and the path stays under PATH_MAX.
  for (int i = 0; i < 2000; ++i) deep += "/d";
  ASSERT_LT(deep.size(), size_t{PATH_MAX});
  // In a child, so that a stack overflow fails the test instead of ending the test program.
  std::string err = tt::inCappedChild(size_t{64} << 20, 20000, [&] {
    struct Job {
      const std::string *path;
      std::string err;
    } job{&deep, "not run"};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // With only 512 KiB of stack, any per-part recursion of real size over 2000 parts would
    // overflow in the thread.
    pthread_attr_setstacksize(&attr, 512 << 10);
    pthread_t th;
    auto run = [](void *j) -> void * {
      auto *job = static_cast<Job *>(j);
      // dateiMkdirAll returns its error as a string; an empty one means success.
      job->err = dateiMkdirAll(*job->path);
      return nullptr;
    };
    // Without a thread there is no run to check, so "no thread" is the result.
    if (pthread_create(&th, &attr, run, &job) != 0) return std::string("no thread");
    pthread_join(th, nullptr);
    return job.err;
  });
  EXPECT_EQ(err, "");
  EXPECT_TRUE(tolvo_datei_ist_ordner(text(deep)));

  std::string longer = p("l");
  // 50000 parts come to more than 100,000 bytes, far past PATH_MAX. The 64 MiB cap keeps the
  // memory used for refusing the path in line with its length.
  for (int i = 0; i < 50000; ++i) longer += "/d";
  uintptr_t longerText = text(longer);
  std::string got = tt::inCappedChild(size_t{64} << 20, 20000, [&] {
    tolvo_datei_erstelle_ordner_rekursiv(longerText, 1, 1);
    return takeError();
  });
  EXPECT_EQ(got, "datei.erstelle_ordner_rekursiv: mkdir " + longer + ": file name too long");
  // Not even the first part "l" may exist, so nothing was made before the refusal.
  EXPECT_FALSE(tolvo_datei_existiert(t("l")));
}

TEST_F(Datei, ListsSortedByBytes) {
  // Names in several cases and one non-ASCII letter, so the order shows whether names are sorted
  // by bytes or by letters.
  for (const char *n : {"b", "B", "a", "Ä", "_"}) put(p(n), "");
  mkdir(p("leer").c_str(), 0755);
  // By bytes, "B" comes before "_", which comes before the lowercase names, and "Ä" comes last
  // because its UTF-8 bytes lie above ASCII.
  EXPECT_EQ(strings(tolvo_datei_einträge(text(dir), 1, 1)),
            (Strs{"B", "_", "a", "b", "leer", "Ä"}));
  // An empty folder gives a list of length 0 with the empty element kind.
  uintptr_t empty = tolvo_datei_einträge(t("leer"), 1, 1);
  EXPECT_EQ(listLen(empty), 0);
  EXPECT_EQ(listKind(empty), uint32_t{listElemEmpty});
  tolvo_datei_einträge(t("fehlt"), 1, 1);
  EXPECT_EQ(takeError(), "datei.einträge: open " + p("fehlt") + ": no such file or directory");
  // A plain file opens, and the error comes from reading it as a folder.
  tolvo_datei_einträge(t("a"), 1, 1);
  EXPECT_EQ(takeError(), "datei.einträge: readdirent " + p("a") + ": not a directory");
  tolvo_datei_einträge_mit_details(t("fehlt"), 1, 1);
  EXPECT_EQ(takeError(),
            "datei.einträge_mit_details: open " + p("fehlt") + ": no such file or directory");
}

TEST_F(Datei, ListsWithDetails) {
  put(p("f.txt"), "12345");
  struct utimbuf times = {1600000000, 1600000000};
  utime(p("f.txt").c_str(), &times);
  mkdir(p("o").c_str(), 0755);
  symlink("o", p("zu_o").c_str());
  uintptr_t l = tolvo_datei_einträge_mit_details(text(dir), 1, 1);
  // A collection right after the listing checks that the maps and their boxed values stay
  // reachable through the list.
  GC_gcollect();
  ASSERT_EQ(listLen(l), 3);
  EXPECT_EQ(listKind(l), uint32_t{listElemHandle});
  struct Want {
    const char *name;
    bool folder;
    int64_t size;
  } want[] = {{"f.txt", false, 5}, {"o", true, -1}, {"zu_o", false, 1}};
  for (int i = 0; i < 3; ++i) {
    uintptr_t m = listObj(l)->dataPtr[i];
    auto snap = lookupMap(m);
    ASSERT_TRUE(snap.has_value());
    // Each entry is a map with exactly these four keys, in this order.
    ASSERT_EQ(snap->keys,
              (std::vector<std::string_view>{"name", "ist_ordner", "größe", "geändert_unix"}));
    // Each value is a handle to a box. Its first 4 bytes hold the Wert tag, byte 4 holds a kind
    // code, and the payload sits at an offset that depends on the kind: 32 for text, 24 for bool,
    // 8 for ganz.
    auto box = [&](int k) {
      return reinterpret_cast<const unsigned char *>(snap->values[k].asHandle());
    };
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(*reinterpret_cast<const uint32_t *>(box(k)), uint32_t{tolvoTagWert});
    EXPECT_EQ(box(0)[4], 5);  // text
    EXPECT_EQ(str(*reinterpret_cast<const uintptr_t *>(box(0) + 32)), want[i].name);
    EXPECT_EQ(box(1)[4], 4);  // bool
    EXPECT_EQ(box(1)[24], want[i].folder ? 1 : 0);
    EXPECT_EQ(box(2)[4], 1);  // ganz
    if (want[i].size >= 0) {
      EXPECT_EQ(*reinterpret_cast<const int64_t *>(box(2) + 8), want[i].size);
    }
    EXPECT_EQ(box(3)[4], 1);
    // Only the file's time was set with utime, so only the first entry's value is known.
    if (i == 0) {
      EXPECT_EQ(*reinterpret_cast<const int64_t *>(box(3) + 8), 1600000000);
    }
  }
  // An empty folder gives an empty detail list and no error.
  uintptr_t none = tolvo_datei_einträge_mit_details(t("o"), 1, 1);
  EXPECT_EQ(listLen(none), 0);
}

TEST_F(Datei, OddPathsFailTheWayTheSystemSays) {
  // Handle 0 is the empty path, so the open fails with nothing after "open".
  EXPECT_EQ(tolvo_datei_schreibe(0, text("x"), 1, 1), 0);
  EXPECT_EQ(takeError(), "datei.schreibe: open : no such file or directory");
  put(p("f"), "alt");
  // A trailing slash after an existing file fails with "is a directory", and the file keeps "alt".
  EXPECT_EQ(tolvo_datei_schreibe(text(p("f") + "/"), text("x"), 1, 1), 0);
  EXPECT_EQ(takeError(), "datei.schreibe: open " + p("f") + "/: is a directory");
  EXPECT_EQ(get(p("f")), "alt");
  // A trailing slash after a new name fails the same way, and nothing is made; the listing still
  // holds only f.
  EXPECT_EQ(tolvo_datei_schreibe(text(p("neu") + "/"), text("x"), 1, 1), 0);
  EXPECT_EQ(takeError(), "datei.schreibe: open " + p("neu") + "/: is a directory");
  EXPECT_EQ(strings(tolvo_datei_einträge(text(dir), 1, 1)), Strs{"f"});
}

TEST_F(Datei, LongNamesAreStillReplacedSafely) {
  // 250 bytes leaves little room under the usual 255-byte limit for a name. A new inode shows the
  // file is still replaced and not written in place.
  std::string name(250, 'n');
  put(p(name), "alt");
  ino_t before = statOf(p(name)).st_ino;
  EXPECT_EQ(tolvo_datei_schreibe(t(name), text("neu"), 1, 1), 0);
  EXPECT_EQ(get(p(name)), "neu");
  EXPECT_NE(statOf(p(name)).st_ino, before);
  // Only the target remains in the folder, with no temporary file beside it.
  EXPECT_EQ(strings(tolvo_datei_einträge(text(dir), 1, 1)), Strs{name});
}

// A file size limit stands in for a full disk: the copy stops part way with "file too large".
TEST_F(Datei, FailedCopyLeavesTheTargetAsItWas) {
  put(p("groß"), std::string(100000, 'g'));
  put(p("ziel"), "alt");
  chmod(p("ziel").c_str(), 0600);
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  // 64 KiB against a 100000-byte source, so the copy stops part way through.
  small.rlim_cur = 64 * 1024;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  EXPECT_EQ(tolvo_datei_kopiere(t("groß"), t("ziel"), 3, 4), 0);
  std::string err = takeError();
  EXPECT_EQ(tolvo_datei_kopiere(t("groß"), t("neu"), 3, 4), 0);
  std::string errNew = takeError();
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(err, "datei.kopiere: write " + p("ziel") + ": file too large");
  EXPECT_EQ(errNew, "datei.kopiere: write " + p("neu") + ": file too large");
  // EXPECT_TRUE with the size instead of EXPECT_EQ, so a failure prints only the length rather
  // than up to 100000 bytes of text.
  EXPECT_TRUE(get(p("ziel")) == "alt") << get(p("ziel")).size() << " bytes";
  // The mode must stay 0600 after the failed copy as well.
  EXPECT_EQ(statOf(p("ziel")).st_mode & 07777, 0600u);
  // Neither a part of the copy nor a temporary file is left behind.
  EXPECT_EQ(strings(tolvo_datei_einträge(text(dir), 1, 1)), (Strs{"groß", "ziel"}));
}

TEST_F(Datei, CopyingOntoAFileKeepsItsPermissions) {
  put(p("quelle"), "neu");
  chmod(p("quelle").c_str(), 0644);
  // The target is made again for each mode, and the copy must keep the target's mode rather than
  // the source's 0644.
  for (mode_t mode : {0600, 0640, 0755}) {
    put(p("ziel"), "alt");
    chmod(p("ziel").c_str(), mode);
    EXPECT_EQ(tolvo_datei_kopiere(t("quelle"), t("ziel"), 1, 1), 0);
    EXPECT_EQ(takeError(), "");
    EXPECT_EQ(get(p("ziel")), "neu");
    EXPECT_EQ(statOf(p("ziel")).st_mode & 07777, mode) << std::oct << mode;
    // The target is unlinked so the next round starts from a new file with a new mode.
    unlink(p("ziel").c_str());
  }
}

TEST_F(Datei, FailedMoveAcrossFileSystemsLeavesBothFiles) {
  struct stat shm, here;
  if (stat("/dev/shm", &shm) != 0 || stat(dir.c_str(), &here) != 0 || shm.st_dev == here.st_dev)
    GTEST_SKIP() << "no second file system";
  char tmpl[] = "/dev/shm/tolvo-datei-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string other = std::string(tmpl) + "/ziel";
  // A file already at the destination must keep "alt" when the move fails.
  put(other, "alt");
  put(p("q"), std::string(100000, 'q'));
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  struct rlimit small = saved;
  small.rlim_cur = 64 * 1024;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  // The copy behind the move runs into the 64 KiB limit. The message still reports the rename's
  // EXDEV, not the write's error.
  EXPECT_EQ(tolvo_datei_verschiebe(t("q"), text(other), 1, 1), 0);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_EQ(takeError(),
            "datei.verschiebe: rename " + p("q") + " " + other + ": invalid cross-device link");
  EXPECT_TRUE(get(other) == "alt") << get(other).size() << " bytes";
  // The source must be whole, since a failed move may not remove it.
  EXPECT_TRUE(get(p("q")) == std::string(100000, 'q'));
  // No temporary file is left in the destination folder.
  EXPECT_EQ(strings(tolvo_datei_einträge(text(tmpl), 1, 1)), Strs{"ziel"});
  std::system(("rm -rf " + std::string(tmpl)).c_str());
}

// Another user watches the folder and opens every file the moment it appears there, while
// private files are replaced again and again: not one of the temporary files lets it in.
TEST_F(Datei, ReplacingAPrivateFileNeverShowsItToAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  // The folder must be open to uid 65534, so that the watcher can reach every new name in it.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  const char *targets[] = {"geheim", "geheim_bytes", "geheim_kopie"};
  for (const char *name : targets) {
    put(p(name), "alt");
    // Each target is 0600, so uid 65534 can never open it; only a file that shows up with wider
    // rights would let it in.
    ASSERT_EQ(chmod(p(name).c_str(), 0600), 0);
  }
  // The copy's source lives outside the watched folder, so making it is not reported.
  char tmpl[] = "/tmp/tolvo-datei-quelle-XXXXXX";
  int q = mkstemp(tmpl);
  ASSERT_GE(q, 0);
  ASSERT_EQ(write(q, "kopiert", 7), 7);
  close(q);
  // The watch exists before the fork, so the child inherits it and sees every name made in the
  // folder from the first round on.
  int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.c_str(), IN_CREATE), 0);
  int report[2];
  ASSERT_EQ(pipe2(report, O_CLOEXEC), 0);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(report[0]);
    // The folder is opened while still root. Groups and gid are dropped before the uid, because
    // after setuid to 65534 the process can no longer change them.
    int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dfd < 0 || setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    // "r" tells the parent that the watcher runs as uid 65534 and is ready. Only then does the
    // replacing start.
    if (write(report[1], "r", 1) != 1) _exit(2);
    alignas(struct inotify_event) char buf[8192];
    for (;;) {
      ssize_t n = read(watch, buf, sizeof buf);
      if (n <= 0) _exit(0);
      for (ssize_t at = 0; at < n;) {
        auto *ev = reinterpret_cast<struct inotify_event *>(buf + at);
        // Each new name is opened at once as uid 65534; O_NONBLOCK keeps the open from waiting.
        // Any success is reported with one "x".
        int fd = ev->len > 0 ? openat(dfd, ev->name, O_RDONLY | O_NONBLOCK) : -1;
        if (fd >= 0) {
          close(fd);
          if (write(report[1], "x", 1) != 1) _exit(0);
        }
        // Events vary in length, so the next one starts after the header and the name bytes.
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + ev->len);
      }
    }
  }
  close(report[1]);
  // The parent drops its copy of the watch; only the child reads it.
  close(watch);
  char ready = 0;
  ASSERT_EQ(read(report[0], &ready, 1), 1);
  ASSERT_EQ(ready, 'r');
  int rounds = 0;
  // Rounds continue for 3 seconds, or up to 20000 rounds. Each round replaces all three targets
  // once.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
       std::chrono::steady_clock::now() < end && rounds < 20000; ++rounds) {
    std::string neu = "neu " + std::to_string(rounds);
    tolvo_datei_schreibe(t(targets[0]), text(neu), 1, 1);
    tolvo_datei_schreibe_bytes(t(targets[1]), registerBytes(neu), 1, 1);
    tolvo_datei_kopiere(text(tmpl), t(targets[2]), 1, 1);
    ASSERT_EQ(takeError(), "");
  }
  // The watcher is killed and reaped. After that, reading the pipe ends at end of file instead of
  // waiting.
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  unlink(tmpl);
  int opened = 0;
  char c;
  // The pipe is drained without waiting, and each "x" counts as one new file the other user could
  // open.
  fcntl(report[0], F_SETFL, O_NONBLOCK);
  while (read(report[0], &c, 1) == 1) ++opened;
  close(report[0]);
  EXPECT_EQ(opened, 0) << "in " << rounds << " rounds";
  // After all the rounds the targets keep 0600, and the copy holds the source's contents.
  for (const char *name : targets) EXPECT_EQ(statOf(p(name)).st_mode & 07777, 0600u) << name;
  EXPECT_EQ(get(p(targets[2])), "kopiert");
}

// A missing folder, the empty path and a link whose target's folder is missing fail at once;
// a link whose target is missing gets its target made, as an open with create does.
TEST_F(Datei, AppendingWhereNothingCanBeMadeFailsAtOnce) {
  ASSERT_EQ(symlink("fehlt/x", p("nirgends").c_str()), 0);
  ASSERT_EQ(symlink("neu.txt", p("offen").c_str()), 0);
  const std::string missing = ": no such file or directory";
  struct Case {
    std::string path, err;
  } cases[] = {
      {p("fehlt/log.txt"), "open " + p("fehlt/log.txt") + missing},
      {"", "open " + missing},
      {p("nirgends"), "open " + p("nirgends") + missing},
      {p("offen"), ""},
  };
  // The raw dateiAppendFile runs in a child with a 10-second alarm, so a call that never returns
  // fails the check instead of hanging the test program.
  ChildRun run = runInChild(
      [&] {
        std::string out;
        // Each case adds its error string and a newline; an empty line stands for success.
        for (const Case &c : cases) out += dateiAppendFile(c.path, "angehängt") + "\n";
        return out;
      },
      10);
  ASSERT_TRUE(run.finished) << "datei.hänge_an did not return";
  std::string want;
  for (const Case &c : cases) want += c.err + "\n";
  EXPECT_EQ(run.out, want);
  // The append through "offen" made neu.txt, the link's missing target.
  EXPECT_EQ(get(p("neu.txt")), "angehängt");
  for (const Case &c : cases) {
    // The public function must give the same results, with "datei.hänge_an: " in front of each
    // error.
    EXPECT_EQ(tolvo_datei_hänge_an(text(c.path), text("!"), 7, 8), 0);
    EXPECT_EQ(takeError(), c.err.empty() ? "" : "datei.hänge_an: " + c.err) << c.path;
  }
  EXPECT_EQ(get(p("neu.txt")), "angehängt!");
}

// One file bind-mounted over another, as containers mount /etc/hosts: it cannot be renamed
// over, so it is written in place, and the mount stays.
TEST_F(Datei, AFileMountedOnItsOwnIsWrittenInPlace) {
  // A bind mount needs root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to mount";
  // A mount table of this thread's own, so that nothing shows outside the test.
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no mount namespace: " << strerror(errno);
  put(p("draussen"), "alt");
  chmod(p("draussen").c_str(), 0640);
  put(p("hosts"), "");
  // After the bind, the name hosts shows draussen's inode and contents.
  ASSERT_EQ(mount(p("draussen").c_str(), p("hosts").c_str(), nullptr, MS_BIND, nullptr), 0);
  struct Unmount {
    std::string path;
    // MNT_DETACH removes the mount even while it is busy. The destructor runs before TearDown
    // deletes the folder, even after an ASSERT.
    ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
  } unmount{p("hosts")};
  // hosts must keep showing this inode after every step, which only holds if the mount stays.
  ino_t ino = statOf(p("draussen")).st_ino;
  put(p("q"), "kopiert");
  put(p("q2"), "verschoben");
  struct Step {
    const char *what;
    std::function<void()> run;
    std::string want;
  } steps[] = {
      {"schreibe", [&] { tolvo_datei_schreibe(t("hosts"), text("geschrieben"), 1, 1); },
       "geschrieben"},
      {"schreibe_bytes",
       [&] { tolvo_datei_schreibe_bytes(t("hosts"), registerBytes("bytes"), 1, 1); }, "bytes"},
      {"kopiere", [&] { tolvo_datei_kopiere(t("q"), t("hosts"), 1, 1); }, "kopiert"},
      {"verschiebe", [&] { tolvo_datei_verschiebe(t("q2"), t("hosts"), 1, 1); }, "verschoben"},
  };
  for (const Step &s : steps) {
    // Each step writes through hosts, so its contents must appear in draussen itself.
    s.run();
    EXPECT_EQ(takeError(), "") << s.what;
    EXPECT_EQ(get(p("draussen")), s.want) << s.what;
    EXPECT_EQ(statOf(p("hosts")).st_ino, ino) << s.what;
  }
  // The move wrote q2's contents in place and then removed q2.
  EXPECT_FALSE(tolvo_datei_existiert(t("q2")));
  EXPECT_EQ(statOf(p("draussen")).st_mode & 07777, 0640u);
  // Only the original three names remain: no temporary file, and q2 is gone.
  EXPECT_EQ(strings(tolvo_datei_einträge(text(dir), 1, 1)), (Strs{"draussen", "hosts", "q"}));
}

TEST_F(Datei, ReplacingAFileKeepsItsExtendedAttributes) {
  put(p("f"), "alt");
  put(p("quelle"), "kopiert");
  // "Köln" is 5 bytes, because ö takes two in UTF-8. File systems without user attributes skip the
  // test.
  if (setxattr(p("f").c_str(), "user.herkunft", "Köln", 5, 0) != 0)
    GTEST_SKIP() << "no user attributes on " << dir << ": " << strerror(errno);
  // A user attribute of the source is not the target's to take.
  ASSERT_EQ(setxattr(p("quelle").c_str(), "user.anderes", "x", 1, 0), 0);
  // listxattr returns the names as NUL-terminated strings in a row. These are joined with "=" and
  // the value of user.herkunft, and "?" stands for a failed call.
  auto attributes = [&] {
    char names[256] = {}, value[64] = {};
    ssize_t n = listxattr(p("f").c_str(), names, sizeof names);
    ssize_t v = getxattr(p("f").c_str(), "user.herkunft", value, sizeof value);
    std::string out = n < 0 ? "?" : std::string(names, static_cast<size_t>(n));
    return out + "=" + (v < 0 ? "?" : std::string(value, static_cast<size_t>(v)));
  };
  // 14 bytes of "user.herkunft" and its NUL, 1 for "=", and 5 for "Köln" make 20.
  const std::string want = std::string("user.herkunft\0=Köln", 20);
  struct Step {
    const char *what;
    std::function<void()> run;
  } steps[] = {
      {"schreibe", [&] { tolvo_datei_schreibe(t("f"), text("neu"), 1, 1); }},
      {"schreibe_bytes", [&] { tolvo_datei_schreibe_bytes(t("f"), registerBytes("neu"), 1, 1); }},
      {"kopiere", [&] { tolvo_datei_kopiere(t("quelle"), t("f"), 1, 1); }},
  };
  for (const Step &s : steps) {
    ino_t before = statOf(p("f")).st_ino;
    s.run();
    EXPECT_EQ(takeError(), "") << s.what;
    EXPECT_EQ(attributes(), want) << s.what;
    // A new inode shows each writer replaced the file, so the attribute survived only because it
    // was carried over to the new file.
    EXPECT_NE(statOf(p("f")).st_ino, before) << s.what << " no longer replaces the file";
  }
  EXPECT_EQ(get(p("f")), "kopiert");
}

// The raw form of a POSIX ACL as the kernel stores it: version 2, then (tag, permissions, id)
// entries sorted by tag.
std::string rawAcl(std::initializer_list<std::array<uint32_t, 3>> entries) {
  // A 4-byte header, then 8 bytes per entry: a 16-bit tag, 16-bit permissions and a 32-bit id, in
  // host byte order. Five entries give 4 + 5 × 8 = 44 bytes.
  std::string out("\x02\0\0\0", 4);
  for (const auto &[tag, perm, id] : entries) {
    uint16_t t16 = static_cast<uint16_t>(tag), p16 = static_cast<uint16_t>(perm);
    out.append(reinterpret_cast<const char *>(&t16), 2);
    out.append(reinterpret_cast<const char *>(&p16), 2);
    out.append(reinterpret_cast<const char *>(&id), 4);
  }
  return out;
}

// A file's ACL stays with it, and a replaced file does not take up its folder's default ACL.
TEST_F(Datei, ReplacingAFileKeepsItsAclAndNoOther) {
  // none stands in as the id for entries that name no user.
  constexpr uint32_t none = 0xFFFFFFFF;
  const std::string acl = rawAcl(
      {{0x01, 6, none}, {0x02, 4, 65534}, {0x04, 4, none}, {0x10, 4, none}, {0x20, 0, none}});
  put(p("f"), "alt");
  // If the file system takes no ACLs, the test is skipped.
  if (setxattr(p("f").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs on " << dir << ": " << strerror(errno);
  ASSERT_EQ(mkdir(p("geerbt").c_str(), 0755), 0);
  // geerbt/g is made before the folder gets its default ACL, so it starts without an ACL of its
  // own and must stay that way when it is replaced.
  put(p("geerbt/g"), "alt");
  chmod(p("geerbt/g").c_str(), 0644);
  const std::string folderAcl = rawAcl(
      {{0x01, 7, none}, {0x02, 7, 65534}, {0x04, 5, none}, {0x10, 7, none}, {0x20, 5, none}});
  ASSERT_EQ(setxattr(p("geerbt").c_str(), "system.posix_acl_default", folderAcl.data(),
                     folderAcl.size(), 0),
            0);
  // A failed read returns the error's text, so "no ACL" can be compared as strerror(ENODATA).
  auto aclOf = [](const std::string &path) {
    char buf[256];
    ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", buf, sizeof buf);
    return n < 0 ? std::string(strerror(errno)) : std::string(buf, static_cast<size_t>(n));
  };
  ino_t before = statOf(p("f")).st_ino;
  EXPECT_EQ(tolvo_datei_schreibe(t("f"), text("neu"), 1, 1), 0);
  EXPECT_EQ(tolvo_datei_schreibe(t("geerbt/g"), text("neu"), 1, 1), 0);
  EXPECT_EQ(takeError(), "");
  EXPECT_NE(statOf(p("f")).st_ino, before);
  // The replaced file carries exactly the same raw ACL as before.
  EXPECT_EQ(aclOf(p("f")), acl);
  // The mode is checked along with the ACL, because the kernel keeps the two in step.
  EXPECT_EQ(statOf(p("f")).st_mode & 07777, 0640u);
  // The replacement in geerbt did not inherit the folder's default ACL, and kept its mode 0644.
  EXPECT_EQ(aclOf(p("geerbt/g")), strerror(ENODATA));
  EXPECT_EQ(statOf(p("geerbt/g")).st_mode & 07777, 0644u);
  EXPECT_EQ(get(p("geerbt/g")), "neu");
}

// Links in a sticky world-writable folder, as in /tmp: one that another user planted is not
// followed (the kernel's rule for them, which a write through a temporary file would bypass);
// the caller's own and the folder owner's are.
TEST_F(Datei, LinksPlantedInAStickyFolderByAnotherUserAreNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  ASSERT_EQ(mkdir(p("tmp").c_str(), 0755), 0);
  // 01777 is world-writable with the sticky bit, like /tmp, and owned by root.
  ASSERT_EQ(chmod(p("tmp").c_str(), 01777), 0);
  ASSERT_EQ(mkdir(p("seins").c_str(), 0755), 0);  // sticky too, owned by the other user
  ASSERT_EQ(chmod(p("seins").c_str(), 01777), 0);
  ASSERT_EQ(chown(p("seins").c_str(), 65534, 65534), 0);
  put(p("geheim"), "nur root");
  ASSERT_EQ(chmod(p("geheim").c_str(), 0600), 0);
  put(p("quelle"), "vom Angreifer gewählt");
  // lchown gives the link itself an owner, since the rule for sticky folders looks at who owns the
  // link.
  auto plant = [&](const std::string &target, const std::string &link, uid_t uid) {
    ASSERT_EQ(symlink(target.c_str(), p(link).c_str()), 0);
    ASSERT_EQ(lchown(p(link).c_str(), uid, uid), 0);
  };
  plant(p("geheim"), "tmp/fremd", 65534);
  // A root-owned link in the same folder whose target is the planted link: the first step may be
  // followed, and the second is refused.
  plant(p("tmp/fremd"), "tmp/eigen_zu_fremd", 0);  // the second step is the planted one
  plant(p("eigen.txt"), "tmp/eigen", 0);
  // A link owned by the folder's own owner is followed even in a sticky folder.
  plant(p("seins.txt"), "seins/vom_besitzer", 65534);
  const std::string denied = ": permission denied";
  for (const char *link : {"tmp/fremd", "tmp/eigen_zu_fremd"}) {
    tolvo_datei_schreibe(t(link), text("x"), 1, 1);
    EXPECT_EQ(takeError(), "datei.schreibe: open " + p(link) + denied);
    tolvo_datei_schreibe_bytes(t(link), registerBytes("x"), 1, 1);
    EXPECT_EQ(takeError(), "datei.schreibe_bytes: open " + p(link) + denied);
    tolvo_datei_kopiere(t("quelle"), t(link), 1, 1);
    EXPECT_EQ(takeError(), "datei.kopiere: Ziel: open " + p(link) + denied);
    // After every refusal the link is still a link; none of the three writers replaced it.
    EXPECT_TRUE(S_ISLNK(statOf(p(link)).st_mode)) << link;
  }
  EXPECT_EQ(get(p("geheim")), "nur root");
  EXPECT_EQ(statOf(p("geheim")).st_mode & 07777, 0600u);
  for (const char *link : {"tmp/eigen", "seins/vom_besitzer"}) {
    EXPECT_EQ(tolvo_datei_schreibe(t(link), text("gefolgt"), 1, 1), 0);
    EXPECT_EQ(takeError(), "") << link;
    EXPECT_TRUE(S_ISLNK(statOf(p(link)).st_mode)) << link;
  }
  EXPECT_EQ(get(p("eigen.txt")), "gefolgt");
  EXPECT_EQ(get(p("seins.txt")), "gefolgt");
  // Outside sticky folders links of others are followed as before.
  plant(p("geheim"), "normal", 65534);
  EXPECT_EQ(tolvo_datei_kopiere(t("quelle"), t("normal"), 1, 1), 0);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(get(p("geheim")), "vom Angreifer gewählt");
}

// The same rule for every link on the way, not only the last name: another user's link in a
// sticky world-writable folder, in the middle of the path and at any depth, would lead the
// caller's write into a folder of that user's choosing (here a root-only one).
TEST_F(Datei, LinksPlantedInAStickyFolderAreNotFollowedAnywhereOnThePath) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  // 0711 lets uid 65534 pass through the test folder without listing it, while opfer, at 0700,
  // stays root's.
  ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
  ASSERT_EQ(mkdir(p("opfer").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(p("offen").c_str(), 0755), 0);
  ASSERT_EQ(system(("mkdir -p " + p("a/b/tmp")).c_str()), 0);
  ASSERT_EQ(chmod(p("a/b/tmp").c_str(), 01777), 0);
  // The link dl, planted as uid 65534 in the sticky folder, leads to the root-only folder opfer.
  ASSERT_TRUE(tt::symlinkAs(65534, "../../../opfer", p("a/b/tmp/dl")));
  ASSERT_EQ(symlink("dl", p("a/b/tmp/eigen").c_str()), 0);  // ours, leading to the planted one
  ASSERT_EQ(symlink("../../../offen", p("a/b/tmp/meins").c_str()), 0);
  ASSERT_EQ(symlink("a/b/tmp", p("kurz").c_str()), 0);
  put(p("quelle"), "vom Angreifer gewählt");
  const std::string denied = ": permission denied";
  // Each way to the planted link pairs with the path that mkdir must name in its refusal. That
  // path is the part where the planted link is met, not the full path.
  const std::pair<const char *, const char *> ways[] = {
      {"a/b/tmp/dl", "a/b/tmp/dl"},
      {"a/b/tmp/eigen", "a/b/tmp/eigen"},
      {"kurz/dl", "kurz/dl"},
      {"a/b/tmp/./dl/../dl", "a/b/tmp/./dl"},  // refused at the first link
  };
  for (auto [via, refused] : ways) {
    std::string f = p(std::string(via) + "/f.txt");
    tolvo_datei_schreibe(text(f), text("x"), 1, 1);
    EXPECT_EQ(takeError(), "datei.schreibe: open " + f + denied);
    tolvo_datei_schreibe_bytes(text(f), registerBytes("x"), 1, 1);
    EXPECT_EQ(takeError(), "datei.schreibe_bytes: open " + f + denied);
    tolvo_datei_kopiere(t("quelle"), text(f), 1, 1);
    EXPECT_EQ(takeError(), "datei.kopiere: Ziel: open " + f + denied);
    tolvo_datei_verschiebe(t("quelle"), text(f), 1, 1);
    // The move is refused at the rename, and the source quelle stays.
    EXPECT_EQ(takeError(), "datei.verschiebe: rename " + p("quelle") + " " + f + denied);
    std::string deep = p(std::string(via) + "/neu/tiefer");
    tolvo_datei_erstelle_ordner_rekursiv(text(deep), 1, 1);
    // The recursive mkdir names the refused part (refused) instead of the deeper path it was asked
    // to make.
    EXPECT_EQ(takeError(), "datei.erstelle_ordner_rekursiv: mkdir " + p(refused) + denied);
    tolvo_datei_erstelle_ordner(text(p(std::string(via) + "/neu")), 1, 1);
    EXPECT_EQ(takeError(), "datei.erstelle_ordner: mkdir " + p(std::string(via) + "/neu") + denied);
  }
  // Not one of the refused calls made anything in opfer.
  EXPECT_EQ(strings(tolvo_datei_einträge(t("opfer"), 1, 1)), Strs{});
  // The caller's own link on the way is followed, as is another user's outside sticky folders.
  EXPECT_EQ(tolvo_datei_schreibe(t("a/b/tmp/meins/f.txt"), text("gefolgt"), 1, 1), 0);
  EXPECT_EQ(tolvo_datei_erstelle_ordner_rekursiv(t("a/b/tmp/meins/x/y"), 1, 1), 0);
  // frei is not sticky, so a link that uid 65534 owns there is followed.
  ASSERT_EQ(mkdir(p("frei").c_str(), 0755), 0);
  ASSERT_EQ(chown(p("frei").c_str(), 65534, 65534), 0);
  ASSERT_TRUE(tt::symlinkAs(65534, "../offen", p("frei/zu_offen")));
  EXPECT_EQ(tolvo_datei_kopiere(t("quelle"), t("frei/zu_offen/g.txt"), 1, 1), 0);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(get(p("offen/f.txt")), "gefolgt");
  EXPECT_EQ(get(p("offen/g.txt")), "vom Angreifer gewählt");
  EXPECT_TRUE(tolvo_datei_ist_ordner(t("offen/x/y")));
}

// Deep trees, as a hostile user can plant for a clean-up: removed with few descriptors and no
// recursion, and still without following the link at the bottom. On tmpfs when there is one:
// on a disk file system removing deep folders takes seconds per thousand.
TEST_F(Datei, RemovesTreesDeeperThanTheDescriptorLimit) {
  char tmpl[] = "/dev/shm/tolvo-datei-tief-XXXXXX";
  bool onTmpfs = mkdtemp(tmpl) != nullptr;
  // The destructor removes the tmpfs folder, even when an ASSERT below ends the test early.
  struct Cleanup {
    std::string path;
    ~Cleanup() {
      if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
  } cleanup{onTmpfs ? tmpl : ""};
  const std::string base = onTmpfs ? std::string(tmpl) : dir;
  const std::string outside = base + "/draussen", tree = base + "/baum", deep = base + "/tief";
  mkdir(outside.c_str(), 0755);
  put(outside + "/bleibt", "x");
  makeDeepTree(tree, 3000, outside);
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit usual = saved;
  // At most 1024 descriptors against 3000 levels, so a removal that kept one descriptor open per
  // level would run out.
  usual.rlim_cur = std::min<rlim_t>(1024, saved.rlim_cur);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &usual), 0);
  EXPECT_EQ(tolvo_datei_lösche_ordner_rekursiv(text(tree), 1, 1), 0);
  // The old limit is put back right after the removal, before the checks.
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(takeError(), "");
  EXPECT_FALSE(tolvo_datei_existiert(text(tree)));
  EXPECT_EQ(get(outside + "/bleibt"), "x");

  // 20000 levels. Run in a child with a 60-second alarm, so deep recursion that overflows the
  // stack, or a hang, fails the check instead of ending the test program.
  makeDeepTree(deep, 20000, outside);
  // dateiRemoveAll returns its error as a string, and an empty string means the whole tree is
  // gone.
  ChildRun run = runInChild([&] { return dateiRemoveAll(deep); }, 60);
  EXPECT_TRUE(run.finished) << "the removal crashed or hung";
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(tolvo_datei_existiert(text(deep)));
  EXPECT_EQ(get(outside + "/bleibt"), "x");
}
