// The pack module: ZIP archives from maps, files and folders, read back, listed and unpacked
// (with the guard against entries leading out of the target), gzip streams, the module's
// messages, hostile archives made here with libzip or by hand, and the command-line tools'
// view of our files and theirs.
// Covers data/pack.cpp, data/pack_zip.cpp, data/pack_gzip.cpp and data/pack_entpacke.cpp.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <gc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "core/listmap.h"
#include "core/werte.h"
#include "data/pack.h"
#include "testutil.h"
#include "tolvo/pack.h"

using tt::str;
using tt::takeError;
using tt::text;

namespace {
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Registers a byte string as a handle. Callers that pass it to a map must box it first, because
// the pack calls reject an unboxed byte handle ("bekam nichts").
uintptr_t bytes(std::string_view s) { return registerBytes(s); }

// A map name -> boxed byte string, as a program builds it.
uintptr_t bytesMap(const Pairs &entries) {
  // Entries go in the order given and each value is boxed with tolvo_wert_bytes, which is the form
  // zip_von_bytes accepts. The order matters: the tests compare the read-back pairs with the input
  // list as it stands, not as a set.
  uintptr_t m = mapCreate();
  for (const auto &[k, v] : entries)
    mapSet(m, registerString(k), listElemHandle, tolvo_wert_bytes(bytes(v)));
  return m;
}

// The entries of a map name -> boxed byte string, in order.
Pairs entriesOf(uintptr_t m) {
  // Gives an empty list for handle 0, which is what a failed call returns, so a failure shows up
  // as a plain mismatch of pairs.
  Pairs out;
  if (m == 0) return out;
  const tolvoMapObj *o = mapObj(m);
  for (int64_t i = 0; i < o->len; ++i) {
    // Each value must be a boxed byte string. Any other value is flagged and recorded as "?", so
    // the list keeps one pair per entry and the comparison still lines up.
    const boxedValuePayload *b = lookupBoxedValue(o->values[i]);
    EXPECT_TRUE(b != nullptr && b->inner == IVBytes);
    out.emplace_back(str(o->keys[i]), b ? str(b->bytesHandle) : "?");
  }
  return out;
}

// zip_erstelle takes boxed texts; a list of raw text handles is refused element by element (see
// ElementAndEntryMessages).
uintptr_t boxedTexts(const std::vector<std::string> &paths) {
  uintptr_t l = listCreate();
  for (const std::string &p : paths)
    listAppendSlot(l, listElemHandle, boxedText(registerString(p)));
  return l;
}

// The level is passed as 0 with a given-count of 1, so the level counts as absent and the entries
// are deflated at the default level 5.
std::string zipOf(const Pairs &entries) {
  return str(tolvo_pack_zip_von_bytes(bytesMap(entries), 0, 1, 1, 1));
}

// Unpacks in memory and expects no error. The pairs come back in the archive's order.
Pairs unzipped(std::string_view archive) {
  uintptr_t m = tolvo_pack_zip_zu_bytes(bytes(archive), 1, 1);
  EXPECT_EQ(takeError(), "");
  return entriesOf(m);
}

// Only the message matters here; the handle returned by the failed call is dropped.
std::string zipError(std::string_view archive) {
  tolvo_pack_zip_zu_bytes(bytes(archive), 1, 1);
  return takeError();
}

// Pseudo-random bytes that do not compress.
std::string noise(size_t n, uint64_t seed = 1) {
  // Each step is an xorshift64 round, and the byte kept is bits 24 to 31 of the state. The same
  // seed always gives the same bytes, so a test can rebuild the expected content by calling noise
  // again. Every seed used here is nonzero; a seed of 0 would stay 0 and give only zero bytes.
  std::string s(n, '\0');
  for (char &c : s) {
    seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

// ---- Reading the bytes of an archive, to check what we wrote and to damage it -------------

uint32_t le(const std::string &b, size_t at, int n) {
  // Reads n bytes at offset at as a little-endian number, last byte first. For example, the bytes
  // 50 4b 05 06 give 0x06054b50. The caller must keep at + n within b.
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i)
    v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
  return v;
}
// The inverse of le: it writes the low byte first, over bytes that must already exist.
void putLe(std::string &b, size_t at, int n, uint32_t v) {
  for (int i = 0; i < n; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

// Offsets of the central-directory records and of the local headers they point to.
struct Layout {
  // Index i of central and of local belong to the same entry.
  std::vector<size_t> central, local;
};
// Expects the archive to end with a bare 22-byte end record, with no archive comment. That holds
// for the archives built here.
Layout layoutOf(const std::string &b) {
  Layout l;
  // In the end record, the entry count is at +10 and the offset of the central directory is at
  // +16.
  size_t end = b.size() - 22;
  EXPECT_EQ(le(b, end, 4), 0x06054b50u);
  size_t q = le(b, end + 16, 4);
  for (uint32_t i = 0; i < le(b, end + 10, 2); ++i) {
    EXPECT_EQ(le(b, q, 4), 0x02014b50u);
    l.central.push_back(q);
    l.local.push_back(le(b, q + 42, 4));
    // Each central record is 46 fixed bytes, followed by a name, extra field and comment whose
    // lengths are at +28, +30 and +32. The offset of its local header is at +42.
    q += 46 + le(b, q + 28, 2) + le(b, q + 30, 2) + le(b, q + 32, 2);
  }
  return l;
}

// Gives entry i another uncompressed size in both of its headers.
std::string withDeclaredSize(std::string b, size_t i, uint32_t size) {
  // Only the uncompressed size is changed, at central +24 and local +22. The CRC and the
  // compressed data stay as they were, so the data still inflate but no longer match the declared
  // size. This is how the bomb and short-data cases are made.
  Layout l = layoutOf(b);
  putLe(b, l.central[i] + 24, 4, size);
  putLe(b, l.local[i] + 22, 4, size);
  return b;
}

// An archive made with libzip, entries as given: names unchecked, links marked as Unix
// symbolic links, folders as folder entries.
struct Raw {
  std::string name, data;
  // A link entry's data is its link text; a folder entry has no data.
  enum Kind { file, link, folder } kind = file;
};
// libzip writes into an in-memory buffer source. Entry names go in as given, so names such as
// "../x" or "\\x" reach the archive that the entpacke tests feed to the code.
std::string craft(const std::vector<Raw> &entries) {
  zip_error_t er;
  zip_error_init(&er);
  zip_source_t *src = zip_source_buffer_create(nullptr, 0, 0, &er);
  // zip_close would otherwise free the source together with the archive. Keeping it lets the
  // written bytes be read back after the close.
  zip_source_keep(src);
  zip_t *za = zip_open_from_source(src, ZIP_TRUNCATE, &er);
  for (const Raw &e : entries) {
    zip_int64_t i = e.kind == Raw::folder
                        ? zip_dir_add(za, e.name.c_str(), 0)
                        : zip_file_add(za, e.name.c_str(),
                                       zip_source_buffer(za, e.data.data(), e.data.size(), 0), 0);
    EXPECT_GE(i, 0) << e.name << ": " << zip_strerror(za);
    // The upper 16 bits of the external attributes hold a Unix mode. Marking the entry S_IFLNK
    // makes the reader treat it as a symbolic link whose target is the entry's data.
    if (e.kind == Raw::link)
      zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(i), 0, ZIP_OPSYS_UNIX,
                                       (S_IFLNK | 0777u) << 16);
  }
  // The archive bytes exist in the source only once zip_close has written them.
  EXPECT_EQ(zip_close(za), 0);
  zip_stat_t st;
  // The stat gives the final size. The buffer is then read out in one piece and the source
  // released.
  zip_source_stat(src, &st);
  std::string out(st.size, '\0');
  zip_source_open(src);
  zip_source_read(src, out.data(), st.size);
  zip_source_close(src);
  zip_source_free(src);
  return out;
}

// Every test gets a fresh folder under /tmp. SetUp sets umask 022, so that the modes checked later
// are fixed: 0644 for files and 0755 for folders.
class Pack : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolvo-pack-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    // The old umask is kept so that TearDown can put it back for the tests that follow.
    oldUmask = umask(022);
  }
  void TearDown() override {
    umask(oldUmask);
    // Several tests lower packMaxBytes. Resetting it to 1 << 30, the 1 GiB named in the default
    // message, keeps one test's limit from reaching the next.
    packMaxBytes = int64_t{1} << 30;
    // Some tests make a folder unreadable (chmod 0). Giving the owner rwx again first lets rm -rf
    // remove the whole tree.
    ASSERT_EQ(std::system(("chmod -R u+rwx '" + dir + "'; rm -rf '" + dir + "'").c_str()), 0);
  }
  std::string p(const std::string &name) const { return dir + "/" + name; }
  uintptr_t t(const std::string &name) const { return text(p(name)); }
  static void put(const std::string &path, const std::string &b) {
    std::ofstream(path, std::ios::binary) << b;
  }
  static std::string get(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // lstat does not follow a link, so a link counts as existing even when it dangles, and its
  // target is never looked at.
  static bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
  }
  // Gives the mode of a link itself, not of its target, so S_ISREG can tell a plain file from a
  // link.
  static mode_t modeOf(const std::string &path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
  }
  void mkdirs(const std::string &rel) const {
    ASSERT_EQ(std::system(("mkdir -p '" + p(rel) + "'").c_str()), 0);
  }
  // Runs a shell command in the test folder; its exit status.
  int sh(const std::string &cmd) const {
    return std::system(("cd '" + dir + "' && (" + cmd + ") >/dev/null 2>&1").c_str());
  }

  // The archive is rewritten to in.zip on every call. The result is the number of files written,
  // and 0 on failure.
  int64_t unpack(const std::string &archive, const std::string &target) {
    put(p("in.zip"), archive);
    return tolvo_pack_zip_entpacke(t("in.zip"), text(target), 1, 1);
  }

  std::string dir;
  mode_t oldUmask = 0;
};

// ---- Building and reading back ------------------------------------------------------------------

TEST_F(Pack, MapRoundTripAtEveryLevel) {
  // The names cover a path, binary data, an empty entry and a name outside ASCII. Level -1 stands
  // for "no level": it passes 99 with a given-count of 1, so the out-of-range 99 must be ignored
  // rather than refused.
  Pairs entries = {{"z.txt", "zzz zzz zzz zzz zzz"},
                   {"a/b.bin", std::string("\0\1\2\xff", 4) + noise(5000)},
                   {"leer", ""},
                   {"grün €.txt", std::string(20000, 'x')}};
  for (int level = -1; level <= 9; ++level) {
    uintptr_t zip = level < 0 ? tolvo_pack_zip_von_bytes(bytesMap(entries), 99, 1, 1, 1)
                              : tolvo_pack_zip_von_bytes(bytesMap(entries), level, 2, 1, 1);
    ASSERT_EQ(takeError(), "") << level;
    // The archive must come back to the same pairs in the same order at every level.
    std::string b = str(zip);
    EXPECT_EQ(unzipped(b), entries) << level;

    // Only name, method and content: time and date 0, no attributes, made on MS-DOS.
    Layout l = layoutOf(b);
    ASSERT_EQ(l.central.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      // The method field is 0 (stored) only at level 0, and 8 (deflate) otherwise, the default
      // included.
      EXPECT_EQ(le(b, l.central[i] + 10, 2), level == 0 ? 0u : 8u) << level;
      EXPECT_EQ(le(b, l.local[i] + 8, 2), level == 0 ? 0u : 8u) << level;
      // Central +12 and local +10 hold the time and date; central +38 holds the external
      // attributes. All are 0, so an archive depends only on names and data.
      EXPECT_EQ(le(b, l.central[i] + 12, 4), 0u);
      EXPECT_EQ(le(b, l.local[i] + 10, 4), 0u);
      EXPECT_EQ(le(b, l.central[i] + 38, 4), 0u);
      // The high byte of "version made by" names the host system; 0 is MS-DOS, which makes unzip
      // ignore the attribute bits.
      EXPECT_EQ(le(b, l.central[i] + 5, 1), 0u);
    }
    put(p("t.zip"), b);
    // An outside tool checks the CRCs and the structure of every level's archive.
    EXPECT_EQ(sh("unzip -tq t.zip"), 0) << level;
  }
}

// The same input built at level 5 and at level 1 must differ. That shows the level really reaches
// the compressor.
TEST_F(Pack, LevelChoosesTheCompressor) {
  Pairs entries = {{"a.txt", std::string(100000, 'a')}};
  std::string deflate5 = str(tolvo_pack_zip_von_bytes(bytesMap(entries), 5, 2, 1, 1));
  std::string deflate1 = str(tolvo_pack_zip_von_bytes(bytesMap(entries), 1, 2, 1, 1));
  // Without a level the entries are deflated at 5, whatever stufe holds.
  EXPECT_EQ(str(tolvo_pack_zip_von_bytes(bytesMap(entries), 0, 1, 1, 1)), deflate5);
  // A negative level with a given-count of 0 is absent too, so it gives the same bytes as level 5.
  EXPECT_EQ(str(tolvo_pack_zip_von_bytes(bytesMap(entries), -7, 0, 1, 1)), deflate5);
  EXPECT_NE(deflate1, deflate5);
  // 100000 stored bytes plus their headers must pass 100000. A run of 'a' deflates to well under
  // 1000.
  std::string stored = str(tolvo_pack_zip_von_bytes(bytesMap(entries), 0, 2, 1, 1));
  EXPECT_GT(stored.size(), 100000u);
  EXPECT_LT(deflate5.size(), 1000u);
}

// A null handle, an empty map, a list and a text all give the bare 22-byte end record ("PK\5\6"
// and zeros) with no entries. So anything that is not a map builds an empty archive.
TEST_F(Pack, EmptyArchives) {
  for (uintptr_t m : {uintptr_t{0}, mapCreate(), tolvo_list_create(), text("keine Karte")}) {
    std::string b = str(tolvo_pack_zip_von_bytes(m, 0, 1, 1, 1));
    ASSERT_EQ(takeError(), "");
    EXPECT_EQ(b, std::string("PK\5\6", 4) + std::string(18, '\0'));
    EXPECT_TRUE(unzipped(b).empty());
  }
  // A file list that is no list is an empty one.
  EXPECT_EQ(tolvo_pack_zip_erstelle(t("leer.zip"), text("x"), 0, 2, 1, 1), 0);
  EXPECT_EQ(takeError(), "");
  // The file holds just the 22-byte end record.
  EXPECT_EQ(get(p("leer.zip")).size(), 22u);
  // unzip calls an empty archive a warning; Python's reader takes it.
  EXPECT_EQ(sh("python3 -c 'import zipfile; zipfile.ZipFile(\"leer.zip\").testzip()'"), 0);
}

// libzip refuses a repeated name, so the third entry "dvp" is renamed to "dup" afterwards. The
// byte after each name's first character is patched, at central +46+1 and local +30+1. The CRC
// covers only the data, so the archive stays readable.
TEST_F(Pack, ZuBytesKeepsFirstPlaceAndLastContentOfARepeatedName) {
  std::string b = craft({{"dup", "erster"}, {"mitte", "m"}, {"dvp", "letzter"}});
  Layout l = layoutOf(b);
  b[l.central[2] + 46 + 1] = 'u';
  b[l.local[2] + 30 + 1] = 'u';
  // "dup" keeps the place of its first occurrence and takes the content of its last; there is no
  // third pair.
  EXPECT_EQ(unzipped(b), (Pairs{{"dup", "letzter"}, {"mitte", "m"}}));
}

// The archive comes from the zip command, so the reader is checked against a writer other than its
// own.
TEST_F(Pack, ReadsWhatZipMakes) {
  mkdirs("baum/unter/leer");
  put(p("baum/a.txt"), "alpha\n");
  put(p("baum/unter/b.bin"), noise(3000));
  put(p("baum/unter/c.txt"), std::string(50000, 'c'));
  ASSERT_EQ(sh("zip -qr von-zip.zip baum"), 0);
  Pairs got = unzipped(get(p("von-zip.zip")));
  // Folder entries ("baum/", "baum/unter/leer/") are left out.
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (Pairs{{"baum/a.txt", "alpha\n"},
                        {"baum/unter/b.bin", noise(3000)},
                        {"baum/unter/c.txt", std::string(50000, 'c')}}));

  // Each list item is a map whose first value is the entry's name as boxed text.
  uintptr_t list = tolvo_pack_zip_einträge(t("von-zip.zip"), 1, 1);
  ASSERT_EQ(takeError(), "");
  std::vector<std::string> names;
  for (const TypedItem &it : lookupList(list))
    names.push_back(str(lookupBoxedValue(mapObj(it.asHandle())->values[0])->textHandle));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"baum/a.txt", "baum/unter/b.bin", "baum/unter/c.txt"}));

  // Three files are written; folder entries count for nothing, yet the empty folder "leer" is
  // still created.
  EXPECT_EQ(tolvo_pack_zip_entpacke(t("von-zip.zip"), t("aus"), 1, 1), 3);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(get(p("aus/baum/unter/c.txt")), std::string(50000, 'c'));
  EXPECT_TRUE(S_ISDIR(modeOf(p("aus/baum/unter/leer"))));
}

TEST_F(Pack, ZuBytesFailures) {
  // The 4000 'a' deflate to a few bytes, and the noise that follows keeps the stream long enough
  // to damage.
  std::string good = zipOf({{"a.txt", std::string(4000, 'a') + noise(100)}});
  std::string badCrc = good;
  putLe(badCrc, layoutOf(good).central[0] + 16, 4, 0x12345678);
  putLe(badCrc, layoutOf(good).local[0] + 14, 4, 0x12345678);
  std::string badData = good;
  // The flipped byte lies 3 bytes into the data, after the 30-byte local header and the 5-byte
  // name "a.txt". This assumes no local extra field, as in archives made here. Where deflate fails
  // depends on that byte, so only some error is required.
  badData[layoutOf(good).local[0] + 30 + 5 + 3] ^= 0x55;

  EXPECT_EQ(zipError(""), "pack.zip_zu_bytes: zip: not a zip archive");
  EXPECT_EQ(zipError("PK\3\4 kein Archiv"), "pack.zip_zu_bytes: zip: not a zip archive");
  EXPECT_EQ(zipError(badCrc), "pack.zip_zu_bytes: zip: entry \"a.txt\": CRC error");
  EXPECT_NE(zipError(badData), "");
  // Declaring 5000 bytes when 4100 inflate gives the "shorter" message, not a silent short entry.
  EXPECT_EQ(zipError(withDeclaredSize(good, 0, 5000)),
            "pack.zip_zu_bytes: zip: entry \"a.txt\": data shorter than its declared size");
}

// ---- Zip bombs --------------------------------------------------------------------------------

TEST_F(Pack, DataBeyondTheDeclaredSizeAreRefused) {
  // 1 MiB of zeros deflates to little, and the declared size is set to 1000. The unpacked data
  // would then be about 1000 times the declared size.
  std::string bomb = withDeclaredSize(zipOf({{"bombe", std::string(1 << 20, '\0')}}), 0, 1000);
  EXPECT_EQ(
      zipError(bomb),
      "pack.zip_zu_bytes: Eintrag \"bombe\" ist größer als im Archiv angegeben — Archiv beschädigt oder nicht "
      "vertrauenswürdig");
  // The first entry is refused, so nothing counts as written.
  EXPECT_EQ(unpack(bomb, p("aus")), 0);
  EXPECT_EQ(
      takeError(),
      "pack.zip_entpacke: Eintrag \"bombe\" ist größer als im Archiv angegeben — Archiv beschädigt oder nicht "
      "vertrauenswürdig");
  // Refused as the data arrive, not after all of them.
  EXPECT_LE(get(p("aus/bombe")).size(), 1000u);
}

// In memory, the result must not pass packMaxBytes. The default is 1 GiB.
TEST_F(Pack, InMemoryResultsAboveTheLimitAreRefused) {
  const std::string tooLarge =
      "Daten größer als 1 GiB — abgelehnt (Archive und gzip-Daten werden ganz im Speicher gehalten)";
  // The directory's sizes decide before anything is read.
  std::string big = withDeclaredSize(zipOf({{"a", "x"}, {"b", "y"}}), 1, 0x7fffffff);
  // Entry b claims 0x7fffffff bytes, about 2 GiB, so the directory alone exceeds 1 GiB and nothing
  // needs to inflate.
  EXPECT_EQ(zipError(big), "pack.zip_zu_bytes: " + tooLarge);

  packMaxBytes = 1 << 20;
  const std::string small =
      "Daten größer als 1 MiB — abgelehnt (Archive und gzip-Daten werden ganz im Speicher gehalten)";
  std::string zeros(3 << 20, '\0');
  // 3 MiB of zeros compress far below 1 MiB, so building the gzip passes the limit; only unpacking
  // it must fail.
  std::string gz = str(tolvo_pack_gzip(bytes(zeros), 0, 1, 1, 1));
  ASSERT_EQ(takeError(), "");
  tolvo_pack_entgzip(bytes(gz), 1, 1);
  EXPECT_EQ(takeError(), "pack.entgzip: " + small);
  // The input is exactly 1 MiB, which is allowed (see the end of this test). Noise does not
  // compress, so the stream comes out slightly larger than 1 MiB, and it is the result that fails.
  tolvo_pack_gzip(bytes(noise(1 << 20)), 0, 1, 1, 1);
  EXPECT_EQ(takeError(), "pack.gzip: " + small);
  // The two entries hold 1,200,000 bytes, which is more than 1 MiB (1,048,576) together although
  // each alone is under it.
  tolvo_pack_zip_von_bytes(bytesMap({{"a", noise(600000)}, {"b", noise(600000, 2)}}), 0, 1, 1, 1);
  EXPECT_EQ(takeError(), "pack.zip_von_bytes: " + small);
  EXPECT_EQ(zipError(zipOf({{"a", zeros}})), "pack.zip_zu_bytes: " + small);

  put(p("a"), noise(600000));
  put(p("b"), noise(600000, 2));
  put(p("z"), zeros);
  // The files are added in turn, and the total passes the limit.
  tolvo_pack_zip_erstelle(t("x.zip"), boxedTexts({p("a"), p("b")}), 0, 2, 1, 1);
  EXPECT_EQ(takeError(), "pack.zip_erstelle: " + small);
  // The folder holds a, b and z, so its archive passes the limit as well. No x.zip is left after
  // either failure.
  tolvo_pack_zip_aus_ordner(t("x.zip"), text(dir), 0, 2, 1, 1);
  EXPECT_EQ(takeError(), "pack.zip_aus_ordner: " + small);
  EXPECT_FALSE(exists(p("x.zip")));
  // The 3 MiB source is larger than the limit before anything is packed.
  tolvo_pack_gzip_datei(t("z"), t("z.gz"), 0, 2, 1, 1);
  EXPECT_EQ(takeError(), "pack.gzip_datei: " + small);
  put(p("z.gz"), gz);
  // The stream is small, but its result is 3 MiB, so z.aus must not appear.
  tolvo_pack_entgzip_datei(t("z.gz"), t("z.aus"), 1, 1);
  EXPECT_EQ(takeError(), "pack.entgzip_datei: " + small);
  EXPECT_FALSE(exists(p("z.aus")));
  // Exactly at the limit is allowed.
  EXPECT_EQ(
      str(tolvo_pack_entgzip(tolvo_pack_gzip(bytes(std::string(1 << 20, 'q')), 0, 1, 1, 1), 1, 1))
          .size(),
      size_t{1} << 20);
  EXPECT_EQ(takeError(), "");
}

// ---- Messages ---------------------------------------------------------------------------------

TEST_F(Pack, LevelMessages) {
  // The values 10, -1 and INT64_MIN are each refused, and the message repeats the exact value. A
  // given-count equal to the level's place in the argument list (3 for the file calls, 2 for the
  // in-memory calls) means the level was passed.
  put(p("q"), "q");
  mkdirs("ordner");
  for (int64_t bad : {int64_t{10}, int64_t{-1}, INT64_MIN}) {
    std::string tail = " stufe muss zwischen 0 und 9 liegen, bekam " + std::to_string(bad);
    tolvo_pack_zip_erstelle(t("x.zip"), boxedTexts({p("q")}), bad, 3, 1, 1);
    EXPECT_EQ(takeError(), "pack.zip_erstelle:" + tail);
    tolvo_pack_zip_aus_ordner(t("x.zip"), t("ordner"), bad, 3, 1, 1);
    EXPECT_EQ(takeError(), "pack.zip_aus_ordner:" + tail);
    tolvo_pack_zip_von_bytes(0, bad, 2, 1, 1);
    EXPECT_EQ(takeError(), "pack.zip_von_bytes:" + tail);
    tolvo_pack_gzip(0, bad, 2, 1, 1);
    EXPECT_EQ(takeError(), "pack.gzip:" + tail);
    tolvo_pack_gzip_datei(t("q"), t("q.gz"), bad, 3, 1, 1);
    EXPECT_EQ(takeError(), "pack.gzip_datei:" + tail);
    // A refused level must not leave a target behind.
    EXPECT_FALSE(exists(p("x.zip")));
    EXPECT_FALSE(exists(p("q.gz")));
    // Below its position the level is not there.
    EXPECT_NE(tolvo_pack_gzip(0, bad, 1, 1, 1), 0u);
    EXPECT_EQ(tolvo_pack_gzip_datei(t("q"), t("q.gz"), bad, 2, 1, 1), 0);
    EXPECT_EQ(takeError(), "");
    // The file made by the successful call is removed, so the next round's exists checks see only
    // what the failures left.
    unlink(p("q.gz").c_str());
  }
  // The level is looked at before the inputs.
  tolvo_pack_zip_erstelle(t("x.zip"), boxedTexts({p("fehlt")}), 11, 3, 1, 1);
  EXPECT_EQ(takeError(), "pack.zip_erstelle: stufe muss zwischen 0 und 9 liegen, bekam 11");
}

// The last two arguments are the caller's line and column; the thrown error object carries them. A
// null byte handle reads as empty input, so the failure is gzip's end of data.
TEST_F(Pack, ErrorCarriesThePosition) {
  tolvo_pack_entgzip(0, 17, 4);
  ASSERT_TRUE(tolvo_thrown_active_load());
  auto *e = reinterpret_cast<const tolvoFehlerObj *>(tolvo_thrown_handle_load());
  EXPECT_EQ(e->line, 17);
  EXPECT_EQ(e->col, 4);
  EXPECT_EQ(takeError(), "pack.entgzip: gzip: unexpected end of data");
}

// Raw text handles and raw whole numbers are not boxed values, so both are reported as "nichts".
// In the mixed list, element 1 is named because element 0 is a valid boxed text.
TEST_F(Pack, ElementAndEntryMessages) {
  uintptr_t rawTexts = tt::texts({"a.txt"});
  uintptr_t mixed = boxedTexts({p("a")});
  listAppendSlot(mixed, listElemHandle, boxedGanz(3));
  uintptr_t wahr = listCreate();
  listAppendSlot(wahr, listElemHandle, boxedBool(true));
  uintptr_t bytesList = listCreate();
  listAppendSlot(bytesList, listElemHandle, tolvo_wert_bytes(bytes("x")));
  put(p("a"), "a");
  struct Case {
    uintptr_t list;
    const char *msg;
  } lists[] = {
      {rawTexts, "pack.zip_erstelle: Element 0 muss text sein, bekam nichts"},
      {tt::ganze({1, 2}), "pack.zip_erstelle: Element 0 muss text sein, bekam nichts"},
      {mixed, "pack.zip_erstelle: Element 1 muss text sein, bekam ganz"},
      {wahr, "pack.zip_erstelle: Element 0 muss text sein, bekam wahrheit"},
      {bytesList, "pack.zip_erstelle: Element 0 muss text sein, bekam Bytes"},
  };
  for (const Case &c : lists) {
    tolvo_pack_zip_erstelle(t("x.zip"), c.list, 0, 2, 1, 1);
    EXPECT_EQ(takeError(), c.msg);
  }

  uintptr_t textMap = mapCreate();
  mapSet(textMap, registerString("a"), listElemHandle, tolvo_wert_bytes(bytes("ok")));
  // A key holding quotes is shown with them escaped in the message: b "q" becomes "b \"q\"".
  mapSet(textMap, registerString("b \"q\""), listElemHandle, boxedText(registerString("t")));
  uintptr_t rawBytes = mapCreate();
  // An unboxed byte handle as a map value is reported as "nichts", as the raw list items above
  // are.
  mapSet(rawBytes, registerString("r"), listElemHandle, bytes("x"));
  uintptr_t ganzMap = mapCreate();
  mapSet(ganzMap, registerString("g"), listElemGanz, 5);
  struct MapCase {
    uintptr_t map;
    const char *msg;
  } maps[] = {
      {textMap, "pack.zip_von_bytes: Eintrag \"b \\\"q\\\"\" muss Bytes sein, bekam text"},
      {rawBytes, "pack.zip_von_bytes: Eintrag \"r\" muss Bytes sein, bekam nichts"},
      {ganzMap, "pack.zip_von_bytes: Eintrag \"g\" muss Bytes sein, bekam ganz"},
  };
  for (const MapCase &c : maps) {
    // A refused map gives handle 0 besides the message.
    EXPECT_EQ(tolvo_pack_zip_von_bytes(c.map, 0, 1, 1, 1), 0u);
    EXPECT_EQ(takeError(), c.msg);
  }
}

// ---- Archives of files and folders --------------------------------------------------------------

TEST_F(Pack, ZipErstelleNamesEntriesByBaseName) {
  // Entries are named by the last path component, so a/x.txt becomes x.txt. The target folder is a
  // different file, neu.zip; ziel.zip with mode 0600 is the target the failures below must leave
  // alone.
  mkdirs("a");
  put(p("a/x.txt"), "aus a");
  put(p("y.bin"), noise(10000));
  put(p("ziel.zip"), "alt");
  chmod(p("ziel.zip").c_str(), 0600);
  EXPECT_EQ(
      tolvo_pack_zip_erstelle(t("neu.zip"), boxedTexts({p("a/x.txt"), p("y.bin")}), 0, 2, 1, 1), 0);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(unzipped(get(p("neu.zip"))), (Pairs{{"x.txt", "aus a"}, {"y.bin", noise(10000)}}));
  // 0644 is 0666 less the umask 022.
  EXPECT_EQ(modeOf(p("neu.zip")) & 0777, 0644u);
  EXPECT_EQ(sh("unzip -tq neu.zip"), 0);

  // Failures leave the target as it was.
  struct Case {
    std::vector<std::string> paths;
    std::string msg;
  } cases[] = {
      {{p("a/x.txt"), p("b/x.txt")},
       "pack.zip_erstelle: zwei Dateien mit gleichem Namen \"x.txt\" — Einträge im ZIP müssen eindeutig sein"},
      {{p("a/x.txt"), p("a/x.txt/")},
       "pack.zip_erstelle: zwei Dateien mit gleichem Namen \"x.txt\" — Einträge im ZIP müssen eindeutig sein"},
      {{p("fehlt"), p("a/fehlt")},
       "pack.zip_erstelle: open " + p("fehlt") + ": no such file or directory"},
      {{p("a")}, "pack.zip_erstelle: read " + p("a") + ": is a directory"},
  };
  // On each failure the old content "alt" is still there.
  for (const Case &c : cases) {
    tolvo_pack_zip_erstelle(t("ziel.zip"), boxedTexts(c.paths), 0, 0, 1, 1);
    EXPECT_EQ(takeError(), c.msg);
    EXPECT_EQ(get(p("ziel.zip")), "alt");
  }
  // A target in a missing folder fails at opening the target.
  tolvo_pack_zip_erstelle(t("kein/ordner.zip"), boxedTexts({p("y.bin")}), 0, 0, 1, 1);
  EXPECT_EQ(takeError(),
            "pack.zip_erstelle: open " + p("kein/ordner.zip") + ": no such file or directory");
}

// The order is byte order per name component, descended depth first. "B" sorts before "a". The
// folder "a" comes before "a.txt" because "a" is a prefix of it, so a/c.txt and a/tief/d precede
// a.txt. The empty folder "leer" gives no entry, and the link "verweis" is stored with the content
// of b.txt.
TEST_F(Pack, ZipAusOrdnerWalksDepthFirstInLexicalOrder) {
  mkdirs("baum/a/tief");
  mkdirs("baum/leer");
  mkdirs("baum/B");
  put(p("baum/b.txt"), "b");
  put(p("baum/a/c.txt"), "c");
  put(p("baum/a/tief/d"), "d");
  put(p("baum/B/e"), "e");
  put(p("baum/a.txt"), "a");
  ASSERT_EQ(symlink("b.txt", p("baum/verweis").c_str()), 0);
  Pairs want = {{"B/e", "e"},   {"a/c.txt", "c"}, {"a/tief/d", "d"},
                {"a.txt", "a"}, {"b.txt", "b"},   {"verweis", "b"}};
  // Trailing slashes on the folder change none of the entry names.
  for (const std::string &folder : {p("baum"), p("baum/"), p("baum//")}) {
    EXPECT_EQ(tolvo_pack_zip_aus_ordner(t("o.zip"), text(folder), 0, 2, 1, 1), 0);
    ASSERT_EQ(takeError(), "");
    EXPECT_EQ(unzipped(get(p("o.zip"))), want);
  }
  EXPECT_EQ(sh("unzip -tq o.zip"), 0);

  put(p("datei"), "x");
  tolvo_pack_zip_aus_ordner(t("x.zip"), t("datei"), 0, 0, 1, 1);
  // A plain file as the folder is refused.
  EXPECT_EQ(takeError(), "pack.zip_aus_ordner: \"" + p("datei") + "\" ist kein Ordner");
  tolvo_pack_zip_aus_ordner(t("x.zip"), t("fehlt"), 0, 0, 1, 1);
  // A missing folder fails at stat. Neither failure leaves x.zip.
  EXPECT_EQ(takeError(), "pack.zip_aus_ordner: stat " + p("fehlt") + ": no such file or directory");
  EXPECT_FALSE(exists(p("x.zip")));
}

TEST_F(Pack, ZipAusOrdnerFollowsNoLinkIntoAFolder) {
  // The link "zurück" leads to baum. It is not walked into, but read as a file, which fails with
  // "is a directory" and ends the whole call.
  mkdirs("baum/sub");
  put(p("baum/sub/f"), "f");
  // A link back up would make the walk endless if it were followed.
  ASSERT_EQ(symlink("..", p("baum/sub/zurück").c_str()), 0);
  tolvo_pack_zip_aus_ordner(t("o.zip"), t("baum"), 0, 0, 1, 1);
  EXPECT_EQ(takeError(), "pack.zip_aus_ordner: read " + p("baum/sub/zurück") + ": is a directory");
  EXPECT_FALSE(exists(p("o.zip")));

  mkdirs("zu");
  put(p("zu/geheim"), "g");
  // With mode 0 the folder cannot be opened, except by root, which ignores the permission bits;
  // hence the check runs only for other users.
  chmod(p("zu").c_str(), 0);
  mkdirs("b2");
  ASSERT_EQ(symlink("../zu", p("b2/l").c_str()), 0);
  if (geteuid() != 0) {
    tolvo_pack_zip_aus_ordner(t("o.zip"), t("zu"), 0, 0, 1, 1);
    EXPECT_EQ(takeError(), "pack.zip_aus_ordner: open " + p("zu") + ": permission denied");
  }
}

// ---- Unpacking --------------------------------------------------------------------------------

TEST_F(Pack, EntpackeWritesEntriesBelowTheTarget) {
  // "sub/../a.txt" is reduced to a.txt, a backslash is taken as a separator, and "./" is the
  // target itself. Three files are written; the folder entries are created but not counted.
  std::string archive = craft({{"sub/../a.txt", "a"},
                               {"ordner/", "", Raw::folder},
                               {"x\\y.txt", "backslash"},
                               {"./tief/er/z.txt", "z"},
                               {"./", "", Raw::folder}});
  EXPECT_EQ(unpack(archive, p("aus")), 3);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(get(p("aus/a.txt")), "a");
  EXPECT_EQ(get(p("aus/x/y.txt")), "backslash");
  EXPECT_EQ(get(p("aus/tief/er/z.txt")), "z");
  EXPECT_EQ(modeOf(p("aus/a.txt")) & 0777, 0644u);  // 0666 less the umask
  EXPECT_EQ(modeOf(p("aus/ordner")) & 0777, 0755u);
  EXPECT_EQ(modeOf(p("aus/tief/er")) & 0777, 0755u);

  // A target given with "." and ".." parts and repeated slashes is cleaned first.
  EXPECT_EQ(unpack(craft({{"k.txt", "k"}}), dir + "//aus/./tief/../"), 1);
  EXPECT_EQ(get(p("aus/k.txt")), "k");
}

TEST_F(Pack, EntpackeRefusesEntriesLeadingOut) {
  // Names holding a backslash are shown with it doubled.
  const std::string slip =
      " zeigt aus dem Zielordner heraus (Zip-Slip) — Archiv nicht vertrauenswürdig";
  struct Case {
    std::string name, shown;
  } cases[] = {
      {"../evil.txt", "\"../evil.txt\""},     {"a/../../evil.txt", "\"a/../../evil.txt\""},
      {"/tmp/evil.txt", "\"/tmp/evil.txt\""}, {"\\evil.txt", "\"\\\\evil.txt\""},
      {"..\\evil.txt", "\"..\\\\evil.txt\""}, {"../aus2/evil.txt", "\"../aus2/evil.txt\""},
  };
  // Each case gets a fresh aus (see the rm -rf below). "../aus2/evil.txt" aims at a sibling whose
  // path starts with the same text as dir/aus, so the check must compare whole path components.
  for (const Case &c : cases) {
    // The entries before the refused one stay; the ones after it are not written.
    EXPECT_EQ(
        unpack(craft({{"vorher.txt", "v"}, {c.name, "böse"}, {"nachher.txt", "n"}}), p("aus")), 0)
        << c.name;
    EXPECT_EQ(takeError(), "pack.zip_entpacke: Eintrag " + c.shown + slip);
    EXPECT_TRUE(exists(p("aus/vorher.txt")));
    EXPECT_FALSE(exists(p("aus/nachher.txt")));
    EXPECT_FALSE(exists(p("evil.txt")));
    EXPECT_FALSE(exists(p("aus2")));
    ASSERT_EQ(std::system(("rm -rf '" + p("aus") + "'").c_str()), 0);
  }
}

TEST_F(Pack, EntpackeIntoTheWorkingFolderAndTheRoot) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // "." and "" both mean the working folder. The old folder is restored before the checks, which
  // use absolute paths.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  EXPECT_EQ(unpack(craft({{"hier/x.txt", "x"}}), "."), 1);
  EXPECT_EQ(unpack(craft({{"leer.txt", "l"}}), ""), 1);
  EXPECT_EQ(takeError(), "");
  // A name climbing out of "." is refused just as it is for a named target.
  EXPECT_EQ(unpack(craft({{"../oben.txt", "o"}}), "."), 0);
  EXPECT_NE(takeError(), "");
  ASSERT_EQ(chdir(old), 0);
  EXPECT_EQ(get(p("hier/x.txt")), "x");
  EXPECT_EQ(get(p("leer.txt")), "l");

  // The root accepts every relative name: even one climbing above it stays inside.
  std::string rel = p("wurzel.txt").substr(1);
  EXPECT_EQ(unpack(craft({{rel, "w"}, {"../../" + rel, "w2"}}), "/"), 2);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(get(p("wurzel.txt")), "w2");
}

TEST_F(Pack, EntpackeNeverWritesThroughALink) {
  const std::string slip =
      " zeigt aus dem Zielordner heraus (Zip-Slip) — Archiv nicht vertrauenswürdig";
  mkdirs("draußen");
  put(p("draußen/opfer"), "unberührt");
  mkdirs("aus/tief");
  // The links already in the target (l, tief/l2, datei-link) lead to draußen and to the file opfer
  // there.
  ASSERT_EQ(symlink(p("draußen").c_str(), p("aus/l").c_str()), 0);
  ASSERT_EQ(symlink(p("draußen").c_str(), p("aus/tief/l2").c_str()), 0);
  ASSERT_EQ(symlink(p("draußen/opfer").c_str(), p("aus/datei-link").c_str()), 0);
  struct Case {
    std::vector<Raw> entries;
    std::string refused;
  } cases[] = {
      {{{"l/opfer", "überschrieben"}}, "l/opfer"},
      {{{"tief/l2/neu", "neu"}}, "tief/l2/neu"},
      {{{"datei-link", "überschrieben"}}, "datei-link"},
      {{{"l/", "", Raw::folder}}, "l/"},
      {{{"l/sub/", "", Raw::folder}}, "l/sub/"},
      // A link entry of the archive: written as a file, and nothing goes through it.
      {{{"mein-link", p("draußen"), Raw::link}, {"mein-link/opfer", "überschrieben"}},
       "mein-link/opfer"},
      {{{"x/../ml", p("draußen"), Raw::link}, {"ml/neu", "neu"}}, "ml/neu"},
      {{{"ml2/b/neu", "neu"}, {"ml2", "..", Raw::link}}, "ml2/b/neu"},
  };
  // Every case is refused, at a link on disk or at a link entry, whichever way it is reached.
  for (const Case &c : cases) {
    EXPECT_EQ(unpack(craft(c.entries), p("aus")), 0);
    EXPECT_EQ(takeError(), "pack.zip_entpacke: Eintrag \"" + c.refused + "\"" + slip);
  }
  EXPECT_EQ(get(p("draußen/opfer")), "unberührt");
  EXPECT_FALSE(exists(p("draußen/neu")));
  EXPECT_FALSE(exists(p("draußen/sub")));
  // ml2 is never made. The entry ml2/b/neu comes before the link entry ml2 and is still refused.
  EXPECT_FALSE(exists(p("aus/ml2")));
  // The link entry itself became a plain file holding its link text.
  EXPECT_TRUE(S_ISREG(modeOf(p("aus/mein-link"))));
  EXPECT_EQ(get(p("aus/mein-link")), p("draußen"));
  // The target folder itself may be a link: that is the caller's choice.
  ASSERT_EQ(symlink(p("draußen").c_str(), p("ziel-link").c_str()), 0);
  EXPECT_EQ(unpack(craft({{"rein.txt", "r"}}), p("ziel-link")), 1);
  EXPECT_EQ(get(p("draußen/rein.txt")), "r");
}

// A missing archive fails at open, and 0 files are counted.
TEST_F(Pack, EntpackeFailures) {
  EXPECT_EQ(tolvo_pack_zip_entpacke(t("fehlt.zip"), t("aus"), 1, 1), 0);
  EXPECT_EQ(takeError(),
            "pack.zip_entpacke: open " + p("fehlt.zip") + ": no such file or directory");
  put(p("kein.zip"), "nur Text");
  tolvo_pack_zip_entpacke(t("kein.zip"), t("aus"), 1, 1);
  EXPECT_EQ(takeError(), "pack.zip_entpacke: zip " + p("kein.zip") + ": not a zip archive");
  // A folder given as the archive opens but fails at reading.
  tolvo_pack_zip_entpacke(text(dir), t("aus"), 1, 1);
  EXPECT_EQ(takeError(), "pack.zip_entpacke: read " + dir + ": is a directory");
  put(p("leer.zip"), "");
  tolvo_pack_zip_entpacke(t("leer.zip"), t("aus"), 1, 1);
  EXPECT_EQ(takeError(), "pack.zip_entpacke: zip " + p("leer.zip") + ": not a zip archive");
  tolvo_pack_zip_einträge(t("leer.zip"), 1, 1);
  EXPECT_EQ(takeError(), "pack.zip_einträge: zip " + p("leer.zip") + ": not a zip archive");
  // None of these failures creates the target folder.
  EXPECT_FALSE(exists(p("aus")));

  // A file where a folder must go; the file written before stays and counts for nothing.
  put(p("block"), "");
  // The target is a plain file, so the first folder that is needed cannot be made.
  EXPECT_EQ(unpack(craft({{"a.txt", "a"}, {"b/c.txt", "c"}}), p("block")), 0);
  EXPECT_EQ(takeError(), "pack.zip_entpacke: mkdir " + p("block") + ": not a directory");
  mkdirs("aus");
  put(p("aus/b"), "");
  // aus/b is a file, so b/c.txt fails. a.txt, written before it, stays, but the result is still 0.
  EXPECT_EQ(unpack(craft({{"a.txt", "a"}, {"b/c.txt", "c"}}), p("aus")), 0);
  EXPECT_EQ(takeError(), "pack.zip_entpacke: mkdir " + p("aus/b") + ": not a directory");
  EXPECT_EQ(get(p("aus/a.txt")), "a");

  std::string good = zipOf({{"a.txt", std::string(4000, 'a')}});
  std::string badCrc = good;
  putLe(badCrc, layoutOf(good).central[0] + 16, 4, 0x12345678);
  // Here the CRC is wrong only in the central record, and that alone makes unpacking fail.
  EXPECT_EQ(unpack(badCrc, p("aus2")), 0);
  EXPECT_EQ(takeError(), "pack.zip_entpacke: zip: entry \"a.txt\": CRC error");
}

TEST_F(Pack, EinträgeListsFileEntries) {
  // The folder entry is not listed; the link entry is, as a file.
  std::string archive =
      craft({{"gespeichert", "12345"}, {"ordner/", "", Raw::folder}, {"link", "ziel", Raw::link}});
  put(p("a.zip"), archive);
  put(p("b.zip"), zipOf({{"voll", std::string(10000, 'v')}}));
  struct Want {
    std::string name;
    int64_t size, compressed;
  };
  // Each item must be a map record with exactly the keys name, größe and komprimiert, in that
  // order; the sizes are boxed whole numbers.
  auto list = [&](const std::string &file) {
    std::vector<Want> out;
    uintptr_t l = tolvo_pack_zip_einträge(t(file), 1, 1);
    EXPECT_EQ(takeError(), "");
    EXPECT_EQ(listKind(l), static_cast<uint32_t>(listElemHandle));
    for (const TypedItem &it : lookupList(l)) {
      const tolvoMapObj *m = mapObj(it.asHandle());
      EXPECT_EQ(recordTag(it.asHandle()), static_cast<uint32_t>(tolvoTagKarte));
      EXPECT_EQ(m->len, 3);
      EXPECT_EQ(str(m->keys[0]) + "," + str(m->keys[1]) + "," + str(m->keys[2]),
                "name,größe,komprimiert");
      out.push_back({str(lookupBoxedValue(m->values[0])->textHandle),
                     lookupBoxedValue(m->values[1])->ganzVal,
                     lookupBoxedValue(m->values[2])->ganzVal});
    }
    return out;
  };
  std::vector<Want> a = list("a.zip");
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].name, "gespeichert");
  EXPECT_EQ(a[0].size, 5);
  EXPECT_EQ(a[1].name, "link");
  std::vector<Want> b = list("b.zip");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].size, 10000);
  EXPECT_LT(b[0].compressed, 200);
  // Level 0 with a given-count of 2 stores the entry, so its size and its compressed size are
  // equal.
  put(p("c.zip"), str(tolvo_pack_zip_von_bytes(bytesMap({{"s", "stored"}}), 0, 2, 1, 1)));
  std::vector<Want> c = list("c.zip");
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].size, c[0].compressed);
  // Listing reads no content: a bomb is listed with its declared size.
  put(p("d.zip"), withDeclaredSize(zipOf({{"bombe", std::string(100000, '\0')}}), 0, 10));
  EXPECT_EQ(list("d.zip")[0].size, 10);

  // A missing archive gives handle 0 and the open error.
  EXPECT_EQ(tolvo_pack_zip_einträge(t("fehlt.zip"), 1, 1), 0u);
  EXPECT_EQ(takeError(),
            "pack.zip_einträge: open " + p("fehlt.zip") + ": no such file or directory");
}

// ---- gzip ---------------------------------------------------------------------------------------

TEST_F(Pack, GzipHeaderAndLevels) {
  // Level -1 stands for "no level" (level 0 with a given-count of 1). Every stream must start with
  // the fixed 10-byte header: the gzip magic, method 8, no flags, a zero time, the extra-flags
  // byte, and 0xff for the system.
  std::string data = std::string(50000, 'g') + noise(5000);
  for (int level = -1; level <= 9; ++level) {
    std::string gz = str(level < 0 ? tolvo_pack_gzip(bytes(data), 0, 1, 1, 1)
                                   : tolvo_pack_gzip(bytes(data), level, 2, 1, 1));
    ASSERT_EQ(takeError(), "");
    // 18 bytes are the least a stream can have: the 10-byte header and an 8-byte trailer.
    ASSERT_GE(gz.size(), 18u);
    // gzip's extra-flags byte is 2 for the slowest level and 4 for the fastest; the other levels
    // leave it at 0.
    int xfl = level == 9 ? 2 : level == 1 ? 4 : 0;
    EXPECT_EQ(gz.substr(0, 10),
              std::string("\x1f\x8b\x08\0\0\0\0\0", 8) + static_cast<char>(xfl) + "\xff")
        << level;
    EXPECT_EQ(str(tolvo_pack_entgzip(bytes(gz), 1, 1)), data);
    put(p("t.gz"), gz);
    EXPECT_EQ(sh("gzip -t t.gz"), 0) << level;
    put(p("orig"), data);
    // Besides checking the stream, gzip's own unpacking must give back the input byte for byte.
    EXPECT_EQ(sh("gzip -dc t.gz | cmp -s - orig"), 0) << level;
  }
  // Without a level, 6.
  EXPECT_EQ(str(tolvo_pack_gzip(bytes(data), 3, 0, 1, 1)),
            str(tolvo_pack_gzip(bytes(data), 6, 2, 1, 1)));
  // Level 0: stored blocks, a little longer than the input.
  std::string stored = str(tolvo_pack_gzip(bytes(data), 0, 2, 1, 1));
  // The 55000 bytes fit in stored blocks of at most 65535 bytes each, so only block headers, the
  // header and the trailer are added.
  EXPECT_GT(stored.size(), data.size());
  EXPECT_LT(stored.size(), data.size() + 100);
  // A null handle reads as no data; its stream unpacks to nothing and passes gzip -t.
  std::string empty = str(tolvo_pack_gzip(0, 0, 1, 1, 1));
  EXPECT_EQ(str(tolvo_pack_entgzip(bytes(empty), 1, 1)), "");
  put(p("e.gz"), empty);
  EXPECT_EQ(sh("gzip -t e.gz"), 0);
}

TEST_F(Pack, EntgzipReadsEveryMember) {
  put(p("a"), "erstes\n");
  put(p("b"), std::string(30000, 'b'));
  // Concatenated members written by gzip at different levels must all be unpacked, one after the
  // other.
  ASSERT_EQ(sh("gzip -k a && gzip -k -9 b && cat a.gz b.gz > ab.gz"), 0);
  EXPECT_EQ(str(tolvo_pack_entgzip(bytes(get(p("ab.gz"))), 1, 1)),
            "erstes\n" + std::string(30000, 'b'));
  EXPECT_EQ(takeError(), "");
  // The empty middle member adds nothing; gzip reads the joined stream too.
  std::string ours = str(tolvo_pack_gzip(bytes("eins"), 0, 1, 1, 1)) +
                     str(tolvo_pack_gzip(bytes(""), 0, 1, 1, 1)) +
                     str(tolvo_pack_gzip(bytes("zwei"), 9, 2, 1, 1));
  EXPECT_EQ(str(tolvo_pack_entgzip(bytes(ours), 1, 1)), "einszwei");
  put(p("ours.gz"), ours);
  EXPECT_EQ(sh("gzip -dc ours.gz > ours.txt"), 0);
  EXPECT_EQ(get(p("ours.txt")), "einszwei");

  // The file version reads every member as well.
  EXPECT_EQ(tolvo_pack_entgzip_datei(t("ab.gz"), t("ab"), 1, 1), 0);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(get(p("ab")), "erstes\n" + std::string(30000, 'b'));
}

TEST_F(Pack, EntgzipFailures) {
  // gz holds a single member, and its last 8 bytes are the CRC and the length. size-8 is the first
  // byte of the CRC, size-1 the last byte of the length, and byte 2 is the method.
  std::string gz = str(tolvo_pack_gzip(bytes(std::string(5000, 'x') + noise(3000)), 0, 1, 1, 1));
  std::string badCrc = gz, badLen = gz, badHeader = gz;
  badCrc[gz.size() - 8] ^= 1;
  badLen[gz.size() - 1] ^= 1;
  badHeader[2] = 7;
  struct Case {
    std::string in, msg;
  } cases[] = {
      {"", "gzip: unexpected end of data"},
      {gz.substr(0, 5), "gzip: unexpected end of data"},
      {gz.substr(0, gz.size() / 2), "gzip: unexpected end of data"},
      {gz.substr(0, gz.size() - 1), "gzip: unexpected end of data"},
      {"kein gzip", "gzip: incorrect header check"},
      {badHeader, "gzip: unknown compression method"},
      {badCrc, "gzip: incorrect data check"},
      {badLen, "gzip: incorrect length check"},
      {gz + "x", "gzip: unexpected end of data"},
      {gz + "Müll dahinter", "gzip: incorrect header check"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(tolvo_pack_entgzip(bytes(c.in), 1, 1), 0u);
    EXPECT_EQ(takeError(), "pack.entgzip: " + c.msg) << c.in.size();
  }
  // A failed unpack of a file leaves the old target as it was.
  put(p("ziel"), "alt");
  put(p("kaputt.gz"), badCrc);
  tolvo_pack_entgzip_datei(t("kaputt.gz"), t("ziel"), 1, 1);
  EXPECT_EQ(takeError(), "pack.entgzip_datei: gzip: incorrect data check");
  EXPECT_EQ(get(p("ziel")), "alt");
  tolvo_pack_entgzip_datei(t("fehlt.gz"), t("ziel"), 1, 1);
  EXPECT_EQ(takeError(),
            "pack.entgzip_datei: open " + p("fehlt.gz") + ": no such file or directory");
  tolvo_pack_gzip_datei(t("fehlt"), t("ziel"), 0, 0, 1, 1);
  EXPECT_EQ(takeError(), "pack.gzip_datei: open " + p("fehlt") + ": no such file or directory");
  // A target in a missing folder fails at open, and ziel is still untouched.
  tolvo_pack_gzip_datei(t("ziel"), t("kein/ordner.gz"), 0, 0, 1, 1);
  EXPECT_EQ(takeError(),
            "pack.gzip_datei: open " + p("kein/ordner.gz") + ": no such file or directory");
  EXPECT_EQ(get(p("ziel")), "alt");
}

TEST_F(Pack, GzipDatei) {
  // The noise is followed by 70000 'z', so the file spans several 65535-byte pieces and holds both
  // incompressible and compressible data.
  std::string data = noise(70000) + std::string(70000, 'z');
  put(p("quelle"), data);
  EXPECT_EQ(tolvo_pack_gzip_datei(t("quelle"), t("q.gz"), 9, 3, 1, 1), 0);
  ASSERT_EQ(takeError(), "");
  EXPECT_EQ(modeOf(p("q.gz")) & 0777, 0644u);
  // The file version must give the same bytes as the in-memory call at the same level. The
  // given-counts differ, 3 and 2, because the level sits one argument later in the file call.
  EXPECT_EQ(get(p("q.gz")), str(tolvo_pack_gzip(bytes(data), 9, 2, 1, 1)));
  EXPECT_EQ(sh("gzip -t q.gz"), 0);
  EXPECT_EQ(tolvo_pack_entgzip_datei(t("q.gz"), t("zurück"), 1, 1), 0);
  EXPECT_EQ(get(p("zurück")), data);
}

// Past the file size limit (ulimit -f) every writer fails with "file too large" instead of
// ending the program with SIGXFSZ; a replaced file leaves no temporary file behind.
TEST_F(Pack, WritingPastTheFileSizeLimitIsTheCallsError) {
  // The 1 MiB of noise passes the 64 KiB file size limit set below in every writer.
  const std::string data = noise(1 << 20);
  mkdirs("ordner");
  put(p("ordner/quelle"), data);
  put(p("q.gz"), str(tolvo_pack_gzip(bytes(data), 0, 0, 1, 1)));
  put(p("in.zip"), zipOf({{"e", data}}));
  uintptr_t src = t("ordner/quelle"), ziel = t("ziel");
  struct {
    const char *fn, *written;
    std::function<void()> write;
  } writers[] = {
      {"gzip_datei", "ziel", [&] { tolvo_pack_gzip_datei(src, ziel, 0, 3, 1, 1); }},
      {"entgzip_datei", "ziel", [&] { tolvo_pack_entgzip_datei(t("q.gz"), ziel, 1, 1); }},
      {"zip_erstelle", "ziel",
       [&] { tolvo_pack_zip_erstelle(ziel, boxedTexts({p("ordner/quelle")}), 0, 3, 1, 1); }},
      {"zip_aus_ordner", "ziel", [&] { tolvo_pack_zip_aus_ordner(ziel, t("ordner"), 0, 3, 1, 1); }},
      {"zip_entpacke", "aus/e", [&] { tolvo_pack_zip_entpacke(t("in.zip"), t("aus"), 1, 1); }},
  };
  for (auto &w : writers) {
    // Each writer runs in a child process with a capped address space, and the child's last error
    // comes back as a string.
    std::string got = tt::inCappedChild(size_t{512} << 20, 20000, [&] {
      struct rlimit small = {64 << 10, 64 << 10};
      // If the limit cannot be set, "no limit" comes back and fails the comparison, so the test
      // cannot pass without the limit in force.
      if (setrlimit(RLIMIT_FSIZE, &small) != 0) return std::string("no limit");
      w.write();
      return takeError();
    });
    // The error names the file whose write failed: the target, or the unpacked entry aus/e.
    EXPECT_EQ(got, std::string("pack.") + w.fn + ": write " + p(w.written) + ": file too large");
    // Nothing else beside the inputs: no target, no temporary file.
    std::set<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir))
      names.insert(e.path().filename().string());
    names.erase("aus");  // unpacking is not undone
    EXPECT_EQ(names, (std::set<std::string>{"in.zip", "ordner", "q.gz"})) << w.fn;
  }
}

// ---- Hostile inputs and racing neighbours ------------------------------------------------------

// Many directory records pointing at the data of one entry, each under a name of its own:
// much to unpack from little.
std::string sharedData(int copies) {
  // The one directory record is copied `copies` times. Each copy's name is rewritten in characters
  // 1 and 2 (bytes 47 and 48) to two digits, e00, e01 and so on, which covers up to 100 copies,
  // while every copy keeps the same local header offset.
  std::string one = zipOf({{"e00", noise(100000)}});
  Layout l = layoutOf(one);
  size_t cd = l.central[0];
  size_t len = 46 + le(one, cd + 28, 2) + le(one, cd + 30, 2) + le(one, cd + 32, 2);
  std::string out = one.substr(0, cd);
  for (int i = 0; i < copies; ++i) {
    std::string rec = one.substr(cd, len);
    rec[47] = static_cast<char>('0' + i / 10);
    rec[48] = static_cast<char>('0' + i % 10);
    out += rec;
  }
  std::string end = one.substr(one.size() - 22);
  // In the end record, +8 and +10 hold the entry counts and +12 the directory's size. The
  // directory's offset at +16 stays valid because the bytes before it are unchanged.
  putLe(end, 8, 2, static_cast<uint32_t>(copies));
  putLe(end, 10, 2, static_cast<uint32_t>(copies));
  putLe(end, 12, 4, static_cast<uint32_t>(len * copies));
  return out + end;
}

// Twenty records share 100000 bytes, so the archive's size understates what would be written; this
// must be refused before any entry is written.
TEST_F(Pack, ArchivesWhoseEntriesShareTheirDataAreRefused) {
  const std::string damaged =
      "zip: Einträge überlappen einander — Archiv beschädigt oder nicht vertrauenswürdig";
  std::string archive = sharedData(20);
  EXPECT_EQ(zipError(archive), "pack.zip_zu_bytes: " + damaged);
  EXPECT_EQ(unpack(archive, p("aus")), 0);
  EXPECT_EQ(takeError(), "pack.zip_entpacke: " + damaged);
  EXPECT_FALSE(exists(p("aus/e00")));  // refused before anything is written
  // One record alone is a sound archive.
  EXPECT_EQ(unpack(sharedData(1), p("aus")), 1);
  EXPECT_EQ(takeError(), "");
  EXPECT_EQ(get(p("aus/e00")), noise(100000));
}

// While the archive is unpacked again and again, a thread swaps a folder on the way with a link
// to a folder outside, as another user writing in the target could: nothing ever lands outside.
TEST_F(Pack, EntpackeCannotBeRacedOutOfTheTarget) {
  // aus/tausch is a link to draußen. Swapping it with the real folder aus/a means that aus/a is,
  // at times, a link that leads out.
  mkdirs("draußen");
  mkdirs("aus/a");
  ASSERT_EQ(symlink(p("draußen").c_str(), p("aus/tausch").c_str()), 0);
  put(p("in.zip"), craft({{"a/b/c.txt", "c"}, {"a/d.txt", "d"}}));
  std::atomic<bool> stop{false};
  std::atomic<long> swaps{0};
  std::string a = p("aus/a"), swap = p("aus/tausch");
  std::thread racer([&] {
    while (!stop.load()) {
      // RENAME_EXCHANGE swaps both names in one step, so no moment exists at which either name is
      // missing.
      if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0) ++swaps;
    }
  });
  int runs = 0, written = 0;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
       std::chrono::steady_clock::now() < end; ++runs) {
    // A refused run returns 0; clearing its error keeps it from reaching the next call.
    written += static_cast<int>(tolvo_pack_zip_entpacke(t("in.zip"), t("aus"), 1, 1));
    takeError();
  }
  stop = true;
  racer.join();
  EXPECT_GT(swaps.load(), 0);
  // At least one run must have written something, so the runs are shown to have gone through the
  // racing folder and not been refused every time.
  EXPECT_GT(written, 0) << "in " << runs << " runs";  // the race was run, not just refused
  EXPECT_EQ(sh("test -z \"$(ls -A draußen)\""), 0) << "written outside after " << runs << " runs";
}

// A pipe in the folder is left out instead of waited for; a helper opens it for writing after a
// while, so that a walk that did wait ends, with an entry for it.
TEST_F(Pack, ZipAusOrdnerLeavesOutWhatIsNeitherFileNorLink) {
  // The folder holds a file, a pipe, a socket, a link to the file and a link to the pipe.
  mkdirs("baum");
  put(p("baum/a.txt"), "a");
  ASSERT_EQ(mkfifo(p("baum/rohr").c_str(), 0644), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un addr {};
  addr.sun_family = AF_UNIX;
  std::string sockPath = p("baum/sockel");
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<struct sockaddr *>(&addr), sizeof addr), 0);
  ASSERT_EQ(symlink("a.txt", p("baum/verweis").c_str()), 0);
  ASSERT_EQ(symlink("rohr", p("baum/zum-rohr").c_str()), 0);
  std::atomic<bool> done{false};
  // After up to 3 seconds, or sooner if the walk is done, the helper keeps trying to open the pipe
  // for writing without blocking. That open only succeeds once a reader has the pipe open, and the
  // close then ends that reader's wait.
  std::thread rescue([&] {
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
         !done && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int fd = -1; !done && fd < 0; std::this_thread::sleep_for(std::chrono::milliseconds(10))) {
      fd = open(p("baum/rohr").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
    }
  });
  // The walk must end on its own; if it waited on the pipe, the helper would release it and "rohr"
  // would show up in the pairs.
  EXPECT_EQ(tolvo_pack_zip_aus_ordner(t("o.zip"), t("baum"), 0, 0, 1, 1), 0);
  done = true;
  rescue.join();
  close(sock);
  ASSERT_EQ(takeError(), "");
  // A link to a pipe is read: it has no writer, so it is empty.
  EXPECT_EQ(unzipped(get(p("o.zip"))), (Pairs{{"a.txt", "a"}, {"verweis", "a"}, {"zum-rohr", ""}}));
}

// The child's part of the test below: exits 0 when every input was refused with the limit's
// message.
void readWithTheLimitUnderAnAddressLimit() {
  // The child sets the limit to 1 MiB. It makes a 4 GiB file of holes, and a folder whose only
  // entry is a link to /dev/zero. Setup failures exit with 3, a wrong message with 1. _exit ends
  // the child at once, without running the test framework's handlers.
  packMaxBytes = 1 << 20;
  std::string dir = "/tmp/tolvo-pack-bound-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) _exit(3);
  std::string sparse = dir + "/dünn", folder = dir + "/ordner";
  int fd = open(sparse.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0 || ftruncate(fd, int64_t{4} << 30) != 0 || close(fd) != 0 ||
      mkdir(folder.c_str(), 0755) != 0 || symlink("/dev/zero", (folder + "/null").c_str()) != 0)
    _exit(3);
  // The address-space cap of 256 MiB comes after the setup, so only the pack calls run under it.
  if (!tt::capAddressSpace(size_t{256} << 20)) _exit(3);
  const std::string tooLarge =
      ": Daten größer als 1 MiB — abgelehnt (Archive und gzip-Daten werden ganz im Speicher gehalten)";
  std::string seen;
  tolvo_pack_zip_erstelle(text(dir + "/a.zip"), boxedTexts({"/dev/zero"}), 0, 2, 1, 1);
  seen += takeError() + "\n";
  tolvo_pack_zip_aus_ordner(text(dir + "/b.zip"), text(folder), 0, 2, 1, 1);
  seen += takeError() + "\n";
  // /dev/zero has no size, so it must be cut off once more than the limit has been read.
  tolvo_pack_gzip_datei(text("/dev/zero"), text(dir + "/c.gz"), 0, 2, 1, 1);
  seen += takeError() + "\n";
  tolvo_pack_entgzip_datei(text("/dev/zero"), text(dir + "/d"), 1, 1);
  seen += takeError() + "\n";
  // 4 GiB of holes: reading them whole would not fit under the limit.
  tolvo_pack_gzip_datei(text(sparse), text(dir + "/e.gz"), 0, 2, 1, 1);
  seen += takeError() + "\n";
  std::system(("rm -rf '" + dir + "'").c_str());
  std::string want = "pack.zip_erstelle" + tooLarge + "\npack.zip_aus_ordner" + tooLarge +
                     "\npack.gzip_datei" + tooLarge + "\npack.entgzip_datei" + tooLarge +
                     "\npack.gzip_datei" + tooLarge + "\n";
  // On a mismatch, the messages seen go to stderr, where the failed expectation shows them.
  if (seen != want) {
    std::fputs(seen.c_str(), stderr);
    _exit(1);
  }
  _exit(0);
}

// An endless source (a device) or a file larger than the limit costs no more than the limit:
// refused from the size where the file has one, else once more than the limit has arrived. In
// a child process under an address-space limit, so that a regression cannot take the machine.
TEST(PackBounds, InputsAreReadWithTheLimit) {
  // The threadsafe style starts the child by running the test binary again, so the child does not
  // inherit threads from the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(readWithTheLimitUnderAnAddressLimit(), ::testing::ExitedWithCode(0), "");
}

// ---- Collector ----------------------------------------------------------------------------------

// Every record of the result is reachable while the next is made: with a collection between
// the calls, nothing read back is lost or overwritten.
TEST_F(Pack, ResultsSurviveCollections) {
  // The entries differ in length and seed, and there are fewer of them under stress.
  Pairs entries;
  for (int i = 0; i < (tt::underStress ? 20 : 300); ++i)
    entries.emplace_back("e" + std::to_string(i), noise(100 + i, i + 1));
  std::string archive = zipOf(entries);
  put(p("a.zip"), archive);
  // Uncollectable memory is scanned by the collector, so the two results stored here stay
  // reachable across GC_gcollect.
  auto *cell = static_cast<uintptr_t *>(GC_MALLOC_UNCOLLECTABLE(2 * sizeof(uintptr_t)));
  cell[0] = tolvo_pack_zip_zu_bytes(bytes(archive), 1, 1);
  cell[1] = tolvo_pack_zip_einträge(t("a.zip"), 1, 1);
  GC_gcollect();
  // Fresh allocations after the collection would reuse any memory wrongly freed, so a lost record
  // would show up as changed or missing content.
  for (int i = 0; i < 100; ++i) registerBytes(std::string(64, 'Q'));
  EXPECT_EQ(entriesOf(cell[0]), entries);
  ASSERT_EQ(listLen(cell[1]), static_cast<int64_t>(entries.size()));
  // Item 7 of the listing is named "e7", so the listing keeps the archive's order.
  EXPECT_EQ(str(lookupBoxedValue(mapObj(listObj(cell[1])->dataPtr[7])->values[0])->textHandle),
            "e7");
  GC_FREE(cell);
}
}  // namespace

// A link that another user plants in a sticky world-writable folder (/tmp) does not lead the
// archive writers to a file of its choosing; the caller's own link is followed.
TEST_F(Pack, WritersFollowNoLinkAnotherUserPlantedInAStickyFolder) {
  // Root owns both the test folder and geheim (mode 0600). The link fremd.gz in the sticky folder
  // belongs to uid 65534, while the link eigen.gz belongs to the caller.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  mkdirs("tmp");
  ASSERT_EQ(chmod(p("tmp").c_str(), 01777), 0);
  put(p("geheim"), "nur root");
  ASSERT_EQ(chmod(p("geheim").c_str(), 0600), 0);
  put(p("quelle"), "vom Angreifer gewählt");
  ASSERT_EQ(symlink(p("geheim").c_str(), p("tmp/fremd.gz").c_str()), 0);
  ASSERT_EQ(lchown(p("tmp/fremd.gz").c_str(), 65534, 65534), 0);
  ASSERT_EQ(symlink(p("eigen.gz").c_str(), p("tmp/eigen.gz").c_str()), 0);
  // Both writers fail at opening the other user's link, and geheim keeps its content.
  tolvo_pack_gzip_datei(t("quelle"), t("tmp/fremd.gz"), 0, 2, 1, 1);
  EXPECT_EQ(takeError(), "pack.gzip_datei: open " + p("tmp/fremd.gz") + ": permission denied");
  tolvo_pack_zip_erstelle(t("tmp/fremd.gz"), boxedTexts({p("quelle")}), 0, 2, 1, 1);
  EXPECT_EQ(takeError(), "pack.zip_erstelle: open " + p("tmp/fremd.gz") + ": permission denied");
  EXPECT_EQ(get(p("geheim")), "nur root");
  // The caller's own link is followed and creates eigen.gz.
  EXPECT_EQ(tolvo_pack_gzip_datei(t("quelle"), t("tmp/eigen.gz"), 0, 2, 1, 1), 0);
  EXPECT_EQ(takeError(), "");
  EXPECT_TRUE(exists(p("eigen.gz")));
}

// Another user's link in the middle of the path, in a sticky world-writable folder, is not
// followed either: the archive, the gzip file and the unpacked entries never reach the
// root-only folder it leads to.
TEST_F(Pack, WritersFollowNoPlantedLinkOnTheWay) {
  // Mode 0711 lets the second user pass through the test folder, while opfer (0700) is open to
  // root alone. The link tmp/dl is made as uid 65534 and leads to opfer.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
  ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
  mkdirs("opfer");
  ASSERT_EQ(chmod(p("opfer").c_str(), 0700), 0);
  mkdirs("tmp");
  ASSERT_EQ(chmod(p("tmp").c_str(), 01777), 0);
  ASSERT_TRUE(tt::symlinkAs(65534, "../opfer", p("tmp/dl")));
  put(p("quelle"), "vom Angreifer gewählt");
  put(p("q.gz"), str(tolvo_pack_gzip(bytes("entpackt"), 0, 0, 1, 1)));
  put(p("in.zip"), zipOf({{"e.txt", "x"}, {"sub/f.txt", "y"}}));
  const std::string denied = ": permission denied";
  tolvo_pack_gzip_datei(t("quelle"), t("tmp/dl/f.gz"), 0, 2, 1, 1);
  EXPECT_EQ(takeError(), "pack.gzip_datei: open " + p("tmp/dl/f.gz") + denied);
  tolvo_pack_entgzip_datei(t("q.gz"), t("tmp/dl/f"), 1, 1);
  EXPECT_EQ(takeError(), "pack.entgzip_datei: open " + p("tmp/dl/f") + denied);
  tolvo_pack_zip_erstelle(t("tmp/dl/a.zip"), boxedTexts({p("quelle")}), 0, 2, 1, 1);
  EXPECT_EQ(takeError(), "pack.zip_erstelle: open " + p("tmp/dl/a.zip") + denied);
  tolvo_pack_zip_aus_ordner(t("tmp/dl/b.zip"), t("opfer"), 0, 2, 1, 1);
  EXPECT_EQ(takeError(), "pack.zip_aus_ordner: open " + p("tmp/dl/b.zip") + denied);
  // Whether dl is the target itself, is given with a slash, or is a parent of the target,
  // unpacking fails at making tmp/dl. This differs from the caller's own link taken as the target.
  for (const char *target : {"tmp/dl", "tmp/dl/", "tmp/dl/neu"}) {
    EXPECT_EQ(tolvo_pack_zip_entpacke(t("in.zip"), t(target), 1, 1), 0);
    EXPECT_EQ(takeError(), "pack.zip_entpacke: mkdir " + p("tmp/dl") + denied) << target;
  }
  // opfer must still be empty after every writer.
  EXPECT_EQ(sh("test -z \"$(ls -A opfer)\""), 0);
}
