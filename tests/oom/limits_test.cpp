// Sizes known ahead are refused before memory is spent on them: each case runs in a child under
// an address-space limit that the refused work would pass.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "core/ausgabe.h"
#include "core/records.h"
#include "testutil.h"

namespace {

TEST(SizeLimits, ABlobBeyondTheEnginesLimitIsRefusedWithoutACopy) {
  std::string got = tt::inCappedChild(size_t{1600} << 20, 0, [] {
    int64_t db = tolvo_db_öffne_speicher(1, 1);
    tolvo_db_ausführe(db, tt::text("CREATE TABLE t(b BLOB)"), 0, 2, 1, 1);
    char *p = nullptr;
    uintptr_t blob = registerBytesUninit(1000000001, &p);  // one byte past the limit
    std::memset(p, 'x', 16);
    uintptr_t row = tolvo_list_create();
    tolvo_list_append_text(row, tolvo_wert_bytes(blob));
    tolvo_db_ausführe(db, tt::text("INSERT INTO t VALUES (?)"), tolvo_wert_liste(row), 3, 5, 6);
    return tt::takeError();
  });
  EXPECT_EQ(got, "db.ausführe: string or blob too big");
}

// A µ-law WAV of 272 MB of silence (sparse on disk) that decodes to 1.14 GB of samples.
TEST(SizeLimits, ASoundDecodingPastOneGibIsRefusedBeforeItIsDecoded) {
  static std::string path =
      std::filesystem::temp_directory_path() / ("tolvo-lang-" + std::to_string(getpid()) + ".wav");
  const uint32_t frames = 272u << 20;
  std::string h = tt::wavHeader(8000, 8, frames, 7);  // mu-law, one byte a frame
  {
    std::ofstream out(path, std::ios::binary);
    out << h;
  }
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(h.size() + frames)), 0);
  std::string got = tt::inCappedChild(size_t{1000} << 20, 0, [] {
    (void)tolvo_klang_lese_samples(tt::text(path), 5, 6);
    return tt::takeError();
  });
  std::filesystem::remove(path);
  EXPECT_EQ(got, "klang.lese_samples: " + quoteText(path) +
                     " nicht ladbar (Audiodaten zu groß (mehr als 1 GiB dekodiert))");
}

}  // namespace
