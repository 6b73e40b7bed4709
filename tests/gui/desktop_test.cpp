// Desktop services without a running GUI: only showing a folder works then, through a fake
// "xdg-open" on the search path; the others do nothing.
// Covers gui/desktop.cpp and gui/helper_programs.cpp.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "gui/tk/widgets.h"
#include "model_util.h"
#include "testutil.h"

using tt::text;

namespace {
std::vector<std::string> &opened() {
  static auto *v = new std::vector<std::string>();
  return *v;
}
void recordUrl(const std::string &u) { opened().push_back(u); }

// Waits for the fake opener's record of its arguments.
std::string waitForFile(const std::string &p) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    if (s.str().find("ende\n") != std::string::npos) return s.str();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

// Children of this process that have ended but were not reaped.
int zombieChildren() {
  int n = 0;
  if (DIR *d = opendir("/proc")) {
    while (dirent *e = readdir(d)) {
      std::ifstream f(std::string("/proc/") + e->d_name + "/stat");
      std::string line;
      if (!std::getline(f, line)) continue;
      // pid (comm) state ppid ...: the name may hold blanks, so read after the last ")".
      size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 1));
      char state;
      long ppid;
      rest >> state >> ppid;
      n += state == 'Z' && ppid == getpid();
    }
    closedir(d);
  }
  return n;
}

// True once every child that ended was reaped (waits up to five seconds for the reapers).
bool allReaped() {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (zombieChildren() > 0 && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return zombieChildren() == 0;
}

// A fresh folder holding a fake "xdg-open" that writes its arguments, one a line, and "ende"
// to the folder's file "args".
std::string fakeOpenerFolder() {
  char tmpl[] = "/tmp/tolvo-xdg-XXXXXX";
  std::string dir = mkdtemp(tmpl);
  std::string prog = dir + "/xdg-open";
  {
    std::ofstream f(prog);
    // Only shell builtins: the search path holds nothing else.
    f << "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo ende; } > '" << dir
      << "/args'\n";
  }
  chmod(prog.c_str(), 0755);
  return dir;
}
}  // namespace

TEST(GuiDesktop, OpenerArgumentIsNeverAnOption) {
  EXPECT_EQ(guiOpenerArgument("-rf"), "./-rf");
  EXPECT_EQ(guiOpenerArgument("daten"), "daten");
}

TEST(GuiDesktop, ZeigeImOrdnerStartsXdgOpenWithTheFolder) {
  std::string dir = fakeOpenerFolder();
  std::string old = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", dir.c_str(), 1);
  const struct {
    const char *path, *want;
  } cases[] = {{"daten/bild.png", "daten\n"}, {"bild.png", ".\n"}, {"-x/y; rm -rf z", "./-x\n"}};
  for (auto &c : cases) {
    unlink((dir + "/args").c_str());
    EXPECT_EQ(tolvo_gui_zeige_im_ordner(text(c.path)), 0);
    EXPECT_EQ(waitForFile(dir + "/args"), std::string(c.want) + "ende\n") << c.path;
  }
  unlink((dir + "/args").c_str());
  tolvo_gui_zeige_im_ordner(text(""));
  // A missing opener is ignored.
  setenv("PATH", "/nonexistent", 1);
  EXPECT_EQ(tolvo_gui_zeige_im_ordner(text("a/b")), 0);
  setenv("PATH", old.c_str(), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(access((dir + "/args").c_str(), F_OK), 0);
  // Every opener started was reaped.
  EXPECT_TRUE(allReaped());
  std::system(("rm -rf " + dir).c_str());
}

// The toolkit starts no program: a link's URL goes to the opener the GUI layer installed,
// which starts the desktop's opener with the URL as its one argument and reaps it.
TEST(GuiDesktop, TheToolkitOpensURLsThroughTheGuiLayersOpener) {
  std::string dir = fakeOpenerFolder();
  std::string old = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  setenv("PATH", dir.c_str(), 1);
  tk::openUrl("https://example.org/a b");
  EXPECT_EQ(waitForFile(dir + "/args"), "https://example.org/a b\nende\n");
  setenv("PATH", old.c_str(), 1);
  EXPECT_TRUE(allReaped());
  // With the GUI layer's opener taken away, nothing is started.
  unlink((dir + "/args").c_str());
  setenv("PATH", dir.c_str(), 1);
  tk::setDesktopUrlOpener(nullptr);
  tk::openUrl("https://example.org/");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  setenv("PATH", old.c_str(), 1);
  EXPECT_NE(access((dir + "/args").c_str(), F_OK), 0);
  std::system(("rm -rf " + dir).c_str());
}

TEST(GuiDesktop, NothingHappensBeforeTheStart) {
  ASSERT_FALSE(guiRunning());
  tk::setUrlOpener(recordUrl);
  EXPECT_EQ(tolvo_gui_öffne_url(text("https://example.org")), 0);
  EXPECT_TRUE(opened().empty());
  tk::setUrlOpener(nullptr);
  EXPECT_EQ(tolvo_gui_kopiere_text(text("x")), 0);
  EXPECT_EQ(tt::str(tolvo_gui_hole_text()), "");
  EXPECT_EQ(tolvo_gui_benachrichtige(text("T"), text("M")), 0);
}
