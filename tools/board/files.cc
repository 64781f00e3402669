/*
 * Creates directories and writes whole files, making a file's missing parents first.
 */
#include "board/files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace board {

bool make_directories(const std::string& path) {
  std::string partial;
  for (size_t i = 0; i <= path.size(); ++i) {
    // For a/b this makes a, then a/b; a leading slash leaves `partial` empty and is skipped.
    if (i == path.size() || path[i] == '/') {
      if (!partial.empty() && ::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    if (i < path.size()) partial += path[i];
  }
  return true;
}

bool write_file(const std::string& path, const std::string& bytes) {
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !make_directories(path.substr(0, slash)))
    return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the test so that the file is closed even after a short write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace board
