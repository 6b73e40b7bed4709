// Lexical path cleaning and the parts of a path (folder, last name, extension), shared by
// assets, files, paths, sound and the environment.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "core/fehler.h"
#include "core/paths.h"

std::string pathClean(std::string_view p) {
  if (p.empty()) return ".";
  bool rooted = p[0] == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view e = p.substr(i, j - i);
    i = j + 1;
    if (e.empty() || e == ".") continue;
    if (e == "..") {
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(e);
      }
      continue;
    }
    parts.push_back(e);
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) out.push_back('/');
    out.append(parts[k]);
  }
  return out.empty() ? "." : out;
}

std::string pathDir(std::string_view p) { return pathClean(pathParent(p)); }

std::string_view pathParent(std::string_view p) {
  size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string_view pathLastName(std::string_view p) {
  size_t slash = p.rfind('/');
  return slash == std::string_view::npos ? p : p.substr(slash + 1);
}

std::string_view pathExtension(std::string_view p) {
  for (size_t i = p.size(); i > 0 && p[i - 1] != '/'; --i)
    if (p[i - 1] == '.') return p.substr(i - 1);
  return {};
}

bool pathWorkingDir(std::string *out, std::string *detail) {
  // The C library sizes the buffer itself, so no folder is too deep to name.
  char *cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) {
    *detail = "getcwd: " + systemReason(errno);
    return false;
  }
  out->assign(cwd);
  std::free(cwd);
  return true;
}
