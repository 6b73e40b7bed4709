// Resources read from asset files: the name, the bytes and the failing step.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "gui/assets.h"
#include "gui/model.h"

TEST(GuiAssets, ResourceNamedAfterItsFile) {
  char tmpl[] = "/tmp/tolvo-assets-XXXXXX";
  std::string dir = mkdtemp(tmpl), path = dir + "/icon.png";
  FILE *f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite("\x89PNG", 1, 4, f);
  std::fclose(f);
  GuiResource res;
  int err = 0;
  const char *op = nullptr;
  ASSERT_TRUE(guiReadResource(path, res, err, &op));
  EXPECT_EQ(res.name, "icon.png");
  EXPECT_EQ(res.bytes, "\x89PNG");
  // A NUL byte names no file: the path cut at it must not be read instead.
  EXPECT_FALSE(guiReadResource(path + std::string("\0.txt", 5), res, err, &op));
  EXPECT_EQ(err, EINVAL);
  EXPECT_STREQ(op, "open");
  EXPECT_FALSE(guiReadResource(dir + "/fehlt.png", res, err, &op));
  EXPECT_EQ(err, ENOENT);
  EXPECT_FALSE(guiReadResource(dir, res, err, &op));
  EXPECT_EQ(err, EISDIR);
  EXPECT_STREQ(op, "read");
  unlink(path.c_str());
  rmdir(dir.c_str());
}
