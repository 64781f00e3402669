#include "bulletin/converter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "bulletin/ansi_rendition.h"
#include "host/files.h"

namespace {

void report(const char* what, const std::string& path, int error) {
  std::fprintf(stderr, "msg2ans: %s %s: %s\n", what, path.c_str(), std::strerror(error));
}

bool read_whole_file(const std::string& path, std::string& text) {
  int fd = host::open_for_reading(path);
  if (fd < 0) {
    report("cannot open", path, errno);
    return false;
  }
  char buffer[65536];
  long n;
  while ((n = host::read_fd(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<size_t>(n));
  int error = errno;
  host::close_fd(fd);
  if (n < 0) {
    report("cannot read", path, error);
    return false;
  }
  return true;
}

// The output appears whole or not at all, through a link where it is one;
// in a directory where no file may be made, written in place
// (host::FileBeside).
bool replace_file(const std::string& path, const std::string& text) {
  host::FileBeside file(path);
  if (file.created() && file.write(text) && file.commit()) return true;
  report("cannot write", path, errno ? errno : EIO);
  return false;
}

}  // namespace

int msg2ans_main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: msg2ans IN OUT\n");
    return MSG2ANS_USAGE_ERROR;
  }
  std::string in_path = argv[1];
  std::string out_path = argv[2];
  std::string coded;
  if (!read_whole_file(in_path, coded)) return MSG2ANS_FILE_ERROR;
  if (!replace_file(out_path, ansi_rendition(coded))) return MSG2ANS_FILE_ERROR;
  return MSG2ANS_OK;
}
