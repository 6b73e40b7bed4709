// The path parts every module shares: the folder (cleaned and as written), last name, extension.
#include <gtest/gtest.h>

#include "core/paths.h"

TEST(Paths, FolderPartOfAPath) {
  const struct {
    const char *in, *want;
  } cases[] = {{"daten/bild.png", "daten"}, {"bild.png", "."},       {"/bild.png", "/"},
               {"/a/b/../c/x", "/a/c"},     {"a//b/./c.txt", "a/b"}, {"a/", "a"}};
  for (auto &c : cases) EXPECT_EQ(pathDir(c.in), c.want) << c.in;
}

TEST(Paths, PartsAsWritten) {
  const struct {
    const char *in, *parent, *last, *ext;
  } cases[] = {
      {"daten/bild.png", "daten", "bild.png", ".png"},
      {"bild", ".", "bild", ""},
      {"/bild.tar.gz", "/", "bild.tar.gz", ".gz"},
      {"a/../b/c", "a/../b", "c", ""},  // never cleaned: a may be a link
      {"a.d/b", "a.d", "b", ""},        // a dot in a folder is no extension
      {"a/", "a", "", ""},
      {".profil", ".", ".profil", ".profil"},
      {"", ".", "", ""},
  };
  for (auto &c : cases) {
    EXPECT_EQ(pathParent(c.in), c.parent) << c.in;
    EXPECT_EQ(pathLastName(c.in), c.last) << c.in;
    EXPECT_EQ(pathExtension(c.in), c.ext) << c.in;
  }
}
